#pragma once
// The viewer's window: the text, hex or picture view of one file, a status
// line, and a box at the bottom for searching and going to a place. Keys:
// arrows, Page Up/Down, Home/End (Ctrl: the file's ends), / F7 Ctrl+F search
// (? backward), n F3 Shift+F7 next hit (N Shift+F3 the other way), g go to,
// w wrap, h hex, t text, i picture, e encoding, f follow, r F5 reload,
// Shift with a moving key selects, Ctrl+A all, Ctrl+C copy,
// Ctrl+Plus/Minus font size, q or Escape close.

#include "viewer/filesource.h"
#include "viewer/lineindex.h"
#include "viewer/search.h"
#include "viewer/textcodec.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace zx::viewer {

class PictureView;
class StatusLine;
class TextView;

// The viewer's own settings file beside the main program's.
QString viewerSettingsFile();

class ViewerWindow : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Text, Hex, Picture };
    enum class Box { None, Search, GoTo };

    explicit ViewerWindow(const QString& path, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    Mode mode() const { return mode_; }
    // Whether the content was looked at and a mode chosen.
    bool ready() const { return ready_; }
    TextView* textView() const { return text_; }
    // Made when first needed.
    PictureView* pictureView();
    FileSource& source() { return src_; }
    LineIndex& lineIndex() { return index_; }
    QString statusText() const;
    // The last message (a failed search, a refused picture, an unreadable file).
    QString message() const { return message_; }
    Box box() const { return box_; }
    QLineEdit* boxEdit();
    bool searching() const { return job_ != nullptr; }
    bool following() const { return follow_; }
    Encoding encoding() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void opened();
    void detect();
    void setMode(Mode m);
    void startIndex(bool appended = false);
    void startPendingIndex();
    void openBox(Box b, bool backward);
    void closeBox();
    void boxEntered();
    void startSearch(bool backward);
    void searchDone(const SearchResult& r);
    void goTo(const QString& text);
    void goToLine(qint64 line);
    void copySelection();
    void nextEncoding();
    void setFollow(bool on);
    void onFileChanged();
    void say(const QString& text);
    void updateStatus();
    void readSettings();
    void writeSettings();
    bool pictureKey(QKeyEvent* e);

    FileSource src_;
    LineIndex index_;
    QStackedWidget* stack_ = nullptr;
    TextView* text_ = nullptr;
    PictureView* picture_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* barLabel_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QCheckBox* caseBox_ = nullptr;
    QCheckBox* hexBox_ = nullptr;
    StatusLine* status_ = nullptr;

    Mode mode_ = Mode::Text;
    Mode contentMode_ = Mode::Text;
    bool ready_ = false;
    bool hexByDefault_ = false;
    Detected detected_;
    bool encodingByHand_ = false;
    Box box_ = Box::None;
    bool boxBackward_ = false;
    Matcher matcher_;
    bool lastBackward_ = false;
    std::unique_ptr<SearchJob> job_;
    QTimer progress_;
    qint64 pendingLine_ = 0;
    bool follow_ = false;
    QString message_;
    int copyRequest_ = 0;
    qint64 lastSize_ = 0;
    bool indexPending_ = false;
};

}  // namespace zx::viewer

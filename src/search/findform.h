#pragma once
// The find files window: a text to find and a name pattern, Start/Stop of the
// search worker, and the results in a sortable grid from which a file is
// opened or its folder shown in a panel.
// It never blocks the main window; FindFilesLauncher (findlauncher.h) keeps
// at most one of them.

#include "search/filesearch.h"
#include "search/findhost.h"
#include "search/foundmodel.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableView;
class QTimer;

namespace zx {

class UserInterface;

// The window's settings and histories, kept by the main window for the whole
// run: "ffleft", "fftop", "ffwidth", "ffheight", "FFcasesensitive",
// "FFRecursive" and "SingleClick" come from and go back to its Settings; the
// histories live in memory only.
struct FindOptions {
    int ffleft = -10000, fftop = -10000, ffwidth = -10000, ffheight = -10000;
    bool caseSensitive = false;
    bool recursive = true;
    bool singleClick = true;
    QStringList textHistory;
    QStringList nameHistory = {
        QStringLiteral("*.*  (all files)"),    QStringLiteral("*.exe (exe files)"),
        QStringLiteral("*.txt  (text files)"), QStringLiteral("*.doc  (doc files)"),
        QStringLiteral("*.htm*  (html files)"), QStringLiteral("*.jp*  (jpeg files)"),
        QStringLiteral("*.pas  (pas files)")};
};

class Tfilefindform : public QDialog {
    Q_OBJECT
public:
    Tfilefindform(FindHost& host, UserInterface& ui, FindOptions& options, QWidget* parent = nullptr);
    ~Tfilefindform() override;

    // Where the next search starts; the caption reads "Searching: " and it.
    void setStartDirectory(const QString& dir);
    QString startDirectory() const { return startDir_; }

    bool isRunning() const { return running_; }
    int hitCount() const { return hitCount_; }
    FoundModel* results() const { return model_; }
    // The worker of the search that runs now, or null.
    tfsearch* worker() const { return worker_; }

    // The name pattern from the text of the names field: everything from the
    // first "(" off, trailing spaces cut, "*.*" when empty. A path is kept
    // (see tfilesearchsettings::pattern); no file-system call is made.
    static QString namePatternFrom(const QString& text);
    // Puts text in front of a history (dropping the last item when the
    // history is full); blank texts are not added. With containsRule the text
    // is not added when some item already contains it (without regard to case).
    static void addToHistory(QStringList& history, const QString& text, int max, bool containsRule);

    // Milliseconds between two repaints of the grid while hits arrive.
    void setRefreshInterval(int ms);

public Q_SLOTS:
    void startbuttonClick();
    void Oen1Click();      // "Open"
    void Locate1Click();   // "Change to directory (Locate)"
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void onReport(const zx::tupdateinfo& info);
    void onSearchEnded();
    void FileScannerUpdate(const QString& folder, const QString& name, qint64 size, const QDateTime& modified);
    void flushHits();
    void updateColumnWidths();
    void showIdleGrid();
    void placeWindow();
    bool oktoquit();

    FindHost& host_;
    UserInterface& ui_;
    FindOptions& opts_;
    QString startDir_;
    bool running_ = false;
    bool cancelled_ = false;
    int hitCount_ = 0;
    int lastSortedAt_ = 0;
    std::vector<FoundFile> pending_;
    QPointer<tfsearch> worker_;
    QTimer* flushTimer_ = nullptr;
    FoundModel* model_ = nullptr;

public:
    // Controls, named as in the window's design.
    QComboBox* edtString = nullptr;
    QComboBox* edtFiles = nullptr;
    QGroupBox* optionsBox = nullptr;
    QCheckBox* cscb = nullptr;
    QCheckBox* sfcb = nullptr;
    QCheckBox* foldercb = nullptr;
    QPushButton* startbutton = nullptr;
    QPushButton* closebutton = nullptr;
    QPushButton* helpbutton = nullptr;
    QTableView* sg = nullptr;
    QLabel* lblCurrent = nullptr;
    QLabel* filesfoundlabel = nullptr;
    QStatusBar* statusBar = nullptr;
    QProgressBar* Progress = nullptr;
    QMenu* gridMenu = nullptr;
    QLabel* textLabel = nullptr;
    QLabel* filesLabel = nullptr;
};

}  // namespace zx

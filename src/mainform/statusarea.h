#pragma once
// The bottom band of the main window: the tagged-total line, the full name,
// attributes and time of the current entry, and the row of status-bar
// buttons (each names the command it runs).

#include <QHash>
#include <QList>
#include <QObject>
#include <functional>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

namespace zx {

struct Entry;

class StatusArea : public QObject {
    Q_OBJECT
public:
    // The widgets are children of window; a click on a button calls onButton
    // with its command (except "sizebutton", whose halves the window handles
    // through sizeFilter).
    StatusArea(QWidget* window, std::function<void(const QString& command)> onButton, QObject* sizeFilter);

    QPushButton* button(const QString& command) const { return byCommand_.value(command); }
    // Enables each button whose command is available.
    void enableButtons(const std::function<bool(const QString& command)>& available);

    // The current entry of the active panel, listed in dir (null: nothing).
    // The full-name line: the directory as on disk when showCase ("ShowCaseOfFilenames"), else in lower case.
    void showEntry(const QString& dir, const Entry* e, bool showCase);
    void setStatusText(const QString& text);
    // Paints the status line now (before a bounded wait on the UI thread).
    void repaintNow();
    QString statusText() const;
    QString infoText() const;
    QString attrText() const;
    QString timeText() const;

    // Fonts of the full-name line and of the tagged-total line (set by the
    // layouts before the band is measured and placed).
    void setLineFonts(const QFont& fullName, const QFont& taggedTotal);

    // Height of the band below the lists (counts of countHeight included).
    int bandHeight(int countHeight) const;
    // Lays the band out in a window of width w and height h; the lists span
    // firstX..rightEdge and their counts start at countTop.
    void place(int w, int h, int layout, int countTop, int countHeight, int firstX, int rightEdge);

private:
    QWidget* window_;
    QLabel* infoLabel_ = nullptr;
    QLabel* fileAttr_ = nullptr;
    QLabel* fileTime_ = nullptr;
    QLabel* dirInfoLabel_ = nullptr;
    QList<QPushButton*> buttons_;
    QHash<QString, QPushButton*> byCommand_;
};

}  // namespace zx

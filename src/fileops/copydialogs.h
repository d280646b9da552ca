#pragma once
// The dialogs of copy and move: the drive dialog, the panel dialog and the
// overwrite dialog. Each is created for one question, shown modally and freed.

#include "ui/userinterface.h"

#include <QDialog>
#include <QMap>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace zx {

// Places a dialog with its left edge at leftPercent of the main window's
// width and its bottom edge bottomPercent of its height above its bottom.
void placeOverMainWindow(QWidget* dialog, QWidget* mainWindow, int leftPercent, int bottomPercent);

// "Copy to Drive:" / "Move to Drive:": a typed letter or a clicked tab
// chooses at once; Enter or "Ok" takes the letter in the edit box. Under the
// tabs, destLabel says where the letter in the box leads (the directory of
// the panel that shows that drive); the arrow keys move the letter along
// the tabs without choosing, so the user can look before pressing Enter.
class TCopyToDrive : public QDialog {
    Q_OBJECT
public:
    // destinations: for each letter, the text of where it leads.
    TCopyToDrive(QWidget* parent, const QString& caption, QChar defaultLetter, const QString& tabLetters,
                 const QMap<QChar, QString>& destinations = {});
    QChar chosen() const { return chosen_; }

    QLabel* Label1;
    QLineEdit* Edit1;
    QTabBar* copytotabs;
    QLabel* destLabel;
    QPushButton* okButton;
    QPushButton* cancelButton;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void choose(QChar c);
    void showDestination();
    void step(int delta);
    QChar chosen_;
    QString letters_;
    QMap<QChar, QString> destinations_;
};

// "Destination Window:": Left, Middle, Right (the active panel's button
// disabled; its key still chooses it); Escape chooses none.
class TCopyToLMRForm : public QDialog {
    Q_OBJECT
public:
    // dirs: the three panels' directories, shown beside their buttons.
    TCopyToLMRForm(QWidget* parent, int activePanel, const QStringList& dirs = {});
    int chosen() const { return chosen_; }   // 1..3, 0 for none
    QPushButton* buttons[3];
    QLabel* dirLabels[3];

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void choose(int panel);
    int chosen_ = 0;
};

// "Copy Options": what to do with a file that already exists.
class TCopyOptionsForm : public QDialog {
    Q_OBJECT
public:
    // facts: lines under the name (both files' size and time, which is newer).
    TCopyOptionsForm(QWidget* parent, const QString& fileName, const QStringList& facts = {});
    // 0..4 for R, U, T, S, F; 5 for Cancel.
    int chosen() const { return chosen_; }
    QPushButton* buttons[5];
    QPushButton* cancelButton;
    QLabel* nameLabel;
    QLabel* factsLabel;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int chosen_ = 5;
};

}  // namespace zx

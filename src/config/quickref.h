#pragma once
// The Quick Reference window (THelpForm): one page of the main window's keys
// and mouse actions, in two columns. Shown modally by h and Alt+F1.

#include "ui/userinterface.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace zx::config {

class THelpForm : public QDialog {
    Q_OBJECT
public:
    THelpForm(UserInterface& ui, QWidget* parent = nullptr);

    // "Main Help File": opens the help contents (default: showHelp(0)).
    std::function<void()> openHelpContents;

    QPushButton* OkButton = nullptr;
    QPushButton* MainHelpButton = nullptr;
    QLabel* MoreLabel = nullptr;     // "More", answers a click with a message
    QLabel* CtrlMLabel = nullptr;    // "Ctrl-M:", likewise

    // The key labels and their descriptions, left column first, as shown.
    QList<QPair<QString, QString>> rows() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    UserInterface& ui_;
    QList<QPair<QString, QString>> rows_;
};

extern const char* const kMoreText;
extern const char* const kCtrlMText;

}  // namespace zx::config

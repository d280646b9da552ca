#pragma once
// The small-screen notice shown at the first run on a screen narrower than
// 800 pixels: its lines as they are written (never re-wrapped), the check box
// "Don't show me this message again." and "&Ok", centred on the screen.

#include <QDialog>

class QCheckBox;

namespace zx {

struct Question;

class TScreenMessage : public QDialog {
    Q_OBJECT
public:
    // lines: the notice, one line each; dontShow: the check box's state.
    TScreenMessage(const QStringList& lines, bool dontShow, QWidget* parent = nullptr);
    bool dontShowAgain() const;

private:
    QCheckBox* check_ = nullptr;
};

// Registers the notice as the dialog of the question "smallscreen": the
// question's text gives the lines (split at line breaks), its first check
// the check box, its only button "&Ok".
void registerScreenMessage();

}  // namespace zx

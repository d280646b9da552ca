#pragma once
// The command box (TDosCommandForm, key n): a command line for the user's
// shell, run in a terminal emulator in the active panel's directory, with
// "&Pause in Dos Window" and "&Dos prompt".

#include "shell/params.h"

#include <functional>

class QCheckBox;

namespace zx {

class TDosCommandForm : public CommandLineForm {
    Q_OBJECT
public:
    TDosCommandForm(QWidget* parent, const QStringList& history, const Insertions& ins, bool pause,
                    std::function<void()> dosPrompt);

    QCheckBox* DosPause = nullptr;
    QPushButton* DosPrompt = nullptr;

    // The combo box's list, to be kept as the command history.
    QStringList history() const;

protected:
    void okClicked() override;
    bool altKey(int key, bool press) override;

private:
    std::function<void()> dosPrompt_;
};

}  // namespace zx

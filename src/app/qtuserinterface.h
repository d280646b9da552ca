#pragma once
// The program's answers to the user-interface seam: Qt message boxes, the
// dialogs registered for question ids, and a generic dialog for the rest.
#include "ui/dialogs.h"
#include "ui/userinterface.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace zx {

// The program's own answers: Qt message boxes and dialogs.
class QtUserInterface : public UserInterface {
public:
    explicit QtUserInterface(QWidget* parent = nullptr);

    void setParentWindow(QWidget* w) { parent_ = w; }
    QWidget* parentWindow() const override { return parent_; }

    void message(const QString& text, MsgKind kind, const QString& title) override;
    bool confirm(const QString& title, const QString& instruction, const QString& content) override;
    int ask(Question& q) override;

    bool showsWindows() const override { return true; }
    void ownDialogClosed() override
    {
        if (afterDialog)
            afterDialog();
    }

    // Called after every dialog closes (the main window redraws its
    // highlight bar and gives the active panel the focus back).
    std::function<void()> afterDialog;

private:
    QPointer<QWidget> parent_;
};

// The generic dialog of ask().
int showGenericQuestion(QWidget* parent, Question& q);

}  // namespace zx

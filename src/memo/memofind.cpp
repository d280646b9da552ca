// The Find and Replace dialogs of the editor.
#include "memo/memofind.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zx {

// Builds the Find dialog, or with `replace` the Replace dialog, which adds the replacement field
// and the Replace and Replace All buttons. The enable lambda tests replaceBtn_ to tell the two
// apart.
MemoFindDialog::MemoFindDialog(bool replace, QWidget* parent) : QDialog(parent), replace_(replace)
{
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    // Modeless, so the editor stays usable while the dialog is open.
    setModal(false);
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* form = new QFormLayout;
    findEdit_ = new QLineEdit(this);
    // QFormLayout makes a label with the field as its buddy, so the & letter moves focus to the
    // field.
    form->addRow(QStringLiteral("Fi&nd what:"), findEdit_);
    if (replace) {
        replaceEdit_ = new QLineEdit(this);
        form->addRow(QStringLiteral("Re&place with:"), replaceEdit_);
    }
    left->addLayout(form);
    wholeWord_ = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    matchCase_ = new QCheckBox(QStringLiteral("Match &case"), this);
    left->addWidget(wholeWord_);
    left->addWidget(matchCase_);
    left->addStretch();
    outer->addLayout(left);
    auto* buttons = new QVBoxLayout;
    findNext_ = new QPushButton(QStringLiteral("&Find Next"), this);
    // As the default button, Find Next is what Enter presses.
    findNext_->setDefault(true);
    buttons->addWidget(findNext_);
    connect(findNext_, &QPushButton::clicked, this, &MemoFindDialog::findNext);
    if (replace) {
        replaceBtn_ = new QPushButton(QStringLiteral("&Replace"), this);
        replaceAll_ = new QPushButton(QStringLiteral("Replace &All"), this);
        buttons->addWidget(replaceBtn_);
        buttons->addWidget(replaceAll_);
        connect(replaceBtn_, &QPushButton::clicked, this, &MemoFindDialog::replaceOne);
        connect(replaceAll_, &QPushButton::clicked, this, &MemoFindDialog::replaceAll);
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(cancel);
    buttons->addStretch();
    outer->addLayout(buttons);
    // The buttons stay disabled while the search text is empty, so they never start a search for
    // nothing.
    auto enable = [this] {
        const bool any = !findEdit_->text().isEmpty();
        findNext_->setEnabled(any);
        if (replaceBtn_) {
            replaceBtn_->setEnabled(any);
            replaceAll_->setEnabled(any);
        }
    };
    connect(findEdit_, &QLineEdit::textChanged, this, enable);
    // Run once at the start, when the field is empty, so the dialog opens with its buttons
    // disabled.
    enable();
}

}  // namespace zx

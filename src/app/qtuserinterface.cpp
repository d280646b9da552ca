// Qt message boxes and dialogs for the user-interface seam (see qtuserinterface.h).
#include "app/qtuserinterface.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

// parent_ is a QPointer, so if the parent widget is deleted it reads as null and the boxes then
// open with no parent.
QtUserInterface::QtUserInterface(QWidget* parent) : parent_(parent) {}

void QtUserInterface::message(const QString& text, MsgKind kind, const QString& title)
{
    // Information is the starting value, and the switch overwrites it for each of the four message
    // kinds.
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case MsgKind::Warning: icon = QMessageBox::Warning; break;
    case MsgKind::Error: icon = QMessageBox::Critical; break;
    case MsgKind::Information: icon = QMessageBox::Information; break;
    case MsgKind::Confirmation: icon = QMessageBox::Question; break;
    }
    QString shown = text;
    // A CR in the text becomes a line break in the box. An empty title falls back to "Zarvex".
    shown.replace(QChar('\r'), QChar('\n'));
    QMessageBox box(icon, title.isEmpty() ? QStringLiteral("Zarvex") : title, shown, QMessageBox::Ok,
                    parent_);
    box.exec();
    // afterDialog runs once each box has closed, so the main window gets its highlight and focus
    // back. When it is unset, nothing runs.
    if (afterDialog)
        afterDialog();
}

bool QtUserInterface::confirm(const QString& title, const QString& instruction, const QString& content)
{
    // A CR in the question is a line break; the content is shown as one
    // line (its CR and LF are removed).
    QString shown = instruction;
    shown.replace(QChar('\r'), QChar('\n'));
    QMessageBox box(QMessageBox::Question, title.isEmpty() ? QStringLiteral("Zarvex") : title,
                    shown, QMessageBox::Yes | QMessageBox::No, parent_);
    if (!content.isEmpty()) {
        QString c = content;
        c.remove(QChar('\r'));
        c.remove(QChar('\n'));
        box.setInformativeText(c);
    }
    // Yes is the default button, so Enter answers yes. No, Escape or closing the window all give
    // false.
    box.setDefaultButton(QMessageBox::Yes);
    const bool yes = box.exec() == QMessageBox::Yes;
    if (afterDialog)
        afterDialog();
    return yes;
}

int QtUserInterface::ask(Question& q)
{
    // A dialog registered for the question's id is used first. Only when none is registered is the
    // generic dialog built from the question.
    const DialogFactory dialog = registeredDialog(q.id);
    const int r = dialog ? dialog(parent_, q) : showGenericQuestion(parent_, q);
    if (afterDialog)
        afterDialog();
    return r;
}

// The result is the index of the button clicked, or q.cancelButton if the dialog closes any other
// way. Field values and check states are written back into q in both cases.
int showGenericQuestion(QWidget* parent, Question& q)
{
    QDialog dlg(parent);
    dlg.setWindowTitle(q.title.isEmpty() ? QStringLiteral("Zarvex") : q.title);
    auto* lay = new QVBoxLayout(&dlg);
    if (!q.text.isEmpty()) {
        QString t = q.text;
        t.replace(QChar('\r'), QChar('\n'));
        auto* label = new QLabel(t, &dlg);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lay->addWidget(label);
    }
    QList<QLineEdit*> edits;
    if (!q.fields.isEmpty()) {
        auto* form = new QFormLayout;
        for (const auto& f : q.fields) {
            auto* e = new QLineEdit(f.value, &dlg);
            if (f.password) {
                e->setEchoMode(QLineEdit::Password);
                e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));   // "*", not the style's dot
            }
            form->addRow(f.label, e);
            edits << e;
        }
        lay->addLayout(form);
    }
    QList<QCheckBox*> boxes;
    for (const auto& c : q.checks) {
        auto* b = new QCheckBox(c.label, &dlg);
        b->setChecked(c.checked);
        b->setEnabled(c.enabled);
        lay->addWidget(b);
        boxes << b;
    }
    auto* row = new QDialogButtonBox(&dlg);
    // chosen starts at cancelButton, so Escape or the title bar's close returns that value.
    int chosen = q.cancelButton;
    for (int i = 0; i < q.buttons.size(); ++i) {
        QPushButton* b = row->addButton(q.buttons[i], QDialogButtonBox::ActionRole);
        // Only the button whose index equals defaultButton answers Enter. An index outside the
        // button list marks none.
        if (i == q.defaultButton)
            b->setDefault(true);
        // The lambda captures locals by reference. This holds because dlg.exec() blocks until the
        // dialog is done, and the buttons die with dlg when the function returns.
        QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, &chosen, i] {
            chosen = i;
            dlg.accept();
        });
    }
    lay->addWidget(row);
    dlg.exec();
    // boxes and edits were appended in the same order as q.checks and q.fields, so index i names
    // the same item in both lists.
    for (int i = 0; i < boxes.size(); ++i)
        q.checks[i].checked = boxes[i]->isChecked();
    for (int i = 0; i < edits.size(); ++i)
        q.fields[i].value = edits[i]->text();
    return chosen;
}

}  // namespace zx

// The login dialog of the encryption accounts (see getpasswordform.h).
#include "encrypt/getpasswordform.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace zx::encrypt {

// The mask is set through the lineedit-password-character style sheet property, which takes a
// Unicode code point (42 is '*'); setting it replaces any style sheet the box had before.
void maskWithAsterisks(QLineEdit* edit)
{
    // Styles draw their own mask character (often a dot); this box shows "*".
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

// A modal dialog with only a title bar: it closes through "&Ok" (via okbuttonClick), "&Cancel" or
// QDialog's own Escape handling, which rejects.
Tgetpasswordform::Tgetpasswordform(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("getpasswordform"));
    setWindowTitle(QStringLiteral("Password Dialog"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("User name:"), this);
    Label2 = new QLabel(QStringLiteral("Password:"), this);
    usernameedit = new QLineEdit(this);
    usernameedit->setObjectName(QStringLiteral("usernameedit"));
    passwordedit = new QLineEdit(this);
    passwordedit->setObjectName(QStringLiteral("passwordedit"));
    passwordedit->setEchoMode(QLineEdit::Password);
    // Typing stops at kMaxPasswordLength (24) characters, so password() never returns more than
    // that.
    passwordedit->setMaxLength(kMaxPasswordLength);
    maskWithAsterisks(passwordedit);
    Label1->setBuddy(usernameedit);
    Label2->setBuddy(passwordedit);

    okbutton = new QPushButton(QStringLiteral("&Ok"), this);
    okbutton->setObjectName(QStringLiteral("okbutton"));
    // "&Ok" is the default button, so Enter in either box runs okbuttonClick; "&Cancel" is not
    // auto-default, so giving it focus does not move Enter onto it.
    okbutton->setDefault(true);
    okbutton->setAutoDefault(true);
    cancelbutton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelbutton->setObjectName(QStringLiteral("cancelbutton"));
    cancelbutton->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(usernameedit, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(passwordedit, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okbutton);
    buttons->addWidget(cancelbutton);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    usernameedit->setMinimumWidth(200);

    connect(okbutton, &QPushButton::clicked, this, &Tgetpasswordform::okbuttonClick);
    connect(cancelbutton, &QPushButton::clicked, this, &QDialog::reject);
}

void Tgetpasswordform::setSetPasswordMode(bool on)
{
    // Only the caption differs between the two modes; the fields and the "&Ok" handling stay the
    // same.
    setWindowTitle(on ? QStringLiteral("Set password") : QStringLiteral("Password Dialog"));
}

void Tgetpasswordform::setUserName(const QString& name)
{
    usernameedit->setText(name);
}

QString Tgetpasswordform::userName() const
{
    return usernameedit->text();
}

QString Tgetpasswordform::password() const
{
    return passwordedit->text();
}

void Tgetpasswordform::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Centring happens after the base showEvent, when the frame has its laid-out size; the
    // dialog's own screen is used when it has one, else the primary screen.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
    // A name already filled in by setUserName puts the cursor straight into the password box.
    if (usernameedit->text().isEmpty())
        usernameedit->setFocus();
    else
        passwordedit->setFocus();
}

// Without an onOk handler "&Ok" accepts at once; StayOpen leaves the dialog open with its texts,
// so the handler can show a message and let the user correct them.
void Tgetpasswordform::okbuttonClick()
{
    const OkOutcome r = onOk ? onOk() : OkOutcome::Accept;
    if (r == OkOutcome::Accept)
        accept();
    else if (r == OkOutcome::Reject)
        reject();
}

}  // namespace zx::encrypt

// The file associations dialog (TAssocForm).
#include "shell/assoc.h"

#include "ui/programdialog.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace zx {

// Builds the dialog as a grid: the type line, a prompt, the program edit with Browse beside it,
// and Ok and Cancel at the bottom right.
TAssocForm::TAssocForm(QWidget* parent, const QString& fileType, const QString& program) : QDialog(parent)
{
    setObjectName(QStringLiteral("AssocForm"));
    setWindowTitle(QStringLiteral("File Associations"));
    auto* lay = new QGridLayout(this);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("File type:"), this));
    typeLabel = new QLabel(fileType, this);
    // Plain text, so a file type string is never read as markup.
    typeLabel->setTextFormat(Qt::PlainText);
    typeRow->addWidget(typeLabel, 1);
    lay->addLayout(typeRow, 0, 0, 1, 3);
    lay->addWidget(new QLabel(QStringLiteral("Program to associate with this file type:"), this), 1, 0, 1, 3);
    Edit1 = new QLineEdit(program, this);
    Edit1->setMaxLength(255);
    Edit1->setMinimumWidth(360);
    lay->addWidget(Edit1, 2, 0, 1, 2);
    browseButton = new QPushButton(QStringLiteral("Browse"), this);
    // Browse and Cancel are not auto-default, so Enter in the edit presses Ok, the one default
    // button.
    browseButton->setAutoDefault(false);
    lay->addWidget(browseButton, 2, 2);
    okButton = new QPushButton(QStringLiteral("Ok"), this);
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    lay->addLayout(buttons, 3, 0, 1, 3);

    // This is only the default. The click handler calls whatever browse holds at click time, so it
    // can be replaced after construction.
    browse = [this] { return selectProgram(this, QStringLiteral("Select program")); };
    connect(browseButton, &QPushButton::clicked, this, [this] {
        const QString f = browse ? browse() : QString();
        // An empty answer, such as a cancelled file dialog, leaves the typed program unchanged.
        if (!f.isEmpty())
            Edit1->setText(f);
    });
    connect(okButton, &QPushButton::clicked, this, [this] {
        // result_ is set before accept(), and Cancel clears it, so result() is empty after a
        // cancel.
        result_ = Edit1->text();
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        result_.clear();
        reject();
    });
    // adjustSize() runs first so rect() has its final size when the dialog is centred on the
    // parent's screen, or on the primary screen when there is no parent.
    adjustSize();
    if (QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

}  // namespace zx

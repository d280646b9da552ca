// The delete question dialog (see deletebox.h).
#include "fileops/deletebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zx {

// chosen_ records which button closed the dialog: 0 for Yes, 1 for Yes to All, 2 for No and 3 for
// Cancel. The question label has a fixed width of kLabelWidth, and the Recycle box starts from the
// recycle argument.
TDeleteDialog::TDeleteDialog(QWidget* parent, const QString& question, bool recycle) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Delete"));
    auto* lay = new QVBoxLayout(this);
    DeleteMessage = new QLabel(question, this);
    DeleteMessage->setTextFormat(Qt::PlainText);
    DeleteMessage->setAlignment(Qt::AlignCenter);
    DeleteMessage->setFixedWidth(kLabelWidth);
    lay->addWidget(DeleteMessage);
    Recycle = new QCheckBox(QStringLiteral("&Recycle"), this);
    Recycle->setChecked(recycle);
    lay->addWidget(Recycle);
    auto* row = new QHBoxLayout;
    const QString captions[4] = {QStringLiteral("&Yes"), QStringLiteral("Yes to &All"), QStringLiteral("&No"),
                                 QStringLiteral("&Cancel")};
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new QPushButton(captions[i], this);
        row->addWidget(buttons[i]);
        // Each button stores its own index in chosen_ before closing. Only Cancel (3) rejects, so
        // Yes, Yes to All and No all end in accept(), and callers must read chosen_ to tell them
        // apart.
        connect(buttons[i], &QPushButton::clicked, this, [this, i] {
            chosen_ = i;
            if (i == 3)
                reject();
            else
                accept();
        });
    }
    // Yes is the default button, so Enter answers Yes.
    buttons[0]->setDefault(true);
    lay->addLayout(row);
}

// Measures the text in the application's QLabel font against kLabelWidth less a 20 pixel margin. A
// text exactly kLabelWidth - 20 wide fits; one pixel wider does not.
bool TDeleteDialog::questionFits(const QString& text)
{
    QFont f = QApplication::font("QLabel");
    return QFontMetrics(f).horizontalAdvance(text) <= kLabelWidth - 20;
}

void TDeleteDialog::keyPressEvent(QKeyEvent* e)
{
    // Escape without modifiers is handled like the Cancel button, setting chosen_ to 3. Any other
    // key, or Escape with a modifier, goes to QDialog's own handling.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        chosen_ = 3;
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TDeleteDialog::showEvent(QShowEvent* e)
{
    // The base class handles the show first; only then is the frame moved.
    QDialog::showEvent(e);
    // Centred over the main window, kept inside the screen.
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    QRect frame = frameGeometry();
    if (main)
        frame.moveCenter(main->frameGeometry().center());
    // Only the right, bottom and left edges are pulled back, against the screen's width and height
    // counted from zero. For example, a frame reaching x 1950 on a 1920 wide screen is shifted
    // left until its right edge is 1920.
    if (QScreen* s = screen()) {
        const QRect sr = s->geometry();
        if (frame.right() > sr.width())
            frame.moveRight(sr.width());
        if (frame.bottom() > sr.height())
            frame.moveBottom(sr.height());
        if (frame.left() < 0)
            frame.moveLeft(0);
    }
    move(frame.topLeft());
}

}  // namespace zx

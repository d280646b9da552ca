// The small notice window shown while encrypting (see encryptingform.h).
#include "encrypt/encryptingform.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace zx::encrypt {

// These flags make a tool window that stays above other windows and has only a title bar, so it
// offers no close, minimise or maximise button.
Tencryptingform::Tencryptingform(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("encryptingform"));
    setWindowTitle(QStringLiteral("Zarvex Encrypt"));
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Label1);
    setMinimumSize(260, 70);
}

void Tencryptingform::setText(const QString& text)
{
    Label1->setText(text);
}

QString Tencryptingform::text() const
{
    return Label1->text();
}

// adjustSize runs first so frameGeometry already has the final size when it is centred on the
// primary screen's available area; repaint paints the label at once instead of waiting for the
// event loop.
void Tencryptingform::showCentred()
{
    adjustSize();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
    show();
    raise();
    repaint();
}

void Tencryptingform::finish()
{
    closing_ = true;
    close();
}

// Every close request is ignored until finish() sets closing_, so only the code that showed the
// notice can take it away.
void Tencryptingform::closeEvent(QCloseEvent* e)
{
    if (closing_)
        e->accept();
    else
        e->ignore();
}

}  // namespace zx::encrypt

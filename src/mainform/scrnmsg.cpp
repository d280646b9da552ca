// The small-screen notice (see scrnmsg.h).
#include "mainform/scrnmsg.h"

#include "ui/dialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace zx {

TScreenMessage::TScreenMessage(const QStringList& lines, bool dontShow, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Suggestion"));
    setObjectName(QStringLiteral("ScreenMessage"));
    auto* lay = new QVBoxLayout(this);
    // A dialog border: the notice keeps the size of its text.
    lay->setSizeConstraint(QLayout::SetFixedSize);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* pl = new QVBoxLayout(panel);
    pl->setSpacing(0);
    // One label a line, so that each line stays whole and the double blanks stay.
    for (const QString& line : lines) {
        auto* l = new QLabel(line, panel);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(false);
        pl->addWidget(l);
    }
    lay->addWidget(panel);
    check_ = new QCheckBox(QStringLiteral("Don't show me this message again."), this);
    check_->setObjectName(QStringLiteral("CheckBox1"));
    check_->setChecked(dontShow);
    lay->addWidget(check_);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    lay->addWidget(ok, 0, Qt::AlignHCenter);
    adjustSize();
    // Centred on the primary screen, whichever window it belongs to.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
}

bool TScreenMessage::dontShowAgain() const
{
    return check_->isChecked();
}

void registerScreenMessage()
{
    registerDialog(QStringLiteral("smallscreen"), [](QWidget* parent, Question& q) {
        const QStringList lines = q.text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        TScreenMessage form(lines, !q.checks.isEmpty() && q.checks[0].checked, parent);
        form.exec();
        if (!q.checks.isEmpty())
            q.checks[0].checked = form.dontShowAgain();
        return 0;
    });
}

}  // namespace zx

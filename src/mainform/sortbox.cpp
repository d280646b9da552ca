// The "Sort by" dialog (see sortbox.h).
#include "mainform/sortbox.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zx {

// Shows the sort choices (name, size, time, extension, none) as five radio buttons and closes with
// accept as soon as one is chosen, leaving its index (0 to 4) in kind_. Choosing works three ways:
// the underlined letter keys, a mouse release on an already checked radio, or Ok. Escape without
// modifiers rejects. A sortkind of 0 to 4 pre-checks its radio; any other value checks none.
TSortForm::TSortForm(int sortkind, QWidget* parent) : QDialog(parent), kind_(sortkind)
{
    setWindowTitle(QStringLiteral("Sort by"));
    setObjectName(QStringLiteral("SortForm"));
    auto* lay = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* gl = new QVBoxLayout(group);
    const char* captions[5] = {"<N>ame", "<S>ize", "<T>ime", "<E>xtension", "N<o>ne"};
    for (int i = 0; i < 5; ++i) {
        radios_[i] = new QRadioButton(QString::fromLatin1(captions[i]), group);
        radios_[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        // The filter catches mouse releases on the radios, and NoFocus keeps the radios from
        // taking keyboard focus.
        radios_[i]->installEventFilter(this);
        radios_[i]->setFocusPolicy(Qt::NoFocus);
        gl->addWidget(radios_[i]);
    }
    if (sortkind >= 0 && sortkind < 5)
        radios_[sortkind]->setChecked(true);
    lay->addWidget(group);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        // k starts at 4, so Ok gives None when none of the first four radios is checked, including
        // when nothing was pre-checked.
        int k = 4;
        for (int i = 0; i < 4; ++i)
            if (radios_[i]->isChecked())
                k = i;
        choose(k);
    });
    lay->addWidget(ok);
}

void TSortForm::choose(int kind)
{
    kind_ = kind;
    accept();
}

void TSortForm::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_N: choose(0); return;
    case Qt::Key_S: choose(1); return;
    case Qt::Key_T: choose(2); return;
    case Qt::Key_E: choose(3); return;
    case Qt::Key_O: choose(4); return;
    case Qt::Key_Escape:
        // Escape with a modifier falls through to QDialog's own handling.
        if (e->modifiers() == Qt::NoModifier) {
            reject();
            return;
        }
        break;
    default: break;
    }
    QDialog::keyPressEvent(e);
}

bool TSortForm::eventFilter(QObject* o, QEvent* e)
{
    // The filter sees the release before the radio handles it, so isChecked is the state before
    // this click. A release on the already checked radio chooses it; a release on another radio
    // only passes through and checks it.
    if (e->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 5; ++i)
            if (o == radios_[i] && radios_[i]->isChecked()) {
                choose(i);
                return true;
            }
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace zx

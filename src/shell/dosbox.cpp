// The command box (TDosCommandForm).
#include "shell/dosbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>

namespace zx {

TDosCommandForm::TDosCommandForm(QWidget* parent, const QStringList& history, const Insertions& ins, bool pause,
                                 std::function<void()> dosPrompt)
    : CommandLineForm(parent, QStringLiteral("Dos Command:"), history, ins), dosPrompt_(std::move(dosPrompt))
{
    setObjectName(QStringLiteral("DosCommandForm"));
    // The pause box and the prompt button are added as one row below the base form's layout.
    auto* row = new QHBoxLayout;
    DosPause = new QCheckBox(QStringLiteral("&Pause in Dos Window"), this);
    DosPause->setChecked(pause);
    DosPrompt = new QPushButton(QStringLiteral("&Dos prompt"), this);
    DosPrompt->setToolTip(QStringLiteral("Command prompt console"));
    // Not auto-default, so Enter does not press the prompt button.
    DosPrompt->setAutoDefault(false);
    row->addWidget(DosPause);
    row->addStretch(1);
    row->addWidget(DosPrompt);
    layout()->addItem(row);
    DosPause->installEventFilter(this);
    DosPrompt->installEventFilter(this);
    connect(DosPrompt, &QPushButton::clicked, this, [this] {
        if (dosPrompt_)
            dosPrompt_();
        // Focus returns to the command combo box after the prompt is opened, so typing continues
        // there.
        ComboBox1->setFocus();
    });
}

QStringList TDosCommandForm::history() const
{
    QStringList out;
    // The items are copied in the combo box's order, item 0 first.
    for (int i = 0; i < ComboBox1->count(); ++i)
        out << ComboBox1->itemText(i);
    return out;
}

bool TDosCommandForm::altKey(int key, bool press)
{
    // Alt+P and Alt+D work wherever the focus is in the box.
    if (key == Qt::Key_P) {
        // Both press and release return true, so the key is consumed either way. Only the press
        // acts, so one Alt+P toggles the box once.
        if (press)
            DosPause->toggle();
        return true;
    }
    if (key == Qt::Key_D) {
        if (press)
            DosPrompt->click();
        return true;
    }
    // Other keys are not handled here and return false.
    return false;
}

void TDosCommandForm::okClicked()
{
    CommandLineForm::okClicked();
}

}  // namespace zx

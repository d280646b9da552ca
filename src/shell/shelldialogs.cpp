// The Qt dialogs that answer the shell commands' own questions.
#include "shell/shelldialogs.h"

#include "ui/dialogs.h"
#include "shell/assoc.h"
#include "shell/dosbox.h"
#include "shell/openwithform.h"
#include "shell/shellcommands.h"

#include <QCheckBox>

namespace zx {

namespace {

// Copies the question's fields into the form's inputs by position: field 1 is the file name,
// fields 2 to 4 are the three panel directories, and every field from 5 on is a history line.
// Because value() gives an empty string for a missing index, a short question yields empty
// insertions instead of failing.
void readFields(const Question& q, Insertions* ins, QStringList* history)
{
    ins->fileName = q.fields.value(1).value;
    for (int i = 0; i < 3; ++i)
        ins->dirs[i] = q.fields.value(2 + i).value;
    for (qsizetype i = 5; i < q.fields.size(); ++i)
        *history << q.fields.at(i).value;
}

}  // namespace

// Registers one handler per question id. Each handler returns 0 when its dialog is accepted and 1
// otherwise, and writes field 0 empty on cancel so the asker receives no text.
void registerShellDialogs(ShellCommands& commands)
{
    registerDialog(kAskParams, [](QWidget* parent, Question& q) {
        Insertions ins;
        QStringList history;
        readFields(q, &ins, &history);
        TParamsForm dlg(parent, history, ins);
        dlg.placeOver(parent ? parent->window() : nullptr);
        const bool ok = dlg.exec() == QDialog::Accepted;
        q.fields[0].value = ok ? dlg.result() : QString();
        return ok ? 0 : 1;
    });
    // The command-box handler keeps this pointer, so commands must outlive the registration; the
    // form calls DosPromptClick through it.
    ShellCommands* c = &commands;
    registerDialog(kAskDosCommand, [c](QWidget* parent, Question& q) {
        Insertions ins;
        QStringList history;
        readFields(q, &ins, &history);
        TDosCommandForm dlg(parent, history, ins, q.checks.value(0).checked, [c] { c->DosPromptClick(); });
        dlg.placeOver(parent ? parent->window() : nullptr);
        const bool ok = dlg.exec() == QDialog::Accepted;
        q.fields[0].value = ok ? dlg.result() : QString();
        // The pause setting is written back only when the question carries that check.
        if (!q.checks.isEmpty())
            q.checks[0].checked = dlg.DosPause->isChecked();
        return ok ? 0 : 1;
    });
    registerDialog(kAskOpenWith, [](QWidget* parent, Question& q) {
        QList<platform::AppChoice> forType, others;
        // Application entries begin at field 2, after the two output fields. Each value splits at
        // its first line break into the desktop id and the name.
        for (qsizetype i = 2; i < q.fields.size(); ++i) {
            platform::AppChoice a;
            a.id = q.fields[i].value.section(QLatin1Char('\n'), 0, 0);
            a.name = q.fields[i].value.section(QLatin1Char('\n'), 1);
            if (q.fields[i].label == QLatin1String("Type") || q.fields[i].label == QLatin1String("Default")) {
                a.isDefault = q.fields[i].label == QLatin1String("Default");
                forType << a;
            } else {
                others << a;
            }
        }
        QString heading = q.text;
        heading.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        TOpenWithForm dlg(parent, heading, forType, others);
        const bool ok = dlg.exec() == QDialog::Accepted;
        // Grows the list to two fields so both outputs can be written even when the question
        // carried fewer.
        if (q.fields.size() < 2)
            q.fields.resize(2);
        q.fields[0].value = ok ? dlg.chosenApp() : QString();
        q.fields[1].value = ok ? dlg.command() : QString();
        if (!q.checks.isEmpty())
            q.checks[0].checked = ok && dlg.makeDefault();
        return ok ? 0 : 1;
    });
    registerDialog(kAskAssoc, [](QWidget* parent, Question& q) {
        TAssocForm dlg(parent, q.text, q.fields.value(0).value);
        const bool ok = dlg.exec() == QDialog::Accepted;
        q.fields[0].value = ok ? dlg.result() : QString();
        return ok ? 0 : 1;
    });
}

}  // namespace zx

// Registers the file operations' own dialogs for their questions (see fileopsdialogs.h).
#include "fileops/fileopsdialogs.h"

#include "ui/dialogs.h"
#include "fileops/copydialogs.h"
#include "fileops/copyengine.h"
#include "fileops/deletebox.h"
#include "fileops/fileops.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace zx {

namespace {
// Shows the question text in a message box, with each carriage return turned into a line break. Ok
// is the default button and Escape acts as Cancel. It returns 0 for Ok and 1 for any other result.
int okCancelBox(QWidget* parent, Question& q, QMessageBox::Icon icon)
{
    QString text = q.text;
    text.replace(QChar('\r'), QChar('\n'));
    QMessageBox box(icon, q.title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok ? 0 : 1;
}
}  // namespace

void registerFileOpsDialogs()
{
    registerDialog(kAskCopyToDrive, [](QWidget* parent, Question& q) {
        // Field 0 holds the default letter, and an empty value means no default. Field 1 is passed
        // through as it stands.
        const QString def = q.fields.value(0).value;
        // Fields after the first two: one per letter, where it leads.
        QMap<QChar, QString> where;
        // Fields with an empty label are skipped. Only the label's first character becomes the
        // key, and a later field with the same letter replaces an earlier one.
        for (qsizetype i = 2; i < q.fields.size(); ++i)
            if (!q.fields[i].label.isEmpty())
                where.insert(q.fields[i].label[0], q.fields[i].value);
        TCopyToDrive dlg(parent, q.title, def.isEmpty() ? QChar() : def[0], q.fields.value(1).value, where);
        placeOverMainWindow(&dlg, parent ? parent->window() : nullptr, 50, 8);
        dlg.exec();
        // When no letter was chosen, the answer is 1 and field 0 keeps its old value. Otherwise
        // the chosen letter is written into field 0 and the answer is 0.
        if (dlg.chosen().isNull())
            return 1;
        q.fields[0].value = QString(dlg.chosen());
        return 0;
    });
    registerDialog(kAskCopyToLMR, [](QWidget* parent, Question& q) {
        TCopyToLMRForm dlg(parent, q.fields.value(0).value.toInt(),
                           {q.fields.value(1).value, q.fields.value(2).value, q.fields.value(3).value});
        placeOverMainWindow(&dlg, parent ? parent->window() : nullptr, 55, 8);
        dlg.exec();
        // The dialog's result is shifted down by one, so 1 becomes answer 0.
        return dlg.chosen() - 1;
    });
    registerDialog(kAskCopyOptions, [](QWidget* parent, Question& q) {
        // The name comes from the second line of the text when split at '\r', with one pair of
        // surrounding quotes removed. For example, "a.txt" in quotes becomes a.txt, but a lone
        // quote stays as it is.
        QString name = q.text.section(QLatin1Char('\r'), 1, 1);
        if (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')) && name.size() >= 2)
            name = name.mid(1, name.size() - 2);
        QStringList facts;
        for (const Question::Field& f : q.fields) {
            if (f.label == kFileNameField)
                name = f.value;   // any character, line breaks too
            else
                facts << (f.label == kNewerField ? f.value : f.label + QStringLiteral(": ") + f.value);
        }
        TCopyOptionsForm dlg(parent, name, facts);
        placeOverMainWindow(&dlg, parent ? parent->window() : nullptr, 46, 4);
        dlg.exec();
        return dlg.chosen();
    });
    registerDialog(kAskDelete, [](QWidget* parent, Question& q) {
        // With no checks, value(0) gives an unchecked default.
        TDeleteDialog dlg(parent, q.text, q.checks.value(0).checked);
        // Borrowed by other commands (the unzip overwrite question): their
        // caption, and no Recycle box when they ask without it.
        if (!q.title.isEmpty())
            dlg.setWindowTitle(q.title);
        dlg.Recycle->setVisible(!q.checks.isEmpty());
        dlg.exec();
        // The Recycle state is written back only when a check exists, because checks[0] would
        // otherwise be out of range.
        if (!q.checks.isEmpty())
            q.checks[0].checked = dlg.Recycle->isChecked();
        return dlg.chosen();
    });
    registerDialog(kAskCannotCreate, [](QWidget* parent, Question& q) {
        return okCancelBox(parent, q, QMessageBox::Warning);
    });
    // Read and write errors share the same Critical box.
    for (const QString& id : {kAskReadError, kAskWriteError}) {
        registerDialog(id, [](QWidget* parent, Question& q) {
            return okCancelBox(parent, q, QMessageBox::Critical);
        });
    }
}

}  // namespace zx

// The Qt dialogs behind the editor's questions: the save question, Open,
// and Save As with its format filter and encoding list.
#include "memo/memo.h"
#include "memo/memoform.h"
#include "memo/utf8.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace zx {

namespace {

// Questions of an editor belong over that editor, not over the main window.
QWidget* owner(QWidget* parent)
{
    // The active window is preferred so the question opens over the editor that asks; the passed
    // parent is only used when no window is active.
    QWidget* active = QApplication::activeWindow();
    return active ? active : parent;
}

// The position in this list is the format number carried in the second Save As field: 0 for RTF, 1
// for TXT.
const QStringList kSaveFilters = {QStringLiteral("RTF format (*.RTF *.rtf)"), QStringLiteral("TXT format (*.TXT *.txt)")};

}  // namespace

void registerMemoDialogs()
{
    // Each handler returns the index of the answer, and the question's fields carry values in and
    // out. Here Yes gives 0, No 1, and Cancel, Escape or closing the box 2.
    registerDialog(QString::fromLatin1(Tmemoform::kAskSave), [](QWidget* parent, Question& q) {
        QMessageBox box(QMessageBox::Question, q.title, q.text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                        owner(parent));
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        switch (box.exec()) {
        case QMessageBox::Yes: return 0;
        case QMessageBox::No: return 1;
        default: return 2;
        }
    });
    registerDialog(QString::fromLatin1(Tmemoform::kAskOpen), [](QWidget* parent, Question& q) {
        // The first field holds the start path on entry and the chosen file on return; cancelling
        // returns 1 and leaves the field as it was.
        QFileDialog dlg(owner(parent), QStringLiteral("Open text file"), q.fields[0].value);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setNameFilters({QStringLiteral("TXT and RTF files (*.TXT *.RTF *.txt *.rtf)"),
                            QStringLiteral("All files (*)")});
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return 1;
        q.fields[0].value = dlg.selectedFiles().first();
        return 0;
    });
    registerDialog(QString::fromLatin1(Tmemoform::kAskSaveAs), [](QWidget* parent, Question& q) {
        QFileDialog dlg(owner(parent), QStringLiteral("Save text as . . ."));
        dlg.setOption(QFileDialog::DontUseNativeDialog);  // the encoding list lives in the dialog
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setNameFilters(kSaveFilters);
        const QFileInfo start(q.fields[0].value);
        dlg.setDirectory(start.path());
        dlg.selectFile(start.fileName());
        // An index outside the list yields an empty filter name.
        dlg.selectNameFilter(kSaveFilters.value(q.fields[1].value.toInt()));
        auto* combo = new QComboBox(&dlg);
        combo->addItems(saveAsEncodingNames());
        combo->setCurrentIndex(q.fields[2].value.toInt());
        // The encoding list is placed only when the dialog's layout is a grid; otherwise it stays
        // unshown and the third field returns its starting index.
        if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) {
            const int row = grid->rowCount();
            grid->addWidget(new QLabel(QStringLiteral("Encoding:"), &dlg), row, 0);
            grid->addWidget(combo, row, 1);
        }
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return 1;
        q.fields[0].value = dlg.selectedFiles().first();
        // A filter not found in the list (index -1) is stored as 0, RTF.
        q.fields[1].value = QString::number(std::max<qsizetype>(0, kSaveFilters.indexOf(dlg.selectedNameFilter())));
        q.fields[2].value = QString::number(combo->currentIndex());
        return 0;
    });
}

}  // namespace zx

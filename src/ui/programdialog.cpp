// The program file dialog (see programdialog.h).
#include "ui/programdialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace zx {

namespace {

// Sits between the file dialog and its file system model and hides entries only while programsOnly
// is set.
class ProgramFilter : public QSortFilterProxyModel {
public:
    bool programsOnly = true;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (!programsOnly)
            return true;
        // With any other source model every row is shown.
        auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!fs)
            return true;
        // The file system model's own information: gathered on its thread.
        return isProgramChoice(fs->fileInfo(fs->index(row, 0, parent)));
    }
};

}  // namespace

bool isProgramChoice(const QFileInfo& fi)
{
    // A folder always passes so it can be walked into; a .desktop file passes by its name alone,
    // executable or not.
    return fi.isDir() || (fi.isFile() && fi.isExecutable()) || fi.fileName().endsWith(QLatin1String(".desktop"));
}

QString selectProgram(QWidget* parent, const QString& title, const QString& current)
{
    // Only the text is looked at here; the dialog itself reads the folder.
    QString start = QStringLiteral("/usr/share/applications");
    // Only an absolute path picks the start folder: "/usr/bin/foo" starts in "/usr/bin", "/foo" in
    // "/".
    if (current.startsWith(QLatin1Char('/'))) {
        const int slash = current.lastIndexOf(QLatin1Char('/'));
        start = slash > 0 ? current.left(slash) : QStringLiteral("/");
    }
    QFileDialog dlg(parent, title, start);
    // setProxyModel applies only to Qt's own dialog.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setFileMode(QFileDialog::ExistingFile);
    const QString programs = QStringLiteral("Programs (*)");
    // Both filters match every name; which rows show is left to the proxy, switched below.
    dlg.setNameFilters({programs, QStringLiteral("All files (*)")});
    auto* proxy = new ProgramFilter;
    dlg.setProxyModel(proxy);
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [proxy, programs](const QString& f) {
        proxy->programsOnly = f == programs;
        // invalidate runs filterAcceptsRow again over the rows already listed.
        proxy->invalidate();
    });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

}  // namespace zx

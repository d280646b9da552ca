// The file associations dialog (TAssocForm).
#include "shell/assoc.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>

namespace zx {

namespace {

// Shows directories, executables and .desktop files while "Programs" is the filter.
class ProgramFilter : public QSortFilterProxyModel {
public:
    bool programsOnly = true;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (!programsOnly)
            return true;
        auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!fs)
            return true;
        const QFileInfo fi = fs->fileInfo(fs->index(row, 0, parent));
        return fi.isDir() || fi.isExecutable() || fi.fileName().endsWith(QLatin1String(".desktop"));
    }
};

}  // namespace

QString selectProgram(QWidget* parent)
{
    QFileDialog dlg(parent, QStringLiteral("Select program"), QStringLiteral("/usr/share/applications"));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setFileMode(QFileDialog::ExistingFile);
    const QString programs = QStringLiteral("Programs (*)");
    dlg.setNameFilters({programs, QStringLiteral("All files (*)")});
    auto* proxy = new ProgramFilter;
    dlg.setProxyModel(proxy);
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [proxy, programs](const QString& f) {
        proxy->programsOnly = f == programs;
        proxy->invalidate();
    });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

TAssocForm::TAssocForm(QWidget* parent, const QString& fileType, const QString& program) : QDialog(parent)
{
    setObjectName(QStringLiteral("AssocForm"));
    setWindowTitle(QStringLiteral("File Associations"));
    auto* lay = new QGridLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("File type:"), this), 0, 0);
    typeLabel = new QLabel(fileType, this);
    typeLabel->setTextFormat(Qt::PlainText);
    lay->addWidget(typeLabel, 0, 1, 1, 2);
    lay->addWidget(new QLabel(QStringLiteral("Program to associate with this file type:"), this), 1, 0, 1, 3);
    Edit1 = new QLineEdit(program, this);
    Edit1->setMaxLength(255);
    Edit1->setMinimumWidth(360);
    lay->addWidget(Edit1, 2, 0, 1, 2);
    browseButton = new QPushButton(QStringLiteral("Browse"), this);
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

    browse = [this] { return selectProgram(this); };
    connect(browseButton, &QPushButton::clicked, this, [this] {
        const QString f = browse ? browse() : QString();
        if (!f.isEmpty())
            Edit1->setText(f);
    });
    connect(okButton, &QPushButton::clicked, this, [this] {
        result_ = Edit1->text();
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        result_.clear();
        reject();
    });
    adjustSize();
    if (QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

}  // namespace zx

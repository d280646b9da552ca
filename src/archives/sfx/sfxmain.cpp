// The self-extractor stub: a small program that finds the Zip archive
// appended to itself and extracts it with the options stored beside it
// (start message, caption, default directory, overwrite mode, command line
// to run afterwards, success message).
//
//   <self-extractor> [-d DIR] [-y]
//
// -d extracts into DIR instead of the stored default directory; -y asks
// nothing (for scripts): the start dialog and messages are skipped and
// existing files are treated as the stored overwrite mode says ("Ask User"
// then keeps them). Without a display the program works on the terminal.
#include "archives/extract.h"
#include "archives/sfx.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>
#include <cstdio>

using namespace zx::archives;

namespace {

QString expandDir(QString d, const QString& exeDir)
{
    d = d.trimmed();
    if (d.isEmpty())
        return exeDir;
    if (d == QLatin1String("~") || d.startsWith(QLatin1String("~/")))
        d = QDir::homePath() + d.mid(1);
    if (QDir::isRelativePath(d))
        d = QDir(exeDir).filePath(d);
    return QDir::cleanPath(d);
}

QString countText(int n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" file was extracted") : QStringLiteral(" files were extracted"));
}

QString problems(const ExtractReport& r)
{
    QString s;
    auto section = [&s](const QString& head, const QStringList& names) {
        if (names.isEmpty())
            return;
        s += QStringLiteral("\n\n") + head;
        for (int i = 0; i < names.size() && i < 10; ++i)
            s += QStringLiteral("\n  ") + names[i];
        if (names.size() > 10)
            s += QStringLiteral("\n  ... and %1 more").arg(names.size() - 10);
    };
    if (!r.error.isEmpty())
        s += QStringLiteral("\n\n") + r.error;
    section(QStringLiteral("Refused (the name or link leads out of the target directory):"), r.refused);
    section(QStringLiteral("Damaged, not extracted:"), r.damaged);
    section(QStringLiteral("Could not be written:"), r.failed);
    section(QStringLiteral("Wrong password, not extracted:"), r.wrongPassword);
    return s;
}

// The start dialog: where to, what to do with existing files, whether to run
// the command, and (when allowed) which files.
bool startDialog(const SfxOptions& o, const QString& self, QString* target, SfxOptions::Overwrite* ow,
                 bool* runCommand, QList<qint64>* chosen)
{
    QDialog d;
    d.setWindowTitle(o.caption.isEmpty() ? QStringLiteral("Self-extracting archive") : o.caption);
    auto* lay = new QVBoxLayout(&d);
    lay->addWidget(new QLabel(QStringLiteral("Extract to:"), &d));
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(*target, &d);
    auto* browse = new QPushButton(QStringLiteral("&Browse"), &d);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    lay->addLayout(row);
    QObject::connect(browse, &QPushButton::clicked, &d, [&] {
        const QString dir = QFileDialog::getExistingDirectory(&d, QString(), edit->text());
        if (!dir.isEmpty())
            edit->setText(dir);
    });
    QRadioButton* modes[3] = {new QRadioButton(QStringLiteral("Ask User"), &d),
                              new QRadioButton(QStringLiteral("Always Overwrite"), &d),
                              new QRadioButton(QStringLiteral("Skip extraction"), &d)};
    modes[int(o.overwrite)]->setChecked(true);
    if (!o.hideOverwriteBox) {
        lay->addWidget(new QLabel(QStringLiteral("Default Overwrite Action"), &d));
        for (QRadioButton* m : modes)
            lay->addWidget(m);
    }
    QListWidget* files = nullptr;
    if (o.askFiles) {
        lay->addWidget(new QLabel(QStringLiteral("Files to extract:"), &d));
        files = new QListWidget(&d);
        for (const ArchiveEntry& e : listZip(self).entries) {
            if (e.isDir)
                continue;
            auto* item = new QListWidgetItem(e.name, files);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            item->setData(Qt::UserRole, e.index);
        }
        lay->addWidget(files);
    }
    QCheckBox* run = nullptr;
    if (!o.commandLine.isEmpty() && o.askCmdLine) {
        run = new QCheckBox(QStringLiteral("Run afterwards: ") + o.commandLine, &d);
        run->setChecked(true);
        lay->addWidget(run);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Extract"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    lay->addWidget(buttons);
    if (d.exec() != QDialog::Accepted)
        return false;
    *target = edit->text();
    for (int i = 0; i < 3; ++i)
        if (modes[i]->isChecked())
            *ow = SfxOptions::Overwrite(i);
    *runCommand = !run || run->isChecked();
    if (files) {
        chosen->clear();
        for (int i = 0; i < files->count(); ++i)
            if (files->item(i)->checkState() == Qt::Checked)
                *chosen << files->item(i)->data(Qt::UserRole).toLongLong();
        if (chosen->isEmpty())
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                         qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen");
    QScopedPointer<QCoreApplication> app(display ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    const QStringList args = app->arguments();
    QString targetArg;
    bool quiet = !display;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-d") && i + 1 < args.size())
            targetArg = args[++i];
        else if (args[i] == QLatin1String("-y"))
            quiet = true;
    }
    const bool gui = display && !quiet;

    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    SfxOptions o;
    qint64 offset = 0;
    if (!readSfx(self, &o, &offset)) {
        std::fprintf(stderr, "This program holds no archive.\n");
        return 2;
    }
    const QString caption = o.caption.isEmpty() ? QFileInfo(self).fileName() : o.caption;
    auto say = [&](const QString& text, bool problem) {
        if (gui && problem)
            QMessageBox::warning(nullptr, caption, text);
        else if (gui)
            QMessageBox::information(nullptr, caption, text);
        else
            std::fprintf(problem ? stderr : stdout, "%s\n", qPrintable(text));
    };

    // The start message, by its type.
    if (gui && !o.message.isEmpty()) {
        const QChar kind = o.message[0];
        const QString text = (kind == QChar(1) || kind == QChar(2)) ? o.message.mid(1) : o.message;
        if (kind == QChar(1)) {
            if (QMessageBox::information(nullptr, caption, text, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
                return 1;
        } else if (kind == QChar(2)) {
            if (QMessageBox::question(nullptr, caption, text, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
                return 1;
        } else {
            QMessageBox::information(nullptr, caption, text);
        }
    }

    QString target = targetArg.isEmpty() ? expandDir(o.defaultDir, QFileInfo(self).absolutePath()) : targetArg;
    SfxOptions::Overwrite overwrite = o.overwrite;
    bool runCommand = !o.commandLine.isEmpty();
    QList<qint64> chosen;
    if (gui && !o.autoRun && !startDialog(o, self, &target, &overwrite, &runCommand, &chosen))
        return 1;
    if (!QDir().mkpath(target)) {
        say(QStringLiteral("Cannot make directory ") + target, true);
        return 1;
    }

    ExtractRequest req;
    req.archive = self;
    req.targetDir = target;
    req.indices = chosen;
    bool yesToAll = false, noToAll = false;
    if (overwrite == SfxOptions::Never)
        req.ask = [](const QString&) { return false; };
    else if (overwrite == SfxOptions::Confirm)
        req.ask = [&](const QString& name) {
            if (yesToAll || noToAll || !gui)
                return yesToAll;
            bool replace = false;
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    const auto b = QMessageBox::question(
                        nullptr, caption, name + QStringLiteral(" already exists.  Overwrite it?"),
                        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll);
                    yesToAll = b == QMessageBox::YesToAll;
                    noToAll = b == QMessageBox::NoToAll;
                    replace = b == QMessageBox::Yes || yesToAll;
                },
                Qt::BlockingQueuedConnection);
            return replace;
        };
    ExtractReport report;
    if (gui) {
        QThread* worker = QThread::create([&] { report = extract(req); });
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        worker->wait();
        delete worker;
    } else {
        report = extract(req);
    }
    const QString extra = problems(report);
    if (!o.noSuccessMsg || !extra.isEmpty())
        say(countText(report.extracted) + extra, !extra.isEmpty());

    if (runCommand && !o.commandLine.isEmpty() && report.error.isEmpty()) {
        QString cmd = o.commandLine;
        cmd.replace(QLatin1String("><"), target);
        QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), cmd}, target);
    }
    return extra.isEmpty() ? 0 : 1;
}

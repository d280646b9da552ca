/*
 * Builds the per-test desktop declared in fakedesktop.h: the constructor points XDG_DATA_DIRS,
 * PATH and the user-dirs file into a temporary root, and the destructor restores PATH alone.
 * addRecorder writes shell scripts into bin that leave one record file per start under
 * root/records. addApplication wraps such a recorder in a .desktop entry, and setDefault names
 * that entry in mimeapps.list. starts counts the finished record files; waitForStart reads the
 * newest one and deletes it, so repeated waits see successive starts.
 */
#include "fakedesktop.h"

#include "support/testenv.h"

#include <QFile>
#include <QThread>
#include <cstdlib>

namespace zx::test {

FakeDesktop::FakeDesktop()
{
    QDir().mkpath(bin());
    // The recorder script writes into this folder without creating it, so the folder must exist
    // before any recorder runs.
    QDir().mkpath(root() + QStringLiteral("/records"));
    QDir().mkpath(root() + QStringLiteral("/sysdata"));
    // The system's applications stay out; its MIME database stays in.
    QFile::link(QStringLiteral("/usr/share/mime"), root() + QStringLiteral("/sysdata/mime"));
    // Only sysdata is listed, and it holds nothing but the MIME link, so no system .desktop file
    // is visible.
    qputenv("XDG_DATA_DIRS", (root() + QStringLiteral("/sysdata")).toUtf8());
    oldPath_ = qgetenv("PATH");
    // The old PATH is saved for the destructor. bin comes first, so a recorder shadows any system
    // program with the same name, such as xterm or pkexec.
    qputenv("PATH", (bin() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    // With TERMINAL unset, the terminal choice depends only on what a test places on PATH.
    qunsetenv("TERMINAL");
    QDir().mkpath(applicationsDir());
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // desktopFolder() becomes XDG_DESKTOP_DIR, so a lookup of the desktop folder lands inside the
    // temporary root.
    writeFile(config + QStringLiteral("/user-dirs.dirs"),
              "XDG_DESKTOP_DIR=\"" + desktopFolder().toUtf8() + "\"\n");
}

FakeDesktop::~FakeDesktop()
{
    qputenv("PATH", oldPath_);
}

QString FakeDesktop::applicationsDir() const
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
}

QString FakeDesktop::addRecorder(const QString& name)
{
    // One record per start: the working directory, where its output goes,
    // then each argument, all NUL-terminated; written aside and renamed so a
    // record is never seen half-written.
    const QString records = root() + QStringLiteral("/records/");
    const QString path = bin() + QLatin1Char('/') + name;
    // `f` is records/<name>.<pid>. `o` is where fd 1 points. The `read` skips five fields of
    // /proc/<pid>/stat, so `sid` gets the sixth field, which is the session id.
    QByteArray script = "#!/bin/sh\n"
                        "f='" + records.toUtf8() + name.toUtf8() + "'.$$\n"
                        "o=$(readlink /proc/$$/fd/1)\n"
                        "read -r _ _ _ _ _ sid _ < /proc/$$/stat\n"
                        "{ printf '%s\\0' \"$(pwd)\" \"$o\" \"$sid\"; "
                        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$f.part\"\n"
                        "mv \"$f.part\" \"$f.rec\"\n";
    writeFile(path, script);
    // Owner-only read, write and execute permissions; the execute bit is what lets the script be
    // run by path or through PATH.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString FakeDesktop::addApplication(const QString& desktopId, const QString& recorder, const QStringList& mimeTypes,
                                    const QString& fieldCode)
{
    const QString exe = addRecorder(recorder);
    const QString file = applicationsDir() + QLatin1Char('/') + desktopId;
    // Exec is the recorder path followed by the field code. The types are joined with ';' and
    // given a trailing ';', so {"text/plain"} becomes "MimeType=text/plain;".
    QByteArray text = "[Desktop Entry]\nType=Application\nName=" + recorder.toUtf8() + "\nExec=" + exe.toUtf8() +
                      " " + fieldCode.toUtf8() + "\nMimeType=" + mimeTypes.join(QLatin1Char(';')).toUtf8() +
                      ";\n";
    writeFile(file, text);
    return file;
}

void FakeDesktop::setDefault(const QString& type, const QString& desktopId)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The whole file is rewritten, so each call leaves exactly one default and drops any earlier
    // one.
    writeFile(config + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\n" + type.toUtf8() + "=" + desktopId.toUtf8() + "\n");
}

int FakeDesktop::starts(const QString& name) const
{
    // Only *.rec files are counted; a start whose record is still being written as .part is not
    // counted yet.
    return int(QDir(root() + QStringLiteral("/records"))
                   .entryList({name + QStringLiteral(".*.rec")}, QDir::Files)
                   .size());
}

Recorded FakeDesktop::waitForStart(const QString& name, int timeoutMs)
{
    Recorded r;
    QDir records(root() + QStringLiteral("/records"));
    QString file;
    waitUntil([&] {
        // QDir::Time sorts newest first, so first() is the most recent finished start.
        const QStringList l = records.entryList({name + QStringLiteral(".*.rec")}, QDir::Files, QDir::Time);
        if (l.isEmpty())
            return false;
        file = records.filePath(l.first());
        return true;
    }, timeoutMs);
    // On a timeout `file` stays empty, and the result comes back with found == false.
    if (file.isEmpty())
        return r;
    QList<QByteArray> parts = readFile(file).split('\0');
    // The record ends in a NUL, so the split yields a trailing empty part. For example,
    // "cwd\0out\0sid\0x\0" splits into five parts; dropping the last keeps an empty argument from
    // being invented.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    // The record is deleted so that the next wait for the same name finds only a later start.
    QFile::remove(file);
    r.found = true;
    r.cwd = QString::fromUtf8(parts.value(0));
    r.stdoutTarget = QString::fromUtf8(parts.value(1));
    r.session = parts.value(2).toLongLong();
    // Parts 0 to 2 hold the directory, the stdout target and the session, so the arguments begin
    // at index 3.
    for (int i = 3; i < parts.size(); ++i)
        r.args << QString::fromUtf8(parts.at(i));
    return r;
}

}  // namespace zx::test

#pragma once
// A desktop of its own for one test process: temporary XDG folders (the
// desktop folder among them), a PATH holding only our fake programs and the
// basic tools, applications that record how they were started, and the
// shared MIME database so that GIO still knows the content types. Must be
// made before the first GIO call of the process.

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zx::test {

// How a recorded program was started.
struct Recorded {
    QString cwd;
    QStringList args;   // argv[1..]
    QString stdoutTarget;
    qint64 session = 0;   // its session id
    bool found = false;
};

class FakeDesktop {
public:
    FakeDesktop();
    ~FakeDesktop();

    QString root() const { return dir_.path(); }
    QString bin() const { return root() + QStringLiteral("/bin"); }
    QString desktopFolder() const { return root() + QStringLiteral("/Desktop"); }
    QString applicationsDir() const;

    // A program in bin that records its start under `name` and exits.
    QString addRecorder(const QString& name);
    // A .desktop application running the recorder `name` with Exec `%F`-style field code.
    QString addApplication(const QString& desktopId, const QString& recorder, const QStringList& mimeTypes,
                           const QString& fieldCode = QStringLiteral("%F"));
    // Writes the user's mimeapps.list default for a type.
    void setDefault(const QString& type, const QString& desktopId);

    // Waits for the recorder's next start and returns it.
    Recorded waitForStart(const QString& name, int timeoutMs = 5000);
    // The number of starts recorded for `name` so far.
    int starts(const QString& name) const;

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

}  // namespace zx::test

// Detached starts: double fork, new session, standard streams on /dev/null.
#include "platform/spawn.h"

#include "platform/filenames.h"

#include <QByteArrayList>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zx::platform {

QString findProgram(const QString& name)
{
    // A name holding '/' is returned unchecked, even if no such file exists; execve then reports
    // the failure through the pipe.
    if (name.isEmpty())
        return QString();
    if (name.contains(QLatin1Char('/')))
        return name;
    return QStandardPaths::findExecutable(name);
}

int spawnDetached(const QStringList& argvIn, const QString& workdir)
{
    if (argvIn.isEmpty())
        return ENOENT;
    const QString program = findProgram(argvIn.first());
    if (program.isEmpty())
        return ENOENT;

    // Everything the children need is made before fork: after it only
    // async-signal-safe calls are allowed.
    QByteArrayList bytes;
    bytes << encodeFileName(program);
    for (qsizetype i = 1; i < argvIn.size(); ++i)
        bytes << encodeFileName(argvIn.at(i));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = encodeFileName(workdir);
    const char* path = bytes.first().constData();

    int fds[2];
    // O_CLOEXEC closes the write end in the grandchild when exec succeeds, so the parent reads end
    // of file; a failure writes its errno before exiting.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    // If /dev/null cannot be opened, the started program keeps this process's standard streams.
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t child = fork();
    if (child < 0) {
        const int e = errno;
        close(fds[0]);
        close(fds[1]);
        if (devnull >= 0)
            close(devnull);
        return e;
    }
    if (child == 0) {
        // The intermediate child: starts the program and leaves at once, so
        // the program is adopted by init (or the session's subreaper).
        close(fds[0]);
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int e = errno;
                (void)!write(fds[1], &e, sizeof e);
            }
            // The intermediate child exits right after forking; only a failed second fork writes
            // its errno.
            _exit(0);
        }
        setsid();
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        int e = 0;
        // A failed chdir is sent as a negative errno, which tells it apart from an exec failure.
        if (!dir.isEmpty() && chdir(dir.constData()) != 0)
            e = -errno;
        if (e == 0) {
            execve(path, argv.data(), environ);
            e = errno;
        }
        (void)!write(fds[1], &e, sizeof e);
        _exit(127);
    }
    close(fds[1]);
    if (devnull >= 0)
        close(devnull);
    int status = 0;
    // Reaping the intermediate child returns almost at once, because it exits right after its
    // fork; EINTR is retried.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int e = 0;
    ssize_t n;
    while ((n = read(fds[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    // Anything but a full int, such as the end of file after a successful exec, counts as success
    // (0).
    return n == ssize_t(sizeof e) ? e : 0;
}

}  // namespace zx::platform

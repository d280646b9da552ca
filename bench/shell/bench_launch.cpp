// How long a start takes until the started program runs: our detached start
// of a program beside `setsid -f`, and our opening of a document through the
// desktop's default application beside `gio open`, on a private desktop of
// the benchmark's own (temporary XDG folders, a default application that
// only leaves a mark).
//
//   bench_launch [starts]
#include "platform/launch.h"
#include "platform/spawn.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>

using namespace zx::platform;

namespace {

void writeExecutable(const QString& path, const QByteArray& text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs `start(i)` n times, each time waiting until the mark of start i appears;
// returns the mean milliseconds per start.
double perStart(int n, const QString& marks, const std::function<bool(int)>& start)
{
    QDir().mkpath(marks);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        if (!start(i)) {
            std::fprintf(stderr, "start %d failed\n", i);
            return -1;
        }
        const QString mark = marks + QStringLiteral("/%1").arg(i);
        QElapsedTimer w;
        w.start();
        while (!QFile::exists(mark) && w.elapsed() < 10000)
            QThread::usleep(200);
    }
    return double(t.nsecsElapsed()) / 1e6 / n;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100;
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* d : {"/config", "/data/applications", "/sys", "/docs", "/m1", "/m2", "/m3", "/m4"})
        QDir().mkpath(root + QLatin1String(d));
    QFile::link(QStringLiteral("/usr/share/mime"), root + QStringLiteral("/sys/mime"));
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/sys")).toUtf8());

    // The mark: the program writes the file named by its argument's number.
    const QString marker = root + QStringLiteral("/mark");
    writeExecutable(marker, "#!/bin/sh\nd=$(cat \"$1\")\n: > \"$d\"\n");
    QFile app1(root + QStringLiteral("/data/applications/zxbench.desktop"));
    app1.open(QIODevice::WriteOnly);
    app1.write("[Desktop Entry]\nType=Application\nName=Bench\nExec=" + marker.toUtf8() +
               " %f\nMimeType=text/plain;\n");
    app1.close();
    QFile mime(root + QStringLiteral("/config/mimeapps.list"));
    mime.open(QIODevice::WriteOnly);
    mime.write("[Default Applications]\ntext/plain=zxbench.desktop\n");
    mime.close();
    // One document per start; each holds the path of its mark.
    auto doc = [&](const QString& marks, int i) -> QString {
        const QString p = root + QStringLiteral("/docs/%1-%2.txt").arg(QFileInfo(marks).fileName()).arg(i);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write((marks + QStringLiteral("/%1").arg(i)).toUtf8());
        return p;
    };
    for (int i = 0; i < n; ++i)
        for (const char* m : {"/m1", "/m2", "/m3", "/m4"})
            doc(root + QLatin1String(m), i);
    auto docName = [&](const char* m, int i) -> QString {
        return root + QStringLiteral("/docs/%1-%2.txt").arg(QLatin1String(m + 1)).arg(i);
    };

    const double ourSpawn = perStart(n, root + QStringLiteral("/m1"), [&](int i) {
        return spawnDetached({marker, docName("/m1", i)}) == 0;
    });
    const double setsid = perStart(n, root + QStringLiteral("/m2"), [&](int i) {
        return QProcess::execute(QStringLiteral("setsid"), {QStringLiteral("-f"), marker, docName("/m2", i)}) == 0;
    });
    const double ourOpen = perStart(n, root + QStringLiteral("/m3"), [&](int i) {
        return startFile({docName("/m3", i), {}, false, root}) == StartResult::Started;
    });
    const double gioOpen = perStart(n, root + QStringLiteral("/m4"), [&](int i) {
        return QProcess::execute(QStringLiteral("gio"), {QStringLiteral("open"), docName("/m4", i)}) == 0;
    });
    std::printf("start until the program runs, mean of %d starts:\n", n);
    std::printf("  program:  ours (spawnDetached) %.2f ms   setsid -f %.2f ms   ratio %.2f\n", ourSpawn, setsid,
                setsid > 0 ? ourSpawn / setsid : 0.0);
    std::printf("  document: ours (startFile, GIO) %.2f ms   gio open %.2f ms   ratio %.2f\n", ourOpen, gioOpen,
                gioOpen > 0 ? ourOpen / gioOpen : 0.0);
    return 0;
}

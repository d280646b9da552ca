// The directory walk of the "File properties" window beside `du -sxb` on the
// same tree in the same run (warm cache for both), with the counts checked
// against `find -xdev`. Usage: bench_dirwalk DIR [RUNS]
#include "fileops/dirwalk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <functional>

namespace {

double bestOf(int runs, const std::function<void()>& f)
{
    double best = 1e100;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    return p.readAllStandardOutput();
}

qint64 countLines(const QString& dir, const QStringList& findArgs)
{
    return run(QStringLiteral("find"), QStringList{dir, QStringLiteral("-xdev")} + findArgs).count('\n');
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_dirwalk DIR [RUNS]\n");
        return 2;
    }
    const QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

    // Warm the cache once for both.
    run(QStringLiteral("du"), {QStringLiteral("-sxb"), dir});

    // Alternating, so that both sides meet the same load on the machine.
    zx::WalkTotals t;
    QByteArray duOut;
    double oursMs = 1e100, duMs = 1e100;
    for (int i = 0; i < runs; ++i) {
        oursMs = std::min(oursMs, bestOf(1, [&] {
                              zx::WalkCounters c;
                              zx::walkDirectory(dir, c);
                              t = c.totals();
                          }));
        duMs = std::min(duMs, bestOf(1, [&] { duOut = run(QStringLiteral("du"), {QStringLiteral("-sxb"), dir}); }));
    }

    // The counts as find sees them: find does not enter links to directories,
    // the walk does (and counts them as folders), so trees with such links
    // (like /usr) differ by them.
    const qint64 files = countLines(dir, {QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("!"),
                                          QStringLiteral("-type"), QStringLiteral("d")});
    const qint64 folders = countLines(dir, {QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("-type"),
                                            QStringLiteral("d")});
    std::printf("%-28s %9lld files %7lld folders %14lld bytes (du -sxb: %s bytes, directories included)\n",
                qPrintable(dir), (long long)t.files, (long long)t.folders, (long long)t.bytes,
                duOut.split('\t').value(0).constData());
    if (!t.finished || t.files != files || t.folders != folders) {
        std::printf("  find -xdev counts %lld files, %lld folders (links to directories not entered); unreadable %lld\n", (long long)files,
                    (long long)folders, (long long)t.unreadable);
    }
    std::printf("%-28s ours %9.1f ms   du -sxb %9.1f ms   ratio %.2f   (best of %d)\n", "  walk", oursMs, duMs,
                oursMs / duMs, runs);
    return 0;
}

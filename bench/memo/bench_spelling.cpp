// Spelling speed: the check's walk over a text (words found as the editor's
// check finds them, each asked of Hunspell) with the system's en_US
// dictionary, beside `hunspell -l` on the same file (run.sh runs that).
//
//   bench_memo_spelling --make FILE [MB]   write an English text of MB megabytes
//   bench_memo_spelling FILE [DICT]        check it with DICT (default
//                                          /usr/share/hunspell/en_US), print the times
#include "memo/spelling.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace zx::memo;

static double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// English prose from the licence texts every Debian system carries, repeated.
static int make(const char* path, double mb)
{
    QByteArray text;
    const QDir licences(QStringLiteral("/usr/share/common-licenses"));
    for (const QString& name : licences.entryList(QDir::Files, QDir::Name)) {
        QFile f(licences.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            text += f.readAll() + "\n";
    }
    if (text.isEmpty()) {
        std::fprintf(stderr, "no text found in /usr/share/common-licenses\n");
        return 1;
    }
    const qsizetype target = qsizetype(mb * 1024 * 1024);
    QByteArray out;
    while (out.size() + text.size() <= target)
        out += text;
    out += text.left(target - out.size());
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        return 1;
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0)
        return make(argv[2], argc > 3 ? std::atof(argv[3]) : 1.0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s --make FILE [MB] | FILE [DICT]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString base = QString::fromLocal8Bit(argc > 2 ? argv[2] : "/usr/share/hunspell/en_US");
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = f.readAll();

    QElapsedTimer wall;
    wall.start();
    double cpu0 = cpuSeconds();
    SpellDictionary dict;
    QString error;
    if (!dict.load({QStringLiteral("bench"), base + QStringLiteral(".aff"), base + QStringLiteral(".dic")},
                   QString(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double loadMs = wall.nsecsElapsed() / 1e6, loadCpuMs = (cpuSeconds() - cpu0) * 1000;

    wall.restart();
    cpu0 = cpuSeconds();
    const QString text = QString::fromUtf8(bytes);
    qsizetype words = 0, rejected = 0;
    QSet<QString> distinct;
    SpellWalk walk(text);
    for (qsizetype pos = 0;;) {
        const WordSpan w = walk.next(pos, text.size());
        if (!w.isValid())
            break;
        pos = w.end();
        if (w.length < kShortestCheckedWord)
            continue;
        ++words;
        const QString word = text.mid(w.start, w.length);
        if (!dict.spell(word)) {
            ++rejected;
            distinct.insert(word);
        }
    }
    const double checkMs = wall.nsecsElapsed() / 1e6, checkCpuMs = (cpuSeconds() - cpu0) * 1000;
    const double mb = bytes.size() / 1048576.0;
    std::printf("zarvex check (%.1f MB, %lld words, %lld rejected, %lld distinct):\n", mb, (long long)words,
                (long long)rejected, (long long)distinct.size());
    std::printf("  dictionary load           wall %6.0f ms  cpu %6.0f ms\n", loadMs, loadCpuMs);
    std::printf("  walk and check            wall %6.0f ms  cpu %6.0f ms\n", checkMs, checkCpuMs);
    std::printf("  total                     wall %6.0f ms  cpu %6.0f ms\n", loadMs + checkMs, loadCpuMs + checkCpuMs);
    if (qEnvironmentVariableIsSet("ZX_BENCH_LIST")) {
        QStringList list(distinct.begin(), distinct.end());
        list.sort();
        std::fprintf(stderr, "%s\n", qPrintable(list.join(QLatin1Char(' '))));
    }
    // For run.sh: the total CPU milliseconds alone on the last line.
    std::printf("%.0f\n", loadCpuMs + checkCpuMs);
    return 0;
}

// Launch to the first painted listing: the program (with a tree cache of
// 300,000 folders to load) beside Midnight Commander's launch to its painted
// listing of the same folder, interleaved, medians.
// Usage: bench_start ZARVEX_BINARY WORKDIR [RUNS]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Starts a program and waits until `mark` appears in its output (stdout and
// stderr merged); -1 when it does not within 20 s.
double untilMark(const QString& program, const QStringList& args, const QProcessEnvironment& env, const QByteArray& mark)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QByteArray seen;
    double ms = -1;
    while (t.elapsed() < 20000) {
        if (!p.waitForReadyRead(50) && p.state() == QProcess::NotRunning)
            break;
        seen += p.readAll();
        if (seen.contains(mark)) {
            ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    p.kill();
    p.waitForFinished(3000);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_start ZARVEX WORKDIR [RUNS]\n");
        return 2;
    }
    const QString zarvex = QString::fromLocal8Bit(argv[1]);
    const QString work = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? atoi(argv[3]) : 5;
    const QString mc = QStandardPaths::findExecutable(QStringLiteral("mc"));
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));

    // The folder both list: 1,000 files, the first in name order marked.
    const QString folder = work + QStringLiteral("/folder");
    QDir().mkpath(folder);
    for (int i = 0; i < 1000; ++i) {
        QFile f(folder + QStringLiteral("/file%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
    }
    QFile(folder + QStringLiteral("/aaafirstname")).open(QIODevice::WriteOnly);

    // A private home: its data folder holds a tree cache of 300,000 folders.
    const QString home = work + QStringLiteral("/home");
    const QString data = home + QStringLiteral("/.local/share");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZX_REPORT_PAINTED"), QStringLiteral("1"));
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    // Where the program looks for its data (its organisation and name).
    const QStringList dataDirs = {data + QStringLiteral("/HathelSoftware/Zarvex"), data + QStringLiteral("/Zarvex"),
                                  data + QStringLiteral("/zarvex")};
    QByteArray tree = "/\r\n";
    int lines = 1;
    for (int a = 0; lines < 300000; ++a) {
        tree += " A" + QByteArray::number(a) + "\r\n";
        ++lines;
        for (int b = 0; b < 100 && lines < 300000; ++b, ++lines)
            tree += "  b" + QByteArray::number(b) + "\r\n";
    }
    for (const QString& d : dataDirs) {
        QDir().mkpath(d);
        QFile f(d + QStringLiteral("/zxtree.dat"));
        f.open(QIODevice::WriteOnly);
        f.write(tree);
    }

    std::vector<double> ours, theirs;
    untilMark(zarvex, {folder}, env, "zx-painted");   // warm the caches
    for (int r = 0; r < runs; ++r) {
        const auto runOurs = [&] { ours.push_back(untilMark(zarvex, {folder}, env, "zx-painted")); };
        const auto runMc = [&] {
            if (mc.isEmpty() || script.isEmpty())
                return;
            // In a terminal of its own (script gives it one); painted when
            // the first name of the listing is on the screen.
            theirs.push_back(untilMark(script,
                                       {QStringLiteral("-qfec"),
                                        QStringLiteral("stty cols 120 rows 40; exec mc -u --nosubshell ") + folder,
                                        QStringLiteral("/dev/null")},
                                       env, "aaafirstname"));
        };
        if (r % 2) {
            runMc();
            runOurs();
        } else {
            runOurs();
            runMc();
        }
    }
    const double o = median(ours);
    if (theirs.empty()) {
        std::printf("launch to the painted listing (tree cache of 300,000 folders): zarvex %.1f ms   mc not installed "
                    "(median of %d)\n",
                    o, runs);
        return 0;
    }
    const double m = median(theirs);
    std::printf("launch to the painted listing (tree cache of 300,000 folders): zarvex %.1f ms   mc %.1f ms   ratio %.2f "
                "(goal <= 0.8) (median of %d)\n",
                o, m, o / m, runs);
    return 0;
}

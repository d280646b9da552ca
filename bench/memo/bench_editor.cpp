// Editor window speed: opening a large plain text and a large RTF in a real
// Quick Memo window (offscreen), and Replace All of 100,000 matches.
//
//   bench_memo_editor --make-text FILE MB         plain text for the open test
//   bench_memo_editor --make-replace FILE MB N    text with N matches of "needle"
//   bench_memo_editor open FILE                   open in a window, print times
//   bench_memo_editor replace FILE                Replace All needle -> pin
//
// Besides the time, "open" prints the longest pause of the window's event
// loop during the load (a frozen window would show it as one long pause).
#include "ui/userinterface.h"
#include "memo/memoform.h"
#include "memo/memohost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace zx;

namespace {

// CPU time of the whole process (the worker thread included), in ms: on a
// shared machine the fairer figure beside wall time.
qint64 cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class Host : public MemoHost {
public:
    QString selectedEntryPath() const override { return {}; }
    QString activePanelDir() const override { return QStringLiteral("/tmp"); }
    QString programDir() const override { return QStringLiteral("/tmp"); }
    void editorClosed() override {}
    bool openLink(const QString&, QString*) override { return true; }
};

class QuietUi : public UserInterface {
public:
    QString last;
    void message(const QString& text, MsgKind, const QString&) override { last = text; }
    bool confirm(const QString&, const QString&, const QString&) override { return true; }
    int ask(Question& q) override { return q.cancelButton; }
};

int makeText(const char* path, double mb, long matches)
{
    const char* words[] = {"alpha", "beta", "gamma", "delta", "editor", "panel", "window", "text", "line", "file"};
    QByteArray out;
    const qsizetype target = qsizetype(mb * 1024 * 1024);
    out.reserve(target + 256);
    long placed = 0;
    unsigned seed = 1;
    // Spread the matches evenly over the text.
    const qsizetype every = matches > 0 ? target / matches : 0;
    qsizetype nextMatch = every / 2;
    while (out.size() < target) {
        for (int w = 0; w < 10 && out.size() < target; ++w) {
            seed = seed * 1103515245u + 12345u;
            if (matches > 0 && placed < matches && out.size() >= nextMatch) {
                out += "needle";
                ++placed;
                nextMatch += every;
            } else {
                out += words[(seed >> 16) % 10];
            }
            out += ' ';
        }
        out += "\r\n";
    }
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        return 1;
    if (matches > 0)
        std::printf("%ld matches placed\n", placed);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--make-text") == 0)
        return makeText(argv[2], std::atof(argv[3]), 0);
    if (argc >= 5 && std::strcmp(argv[1], "--make-replace") == 0)
        return makeText(argv[2], std::atof(argv[3]), std::atol(argv[4]));
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s open FILE | replace FILE | --make-text FILE MB | --make-replace FILE MB N\n",
                     argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Host host;
    QuietUi ui;
    MemoSettings settings;
    auto* w = new Tmemoform(host, ui, settings);
    w->show();
    QApplication::processEvents();
    const QString file = QString::fromLocal8Bit(argv[2]);

    if (std::strcmp(argv[1], "open") == 0) {
        // The event loop's longest pause while the file loads.
        QElapsedTimer gap;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.restart());
        });
        QElapsedTimer t;
        t.start();
        const qint64 cpu0 = cpuMs();
        gap.start();
        tick.start();
        const bool ok = w->loadfile(file, QString());
        tick.stop();
        // Then the window shows the text: the first paint with its layout.
        w->redit()->viewport()->repaint();
        QApplication::processEvents();
        const qint64 shown = t.elapsed();
        const qint64 cpu = cpuMs() - cpu0;
        std::printf("ours  open in the editor window, shown: wall %5lld ms  cpu %5lld ms  (longest pause of the "
                    "window %lld ms; %d paragraphs)%s\n",
                    (long long)shown, (long long)cpu, (long long)longest, w->redit()->document()->blockCount(),
                    ok ? "" : "  FAILED");
        return ok ? 0 : 1;
    }
    if (std::strcmp(argv[1], "replace") == 0) {
        if (!w->loadfile(file, QString()))
            return 1;
        QElapsedTimer t;
        t.start();
        // The dialog's Replace All with the search and replacement texts set.
        w->showFindDialog(true);
        w->findDialog()->findEdit()->setText(QStringLiteral("needle"));
        w->findDialog()->replaceEdit()->setText(QStringLiteral("pin"));
        t.restart();
        const qint64 cpu0 = cpuMs();
        Q_EMIT w->findDialog()->replaceAll();
        const qint64 ms = t.elapsed();
        const qint64 cpu = cpuMs() - cpu0;
        std::printf("ours  Replace All needle -> pin:        wall %5lld ms  cpu %5lld ms  \"%s\"\n", (long long)ms,
                    (long long)cpu, qPrintable(ui.last));
        w->setModifiedFlag(false);
        return 0;
    }
    return 2;
}

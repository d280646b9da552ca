// Editor window speed: opening a large plain text and a large RTF in a real
// Quick Memo window (offscreen), and Replace All of 100,000 matches.
//
//   bench_memo_editor --make-text FILE MB         plain text for the open test
//   bench_memo_editor --make-replace FILE MB N    text with N matches of "needle"
//   bench_memo_editor open FILE                   open in a window, print times
//   bench_memo_editor type FILE                   20 keys typed into it, each to its paint
//   bench_memo_editor replace FILE                Replace All needle -> pin
//
// Besides the time, "open" prints the longest pause of the window's event
// loop during the load (a frozen window would show it as one long pause).
#include "ui/userinterface.h"
#include "memo/memoform.h"
#include "memo/memohost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTextEdit>
#include <algorithm>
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

// Resident memory of the process, in MB.
qint64 rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

// Runs the event loop for `ms` (waiting for events, not spinning).
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the window has the whole text.
void untilLoaded(Tmemoform* w)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!w->isLoadingRest())
            loop.quit();
    });
    check.start(5);
    if (w->isLoadingRest())
        loop.exec();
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
    // A first line the terminal editors' first screens are recognised by.
    out += "ZXFIRSTLINE of the editor benchmark\r\n";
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
        // The first screen: the window paints the text and takes keys.
        w->redit()->viewport()->repaint();
        const qint64 shown = t.elapsed();
        const qint64 shownCpu = cpuMs() - cpu0;
        const qint64 pauseToShow = longest;
        longest = 0;
        gap.restart();
        // Then the rest arrives while the window runs its event loop.
        untilLoaded(w);
        tick.stop();
        const qint64 whole = t.elapsed();
        const qint64 wholeCpu = cpuMs() - cpu0;
        // An idle window afterwards: what it spends in a second with nothing to do.
        const qint64 idle0 = cpuMs();
        runFor(1000);
        const qint64 idleCpu = cpuMs() - idle0;
        std::printf("ours  first screen: wall %5lld ms  cpu %5lld ms  (longest pause %lld ms)%s\n", (long long)shown,
                    (long long)shownCpu, (long long)pauseToShow, ok ? "" : "  FAILED");
        std::printf("ours  whole text:   wall %5lld ms  cpu %5lld ms  (longest pause while the rest loads %lld ms; "
                    "%d lines)  rss %lld MB  idle cpu %lld ms/s\n",
                    (long long)whole, (long long)wholeCpu, (long long)longest,
                    w->redit()->document()->blockCount(), (long long)rssMb(), (long long)idleCpu);
        return ok ? 0 : 1;
    }
    if (std::strcmp(argv[1], "type") == 0) {
        // Keys typed into a large text: from each key's press to the window
        // painted with it.
        if (!w->loadfile(file, QString()))
            return 1;
        untilLoaded(w);
        QTextEdit* e = w->redit();
        e->setFocus();
        e->moveCursor(QTextCursor::Start);
        e->moveCursor(QTextCursor::Down);
        QApplication::processEvents();
        QList<qint64> each;
        const qint64 cpu0 = cpuMs();
        QElapsedTimer all;
        all.start();
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer k;
            k.start();
            const QChar ch = QChar(u'a' + i);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(e, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(e, &release);
            QApplication::processEvents();
            e->viewport()->repaint();
            each << k.elapsed();
        }
        const qint64 keysCpu = cpuMs() - cpu0;
        const qint64 keysWall = all.elapsed();
        std::sort(each.begin(), each.end());
        const qint64 idle0 = cpuMs();
        runFor(2000);
        const qint64 idleCpu = cpuMs() - idle0;
        std::printf("ours  20 keys typed: median %lld ms, slowest %lld ms per key shown; all: wall %lld ms cpu %lld ms; "
                    "idle window %lld ms cpu in 2 s; rss %lld MB\n",
                    (long long)each.at(each.size() / 2), (long long)each.last(), (long long)keysWall,
                    (long long)keysCpu, (long long)idleCpu, (long long)rssMb());
        w->setModifiedFlag(false);
        return 0;
    }
    if (std::strcmp(argv[1], "replace") == 0) {
        if (!w->loadfile(file, QString()))
            return 1;
        untilLoaded(w);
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

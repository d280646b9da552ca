// Panels at scale, in the real window: resident memory per entry and the
// peak while listing; enter to the first painted screen beside reading the
// names alone (getdents) in the same run; every fact in; how long keys wait
// meanwhile; three panels on one directory; a change on disk to the screen
// beside the raw inotify event.
// Usage: bench_scale memory|screen|share|change DIR [FILES]
#include "mainform/listing.h"
#include "mainform/mainwindow.h"
#include "mainform/panelview.h"
#include "platform/sysinfo.h"
#include "benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

using namespace zx::bench;

namespace {

// Reading the names alone: what any listing must do at least.
double namesAloneMs(const QString& dir)
{
    // Only opendir and readdir over every name, with no per-entry stat, so the figure is a floor
    // for any listing of the same directory.
    return timeMs([&] {
        DIR* d = ::opendir(QFile::encodeName(dir).constData());
        long n = 0;
        while (::readdir(d))
            ++n;
        ::closedir(d);
        if (n < 0)
            std::puts("");
    });
}

// A field of /proc/self/status in bytes.
qint64 statusBytes(const char* field)
{
    // Takes the first token after the field name and multiplies by 1024, since the file gives kB:
    // "RssAnon:    2048 kB" yields 2048 * 1024 = 2097152. Returns 0 when the file cannot be opened
    // or the field is absent.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Runs the event loop for the whole span, not just until idle, so timers and queued work inside
// the window get their turn.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A shown main window whose default directories all point at start, returned only once panel 1 has
// both its names and its details. settings and ui are declared before w, so they are destroyed
// after the window that holds them.
struct Window {
    zx::Settings settings;
    NullUi ui;
    std::unique_ptr<zx::MainWindow> w;
    explicit Window(const QString& start)
    {
        zx::MainWindowOptions opt;
        opt.startdir = start;
        opt.portablemode = true;
        for (QString& d : settings.defDir)
            d = start;
        w = std::make_unique<zx::MainWindow>(settings, ui, opt);
        w->show();
        QTest::qWaitForWindowExposed(w.get());
        waitAll(1);
    }
    // Polls until panel p has neither a listing nor details outstanding; measurements that end
    // here include every size and time.
    void waitAll(int p)
    {
        while (w->listingPending(p) || w->detailsPending(p))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
};

// Keys sent to a panel every 20 ms while something runs; how long each
// waited before the window took it.
struct KeyProbe : QObject {
    // Each timeout stamps a timer into sent and posts a Key_Down; the filter pairs each KeyPress
    // reaching target with the oldest stamp, so the pairing relies on keys arriving in the order
    // they were posted.
    QWidget* target;
    std::deque<QElapsedTimer> sent;
    std::vector<double> waits;
    QTimer timer;
    explicit KeyProbe(QWidget* t) : target(t)
    {
        target->installEventFilter(this);
        connect(&timer, &QTimer::timeout, this, [this] {
            QElapsedTimer e;
            e.start();
            sent.push_back(e);
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        });
        timer.start(20);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The empty check skips key presses that were not posted by this probe once all stamps are
        // used up.
        if (o == target && e->type() == QEvent::KeyPress && !sent.empty()) {
            waits.push_back(double(sent.front().nsecsElapsed()) / 1e6);
            sent.pop_front();
        }
        // Returning false lets the panel still handle the key, so the probe measures waiting, not
        // a blocked panel.
        return false;
    }
    // 0 when no key arrived during the run.
    double worst() const { return waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end()); }
};

// The baseline is the same window on a one-file folder, taken after releaseFreedMemory, so the
// figures are the growth caused by listing dir in panel 1.
int memory(const QString& dir, int files)
{
    const QString small = dir + QStringLiteral("-one");
    QDir().mkpath(small);
    touch(QFile::encodeName(small + QStringLiteral("/one")));
    Window win(small);
    settle(300);
    zx::platform::releaseFreedMemory();
    const qint64 base = zx::platform::residentBytes();
    if (qEnvironmentVariableIsSet("ZX_SMAPS"))
        QFile::copy(QStringLiteral("/proc/self/smaps"), QStringLiteral("/tmp/smaps-before"));
    const size_t heapBase = heapInUse();
    const qint64 anonBase = statusBytes("RssAnon:");
    // The peak from here on.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    win.w->fillb(1, dir, false);
    win.waitAll(1);
    settle(300);
    const qint64 after = zx::platform::residentBytes();
    if (qEnvironmentVariableIsSet("ZX_SMAPS")) {
        QFile in(QStringLiteral("/proc/self/smaps")), out(QStringLiteral("/tmp/smaps-after"));
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        out.write(in.readAll());
    }
    const qint64 peak = zx::platform::peakResidentBytes();
    const int n = win.w->model(1).count();
    const qint64 anon = statusBytes("RssAnon:") - anonBase;
    std::printf("(heap in use %.1f bytes per entry, entry record %zu bytes; anonymous resident memory %.1f bytes per "
                "entry, the rest is library code paged in)\n",
                double(heapInUse() - heapBase) / n, sizeof(zx::Entry), double(anon) / n);
    // The divisor is clamped to one byte so a listing that left nothing resident gives a finite
    // ratio.
    std::printf("memory, %d entries in a panel: %.1f MB resident above a one-file folder, %.1f bytes per entry "
                "(goal < 100); peak while listing %.1f MB above, %.2fx what stays (goal <= 1.5)\n",
                n, double(after - base) / 1048576.0, double(after - base) / n, double(peak - base) / 1048576.0,
                double(peak - base) / double(std::max<qint64>(1, after - base)));
    return 0;
}

// Five runs of panel 2 entering dir from the temporary directory: time to first painted screen,
// time until every fact is in and painted, and the worst key wait meanwhile.
int screen(const QString& dir)
{
    Window win(QDir::tempPath());
    zx::PanelView* v = win.w->getlistbox(2);
    std::vector<double> first, all, names, worstKey;
    const int runs = 5;
    int listed = 0;   // the entries the panel really showed (".." left out)
    // An unrecorded names-only read first warms the cache.
    namesAloneMs(dir);
    for (int r = 0; r < runs; ++r) {
        // The names-only read comes before the window's listing on odd runs and after it on even
        // runs, so neither side always meets the warmer cache.
        if (r % 2)
            names.push_back(namesAloneMs(dir));
        KeyProbe keys(v);
        QElapsedTimer t;
        t.start();
        win.w->fillb(2, dir, false);
        // Only the listing is awaited here, not details, so first marks names on screen.
        while (win.w->listingPending(2))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        v->viewport()->repaint();
        first.push_back(double(t.nsecsElapsed()) / 1e6);
        win.waitAll(2);
        v->viewport()->repaint();
        all.push_back(double(t.nsecsElapsed()) / 1e6);
        listed = win.w->model(2).count() - 1;
        // Stopping the timer then settling 60 ms lets keys already posted arrive, so worst()
        // includes them.
        keys.timer.stop();
        settle(60);
        worstKey.push_back(keys.worst());
        if (r % 2 == 0)
            names.push_back(namesAloneMs(dir));
        // Back to the temporary directory, so the next run lists dir afresh rather than re-showing
        // it.
        win.w->fillb(2, QDir::tempPath(), false);
        win.waitAll(2);
    }
    // The reading alone, off the window: names first as a panel asks it.
    std::vector<double> reading;
    for (int r = 0; r < runs; ++r) {
        zx::ListOptions o;
        o.namesFirstFrom = 1000;
        o.rows = 40;
        reading.push_back(timeMs([&] { zx::listDirectory(dir, o); }));
    }
    std::printf("(the names-first reading alone, off the window: %.1f ms)\n", medianOf(reading));
    const double nm = medianOf(names);
    std::printf("%d entries, enter to first painted screen: zarvex %.1f ms   reading the names alone (getdents) %.1f ms "
                "  ratio %.2f (median of %d)\n",
                listed, medianOf(first), nm, medianOf(first) / nm, runs);
    std::printf("%d entries, every size and time in and painted: %.1f ms   keys waited at most %.1f ms (worst run; "
                "median of runs' worst %.1f ms)\n",
                listed, medianOf(all), *std::max_element(worstKey.begin(), worstKey.end()), medianOf(worstKey));
    return 0;
}

// Each run resets all three panels to the temporary directory, then times panel 1 entering dir
// alone and panels 2 and 3 together; only the last run's directoriesRead deltas are printed.
int share(const QString& dir)
{
    Window win(QDir::tempPath());
    std::vector<double> one, three;
    quint64 readsOne = 0, readsThree = 0;
    for (int r = 0; r < 5; ++r) {
        for (int p : {1, 2, 3}) {
            win.w->fillb(p, QDir::tempPath(), false);
            win.waitAll(p);
        }
        quint64 before = zx::directoriesRead();
        one.push_back(timeMs([&] {
            win.w->fillb(1, dir, false);
            win.waitAll(1);
        }));
        readsOne = zx::directoriesRead() - before;
        before = zx::directoriesRead();
        three.push_back(timeMs([&] {
            win.w->fillb(2, dir, false);
            win.w->fillb(3, dir, false);
            win.waitAll(2);
            win.waitAll(3);
        }));
        readsThree = zx::directoriesRead() - before;
    }
    std::printf("three panels on one directory: the first %.1f ms (%llu reading), the other two %.1f ms together "
                "(%llu readings) (median of 5)\n",
                medianOf(one), (unsigned long long)readsOne, medianOf(three), (unsigned long long)readsThree);
    return 0;
}

// After three quiet seconds, each of five runs creates a file, times the raw IN_CREATE from a
// separate inotify watch, then processes events until panel 1's model holds the name or 10 s pass.
int change(const QString& dir)
{
    Window win(dir);
    settle(3000);   // quiet
    // The raw event: an inotify watch of the same directory.
    const int fd = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(fd, QFile::encodeName(dir).constData(), IN_CREATE);
    std::vector<double> ours, raw;
    for (int r = 0; r < 5; ++r) {
        const QString name = QStringLiteral("new%1").arg(r);
        QElapsedTimer t;
        t.start();
        touch(QFile::encodeName(dir + QLatin1Char('/') + name));
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 1000);
        raw.push_back(double(t.nsecsElapsed()) / 1e6);
        char buf[4096];
        // Drained so the next run's poll waits for its own event rather than returning on one left
        // in the queue.
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        while (win.w->model(1).myindexof(name, true) < 0 && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        win.w->getlistbox(1)->viewport()->repaint();
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        // Settling after the create and again after the remove leaves the directory quiet before
        // the next run starts.
        settle(2500);   // quiet again
        QFile::remove(dir + QLatin1Char('/') + name);
        settle(2500);
    }
    ::close(fd);
    std::printf("one new file in a quiet watched directory of %d entries, on the screen after: zarvex %.1f ms (goal <= "
                "100)   the raw inotify event %.2f ms (median of 5)\n",
                win.w->model(1).count(), medianOf(ours), medianOf(raw));
    return 0;
}

}  // namespace

// The offscreen platform is set before QApplication so no display is needed; an unknown mode
// returns 2.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_scale memory|screen|share|change DIR [FILES]\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    const QString dir = QString::fromLocal8Bit(argv[2]);
    // FILES counts only when the directory is first made: makeTestDirectory returns at once if DIR
    // already exists.
    const int files = argc > 3 ? atoi(argv[3]) : 100000;
    makeTestDirectory(dir, files);
    if (mode == "memory")
        return memory(dir, files);
    if (mode == "screen")
        return screen(dir);
    if (mode == "share")
        return share(dir);
    if (mode == "change")
        return change(dir);
    return 2;
}

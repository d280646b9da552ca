// The viewer's figures, for bench/viewer/run.sh to set beside less and grep.
//   bench_viewer screen FILE LAST_LINE   the real window (offscreen): the first
//       screen painted after start, then Ctrl+End until LAST_LINE is painted at the
//       bottom; prints "FIRST" as soon as the first screen is painted (run.sh times
//       the process to that line, as it times less to its first screen), then
//       "open_to_first_ms", "ctrl_end_ms" and "max_rss_kb".
//   bench_viewer search FILE TEXT RUNS  the search worker's scan for TEXT (case
//       sensitive) through FILE: best of RUNS in ms, and the hit or -1.
#include "viewer/search.h"
#include "viewer/textview.h"
#include "viewer/viewerwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace zx::viewer;

namespace {

// Watches the view's paint events; `painted` holds once one showed text.
struct PaintWatch : QObject {
    TextView* view;
    bool painted = false;
    explicit PaintWatch(TextView* v) : view(v) { v->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { painted = !view->screenText().isEmpty(); });
        return false;
    }
};

bool waitFor(const std::function<bool()>& f, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!f()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int screen(const QString& file, const QString& lastLine)
{
    QElapsedTimer open;
    open.start();
    ViewerWindow w(file);
    w.resize(1000, 700);
    w.show();
    PaintWatch watch(w.textView());
    if (!waitFor([&] { return watch.painted; }, 60000)) {
        std::fprintf(stderr, "no first screen\n");
        return 1;
    }
    const double first = open.nsecsElapsed() / 1e6;
    std::printf("FIRST\n");
    std::fflush(stdout);

    watch.painted = false;
    QElapsedTimer end;
    end.start();
    // To the focused view, which passes it to the window as a key from the
    // keyboard would go (no test library loaded to skew the start).
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier));
    QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier));
    if (!waitFor([&] {
            return watch.painted && !w.textView()->busy() && w.textView()->screenText().value(
                                                                  w.textView()->visibleLines() - 1) == lastLine;
        }, 60000)) {
        std::fprintf(stderr, "Ctrl+End did not show %s\n", qPrintable(lastLine));
        return 1;
    }
    const double ctrlEnd = end.nsecsElapsed() / 1e6;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("open_to_first_ms %.2f\nctrl_end_ms %.2f\nmax_rss_kb %ld\n", first, ctrlEnd, ru.ru_maxrss);
    return 0;
}

int search(const QString& file, const QString& text, int runs)
{
    Matcher m;
    QString error;
    if (!m.prepare(text, false, true, Encoding::Utf8, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    const qint64 size = QFile(file).size();
    double best = 1e100;
    qint64 hit = -1;
    for (int i = 0; i < runs; ++i) {
        std::atomic<bool> stop{false};
        QElapsedTimer t;
        t.start();
        const SearchResult r = searchFile(fd, size, m, 0, false, stop, nullptr);
        best = std::min(best, t.nsecsElapsed() / 1e6);
        hit = r.found ? r.at : -1;
    }
    ::close(fd);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("search_ms %.2f\nhit %lld\nmax_rss_kb %ld\n", best, static_cast<long long>(hit), ru.ru_maxrss);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 4 && a[1] == QLatin1String("screen"))
        return screen(a[2], a[3]);
    if (a.size() >= 5 && a[1] == QLatin1String("search"))
        return search(a[2], a[3], a[4].toInt());
    std::fprintf(stderr, "usage: bench_viewer screen FILE LAST_LINE | search FILE TEXT RUNS\n");
    return 2;
}

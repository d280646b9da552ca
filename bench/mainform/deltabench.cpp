// Following changes on disk: one created file applied to a panel of 100,000
// files and 1,000 directories in place, beside a full re-listing of it; the
// bytes each entry takes; a burst of 10,000 new files in a watched
// directory, with the time the user-interface thread spent on it.
#include "mainform/listing.h"
#include "mainform/mainwindow.h"
#include "mainform/paneldelta.h"
#include "benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>


using namespace zx::bench;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/zx-bench-listing");
    const int files = argc > 2 ? atoi(argv[2]) : 100000;
    const int runs = 7;
    const QByteArray base = QFile::encodeName(dir);

    makeTestDirectory(dir, files);

    // Bytes per entry.
    const size_t before = heapInUse();
    zx::Listing kept = zx::listDirectory(dir, zx::ListOptions{});
    const size_t after = heapInUse();
    std::printf("entries in memory: %.1f bytes per entry (%lld entries)\n",
                double(after - before) / double(kept.entries.size()), (long long)kept.entries.size());

    // One created file: in place beside a full re-listing.
    zx::PanelModel m;
    m.entries = std::move(kept.entries);
    m.st.dircount = kept.dircount;
    m.current = 0;
    const QString created = QStringLiteral("m_created.txt");
    std::vector<double> delta, relist;
    for (int r = 0; r < runs; ++r) {
        touch(base + "/m_created.txt");
        delta.push_back(timeMs([&] { zx::applyDelta(m, zx::readDeltaFacts(dir, {created}), zx::ListOptions{}); }));
        relist.push_back(timeMs([&] { zx::listDirectory(dir, zx::ListOptions{}); }));
        QFile::remove(dir + QLatin1Char('/') + created);
        zx::applyDelta(m, zx::readDeltaFacts(dir, {created}), zx::ListOptions{});
    }
    const double d = medianOf(delta), l = medianOf(relist);
    std::printf("one created file in a panel of %d entries: in place %.2f ms   full re-listing %.1f ms   (%.4fx, "
                "median of %d)\n",
                m.count(), d, l, d / l, runs);

    // A burst of 10,000 new files while the panel watches: the time the
    // user-interface thread is busy (events handled) until the panel shows
    // them all.
    zx::Settings settings;
    NullUi ui;
    zx::MainWindowOptions opt;
    opt.startdir = dir;
    opt.portablemode = true;
    opt.syncListingMs = 10000;
    zx::MainWindow w(settings, ui, opt);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    QTest::qWait(100);
    const int burst = 10000;
    std::atomic<bool> writing{true};
    QElapsedTimer wall;
    wall.start();
    std::thread writer([&] {
        for (int i = 0; i < burst; ++i)
            touch(base + "/burst_" + QByteArray::number(i));
        writing = false;
    });
    double busy = 0;
    const int expected = w.model(1).count() + burst;
    while (writing || w.model(1).count() < expected) {
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (ms > 0.05)
            busy += ms;
        if (wall.elapsed() > 60000)
            break;
        QThread::usleep(200);
    }
    writer.join();
    std::printf("a burst of %d new files: shown after %.0f ms; user-interface thread busy %.1f ms in all   "
                "(one full re-listing: %.1f ms)\n",
                burst, double(wall.elapsed()), busy, l);
    for (int i = 0; i < burst; ++i)
        ::unlink(QByteArray(base + "/burst_" + QByteArray::number(i)).constData());
    return w.model(1).count() >= expected ? 0 : 1;
}

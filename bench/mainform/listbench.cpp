// Listing speed: reading a directory of 100,000 files and 1,000
// subdirectories into a panel in name order, beside `ls -lU` of the same
// directory; the memory the entries take; the time from the end of the
// listing to the first paint; re-listing in place after one change; sorting
// 100,000 entries by each key.
#include "mainform/listing.h"
#include "mainform/mainwindow.h"
#include "mainform/panelview.h"
#include "mainform/sorting.h"
#include "benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <vector>


using namespace zx::bench;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/zx-bench-listing");
    const int files = argc > 2 ? atoi(argv[2]) : 100000;
    const int runs = 6;

    makeTestDirectory(dir, files);

    // Warm the cache once.
    zx::listDirectory(dir, zx::ListOptions{});
    std::vector<double> ours, ls;
    for (int r = 0; r < runs; ++r) {
        ours.push_back(timeMs([&] { zx::listDirectory(dir, zx::ListOptions{}); }));
        ls.push_back(timeMs([&] {
            QProcess p;
            p.setStandardOutputFile(QStringLiteral("/dev/null"));
            p.start(QStringLiteral("ls"), {QStringLiteral("-lU"), dir});
            p.waitForFinished(-1);
        }));
    }
    std::printf("listing %d files + 1000 dirs, name order: zarvex %.1f ms   ls -lU %.1f ms (median of %d)\n", files,
                medianOf(ours), medianOf(ls), runs);

    // Memory of the entries.
    const size_t before = heapInUse();
    zx::Listing kept = zx::listDirectory(dir, zx::ListOptions{});
    const size_t after = heapInUse();
    std::printf("entries in memory: %.1f MB for %lld entries, %.1f bytes per entry (entry record %zu bytes)\n",
                double(after - before) / 1048576.0, (long long)kept.entries.size(),
                double(after - before) / double(qMax<qsizetype>(1, kept.entries.size())), sizeof(zx::Entry));

    // A window: end of listing to first paint, and re-listing in place.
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
    QTest::qWait(50);
    zx::PanelView* v = w.getlistbox(1);
    const double paint = timeMs([&] { v->viewport()->repaint(); });
    std::printf("first paint of a panel holding %d entries: %.2f ms\n", w.model(1).count(), paint);

    std::vector<double> relist, first;
    for (int r = 0; r < runs; ++r) {
        const QString changed = dir + QStringLiteral("/changed.txt");
        QFile f(changed);
        f.open(QIODevice::WriteOnly | QIODevice::Append);
        f.write("x");
        f.close();
        // Alternate the order so that neither gains from the other's cache.
        // The first listing is a reading: no other panel shows the
        // directory then (one that does lends its entries instead).
        const auto firstListing = [&] {
            w.fillb(1, QDir::tempPath(), false);
            w.fillb(2, QDir::tempPath(), false);
            first.push_back(timeMs([&] { w.fillb(2, dir, false); }));
            w.fillb(1, dir, false);   // shares panel 2's reading once its facts are in
            while (w.listingPending(1) || w.detailsPending(1) || w.detailsPending(2))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        };
        if (r % 2) {
            relist.push_back(timeMs([&] { w.updatedrive(1); }));
            firstListing();
        } else {
            firstListing();
            relist.push_back(timeMs([&] { w.updatedrive(1); }));
        }
    }
    std::printf("re-listing in place after one change: %.1f ms   first listing of the same directory: %.1f ms\n",
                medianOf(relist), medianOf(first));

    // Enter to the first painted screen (names first, the visible rows with
    // their facts) and to the last fact read, beside `ls -lU`.
    {
        zx::PanelView* v2 = w.getlistbox(2);
        w.fillb(1, QDir::tempPath(), false);   // panel 2 reads the directory itself
        std::vector<double> toPaint, toFull, lsRun;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            w.fillb(2, dir, false);
            v2->viewport()->repaint();
            toPaint.push_back(double(t.nsecsElapsed()) / 1e6);
            while (w.detailsPending(2) || w.listingPending(2))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            toFull.push_back(double(t.nsecsElapsed()) / 1e6);
            lsRun.push_back(timeMs([&] {
                QProcess p;
                p.setStandardOutputFile(QStringLiteral("/dev/null"));
                p.start(QStringLiteral("ls"), {QStringLiteral("-lU"), dir});
                p.waitForFinished(-1);
            }));
        }
        const double ls = medianOf(lsRun);
        std::printf("enter to first painted screen: zarvex %.1f ms (%.2fx)   every size and time in: %.1f ms (%.2fx)   "
                    "ls -lU %.1f ms (median of %d)\n",
                    medianOf(toPaint), medianOf(toPaint) / ls, medianOf(toFull), medianOf(toFull) / ls, ls, runs);
    }

    // Sorting by each key.
    const char* kinds[] = {"name", "size", "time", "extension"};
    for (int k = 0; k < 4; ++k) {
        std::vector<double> t;
        for (int r = 0; r < runs; ++r) {
            zx::PanelModel m;
            m.entries = zx::listDirectory(dir, zx::ListOptions{true, false, false}).entries;
            std::reverse(m.entries.begin(), m.entries.end());
            m.st.dircount = 0;
            m.st.sortkind = k == 0 ? 0 : k;
            t.push_back(timeMs([&] { zx::sortRange(m, m.count() - 1, 0, m.st.sortkind, false); }));
        }
        std::printf("sorting %d entries by %s: %.1f ms\n", files + 1001, kinds[k], medianOf(t));
    }
    QFile::remove(dir + QStringLiteral("/changed.txt"));
    return 0;
}

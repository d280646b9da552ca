// Following changes on disk: a change made while a directory is being read
// is not missed, a change made while the same directory is read again is
// not dropped when that reading ends, and listings that were abandoned
// leave no watch behind. Reading is held at chosen points through the disk
// call gate; the watches are counted in the kernel's own account of them.
#include "mainform/mainwindow.h"

#include "platform/volumes.h"
#include "platform/volumethreads.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"
#include "treefixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using namespace zx;
using zx::test::waitUntil;
using zx::test::WindowFixture;
using zx::test::writeFile;

namespace {

// Inotify watches the process holds now (every "inotify wd:" line of every
// inotify descriptor's fdinfo).
int inotifyWatches()
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) != QLatin1String("anon_inode:inotify") &&
            !QFileInfo(fds.filePath(fd)).symLinkTarget().endsWith(QLatin1String("inotify")))
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("inotify wd:"))
                ++n;
    }
    return n;
}

// Holds the disk calls on one path at the n-th call (counted from when it
// is armed) until released; lets everything go when the test ends.
struct Hold {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    void arm(const QString& path, int nth)
    {
        platform::setDiskCallGate([c = calls, h = held, r = release, path, nth](const QString& p) {
            if (p != path || ++*c != nth)
                return;
            h->store(true);
            while (!r->load())
                QThread::msleep(5);
        });
    }
    ~Hold()
    {
        release->store(true);
        platform::setDiskCallGate({});
    }
};

}  // namespace

// A file made after the directory was read, before its listing is shown,
// is in the panel once the changes have settled.
TEST_F(WindowFixture, AChangeWhileADirectoryIsReadIsNotMissed)
{
    MainWindowOptions opt;
    opt.settleMs = 100;
    open(opt);
    const QString beta = work + QStringLiteral("/beta");
    Hold hold;
    hold.arm(beta, 2);   // the call after the reading (the free space)
    w->fillb(1, beta, false);
    ASSERT_TRUE(waitUntil([&] { return hold.held->load(); }));
    writeFile(beta + QStringLiteral("/late.txt"), "x");
    hold.release->store(true);
    waitListed();
    EXPECT_TRUE(waitUntil([&] { return names(1).contains(QStringLiteral("late.txt")); }, 3000))
        << qPrintable(names(1).join(QLatin1Char(' ')));
}

// The same while the panel's own directory is read again (l): the change
// recorded during that reading is applied after it.
TEST_F(WindowFixture, AChangeWhileTheSameDirectoryIsReadAgainIsNotDropped)
{
    MainWindowOptions opt;
    opt.settleMs = 100;
    open(opt);
    Hold hold;
    hold.arm(work, 2);
    QTest::keyClick(w->getlistbox(1), Qt::Key_L);   // re-list in place
    ASSERT_TRUE(waitUntil([&] { return hold.held->load(); }));
    writeFile(work + QStringLiteral("/during.txt"), "x");
    QTest::qWait(30);   // the change is recorded before the reading ends
    hold.release->store(true);
    waitListed();
    EXPECT_TRUE(waitUntil([&] { return names(1).contains(QStringLiteral("during.txt")); }, 3000))
        << qPrintable(names(1).join(QLatin1Char(' ')));
}

// A change in a directory that was quiet is shown at once, without waiting
// for the settling interval (here a minute, so only the immediate path can
// show it); the changes that follow within the interval wait and come in
// one update at its end (stopnotify ends it here).
TEST_F(WindowFixture, AQuietDirectoryShowsItsFirstChangeAtOnceAndGathersTheRest)
{
    MainWindowOptions opt;
    opt.settleMs = 60000;
    open(opt);
    w->fillb(2, work, false);   // a second panel on the same directory
    waitListed();
    QSignalSpy applied(w.get(), &MainWindow::listingApplied);
    writeFile(work + QStringLiteral("/first"), "");
    ASSERT_TRUE(waitUntil([&] {
        return names(1).contains(QStringLiteral("first")) && names(2).contains(QStringLiteral("first"));
    }, 5000)) << qPrintable(names(1).join(QLatin1Char(' ')));
    EXPECT_EQ(applied.count(), 2);   // one update per panel

    // A burst within the interval: nothing is applied until it ends.
    for (int i = 0; i < 20; ++i)
        writeFile(work + QStringLiteral("/burst%1").arg(i, 2, 10, QLatin1Char('0')), "");
    ASSERT_TRUE(waitUntil([&] { return w->refreshPending(1) && w->refreshPending(2); }));
    QTest::qWait(100);
    EXPECT_EQ(applied.count(), 2);
    EXPECT_FALSE(names(1).contains(QStringLiteral("burst00")));
    w->stopnotify(1);
    w->stopnotify(2);
    ASSERT_TRUE(waitUntil([&] {
        return names(1).contains(QStringLiteral("burst19")) && names(2).contains(QStringLiteral("burst19"));
    })) << qPrintable(names(1).join(QLatin1Char(' '))) << " / " << qPrintable(names(2).join(QLatin1Char(' ')));
    EXPECT_EQ(applied.count(), 4);   // the whole burst: one more update per panel
    for (int p : {1, 2})
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(names(p).contains(QStringLiteral("burst%1").arg(i, 2, 10, QLatin1Char('0')))) << p << ' ' << i;
}

// Listings replaced before they ended (quick moves through slow
// directories) leave no watch: the panel holds one watch, as before.
TEST_F(WindowFixture, AbandonedListingsLeaveNoWatches)
{
    open();
    const int before = inotifyWatches();
    ASSERT_GE(before, 1);
    auto slow = std::make_shared<std::atomic<bool>>(true);
    const QString alpha = work + QStringLiteral("/alpha");
    platform::setDiskCallGate([slow, alpha](const QString& p) {
        if (slow->load() && p.startsWith(alpha))
            QThread::msleep(150);
    });
    w->fillb(1, alpha, false);
    w->fillb(1, alpha + QStringLiteral("/inner"), false);
    w->fillb(1, work + QStringLiteral("/beta"), false);
    waitListed();
    QTest::qWait(600);   // the abandoned listings end on their volume's thread
    slow->store(false);
    platform::setDiskCallGate({});
    EXPECT_EQ(w->model(1).st.dir, work + QStringLiteral("/beta"));
    EXPECT_TRUE(waitUntil([&] { return inotifyWatches() == before; }, 3000)) << inotifyWatches() << " " << before;
}

// A directory on a FUSE volume (standing for a network mount: changes made
// on the other side are never reported) is looked at on a timer: a file
// made in the directory it mirrors appears in the panel.
TEST(ChangeLooks, AVolumeThatCannotBeWatchedIsLookedAt)
{
    QTemporaryDir tmp;
    const QString source = tmp.path() + QStringLiteral("/server"), mnt = tmp.path() + QStringLiteral("/mnt");
    QDir().mkpath(source + QStringLiteral("/share"));
    QDir().mkpath(mnt);
    writeFile(source + QStringLiteral("/share/first.txt"), "1");
    if (!QFile::exists(QStringLiteral("/dev/fuse")) || QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                                                          {QStringLiteral("-c"), QStringLiteral("import fusepy")}) != 0)
        GTEST_SKIP() << "no FUSE here (needs /dev/fuse and python3-fusepy)";
    QProcess fs;
    fs.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZX_MIRRORFS), source, mnt});
    struct Unmount {
        QString at;
        QProcess& fs;
        ~Unmount()
        {
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), at});
            fs.waitForFinished(3000);
        }
    } unmount{mnt, fs};
    const auto mounted = [&] {
        for (const platform::MountEntry& m : platform::readMountTable())
            if (m.mountPoint == mnt)
                return true;
        return false;
    };
    if (!waitUntil(mounted, 5000))
        GTEST_SKIP() << "the FUSE mount did not come up";

    Settings settings;
    zx::test::ScriptedUserInterface ui;
    MainWindowOptions opt;
    opt.startdir = mnt + QStringLiteral("/share");
    opt.portablemode = true;
    opt.lookEveryMs = 200;
    opt.settleMs = 100;
    MainWindow w(settings, ui, opt);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto names = [&] {
        QStringList out;
        for (const Entry& e : w.model(1).entries)
            out << e.name();
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return !w.listingPending(1) && names().contains(QStringLiteral("first.txt")); }));
    writeFile(source + QStringLiteral("/share/second.txt"), "2");   // made "on the server"
    EXPECT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("second.txt")); }, 5000))
        << qPrintable(names().join(QLatin1Char(' ')));
    QFile::remove(source + QStringLiteral("/share/first.txt"));
    EXPECT_TRUE(waitUntil([&] { return !names().contains(QStringLiteral("first.txt")); }, 5000))
        << qPrintable(names().join(QLatin1Char(' ')));
}

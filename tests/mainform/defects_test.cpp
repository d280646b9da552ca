// Faults found in use, each kept from coming back: tags and totals, the bar
// after a deletion, restoring from minimized, the window title and
// position, tab clicks, and the window's right edge. Keys go through the
// main window as a keyboard sends them.
#include "mainform/mainwindow.h"

#include "mainform/drives.h"
#include "mainform/drivetabrow.h"
#include "mainform/panelview.h"
#include "mainform/sortbox.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"
#include "treefixture.h"
#include "platform/volumethreads.h"

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QThread>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <atomic>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace zx;
using zx::test::ScriptedUserInterface;
using zx::test::waitUntil;
using zx::test::writeFile;

namespace {

// The window tests' tree, with one file more.
struct Defects : zx::test::WindowFixture {
    void SetUp() override
    {
        WindowFixture::SetUp();
        writeFile(work + QStringLiteral("/damson"), "");
    }
};

}  // namespace

// Space, Shift+Down and Shift+Up tag as they move; the tagged-total line
// follows each of them.
TEST_F(Defects, TaggingKeysUpdateTheTaggedTotal)
{
    open();
    const int apple = w->model(1).myindexof(QStringLiteral("apple.txt"), false);
    ASSERT_GE(apple, 0);
    w->model(1).current = apple;
    key(Qt::Key_Space);
    EXPECT_EQ(w->dirInfoText().toStdString(), std::string("5 bytes in 1 file selected"));
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(w->dirInfoText().toStdString(), std::string("15 bytes in 2 files selected"));
    key(Qt::Key_Up, Qt::ShiftModifier);   // tags cherry, moves back
    EXPECT_EQ(w->dirInfoText().toStdString(), std::string("15 bytes in 3 files selected"));
}

// A deleted entry above the bar leaves the bar on the same entry; the
// free-space label is asked again.
TEST_F(Defects, RemovingAnEntryAboveTheBarKeepsTheCurrentEntry)
{
    open();
    const int cherry = w->model(1).myindexof(QStringLiteral("cherry"), false);
    const int apple = w->model(1).myindexof(QStringLiteral("apple.txt"), false);
    ASSERT_GT(cherry, apple);
    w->model(1).current = cherry;
    w->model(1).st.freebytes = 1;   // a stale figure
    w->removelistentry(1, apple);
    EXPECT_EQ(currentName(1).toStdString(), "cherry");
    ASSERT_TRUE(waitUntil([&] { return w->model(1).st.freebytes != 1; }));
    EXPECT_NE(w->freeText(1), QStringLiteral("1 bytes free"));
}

// Restoring the window from minimized leaves every panel where it was.
TEST_F(Defects, ShowingTheWindowAgainKeepsThePanels)
{
    settings.defDir[1] = work + QStringLiteral("/beta");
    open();
    ASSERT_EQ(w->model(2).st.dir, work + QStringLiteral("/beta"));
    w->fillb(2, work + QStringLiteral("/alpha"), false);
    waitListed();
    w->setactive(2, 1);
    const int cherry = w->model(1).myindexof(QStringLiteral("cherry"), false);
    w->model(1).current = cherry;
    w->hide();   // minimized and restored: the window is shown again
    w->show();
    QTest::qWait(100);
    waitListed();
    EXPECT_EQ(w->model(2).st.dir.toStdString(), QString(work + QStringLiteral("/alpha")).toStdString());
    EXPECT_EQ(w->model(1).current, cherry);
}

// A saved default directory of panel 1 that is gone: the start directory is listed.
TEST_F(Defects, AMissingDefaultDirectoryFallsBackToTheStartDirectory)
{
    settings.defDir[0] = tmp.path() + QStringLiteral("/gone");
    open();
    EXPECT_EQ(w->model(1).st.dir.toStdString(), work.toStdString());
    EXPECT_GT(w->model(1).count(), 3);
    EXPECT_FALSE(w->entriesText(1).isEmpty());
}

// Entering a directory that cannot be read says so and leaves the panel.
TEST_F(Defects, AnUnreadableDirectoryIsNotEnteredAndSaysWhy)
{
    QDir().mkpath(work + QStringLiteral("/locked"));
    ASSERT_EQ(::chmod(qPrintable(work + QStringLiteral("/locked")), 0), 0);
    if (geteuid() == 0) {
        // Root reads every directory: this test process goes on as nobody.
        ASSERT_EQ(::chmod(qPrintable(tmp.path()), 0755), 0);
        ASSERT_EQ(std::system(qPrintable(QStringLiteral("chown -R 65534:65534 '%1'").arg(tmp.path()))), 0);
        ASSERT_EQ(::setgid(65534), 0);
        ASSERT_EQ(::setuid(65534), 0);
    }
    open();
    w->model(1).current = w->model(1).myindexof(QStringLiteral("locked"), false);
    key(Qt::Key_Return);
    EXPECT_EQ(w->model(1).st.dir.toStdString(), work.toStdString());
    EXPECT_TRUE(ui.shown(QStringLiteral("Cannot read ") + work + QStringLiteral("/locked")))
        << qPrintable(ui.messages().join(QLatin1Char('|')));
}

// In every layout, with and without skins, the right panel, its figures and
// its free-space label keep a margin from the window's right edge.
TEST_F(Defects, TheRightPanelKeepsAMarginFromTheWindowEdge)
{
    for (const bool skins : {false, true}) {
        settings.skinsEnabled = skins;
        open();
        for (int layout = 0; layout <= 2; ++layout) {
            w->drawwindow(layout);
            QTest::qWait(20);
            const int right = w->width() - 8;
            SCOPED_TRACE(testing::Message() << "layout " << layout << " skins " << skins << " width " << w->width());
            EXPECT_LE(w->getlistbox(3)->geometry().right(), right);
            for (const char* name : {"Free3", "Entries3", "Dir3"}) {
                auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
                ASSERT_TRUE(l) << name;
                EXPECT_LE(l->geometry().right(), right) << name;
            }
            EXPECT_GE(w->getlistbox(1)->geometry().left(), 8);
        }
        w.reset();
    }
}

// One click on an unchecked choice of "Sort by" takes it and closes.
TEST(SortByClicks, OneClickOnAnyChoiceTakesIt)
{
    for (int kind = 0; kind < 5; ++kind) {
        TSortForm f(kind == 2 ? 0 : 2);
        f.show();
        auto* r = f.findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(kind + 1));
        ASSERT_TRUE(r);
        QTest::mouseClick(r, Qt::LeftButton);
        EXPECT_EQ(f.result(), QDialog::Accepted) << kind;
        EXPECT_EQ(f.sortkind(), kind);
    }
}

// Every call on volume B hangs (a dead network mount, injected): panel 2
// shows B and is re-listed with Ctrl+R; panel 1, on another volume, still
// enters a directory, the window still answers keys, and a tab of B waits
// a bounded time; B counts as busy (its listing has not come back), not as
// not ready, so panel 3 waits its turn and lists B once B answers.
TEST_F(Defects, AHungVolumeHoldsUpNoOtherVolume)
{
    MainWindowOptions opt;
    opt.diskWaitMs = 300;
    open(opt);
    auto hung = std::make_shared<std::atomic<bool>>(true);
    const QString b = volB;
    platform::setDiskCallGate([hung, b](const QString& path) {
        while (hung->load() && path.startsWith(b))
            QThread::msleep(10);
    });
    w->fillb(2, volB, false);
    EXPECT_TRUE(w->listingPending(2));
    w->setactive(2, 1);
    QTest::keyClick(w->getlistbox(w->activepanel()), Qt::Key_R, Qt::ControlModifier);   // every panel re-listed
    QTest::keyClick(w->getlistbox(w->activepanel()), Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(w->activepanel(), 1);
    w->model(1).current = w->model(1).myindexof(QStringLiteral("alpha"), false);
    QTest::keyClick(w->getlistbox(1), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return w->model(1).st.dir == work + QStringLiteral("/alpha"); }, 3000))
        << qPrintable(w->model(1).st.dir);
    const int before = w->model(1).current;
    QTest::keyClick(w->getlistbox(1), Qt::Key_Down);
    EXPECT_EQ(w->model(1).current, before + 1);
    // Drive B's tab in panel 3: busy behind panel 2's listing, no question.
    QElapsedTimer t;
    t.start();
    w->opendrive(QLatin1Char('B'), QString(), 3);
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(ui.shown(QStringLiteral("not ready")));
    hung->store(false);
    platform::setDiskCallGate({});
    EXPECT_TRUE(waitUntil([&] { return !w->listingPending(2) && w->model(2).st.dir == volB + QLatin1Char('/'); }))
        << qPrintable(w->model(2).st.dir);
    EXPECT_TRUE(waitUntil([&] { return !w->listingPending(3) && w->model(3).st.dir == volB + QLatin1Char('/'); }))
        << qPrintable(w->model(3).st.dir);
}

// The threads of two volumes are independent: work queued behind a hung
// call of one volume does not stop the other volume's work.
TEST(VolumeThreads, AHungVolumeDoesNotHoldUpAnother)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    platform::runOnVolume(QStringLiteral("/hung/"), [release] {
        while (!release->load())
            QThread::msleep(5);
    });
    auto done = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 5; ++i)
        platform::runOnVolume(QStringLiteral("/other%1/").arg(i % 2), [done] { ++*done; });
    EXPECT_TRUE(waitUntil([&] { return done->load() == 5; }, 2000));
    const auto quick = platform::askOnVolume(QStringLiteral("/hung/"), 100, [] { return true; });
    EXPECT_FALSE(quick.has_value());   // queued behind the hung call: the wait is bounded
    release->store(true);
    EXPECT_EQ(platform::askOnVolume(QStringLiteral("/hung/"), 2000, [] { return true; }), std::optional<bool>(true));
}

// The drive tabs: the selected tab of a listed panel does nothing; moving
// over the tabs clears the entry highlight; their hints follow "hints" and
// name the mount point of a volume without a label.
TEST_F(Defects, DriveTabsClickHoverAndHints)
{
    settings.mouseTrails = true;
    open();
    w->fillb(1, work + QStringLiteral("/alpha"), false);
    waitListed();
    DriveTabRow* row = w->gettabcontrol(1);
    const int selected = row->currentIndex();
    ASSERT_GE(selected, 0);
    const int x = selected * row->tabWidth() + row->tabWidth() / 2;
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(x, row->height() / 2));
    waitListed();
    EXPECT_EQ(w->model(1).st.dir.toStdString(), QString(work + QStringLiteral("/alpha")).toStdString());

    w->model(1).hoverindex = 2;
    QTest::mouseMove(row, QPoint(x, row->height() / 2));
    QTest::mouseMove(row, QPoint(x + 1, row->height() / 2));
    EXPECT_EQ(w->model(1).hoverindex, -1);
    EXPECT_FALSE(row->toolTip().isEmpty());
    settings.hints = false;
    w->applyHints();
    QTest::mouseMove(row, QPoint(x + 2, row->height() / 2));
    EXPECT_TRUE(row->toolTip().isEmpty());

    platform::Volume shm;
    shm.letter = QLatin1Char('B');
    shm.root = QStringLiteral("/dev/shm/");
    shm.type = platform::DriveType::Ram;
    EXPECT_EQ(volumeHint(shm).toStdString(), "/dev/shm/ (Ramdisk)");
    shm.label = QStringLiteral("DATA");
    EXPECT_EQ(volumeHint(shm).toStdString(), "DATA (Ramdisk)");
    // The window's tabs carry these hints: drive B of this window has no label.
    settings.hints = true;
    w->applyHints();
    const int xb = 1 * row->tabWidth() + row->tabWidth() / 2;
    QTest::mouseMove(row, QPoint(xb, row->height() / 2));
    QTest::mouseMove(row, QPoint(xb + 1, row->height() / 2));
    EXPECT_EQ(row->toolTip().toStdString(), QString(volB + QStringLiteral("/ (Removable)")).toStdString());
}

// Keys typed into another window of the program that closes on one of them
// (the tree window's jump on exact match) and still queued when it closed
// are dropped; keys typed afterwards reach the panels.
TEST_F(Defects, KeysQueuedForAClosedWindowAreDropped)
{
    open();
    QDialog other(w.get());
    other.show();
    auto press = [](QWidget* to, int key, const QString& text, ulong stamp) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        e.setTimestamp(stamp);
        QApplication::sendEvent(to, &e);
    };
    press(&other, Qt::Key_S, QStringLiteral("s"), 100000);
    QThread::msleep(60);   // the window works on that key (a jump), then closes
    other.hide();
    // Typed meanwhile, still queued when it closed.
    const int before = w->model(1).current;
    press(w->getlistbox(1), Qt::Key_Down, QString(), 100002);
    QTest::qWait(20);
    press(w->getlistbox(1), Qt::Key_Down, QString(), 100040);
    EXPECT_EQ(w->model(1).current, before);
    // Typed later: a panel key as always.
    press(w->getlistbox(1), Qt::Key_Down, QString(), 160000);
    EXPECT_EQ(w->model(1).current, before + 1);
}

// Without a saved position the window opens centred on the screen; a saved
// position is the frame's (pos) and comes back as it was saved.
TEST_F(Defects, WindowIsCentredOrWhereItWasSaved)
{
    settings.formSize = 0;
    open();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect f = w->frameGeometry();
    EXPECT_LE(std::abs(f.center().x() - screen.center().x()), 4) << f.x() << " " << screen.width();
    EXPECT_LE(std::abs(f.center().y() - screen.center().y()), 4) << f.y() << " " << screen.height();
    w.reset();

    settings.left = 31;
    settings.top = 42;
    settings.width = 700;
    settings.height = 480;
    open();
    EXPECT_EQ(w->pos(), QPoint(31, 42));
    EXPECT_EQ(w->size(), QSize(700, 480));
}

// The drive tabs and the volumes under the panels: the tab follows the panel
// across mount points (a real tmpfs when the test may mount one), a slow
// volume is not taken for gone when the mount table changes, a busy volume
// is not "not ready", and a re-listing after a mount change leaves the
// focus where the user put it. Keys and clicks go through the window.
#include "mainform/mainwindow.h"

#include "mainform/drivetabrow.h"
#include "mainform/panelview.h"
#include "platform/volumes.h"
#include "platform/volumethreads.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"
#include "treefixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>

using namespace zx;
using zx::test::waitUntil;
using zx::test::WindowFixture;
using zx::test::writeFile;

namespace {

// The letter of the tab selected in a panel's row.
QChar selectedLetter(MainWindow& w, int p)
{
    const DriveTabRow* row = w.gettabcontrol(p);
    return row->currentIndex() < 0 ? QChar() : row->tabs().at(row->currentIndex()).at(0);
}

QPoint tabPoint(const DriveTabRow* row, int index)
{
    return QPoint(index * row->tabWidth() + row->tabWidth() / 2, row->height() / 2);
}

// Lets every disk call go on again when the test ends, however it ends.
struct GateReset {
    ~GateReset() { platform::setDiskCallGate({}); }
};

struct DriveTabs : WindowFixture {
    // The volumes of the fixture (A is "/", B a folder of the tree) and a
    // third one, C, that tests mount and unmount.
    bool withC = false;
    QString deviceB = QStringLiteral("/dev/sdb1");

    int indexOf(int p, const QString& name) const { return names(p).indexOf(name); }

    void openWithVolumes(MainWindowOptions opt = {})
    {
        const QString b = volB;
        opt.volumes = [this, b] {
            platform::Volume a;
            a.letter = QLatin1Char('A');
            a.root = QStringLiteral("/");
            a.device = QStringLiteral("/dev/sda1");
            platform::Volume x;
            x.letter = QLatin1Char('B');
            x.root = b + QLatin1Char('/');
            x.device = deviceB;
            x.type = platform::DriveType::Removable;
            QList<platform::Volume> v{a, x};
            if (withC) {
                platform::Volume c;
                c.letter = QLatin1Char('C');
                c.root = QStringLiteral("/nowhere-mounted-here/");
                c.device = QStringLiteral("server:/export");
                c.type = platform::DriveType::Remote;
                v << c;
            }
            return v;
        };
        open(opt);
    }
};

}  // namespace

// Entering a volume's mount point with Enter, leaving it with "b" and with
// "..": the selected tab is always the volume of the listed directory, a
// click on the tab that was selected before lists that volume again, and
// Backspace goes to the root of the volume the panel is on.
TEST_F(DriveTabs, TheTabFollowsThePanelAcrossMountPoints)
{
    openWithVolumes();
    w->fillb(1, tmp.path(), false);
    waitListed();
    EXPECT_EQ(selectedLetter(*w, 1), QLatin1Char('A'));
    w->model(1).current = indexOf(1, QStringLiteral("volb"));
    ASSERT_GE(w->model(1).current, 0);
    key(Qt::Key_Return);   // into B's mount point
    ASSERT_EQ(w->model(1).st.dir, volB + QLatin1Char('/'));
    EXPECT_EQ(selectedLetter(*w, 1), QLatin1Char('B'));
    key(Qt::Key_Down);
    key(Qt::Key_Return);   // "onb", still on B
    ASSERT_EQ(w->model(1).st.dir, volB + QStringLiteral("/onb"));
    EXPECT_EQ(selectedLetter(*w, 1), QLatin1Char('B'));
    key(Qt::Key_Backspace);   // the root of B, not of A
    EXPECT_EQ(w->model(1).st.dir, volB + QLatin1Char('/'));
    EXPECT_EQ(selectedLetter(*w, 1), QLatin1Char('B'));
    type('b');   // out of the mount point: back on A
    EXPECT_EQ(w->model(1).st.dir, tmp.path());
    EXPECT_EQ(selectedLetter(*w, 1), QLatin1Char('A'));
    // In again, and out through "..".
    w->model(1).current = indexOf(1, QStringLiteral("volb"));
    key(Qt::Key_Return);
    ASSERT_EQ(selectedLetter(*w, 1), QLatin1Char('B'));
    key(Qt::Key_Home);
    ASSERT_EQ(currentName(1), QStringLiteral(".."));
    key(Qt::Key_Return);
    EXPECT_EQ(w->model(1).st.dir, tmp.path());
    EXPECT_EQ(selectedLetter(*w, 1), QLatin1Char('A'));
    // A click on B's tab (the one selected before) lists B: it is no longer
    // taken for the selected tab of the panel.
    DriveTabRow* row = w->gettabcontrol(1);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, tabPoint(row, 1));
    waitListed();
    EXPECT_EQ(w->model(1).st.dir, volB + QLatin1Char('/'));
    EXPECT_EQ(selectedLetter(*w, 1), QLatin1Char('B'));
    // The re-listing that falls back to the parent (the directory went) moves the tab too.
    ASSERT_EQ(w->model(1).st.dir, volB + QLatin1Char('/'));
    QDir(volB).removeRecursively();
    w->updatedrive(1);
    waitListed();
    EXPECT_EQ(w->model(1).st.dir, tmp.path());
    EXPECT_EQ(selectedLetter(*w, 1), QLatin1Char('A'));
}

// The same with a real file system mounted in the tree (root only) and the
// machine's own volume list.
TEST(DriveTabsMounted, TheTabFollowsARealMountPoint)
{
    QTemporaryDir tmp;
    const QString mnt = tmp.path() + QStringLiteral("/mnt");
    QDir().mkpath(mnt);
    const QByteArray mp = QFile::encodeName(mnt);
    if (mount("zxfollow", mp.constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        QByteArray at;
        ~Unmount() { umount2(at.constData(), MNT_DETACH); }
    } unmount{mp};
    QDir().mkpath(mnt + QStringLiteral("/inside"));

    Settings settings;
    zx::test::ScriptedUserInterface ui;
    MainWindowOptions opt;
    opt.startdir = tmp.path();
    opt.portablemode = true;
    MainWindow w(settings, ui, opt);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto listed = [&] { return !w.listingPending(1); };
    ASSERT_TRUE(waitUntil(listed));
    const QChar outer = w.driveLetterOf(tmp.path());
    const QChar inner = w.driveLetterOf(mnt);
    ASSERT_NE(outer, inner);
    EXPECT_EQ(selectedLetter(w, 1), outer);
    PanelModel& m = w.model(1);
    for (int i = 0; i < m.count(); ++i)
        if (m.entries[i].name() == QLatin1String("mnt"))
            m.current = i;
    QTest::keyClick(w.getlistbox(1), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return listed() && m.st.dir == mnt + QLatin1Char('/'); }));
    EXPECT_EQ(selectedLetter(w, 1), inner);
    QTest::keyClick(w.getlistbox(1), Qt::Key_Down);
    QTest::keyClick(w.getlistbox(1), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return listed() && m.st.dir == mnt + QStringLiteral("/inside"); }));
    QTest::keyClick(w.getlistbox(1), Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return listed() && m.st.dir == mnt + QLatin1Char('/'); }));
    EXPECT_EQ(selectedLetter(w, 1), inner);
    QTest::keyClick(w.getlistbox(1), Qt::Key_B);
    ASSERT_TRUE(waitUntil([&] { return listed() && m.st.dir == tmp.path(); }));
    EXPECT_EQ(selectedLetter(w, 1), outer);
}

// A volume that does not answer while another is mounted: the panel on it
// keeps its listing and its default directory, and the window does not wait
// for the volume. Only the mount table says a volume went away.
TEST_F(DriveTabs, ASlowVolumeIsNotGoneWhenAnotherIsMounted)
{
    MainWindowOptions opt;
    opt.diskWaitMs = 400;
    openWithVolumes(opt);
    w->opendrive(QLatin1Char('B'), QString(), 3);
    waitListed();
    ASSERT_EQ(w->model(3).st.dir, volB + QLatin1Char('/'));
    w->model(3).st.defaultdir = volB + QLatin1Char('/');
    settings.defDir[2] = volB + QLatin1Char('/');
    const QStringList before = names(3);

    GateReset reset;
    auto hung = std::make_shared<std::atomic<bool>>(true);
    const QString b = volB;
    platform::setDiskCallGate([hung, b](const QString& path) {
        while (hung->load() && path.startsWith(b))
            QThread::msleep(10);
    });
    withC = true;   // a volume mounted elsewhere
    QElapsedTimer t;
    t.start();
    w->rereadtabs();
    EXPECT_LT(t.elapsed(), 300);   // nothing waited for B
    EXPECT_EQ(w->model(3).st.dir, volB + QLatin1Char('/'));
    EXPECT_EQ(w->model(3).st.defaultdir, volB + QLatin1Char('/'));
    EXPECT_EQ(settings.defDir[2], volB + QLatin1Char('/'));
    EXPECT_EQ(names(3), before);
    EXPECT_EQ(selectedLetter(*w, 3), QLatin1Char('B'));
    EXPECT_EQ(w->gettabcontrol(3)->count(), 3);
    hung->store(false);
}

// A volume busy with a long listing of its own is not "not ready": asking
// whether the active panel's directory is there waits behind that listing
// and, when the answer does not come in the disk wait, the directory is
// opened all the same (its listing follows the one under way).
TEST_F(DriveTabs, ABusyVolumeIsNotReportedNotReady)
{
    MainWindowOptions opt;
    opt.diskWaitMs = 300;
    openWithVolumes(opt);
    GateReset reset;
    auto slow = std::make_shared<std::atomic<bool>>(true);
    const QString alpha = work + QStringLiteral("/alpha");
    platform::setDiskCallGate([slow, alpha](const QString& path) {
        while (slow->load() && path == alpha)
            QThread::msleep(10);
    });
    w->fillb(1, alpha, false);   // a long listing on A
    ASSERT_TRUE(w->listingPending(1));
    QTest::keyClick(w->getlistbox(w->activepanel()), Qt::Key_F1);   // drive A in the next free panel
    EXPECT_FALSE(ui.shown(QStringLiteral("Directory does not exist")));
    EXPECT_FALSE(ui.shown(QStringLiteral("not ready")));
    slow->store(false);
    waitListed();
    EXPECT_EQ(w->model(1).st.dir, alpha);
    EXPECT_EQ(w->model(2).st.dir, work);
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join(QLatin1Char('|')));
}

// A drive whose calls start and then hang is "not ready" after the disk
// wait; while that call still hangs, the next one waits behind it and the
// drive counts as busy, not as not ready: no question, and what is asked of
// it next waits its turn.
TEST_F(DriveTabs, NotReadyAndBusyAreToldApart)
{
    MainWindowOptions opt;
    opt.diskWaitMs = 300;
    openWithVolumes(opt);
    GateReset reset;
    auto hung = std::make_shared<std::atomic<bool>>(true);
    const QString b = volB;
    platform::setDiskCallGate([hung, b](const QString& path) {
        while (hung->load() && path.startsWith(b))
            QThread::msleep(10);
    });
    ui.expectAsk(QStringLiteral("notready"), 1);
    EXPECT_EQ(w->driveexists(QLatin1Char('B')), 0);
    EXPECT_TRUE(ui.shown(QStringLiteral("Drive B: is not ready. Retry?")));
    ui.clear();
    EXPECT_EQ(w->driveexists(QLatin1Char('B')), 1);
    EXPECT_TRUE(ui.log().isEmpty());
    hung->store(false);
    EXPECT_EQ(w->driveexists(QLatin1Char('B')), 1);
}

// A re-listing started by a mount change ends after the user moved to
// another panel: the focus stays where the user put it, and only one panel
// is drawn active.
TEST_F(DriveTabs, ARelistingAfterAMountChangeLeavesTheFocusAlone)
{
    openWithVolumes();
    w->fillb(2, work, false);
    w->opendrive(QLatin1Char('B'), QString(), 3);
    waitListed();
    ASSERT_EQ(w->activepanel(), 3);
    GateReset reset;
    auto slow = std::make_shared<std::atomic<bool>>(true);
    const QString b = volB;
    platform::setDiskCallGate([slow, b](const QString& path) {
        while (slow->load() && path.startsWith(b))
            QThread::msleep(10);
    });
    writeFile(volB + QStringLiteral("/onnew"), "");
    deviceB = QStringLiteral("/dev/sdc1");   // another medium at B's mount point
    w->rereadtabs();
    ASSERT_TRUE(w->listingPending(3));
    QTest::keyClick(w->getlistbox(3), Qt::Key_Left);   // the user moves on
    ASSERT_EQ(w->activepanel(), 2);
    slow->store(false);
    waitListed();
    EXPECT_TRUE(names(3).contains(QStringLiteral("onnew")));
    EXPECT_EQ(w->activepanel(), 2);
    EXPECT_TRUE(w->getlistbox(2)->isActivePanel());
    EXPECT_FALSE(w->getlistbox(3)->isActivePanel());
    EXPECT_FALSE(w->getlistbox(1)->isActivePanel());
    EXPECT_TRUE(w->getlistbox(2)->hasFocus());
}

// More volumes than a tab row holds at 26 pixels a tab: with 12 the tabs get
// narrower, with 20 the row scrolls with its arrow buttons; every volume is
// reached with the mouse (each letter clicked lists its volume) and F8 still
// lists volume H.
TEST_F(DriveTabs, EveryVolumeCanBeReachedWithTheMouse)
{
    for (const int volumes : {12, 20}) {
        SCOPED_TRACE(volumes);
        QList<platform::Volume> list;
        for (int i = 0; i < volumes; ++i) {
            platform::Volume v;
            v.letter = QChar(u'A' + i);
            v.type = platform::DriveType::Fixed;
            if (i == 0) {
                v.root = QStringLiteral("/");
            } else {
                v.root = tmp.path() + QStringLiteral("/vol") + v.letter + QLatin1Char('/');
                QDir().mkpath(v.root + QStringLiteral("on") + v.letter);
            }
            list << v;
        }
        MainWindowOptions opt;
        opt.volumes = [list] { return list; };
        open(opt);
        DriveTabRow* row = w->gettabcontrol(1);
        ASSERT_EQ(row->count(), volumes);
        EXPECT_GE(row->tabWidth(), DriveTabRow::kMinTabWidth);
        EXPECT_EQ(row->scrolls(), volumes * 26 > row->width() && volumes * DriveTabRow::kMinTabWidth > row->width());
        for (int i = volumes - 1; i >= 1; --i) {
            const QChar letter = list[i].letter;
            // Scroll as a user would, with the arrows, until the tab shows.
            for (int guard = 0; row->tabRect(i).isEmpty() && guard < volumes; ++guard) {
                const QRect arrow = i < row->firstShown() ? row->leftArrowRect() : row->rightArrowRect();
                ASSERT_FALSE(arrow.isEmpty()) << "tab " << i << " out of view and no arrows";
                QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, arrow.center());
            }
            const QRect r = row->tabRect(i);
            ASSERT_FALSE(r.isEmpty()) << i;
            ASSERT_TRUE(row->rect().contains(r)) << i;
            QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, r.center());
            waitListed();
            EXPECT_EQ(w->model(1).st.dir, list[i].root) << qPrintable(QString(letter));
            EXPECT_EQ(selectedLetter(*w, 1), letter);
        }
        key(Qt::Key_F8);   // H, in the next free panel
        EXPECT_EQ(w->model(2).st.dir, list[7].root);
        EXPECT_EQ(selectedLetter(*w, 2), QLatin1Char('H'));
        w.reset();
    }
}

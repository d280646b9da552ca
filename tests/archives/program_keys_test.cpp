// The archive commands in the whole program: z, Ctrl+Z, Alt+Z, Enter on a
// Zip with "ViewZips", and the "ZX Zip/Rar functions" menu, as real key
// events through the main window.
#include "app/wiring.h"
#include "archives/archivecommands.h"
#include "archives/zipview.h"
#include "archivetestutil.h"
#include "mainform/mainwindow.h"
#include "mainform/panelview.h"
#include "support/programwindow.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"
#include "../shell/fakedesktop.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zx;
using zx::archtest::runTool;
using zx::test::ScriptedUserInterface;
using zx::test::waitUntil;

namespace {

// Each test gets a panel directory holding Data.zip (made by the system's zip from src/, so it
// holds a.txt, sub/ and sub/b.txt) and notes.txt. The program is started on that directory with
// ViewZips and showCaseOfFilenames on, and panel 1 shows it.
struct ArchiveKeys : ::testing::Test, zx::test::ProgramWindow {
    void SetUp() override
    {
        zx::archtest::writeFile(tmp.filePath("src/a.txt"), "alpha");
        zx::archtest::writeFile(tmp.filePath("src/sub/b.txt"), "beta");
        QDir().mkpath(tmp.filePath("panel"));
        // zip runs inside src with "." as its input, so the entry names are relative. This gives
        // the two files and one directory that the later counts and row totals expect.
        ASSERT_EQ(runTool(tmp.filePath("src"), "zip", {"-qr", tmp.filePath("panel/Data.zip"), "."}).exitCode, 0);
        zx::archtest::writeFile(tmp.filePath("panel/notes.txt"), "notes");
        settings.viewZips = true;
        settings.showCaseOfFilenames = true;
        startProgram(tmp.filePath("panel"));
        // startProgram reports its failures as fatal assertions, so SetUp stops here instead of
        // touching a window that may not exist.
        if (HasFatalFailure())
            return;
        // The listing fills in asynchronously, so each test waits until it is done and Data.zip is
        // in it before selecting anything.
        ASSERT_TRUE(waitUntil([&] { return !w->listingPending(1) && w->model(1).myindexof("Data.zip", true) >= 0; }));
    }
    void select(const QString& name)
    {
        // Sets panel 1's current row directly rather than by key presses. A negative index means
        // the name was not found, which fails the assertion. An ASSERT in a helper only leaves the
        // helper, not the test.
        w->model(1).current = w->model(1).myindexof(name, true);
        ASSERT_GE(w->model(1).current, 0) << name.toStdString();
    }
};

TEST_F(ArchiveKeys, CommandsAreWired)
{
    // Every archive command id must be registered with the main window. A missing id fails the
    // test with that id named.
    for (const char* id : {"viewzip", "viewrar", "extractsame", "extractother", "zipadd", "testarchive", "makesfx"})
        EXPECT_TRUE(w->hasCommand(QString::fromLatin1(id))) << id;
}

TEST_F(ArchiveKeys, ZExtractsIntoADirectoryOfTheSameName)
{
    select("Data.zip");
    // z asks for confirmation first, and the scripted interface answers yes.
    ui.expectConfirm(true);
    // The checks right after this line rely on the command having run, with its messages recorded,
    // by the time keyClick returns.
    QTest::keyClick(w->getlistbox(1), Qt::Key_Z);
    // "2 files" counts a.txt and sub/b.txt; the directory entry is not counted.
    EXPECT_TRUE(ui.messages().contains("2 files were extracted")) << ui.messages().join('|').toStdString();
    EXPECT_EQ(zx::archtest::readFile(tmp.filePath("panel/Data/sub/b.txt")), "beta");
    // The new Data directory shows up only after the panel lists the folder again, so the test
    // waits for it.
    ASSERT_TRUE(waitUntil([&] { return w->model(1).myindexof("Data", true) >= 0; }));
}

TEST_F(ArchiveKeys, CtrlZAsksForAPanelAndAltZAddsFiles)
{
    select("Data.zip");
    // Answer 0 to the destination question. The next check finds sub/b.txt directly in panel/, so
    // that choice extracts into the panel's own directory.
    ui.expectAsk(archives::kAskUnzipDestination, 0);
    QTest::keyClick(w->getlistbox(1), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(ui.messages().contains("2 files were extracted"));
    EXPECT_EQ(zx::archtest::readFile(tmp.filePath("panel/sub/b.txt")), "beta");

    select("notes.txt");
    ui.expectAsk(archives::kAskZipOptions, [](Question& q) {
        // The first field of the zip options offers the selected file's base name with .zip as the
        // archive name.
        EXPECT_EQ(q.fields[0].value, "notes.zip");
        return 0;
    });
    QTest::keyClick(w->getlistbox(1), Qt::Key_Z, Qt::AltModifier);
    EXPECT_TRUE(ui.messages().contains("1 file was added"));
    // unzip -tq tests the new archive's integrity and exits with 0 only if it reads cleanly.
    EXPECT_EQ(runTool(tmp.filePath("panel"), "unzip", {"-tq", "notes.zip"}).exitCode, 0);
}

TEST_F(ArchiveKeys, EnterAndVOnAZipShowTheArchiveWindow)
{
    // Return and V must both open the same archive window, with the same title and rows.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_V}) {
        SCOPED_TRACE(int(key));
        select("Data.zip");
        QString title;
        int rows = -1;
        // Looks for the window until it shows (the function outlives each try).
        std::function<void()> look = [&] {
            // The window is modal, so keyClick below does not return while it is open. The timers
            // still fire inside its event loop, and look keeps retrying every 20 ms until the
            // window is active.
            auto* v = qobject_cast<archives::Tzipview*>(QApplication::activeModalWidget());
            if (!v) {
                QTimer::singleShot(20, look);
                return;
            }
            title = v->windowTitle();
            rows = v->model()->rowCount();
            // Escape closes the modal window, which lets keyClick return and the expectations run.
            QTest::keyClick(v->sg, Qt::Key_Escape);
        };
        QTimer::singleShot(0, look);
        QTest::keyClick(w->getlistbox(1), key);
        EXPECT_EQ(title, "Contents of Data.zip");
        EXPECT_EQ(rows, 4);   // a.txt, sub/, sub/b.txt and the totals
    }
}

TEST_F(ArchiveKeys, TestFromTheMenu)
{
    select("Data.zip");
    // menuHook receives the context menu, and the test finds and triggers the integrity test
    // action itself. It first checks that the action exists and is enabled for a zip.
    w->menuHook = [&](QMenu* m) {
        QAction* a = zx::test::findMenuAction(m, QStringLiteral("Test Zip/Rar file integrity"));
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
    };
    const QRect r = w->getlistbox(1)->rowRect(w->model(1).current);
    // The right click lands at x 60 on the vertical centre of the current row, so the menu is
    // opened for Data.zip.
    QTest::mouseClick(w->getlistbox(1)->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(60, r.center().y()));
    // The join of all messages is printed on failure, to show what was said instead.
    EXPECT_TRUE(ui.messages().contains("All 2 files tested OK")) << ui.messages().join('|').toStdString();
}

// View and Open in the archive window start programs the way v and Enter do:
// "ViewerProgram" with its own options, the launcher's messages on failure
// (never a quiet switch to another program).
struct ArchiveLaunch : ::testing::Test, zx::test::ProgramWindow {
    // desk stands in for the desktop's application registry, so the test can see which programs
    // were started and with which arguments.
    zx::test::FakeDesktop desk;
    void SetUp() override
    {
        zx::archtest::writeFile(tmp.filePath("src/a.txt"), "alpha");
        QDir().mkpath(tmp.filePath("panel"));
        ASSERT_EQ(runTool(tmp.filePath("src"), "zip", {"-qr", tmp.filePath("panel/Data.zip"), "."}).exitCode, 0);
        // Registers texteditor as the default for text/plain. Opening a.txt should therefore start
        // it, while viewing must not.
        desk.addApplication(QStringLiteral("zxtest-text.desktop"), QStringLiteral("texteditor"),
                            {QStringLiteral("text/plain")});
        desk.setDefault(QStringLiteral("text/plain"), QStringLiteral("zxtest-text.desktop"));
        settings.viewZips = true;
        startProgram(tmp.filePath("panel"));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([&] { return !w->listingPending(1) && w->model(1).myindexof("Data.zip", true) >= 0; }));
        w->model(1).current = w->model(1).myindexof("Data.zip", true);
    }
    // The program is stopped after each test, so launches from one test do not reach the next.
    void TearDown() override { stopProgram(); }
    // Shows the archive window and presses the button on a.txt.
    void press(bool open)
    {
        // The same polling as above, because Return blocks in the modal archive window until it
        // closes.
        std::function<void()> look = [&] {
            auto* v = qobject_cast<archives::Tzipview*>(QApplication::activeModalWidget());
            if (!v) {
                QTimer::singleShot(20, look);
                return;
            }
            // Selects the row whose first column reads a.txt; other rows, such as the totals, are
            // left alone.
            for (int r = 0; r < v->model()->rowCount(); ++r)
                if (v->model()->index(r, 0).data().toString() == "a.txt")
                    v->sg->selectRow(r);
            QTest::mouseClick(open ? v->Openbutton : v->Viewbutton, Qt::LeftButton);
            // Escape is queued for the next turn of the event loop, after the button's click has
            // been handled. Closing the window then lets press return.
            QTimer::singleShot(0, v, [v] { QTest::keyClick(v->sg, Qt::Key_Escape); });
        };
        QTimer::singleShot(0, look);
        QTest::keyClick(w->getlistbox(1), Qt::Key_Return);
    }
    QStringList messages()
    {
        // The predicate is never true, so this just runs the event loop for 500 ms, giving
        // asynchronous launch messages time to arrive.
        waitUntil([] { return false; }, 500);
        return ui.messages();
    }
};

TEST_F(ArchiveLaunch, ViewAndOpenUseTheOneLaunchPath)
{
    // A viewer setting with options of its own: split as v splits it.
    settings.viewerProgram = desk.addRecorder(QStringLiteral("viewer")) + QStringLiteral(" --flag");
    press(false);
    const zx::test::Recorded r = desk.waitForStart(QStringLiteral("viewer"));
    ASSERT_TRUE(r.found);
    // Exactly two arguments: the option from the setting, then the path of the extracted a.txt.
    ASSERT_EQ(r.args.size(), 2);
    EXPECT_EQ(r.args[0], "--flag");
    EXPECT_TRUE(r.args[1].endsWith("/a.txt")) << r.args[1].toStdString();
    // texteditor must not have started: a viewer that works is used, with no other program
    // alongside it.
    EXPECT_EQ(desk.starts(QStringLiteral("texteditor")), 0);

    // A viewer that is not there: the launcher's message, and nothing else started.
    settings.viewerProgram = QStringLiteral("zx-no-such-viewer");
    press(false);
    // Exactly one message, the launcher's, so no second program or second message followed the
    // failure.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("zx-no-such-viewer not found")});
    EXPECT_EQ(desk.starts(QStringLiteral("texteditor")), 0);

    // Open: the file's application, as Enter starts it.
    ui.clear();
    // ui.clear() dropped the "not found" message from the previous press, so the empty check below
    // sees only what Open causes.
    press(true);
    EXPECT_TRUE(desk.waitForStart(QStringLiteral("texteditor")).args.value(0).endsWith("/a.txt"));
    EXPECT_TRUE(messages().isEmpty());
}

}  // namespace

namespace {

// v and Enter (with "ViewZips") on a tarball show its listing too.
TEST_F(ArchiveKeys, VAndEnterOnATarballShowTheArchiveWindow)
{
    // tar is run inside src with relative names, so the tarball's entries match the zip's and give
    // the same four rows.
    ASSERT_EQ(runTool(tmp.filePath("src"), "tar", {"-czf", tmp.filePath("panel/Data.tar.gz"), "a.txt", "sub"}).exitCode, 0);
    // The new file shows up only after the panel lists the folder again.
    ASSERT_TRUE(waitUntil([&] { return w->model(1).myindexof("Data.tar.gz", true) >= 0; }));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_V}) {
        SCOPED_TRACE(int(key));
        select("Data.tar.gz");
        QString title;
        int rows = -1;
        std::function<void()> look = [&] {
            auto* v = qobject_cast<archives::Tzipview*>(QApplication::activeModalWidget());
            if (!v) {
                QTimer::singleShot(20, look);
                return;
            }
            title = v->windowTitle();
            rows = v->model()->rowCount();
            QTest::keyClick(v->sg, Qt::Key_Escape);
        };
        QTimer::singleShot(0, look);
        QTest::keyClick(w->getlistbox(1), key);
        EXPECT_EQ(title, "Contents of Data.tar.gz");
        EXPECT_EQ(rows, 4);   // a.txt, sub/, sub/b.txt and the totals
    }
}

}  // namespace

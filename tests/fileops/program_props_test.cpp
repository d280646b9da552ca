// Properties, drag and drop and the clipboard in the whole program: keys and
// menu items reach the commands, drags and drops between panels and from
// outside (events sent to the panels' lists) go through the drop menu.
#include "app/wiring.h"

#include "fakefilemanager.h"
#include "fileops/dragdrop.h"
#include "fileops/fileattrform.h"
#include "fileops/paneldragdrop.h"
#include "mainform/drivetabrow.h"
#include "mainform/mainwindow.h"
#include "mainform/panelview.h"
#include "support/programwindow.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zx;
using zx::test::FakeFileManager;
using zx::test::PrivateBus;
using zx::test::ScriptedUserInterface;
using zx::test::waitUntil;
using zx::test::writeFile;

namespace {

struct PropsProgram : ::testing::Test, zx::test::ProgramWindow {
    QString left, right;

    // A session bus of the test's own, with no file manager on it unless a
    // test puts one there.
    PrivateBus bus;

    // Files are written before `startProgram` so the first listing of panel 1 already holds them.
    // The settings are changed before the start so the program reads them. Each wait lets the
    // asynchronous listing finish, since `row` gives a negative index for a name not yet listed.
    void SetUp() override
    {
        left = tmp.filePath(QStringLiteral("left"));
        right = tmp.filePath(QStringLiteral("right"));
        writeFile(left + QStringLiteral("/apple.txt"), "apple pie");
        writeFile(left + QStringLiteral("/plum.txt"), "plums");
        writeFile(left + QStringLiteral("/box/inside.txt"), "in");
        writeFile(right + QStringLiteral("/keep.txt"), "k");
        QDir().mkpath(right + QStringLiteral("/sub"));
        // Off here so P opens the program's own properties window; the tests that switch it on
        // check the desktop file manager path or the fallback when none is on the bus.
        settings.winPropertiesDlg = false;
        // With this on, names are shown as on disk, so the expected labels such as "File name:
        // box" match their case exactly.
        settings.showCaseOfFilenames = true;
        startProgram(left);
        // `startProgram` can fail through a fatal assertion; returning here keeps the rest of the
        // set-up from using a window that was never made.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([&] { return w->model(1).myindexof(QStringLiteral("apple.txt"), true) >= 0; }));
        // Opens the right tree in panel 2, the panel every drop into "right" below targets.
        w->opendrive(w->driveLetterOf(right), right, 2);
        ASSERT_TRUE(waitUntil([&] { return w->model(2).myindexof(QStringLiteral("keep.txt"), true) >= 0; }));
        w->setactive(w->activepanel(), 1);
    }
    // Closes every properties window still left open, for instance by a failed test, before the
    // program is stopped.
    void TearDown() override
    {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (qobject_cast<TFileAttrForm*>(t))
                t->close();
        stopProgram();
    }
    // A negative result means the name is not in the panel's listing, which the tests use to check
    // that entries have gone.
    int row(int panel, const char* name) { return w->model(panel).myindexof(QLatin1String(name), true); }
    // Sets the model's current index directly, then redraws the list so the widget shows it. Keys
    // and commands then act on that entry.
    void makeCurrent(int panel, const char* name)
    {
        w->model(panel).current = row(panel, name);
        w->getlistbox(panel)->refreshView();
    }
    // Only visible forms are returned, because a closed form may still be among the top-level
    // widgets. Waiting for an empty list therefore waits for the window to be closed.
    QList<TFileAttrForm*> windows() const
    {
        QList<TFileAttrForm*> out;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TFileAttrForm*>(t); f && f->isVisible())
                out << f;
        return out;
    }
    // The point is in viewport coordinates, the same system `drop` sends its events in.
    QPoint rowCentre(int panel, int index) { return w->getlistbox(panel)->rowRect(index).center(); }
    // Plays a drag over the panel's viewport: enter, move, then drop, each sent directly as an
    // event. A refused move returns false without sending the drop, as a real drag would end
    // there. True means the drop was accepted and reported as a copy action; the move chosen from
    // the drop menu in the drag test still returns true here.
    bool drop(int panel, const QPoint& at, QMimeData* data)
    {
        QWidget* vp = w->getlistbox(panel)->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        if (!move.isAccepted())
            return false;
        QDropEvent d(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &d);
        return d.isAccepted() && d.dropAction() == Qt::CopyAction;
    }
};

}  // namespace

// "box" holds one file, inside.txt, with the two bytes "in". That gives 1 file, 0 folders and "2
// bytes". The counts line is filled in later, so it is waited for before the size line is read.
TEST_F(PropsProgram, KeyPOpensTheFilePropertiesWindow)
{
    makeCurrent(1, "box");
    QTest::keyClick(w->getlistbox(1), 'p');
    ASSERT_TRUE(waitUntil([&] { return windows().size() == 1; }));
    TFileAttrForm* f = windows()[0];
    EXPECT_EQ(f->nameLabel->text(), QStringLiteral("File name: box"));
    EXPECT_TRUE(waitUntil([&] { return f->fdLabel->text() == QStringLiteral("(Contains 1 files, 0 folders)"); }));
    EXPECT_EQ(f->dirsizelabel->text(), QStringLiteral("2 bytes"));
    f->close();

    // The same from the right-click menu's "Properties".
    makeCurrent(1, "plum.txt");
    // Picks "Properties" from the right-click menu as soon as the hook receives it.
    w->menuHook = [](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->text() == QStringLiteral("Properties"))
                a->trigger();
    };
    const QRect r = w->getlistbox(1)->rowRect(row(1, "plum.txt"));
    // x = 60 lies inside the row, and y is the row's centre, so the right click lands on plum.txt.
    QTest::mouseClick(w->getlistbox(1)->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(60, r.center().y()));
    ASSERT_TRUE(waitUntil([&] { return windows().size() == 1; }));
    EXPECT_EQ(windows()[0]->nameLabel->text(), QStringLiteral("File name: plum.txt"));
    // plum.txt holds "plums", 5 bytes.
    EXPECT_EQ(windows()[0]->dirsizelabel->text(), QStringLiteral("5 bytes"));
}

// The private bus has no file manager here, so even with the setting on, the program falls back to
// its own window.
TEST_F(PropsProgram, WithTheSettingOnAndNoFileManagerOurWindowIsShown)
{
    settings.winPropertiesDlg = true;
    makeCurrent(1, "apple.txt");
    QTest::keyClick(w->getlistbox(1), 'p');
    ASSERT_TRUE(waitUntil([&] { return windows().size() == 1; }));
    EXPECT_EQ(windows()[0]->nameLabel->text(), QStringLiteral("File name: apple.txt"));
}

// apple.txt and plum.txt are tagged and apple.txt is current. Ticking Read Only and answering yes
// to the question applies it to both, on disk and in the panel's entries.
TEST_F(PropsProgram, ReadOnlyForTaggedEntriesFromTheWindow)
{
    w->model(1).entries[row(1, "apple.txt")].tagged = true;
    w->model(1).entries[row(1, "plum.txt")].tagged = true;
    makeCurrent(1, "apple.txt");
    QTest::keyClick(w->getlistbox(1), 'p');
    ASSERT_TRUE(waitUntil([&] { return windows().size() == 1; }));
    TFileAttrForm* f = windows()[0];
    f->readOnlyBox->setChecked(true);
    ui.expectConfirm(true);
    f->okButton->click();
    ASSERT_TRUE(waitUntil([&] { return windows().isEmpty(); }));
    EXPECT_TRUE(ui.shown(QStringLiteral("Apply changes to all tagged files?")));
    for (const char* n : {"apple.txt", "plum.txt"}) {
        const QFile::Permissions perms = QFileInfo(left + QLatin1Char('/') + QLatin1String(n)).permissions();
        EXPECT_FALSE(perms & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)) << n;
        EXPECT_TRUE(w->model(1).entries[row(1, n)].attr & AttrReadOnly) << n;
    }
    // The information line shows the new attribute of the current entry.
    EXPECT_TRUE(w->fileAttrText().contains(QLatin1Char('R'))) << w->fileAttrText().toStdString();
}

// Ctrl+C copies the current entry's full path, and Ctrl+Shift+C copies the same path in double
// quotes. "copynames" copies the bare name. Once entries are tagged, it copies each tagged name
// followed by a newline, in listing order: apple.txt comes first although plum.txt was tagged
// first.
TEST_F(PropsProgram, ClipboardCommands)
{
    makeCurrent(1, "plum.txt");
    QTest::keyClick(w->getlistbox(1), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), left + QStringLiteral("/plum.txt"));
    QTest::keyClick(w->getlistbox(1), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QLatin1Char('"') + left + QStringLiteral("/plum.txt\""));

    w->runCommand(QStringLiteral("copynames"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("plum.txt"));
    w->model(1).entries[row(1, "plum.txt")].tagged = true;
    w->model(1).entries[row(1, "apple.txt")].tagged = true;
    w->runCommand(QStringLiteral("copynames"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("apple.txt\nplum.txt\n"));
}

// `startDrag` is replaced so the drag's data is kept in `carried` rather than handed to a real
// drag. A press on plum.txt and a move 40 pixels down with the left button held starts the drag.
// The data carries both tagged entries, box and plum.txt.
TEST_F(PropsProgram, DragFromTheLeftPanelDropOnTheRightPanelsDirectoryRow)
{
    // The drag out of panel 1: its data is what a drop on panel 2 receives.
    auto* dd = w->getlistbox(1)->findChild<PanelDragDrop*>();
    ASSERT_NE(dd, nullptr);
    std::unique_ptr<QMimeData> carried;
    dd->startDrag = [&](QMimeData* data) { carried.reset(data); };
    w->model(1).entries[row(1, "plum.txt")].tagged = true;
    w->model(1).entries[row(1, "box")].tagged = true;
    const QPoint from = rowCentre(1, row(1, "plum.txt"));
    QTest::mousePress(w->getlistbox(1)->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 40)), QPointF(from), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w->getlistbox(1)->viewport(), &move);
    ASSERT_TRUE(carried);
    EXPECT_EQ(pathsFromMimeData(carried.get()),
              (QStringList{left + QStringLiteral("/box"), left + QStringLiteral("/plum.txt")}));

    // The drop menu is answered with Move. The drop lands on the centre of the "sub" row, so sub
    // is the target, not panel 2's own directory.
    ui.expectAsk(kAskDropMenu, int(DropMove));
    ASSERT_TRUE(drop(2, rowCentre(2, row(2, "sub")), carried.get()));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(right + QStringLiteral("/sub/plum.txt")); }));
    EXPECT_EQ(zx::test::readFile(right + QStringLiteral("/sub/box/inside.txt")), QByteArray("in"));
    EXPECT_FALSE(QFileInfo::exists(left + QStringLiteral("/plum.txt")));
    // The source panel is listed again without them.
    EXPECT_TRUE(waitUntil([&] { return row(1, "plum.txt") < 0 && row(1, "box") < 0; }));
    EXPECT_EQ(w->activepanel(), 1);
}

// A URL list such as another program would send. It is dropped first below the rows of panel 2,
// which copies into the panel's directory. It is dropped again on the keep.txt row with Locate,
// which makes panel 2 list "outside" with found.txt current and makes panel 2 active.
TEST_F(PropsProgram, DropFromAnotherProgramThenLocate)
{
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/found.txt"), "f");
    writeFile(outside + QStringLiteral("/other.txt"), "o");
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(outside + QStringLiteral("/found.txt"))});
    std::unique_ptr<QMimeData> owned(data);

    // Copy below the rows of the right panel.
    ui.expectAsk(kAskDropMenu, int(DropCopy));
    // Five pixels above the viewport's bottom lies below the few rows panel 2 lists.
    ASSERT_TRUE(drop(2, QPoint(40, w->getlistbox(2)->viewport()->height() - 5), data));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(right + QStringLiteral("/found.txt")); }));
    EXPECT_TRUE(waitUntil([&] { return row(2, "found.txt") >= 0; }));

    // "Change to directory (Locate)": the right panel lists the file's directory with it current.
    ui.expectAsk(kAskDropMenu, int(DropLocate));
    ASSERT_TRUE(drop(2, rowCentre(2, row(2, "keep.txt")), data));
    ASSERT_TRUE(waitUntil([&] { return w->model(2).st.dir == outside; }));
    ASSERT_TRUE(waitUntil([&] { return w->model(2).currentEntry() != nullptr; }));
    EXPECT_EQ(w->model(2).currentEntry()->name(), QStringLiteral("found.txt"));
    EXPECT_EQ(w->activepanel(), 2);
    // No queued answer is left, so the drop menu was asked exactly once for each drop.
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// apple.txt dropped on the plum.txt row of its own panel targets the same directory, so the copy
// is refused with a message. box dropped on its own row is a move into itself; it is refused, and
// its content stays in place.
TEST_F(PropsProgram, DropOnItsOwnPanelIsRefusedByTheEngine)
{
    std::unique_ptr<QMimeData> data(mimeDataForPaths({left + QStringLiteral("/apple.txt")}));
    ui.expectAsk(kAskDropMenu, int(DropCopy));
    ASSERT_TRUE(drop(1, rowCentre(1, row(1, "plum.txt")), data.get()));
    ASSERT_TRUE(waitUntil([&] { return !ui.messages().isEmpty(); }));
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Cannot copy file over itself")});

    std::unique_ptr<QMimeData> dir(mimeDataForPaths({left + QStringLiteral("/box")}));
    ui.expectAsk(kAskDropMenu, int(DropMove));
    ASSERT_TRUE(drop(1, rowCentre(1, row(1, "box")), dir.get()));
    ASSERT_TRUE(waitUntil([&] { return ui.messages().size() == 2; }));
    EXPECT_EQ(ui.messages().last(), QStringLiteral("Cannot move ") + left + QStringLiteral("/box into itself"));
    EXPECT_EQ(zx::test::readFile(left + QStringLiteral("/box/inside.txt")), QByteArray("in"));
}

// Needs a dbus-daemon for the private bus; without one the test is skipped. The fake file manager
// records the URIs it is asked to show. After the properties request, a short wait confirms the
// program opened no window of its own as well.
TEST_F(PropsProgram, TheDesktopsFileManagerShowsPropertiesAndFolders)
{
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    FakeFileManager fm;
    ASSERT_TRUE(fm.attach(bus.address));
    settings.winPropertiesDlg = true;
    makeCurrent(1, "apple.txt");
    QTest::keyClick(w->getlistbox(1), 'p');
    ASSERT_TRUE(waitUntil([&] { return !fm.properties.isEmpty(); }));
    EXPECT_EQ(fm.properties, QStringList{QStringLiteral("file://") + left + QStringLiteral("/apple.txt")});
    QTest::qWait(100);
    EXPECT_TRUE(windows().isEmpty());

    // A right click on a drive tab: the properties of the drive's root.
    QTest::mouseClick(w->gettabcontrol(1), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));   // tab A
    ASSERT_TRUE(waitUntil([&] { return fm.properties.size() == 2; }));
    EXPECT_EQ(fm.properties[1], QStringLiteral("file://") + w->driveRoot(QLatin1Char('A')));
    EXPECT_TRUE(ui.messages().isEmpty());

    // "Explorer": the file manager's window on the panel's directory.
    w->runCommand(QStringLiteral("explorer"));
    ASSERT_TRUE(waitUntil([&] { return !fm.folders.isEmpty(); }));
    EXPECT_EQ(fm.folders, QStringList{QStringLiteral("file://") + left});
}

// Runs once with the setting on and once with it off. With no file manager on the bus, either way
// a right click on tab A shows a message with the drive's facts, beginning "Drive A:  /".
TEST_F(PropsProgram, RightClickOnADriveTabWithoutAFileManagerShowsTheDrivesFacts)
{
    for (bool setting : {true, false}) {
        ui.clear();
        settings.winPropertiesDlg = setting;
        QTest::mouseClick(w->gettabcontrol(2), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));   // tab A
        ASSERT_TRUE(waitUntil([&] { return !ui.messages().isEmpty(); })) << setting;
        EXPECT_TRUE(ui.messages()[0].startsWith(QStringLiteral("Drive A:  /"))) << ui.messages()[0].toStdString();
    }
}

// The copy, move and delete commands and the rename and make-directory logic,
// driven through a fake main window and the scripted user interface.
#include "fileops/fileops.h"

#include "fakehost.h"
#include "platform/filenames.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <thread>
#include <QUrl>
#include <gtest/gtest.h>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zx;
using namespace zx::test;

namespace {

// Fixture shared by every test here: a fresh temporary directory holding "left" and "middle"
// folders, a FakeHost that stands in for the main window and its panels, and a
// ScriptedUserInterface that answers each question from what the test set up with expectAsk or
// expectConfirm. pendingAnswers() then shows whether every scripted answer was used.
class FileOpsCommands : public ::testing::Test {
protected:
    // The QTemporaryDir removes itself and everything written under it when the fixture is
    // destroyed, so the files one test makes never reach the next.
    QTemporaryDir tmp;
    QString left, middle;
    FakeHost host;
    ScriptedUserInterface ui;

    // ASSERT_TRUE inside SetUp ends the test before its body runs if the temporary directory could
    // not be made. Both panel folders exist before any test starts.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        left = tmp.filePath(QStringLiteral("left"));
        middle = tmp.filePath(QStringLiteral("middle"));
        QDir().mkpath(left);
        QDir().mkpath(middle);
    }
    // l and m only join strings with '/', so n may be a relative subpath such as "dir/c". The
    // result is never normalised.
    QString l(const QString& n) const { return left + QLatin1Char('/') + n; }
    QString m(const QString& n) const { return middle + QLatin1Char('/') + n; }
    // Panel 1 shows left and panel 2 shows middle, and panel 1 is made active. Commands therefore
    // act on the left listing, and the middle panel is the neighbour the copy dialog offers. A
    // listing is a snapshot of the disk when list() is called, so tests call this again after
    // changing files.
    void listBoth()
    {
        host.list(1, left);
        host.list(2, middle);
        host.active = 1;
    }
};

// --- Copy and move ------------------------------------------------------------

TEST_F(FileOpsCommands, CopyChoosesTheDestinationByDriveLetter)
{
    ASSERT_TRUE(writeFile(l(QStringLiteral("a.txt")), "a"));
    ASSERT_TRUE(writeFile(l(QStringLiteral("b.txt")), "b"));
    listBoth();
    // Only the current entry is selected and nothing is tagged, so the copy must take b.txt alone.
    host.select(1, QStringLiteral("b.txt"));
    FileOps ops(host, ui);
    QString offered;
    // The callback records the drive letter the dialog offers in its first field, checks the
    // title, and answers Ok.
    ui.expectAsk(kAskCopyToDrive, [&](Question& q) {
        offered = q.fields[0].value;
        EXPECT_EQ(q.title, QStringLiteral("Copy to Drive:"));
        return 0;   // Ok with the offered letter
    });
    ops.copyandmovefiles(Operation::Copy);
    // Zero pending answers proves the drive question was really asked, and asked once.
    EXPECT_EQ(ui.pendingAnswers(), 0);
    // The middle panel (right of the left one) is on the root volume, A.
    EXPECT_EQ(offered, QStringLiteral("A"));
    EXPECT_EQ(readFile(m(QStringLiteral("b.txt"))), QByteArray("b"));
    EXPECT_FALSE(QFileInfo::exists(m(QStringLiteral("a.txt"))));   // only the current entry
    EXPECT_TRUE(host.calls.contains(QStringLiteral("disableupdating 2")));
    // The destination panel is suspended while files arrive, and its relisting must come after
    // updating is switched back on; comparing the positions in the call log checks that order.
    EXPECT_GT(host.calls.indexOf(QStringLiteral("updatedrive 2")), host.calls.indexOf(QStringLiteral("enableupdating 2")));
    EXPECT_TRUE(host.names(2).contains(QStringLiteral("b.txt")));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("updatedrivespaceindicators")));
}

TEST_F(FileOpsCommands, TaggedEntriesAreMovedAndBothPanelsRelisted)
{
    ASSERT_TRUE(writeFile(l(QStringLiteral("a")), "a"));
    ASSERT_TRUE(writeFile(l(QStringLiteral("b")), "b"));
    ASSERT_TRUE(writeFile(l(QStringLiteral("dir/c")), "c"));
    ASSERT_TRUE(writeFile(l(QStringLiteral("stay")), "s"));
    listBoth();
    // Registering the folder in the fake directory tree lets the test see the tree being updated
    // when the folder moves.
    host.tree << l(QStringLiteral("dir"));
    host.tag(1, QStringLiteral("a"));
    host.tag(1, QStringLiteral("dir"));
    // Tagged entries win over the current entry: b is current but untagged, so the move leaves it
    // in place.
    host.select(1, QStringLiteral("b"));   // not tagged: ignored
    FileOps ops(host, ui);
    ui.expectAsk(kAskCopyToDrive, [](Question& q) {
        EXPECT_EQ(q.title, QStringLiteral("Move to Drive:"));
        return 0;
    });
    ops.copyandmovefiles(Operation::Move);
    EXPECT_TRUE(QFileInfo::exists(m(QStringLiteral("a"))));
    EXPECT_TRUE(QFileInfo::exists(m(QStringLiteral("dir/c"))));
    EXPECT_TRUE(QFileInfo::exists(l(QStringLiteral("b"))));
    EXPECT_FALSE(QFileInfo::exists(m(QStringLiteral("b"))));
    // Panel 1 was relisted from disk, which is why ".." appears and the moved entries are gone.
    EXPECT_EQ(host.names(1), (QStringList{QStringLiteral(".."), QStringLiteral("b"), QStringLiteral("stay")}));
    // The tree follows the moved directory.
    EXPECT_TRUE(host.calls.contains(QStringLiteral("removedir ") + l(QStringLiteral("dir"))));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("adddir ") + m(QStringLiteral("dir"))));
}

TEST_F(FileOpsCommands, CopyRefusals)
{
    ASSERT_TRUE(writeFile(l(QStringLiteral("a")), "a"));
    // Each case names a refusal, the operation, a step that makes the refusal happen, and the
    // single message expected.
    struct Case {
        const char* what;
        Operation op;
        std::function<void()> arrange;
        QString message;
    } cases[] = {
        {"navigational entry", Operation::Copy, [&] { host.select(1, QStringLiteral("..")); },
         QStringLiteral("Cannot copy or move this (navigational) entry")},
        {"same directory, copy", Operation::Copy, [&] { host.list(2, left); },
         QStringLiteral("Cannot copy to same directory")},
        {"same directory, move", Operation::Move, [&] { host.list(2, left); },
         QStringLiteral("Cannot move to same directory")},
        {"destination gone", Operation::Copy, [&] { QDir(middle).removeRecursively(); },
         QStringLiteral("Destination directory does not exist")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round clears the scripted answers and log, and recreates middle because the
        // "destination gone" case deletes it.
        ui.clear();
        QDir().mkpath(middle);
        listBoth();
        host.select(1, QStringLiteral("a"));
        c.arrange();
        // The navigational entry is refused before any drive question, so no answer is queued for
        // it. Every other case answers Ok (0) to the drive question and is refused afterwards.
        if (c.message != QLatin1String("Cannot copy or move this (navigational) entry"))
            ui.expectAsk(kAskCopyToDrive, 0);
        FileOps ops(host, ui);
        ops.copyandmovefiles(c.op);
        EXPECT_EQ(ui.messages(), QStringList{c.message});
        EXPECT_EQ(ui.pendingAnswers(), 0);
    }
    // None of the refused commands may touch the source file.
    EXPECT_TRUE(QFileInfo::exists(l(QStringLiteral("a"))));
}

// No other panel on the chosen drive: it opens in the next free panel and
// the question comes again; two panels on it: the panel dialog decides.
TEST_F(FileOpsCommands, DrivePanelsAndThePanelDialog)
{
    ASSERT_TRUE(writeFile(l(QStringLiteral("a")), "a"));
    // Only panel 1 has a listing, so no other panel is on drive A yet.
    host.list(1, left);
    host.select(1, QStringLiteral("a"));
    FileOps ops(host, ui);
    // Answers Ok with "A" in the drive field. With no other panel on A, the command opens the
    // drive in the next free panel and asks again.
    ui.expectAsk(kAskCopyToDrive, 0, {}, {QStringLiteral("A")});
    // Cancelling the repeated question ends the command without copying.
    ui.expectAsk(kAskCopyToDrive, 1);   // Cancel the second time
    ops.copyandmovefiles(Operation::Copy);
    EXPECT_TRUE(host.calls.contains(QStringLiteral("opendrive A")));
    // The drive opened in panel 2 at the root, while the active panel stayed panel 1.
    EXPECT_EQ(host.panelDir(2), QStringLiteral("/"));
    EXPECT_EQ(host.active, 1);
    EXPECT_EQ(ui.pendingAnswers(), 0);

    // Now panels 2 and 3 are both on A.
    host.list(2, middle);
    // Panels 2 and 3 now both show folders on the root volume, so the drive letter alone cannot
    // choose a destination.
    host.list(3, tmp.path());
    ui.clear();
    // The letter is given in lower case here and still picks drive A, which is what brings up the
    // panel dialog next.
    ui.expectAsk(kAskCopyToDrive, 0, {}, {QStringLiteral("a")});
    // The panel dialog offers "1" in its field. Answering 2 (Right) picks panel 3, so the file
    // goes to the temporary root that panel 3 shows rather than to middle.
    ui.expectAsk(kAskCopyToLMR, [](Question& q) {
        EXPECT_EQ(q.title, QStringLiteral("Destination Window:"));
        EXPECT_EQ(q.fields[0].value, QStringLiteral("1"));
        return 2;   // Right
    });
    ops.copyandmovefiles(Operation::Copy);
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("a"))));
    EXPECT_FALSE(QFileInfo::exists(m(QStringLiteral("a"))));
}

TEST_F(FileOpsCommands, DropPathAndDropMenu)
{
    ASSERT_TRUE(writeFile(tmp.filePath(QStringLiteral("x")), "x"));
    listBoth();
    // A third panel also shows middle, so the test can see that every panel showing the drop
    // target is relisted, not only the target panel.
    host.list(3, middle);
    FileOps ops(host, ui);
    // dropfiles takes the dropped paths, the target panel number, its directory and the operation.
    // No drive question is asked.
    ops.dropfiles({tmp.filePath(QStringLiteral("x"))}, 2, middle, Operation::Copy);
    EXPECT_EQ(readFile(m(QStringLiteral("x"))), QByteArray("x"));
    // Every other panel showing the destination is re-listed.
    EXPECT_TRUE(host.names(3).contains(QStringLiteral("x")));
    // Dropped onto its own directory.
    ops.dropfiles({m(QStringLiteral("x"))}, 2, middle, Operation::Copy);
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Cannot copy file over itself")});
}

// A drop with Move re-lists every panel showing a folder the entries left,
// at once: the moved entries do not stay on show.
TEST_F(FileOpsCommands, ADroppedMoveRelistsTheSourcePanels)
{
    ASSERT_TRUE(writeFile(l(QStringLiteral("x")), "x"));
    ASSERT_TRUE(writeFile(l(QStringLiteral("y")), "y"));
    listBoth();
    // Panel 3 also shows the source folder, so both panels that showed x must drop it from their
    // listings.
    host.list(3, left);
    FileOps ops(host, ui);
    ops.dropfiles({l(QStringLiteral("x"))}, 2, middle, Operation::Move);
    EXPECT_EQ(readFile(m(QStringLiteral("x"))), QByteArray("x"));
    EXPECT_FALSE(QFileInfo::exists(l(QStringLiteral("x"))));
    for (int p : {1, 3}) {
        EXPECT_FALSE(host.names(p).contains(QStringLiteral("x"))) << p;
        EXPECT_TRUE(host.names(p).contains(QStringLiteral("y"))) << p;
    }
    EXPECT_TRUE(host.names(2).contains(QStringLiteral("x")));
    // A drop asks nothing and reports nothing when it succeeds.
    EXPECT_TRUE(ui.log().isEmpty());
}

// Progress view that only records, in order, each show, hide and preparing-notice change, so a
// test can check when the notice appears.
class RecordingView : public ProgressView {
public:
    QStringList events;
    void showProgress(ProgressState*, UserInterface*) override { events << QStringLiteral("show"); }
    void hideProgress() override { events << QStringLiteral("hide"); }
    void showPreparing(bool s) override { events << (s ? QStringLiteral("prep") : QStringLiteral("unprep")); }
};

TEST_F(FileOpsCommands, LongListsShowThePreparingNotice)
{
    // 201 and 202 tagged files lie on either side of the limit: the preparing notice must appear
    // for 202 and not for 201.
    for (int n : {201, 202}) {
        // Both folders are emptied each round so the count of copied files matches n exactly.
        QDir(left).removeRecursively();
        QDir(middle).removeRecursively();
        QDir().mkpath(middle);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(writeFile(l(QStringLiteral("f%1").arg(i)), "x"));
        listBoth();
        for (int i = 0; i < n; ++i)
            host.tag(1, QStringLiteral("f%1").arg(i));
        host.select(1, QStringLiteral("f0"));
        RecordingView view;
        // The host hands this view to the command for its progress display. The view is a local,
        // so its address is valid only within this iteration.
        host.view = &view;
        FileOps ops(host, ui);
        ui.expectAsk(kAskCopyToDrive, 0);
        ops.copyandmovefiles(Operation::Copy);
        ASSERT_FALSE(view.events.isEmpty());
        EXPECT_EQ(view.events.contains(QStringLiteral("prep")), n > 201) << n;
        // However the run went, the last thing the view sees is the progress being hidden.
        EXPECT_EQ(view.events.last(), QStringLiteral("hide"));
        EXPECT_EQ(QDir(middle).entryList(QDir::Files).size(), n);
    }
}

// --- Delete ------------------------------------------------------------------------

TEST_F(FileOpsCommands, DeleteOneFileTakesItOutOfTheList)
{
    ASSERT_TRUE(writeFile(l(QStringLiteral("a")), "a"));
    ASSERT_TRUE(writeFile(l(QStringLiteral("b")), "b"));
    listBoth();
    // With case display off, the question shows the name in upper case, hence "Delete B ?".
    host.showCase = false;
    host.select(1, QStringLiteral("b"));
    FileOps ops(host, ui);
    ui.expectAsk(kAskDelete, [](Question& q) {
        EXPECT_EQ(q.text, QStringLiteral("Delete B ?"));
        EXPECT_EQ(q.title, QStringLiteral("Delete"));
        // The first check box of the delete question starts unchecked here.
        EXPECT_FALSE(q.checks[0].checked);
        return int(DelYes);
    });
    ops.Deletefile(false);
    EXPECT_FALSE(QFileInfo::exists(l(QStringLiteral("b"))));
    EXPECT_EQ(host.names(1), (QStringList{QStringLiteral(".."), QStringLiteral("a")}));
    // Deleting one entry takes just that row out of the listing; the panel is not relisted through
    // updatedrive.
    EXPECT_FALSE(host.calls.contains(QStringLiteral("updatedrive 1")));
    // The panel must not be left suspended after the command.
    EXPECT_FALSE(host.panels[1].suspended);
}

TEST_F(FileOpsCommands, DeleteAnswersOverTaggedFiles)
{
    // Each case lists the answers to give in turn, whether f3 is read-only, which of f1..f3 must
    // be gone, and how many questions are expected.
    struct Case {
        const char* what;
        QList<int> answers;
        bool readOnlyThird;
        QList<bool> gone;
        int questions;
    } cases[] = {
        {"yes to all", {DelYesToAll}, false, {true, true, true}, 1},
        {"no, yes, cancel", {DelNo, DelYes, DelCancel}, false, {false, true, false}, 3},
        {"yes to all, read-only asks again", {DelYesToAll, DelYes}, true, {true, true, true}, 2},
        {"yes to all, read-only refused", {DelYesToAll, DelNo}, true, {true, true, false}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        // left is wiped and refilled each round so every case starts with the same three files.
        QDir(left).removeRecursively();
        const QStringList names = {QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")};
        for (const QString& n : names)
            ASSERT_TRUE(writeFile(l(n), "x"));
        if (c.readOnlyThird)
            ::chmod(QFile::encodeName(l(QStringLiteral("f3"))).constData(), 0444);
        listBoth();
        for (const QString& n : names)
            host.tag(1, n);
        for (int a : c.answers)
            ui.expectAsk(kAskDelete, a);
        FileOps ops(host, ui);
        ops.Deletefile(false);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        // Questions are counted from the log. In "no, yes, cancel" that is three: f1 kept, f2
        // deleted, and Cancel on f3 ends the walk.
        EXPECT_EQ(ui.log().size(), c.questions);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(!QFileInfo::exists(l(names[i])), c.gone[i]) << i;
        if (c.readOnlyThird) {
            // Yes to All does not cover a read-only file: it is asked about again with this
            // warning, and that answer decides.
            EXPECT_TRUE(ui.shown(QStringLiteral("WARNING: f3 is marked \"Read only\". Delete ?")));
        }
        // Several entries: the panel is re-listed.
        EXPECT_TRUE(host.calls.contains(QStringLiteral("updatedrive 1")));
    }
}

TEST_F(FileOpsCommands, DeleteMessages)
{
    ASSERT_TRUE(writeFile(l(QStringLiteral("gone")), "x"));
    listBoth();
    FileOps ops(host, ui);
    // Navigational entry.
    host.select(1, QStringLiteral(".."));
    ops.Deletefile(false);
    // The trash way (true) refuses the ".." entry with the same message as a plain delete.
    ops.Deletefile(true);
    // A file that vanished after listing.
    host.select(1, QStringLiteral("gone"));
    // The file is removed after listing, so the panel still shows it.
    QFile::remove(l(QStringLiteral("gone")));
    // The question comes before the command finds that the file is missing, so an answer must be
    // queued.
    ui.expectAsk(kAskDelete, DelYes);
    ops.Deletefile(false);
    EXPECT_EQ(ui.messages(),
              (QStringList{QStringLiteral("Cannot delete this (navigational) entry"),
                           QStringLiteral("Cannot delete this (navigational) entry"),
                           QStringLiteral("Cannot find file")}));
}

// Every kind of entry a folder can hold is deleted like a file: pipes,
// sockets, dangling links, link loops; a link goes, never what it points
// to. Only a device node is refused as a system file.
TEST_F(FileOpsCommands, EachSpecialKindIsDeleted)
{
    // POSIX calls below take byte paths, so the folder is encoded once and names are appended to
    // it.
    const QByteArray lb = QFile::encodeName(left) + '/';
    // The link targets live outside left, so the test can show that deleting a link leaves its
    // target untouched.
    ASSERT_TRUE(writeFile(tmp.filePath(QStringLiteral("target/keep")), "k"));
    ASSERT_TRUE(writeFile(tmp.filePath(QStringLiteral("targetfile")), "t"));
    ASSERT_EQ(::mkfifo(QByteArray(lb + "pipe").constData(), 0600), 0);
    {
        // Binding a Unix-domain socket creates a socket entry in the folder, and that entry stays
        // on disk after the descriptor is closed.
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(sock, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const QByteArray sp = lb + "socket";
        // sun_path must hold the path and a terminating zero. addr is zero-initialised, so a
        // strictly shorter path is terminated.
        ASSERT_LT(size_t(sp.size()), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, sp.constData(), size_t(sp.size()));
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(sock);
    }
    ASSERT_EQ(::symlink("/nonexistent/target", QByteArray(lb + "dangling").constData()), 0);
    // A link that points to itself: following it fails, so the entry can only be removed as a
    // link.
    ASSERT_EQ(::symlink("loop", QByteArray(lb + "loop").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(tmp.filePath(QStringLiteral("target"))).constData(),
                        QByteArray(lb + "linkdir").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(tmp.filePath(QStringLiteral("targetfile"))).constData(),
                        QByteArray(lb + "linkfile").constData()), 0);
    // Making a device node usually needs privileges. The device check runs only when mknod
    // succeeded.
    const bool device = ::mknod(QByteArray(lb + "device").constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    listBoth();
    FileOps ops(host, ui);
    for (const char* n : {"pipe", "socket", "dangling", "loop", "linkdir", "linkfile"}) {
        SCOPED_TRACE(n);
        // Each deletion changes the folder, so the panel is relisted before the next entry is
        // selected.
        host.list(1, left);
        host.select(1, QLatin1String(n));
        // The entry must appear in the listing, or selecting it would have picked nothing.
        ASSERT_GE(host.currentIndex(1), 0);
        ui.expectAsk(kAskDelete, DelYes);
        ops.Deletefile(false);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        struct stat st;
        // lstat does not follow links, so a failure means the entry itself is gone and not merely
        // its target.
        EXPECT_NE(::lstat(QByteArray(lb + n).constData(), &st), 0);
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readFile(tmp.filePath(QStringLiteral("target/keep"))), QByteArray("k"));
    EXPECT_EQ(readFile(tmp.filePath(QStringLiteral("targetfile"))), QByteArray("t"));
    if (device) {
        host.list(1, left);
        host.select(1, QStringLiteral("device"));
        ops.Deletefile(false);
        // The name appears upper-cased, with '\r' as the line break inside the message.
        EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Cannot delete DEVICE.\rIt is marked as a system file.")});
        EXPECT_TRUE(QFileInfo::exists(l(QStringLiteral("device"))));
    }
}

TEST_F(FileOpsCommands, DeletingDirectories)
{
    // One FileOps serves every step below, so state left by one delete would show up in the next.
    FileOps ops(host, ui);
    // One empty directory with quick removal: no question.
    QDir().mkpath(l(QStringLiteral("empty")));
    listBoth();
    host.tree << l(QStringLiteral("empty"));
    host.select(1, QStringLiteral("empty"));
    // With quick removal of empty folders, one empty folder goes without any question.
    ops.Deletefile(false);
    EXPECT_TRUE(ui.log().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(l(QStringLiteral("empty"))));
    // The removed folder is also taken out of the directory tree.
    EXPECT_FALSE(host.tree.contains(l(QStringLiteral("empty"))));
    // The last entry gone: only ".." is left; with quick removal off the question comes first.
    QDir().mkpath(l(QStringLiteral("empty2")));
    listBoth();
    // Turning quick removal off makes even an empty folder go through the delete question.
    host.quickEmpty = false;
    host.select(1, QStringLiteral("empty2"));
    ui.expectAsk(kAskDelete, DelYes);
    ops.Deletefile(false);
    EXPECT_FALSE(QFileInfo::exists(l(QStringLiteral("empty2"))));

    // A directory with contents: asked once more, then removed with all in it;
    // another panel showing it (or a folder inside it) moves to the root.
    for (bool yes : {false, true}) {
        ui.clear();
        ASSERT_TRUE(writeFile(l(QStringLiteral("full/sub/x")), "x"));
        listBoth();
        // Panel 2 shows a folder inside the one being deleted.
        host.list(2, l(QStringLiteral("full/sub")));
        host.tree << l(QStringLiteral("full"));
        host.select(1, QStringLiteral("full"));
        // The first answer is to the ordinary delete question; the confirmation that follows is
        // the one about contents.
        ui.expectAsk(kAskDelete, DelYes);
        ui.expectConfirm(yes);
        ops.Deletefile(false);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        EXPECT_TRUE(ui.shown(QStringLiteral("Delete the directory full and everything in it?")));
        EXPECT_EQ(QFileInfo::exists(l(QStringLiteral("full"))), !yes);
        EXPECT_EQ(host.tree.contains(l(QStringLiteral("full"))), !yes);
        EXPECT_EQ(host.panelDir(2), QStringLiteral("/"));
    }
}

// Yes to All and then a directory: that directory and every later tagged
// entry go in one removal, and the walk ends.
TEST_F(FileOpsCommands, YesToAllThenADirectory)
{
    // Two folders and a file are tagged and keep is not. Yes to All on the first folder leads to
    // one confirmation that counts both folders.
    ASSERT_TRUE(writeFile(l(QStringLiteral("d1/x")), "x"));
    ASSERT_TRUE(writeFile(l(QStringLiteral("d2/y")), "y"));
    ASSERT_TRUE(writeFile(l(QStringLiteral("f")), "f"));
    ASSERT_TRUE(writeFile(l(QStringLiteral("keep")), "k"));
    listBoth();
    host.tag(1, QStringLiteral("d1"));
    host.tag(1, QStringLiteral("d2"));
    host.tag(1, QStringLiteral("f"));
    ui.expectAsk(kAskDelete, DelYesToAll);
    ui.expectConfirm(true);
    FileOps ops(host, ui);
    ops.Deletefile(false);
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_TRUE(ui.shown(QStringLiteral("Delete the 2 directories and everything in them?")));
    // Every tagged entry, file included, went in that one removal, and only the untagged file is
    // left.
    EXPECT_EQ(host.names(1), (QStringList{QStringLiteral(".."), QStringLiteral("keep")}));
}

// Trash folder under the generic data location, laid out with files/ and info/ subfolders as the
// checks below expect.
QString trashDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

// The Recycle box and the recycle way send entries to the freedesktop trash:
// the file under files/ and its record under info/.
TEST_F(FileOpsCommands, RecyclingFollowsTheTrashLayout)
{
    ASSERT_TRUE(writeFile(l(QStringLiteral("one")), "1"));
    ASSERT_TRUE(writeFile(l(QStringLiteral("dir/two")), "2"));
    ASSERT_TRUE(writeFile(l(QStringLiteral("three")), "3"));
    listBoth();
    host.select(1, QStringLiteral("one"));
    FileOps ops(host, ui);
    // The third argument sets check boxes: ticking Recycle turns a plain delete into a move to the
    // trash.
    ui.expectAsk(kAskDelete, DelYes, {{QStringLiteral("Recycle"), true}});
    ops.Deletefile(false);
    // Ctrl+Delete: the tagged entries, after our own question.
    host.list(1, left);
    host.tag(1, QStringLiteral("dir"));
    host.tag(1, QStringLiteral("three"));
    // The trash way through Deletefile(true) asks its own yes/no question, which names the count
    // of tagged entries.
    ui.expectConfirm(true);
    ops.Deletefile(true);
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_TRUE(ui.shown(QStringLiteral("Move the 2 tagged entries to the Trash?")));
    for (const char* n : {"one", "dir", "three"}) {
        const QString name = QString::fromLatin1(n);
        SCOPED_TRACE(n);
        EXPECT_FALSE(QFileInfo::exists(l(name)));
        EXPECT_TRUE(QFileInfo::exists(trashDir() + QStringLiteral("/files/") + name));
        const QByteArray info = readFile(trashDir() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        EXPECT_TRUE(info.startsWith("[Trash Info]\n"));
        // The record's Path= holds the original absolute path percent-encoded, with '/' left as it
        // is.
        EXPECT_TRUE(info.contains(QByteArray(QByteArray("Path=") + QUrl::toPercentEncoding(l(name), "/"))));
        EXPECT_TRUE(info.contains("DeletionDate="));
    }
    // A folder keeps its contents inside the trash.
    EXPECT_EQ(readFile(trashDir() + QStringLiteral("/files/dir/two")), QByteArray("2"));
    EXPECT_EQ(host.names(1), QStringList{QStringLiteral("..")});
}

// The Trash way (Ctrl+D, Ctrl+Delete, the Recycle setting) asks first,
// naming the entry or the count; No leaves everything where it was.
TEST_F(FileOpsCommands, TheTrashWayAsksFirst)
{
    // viaSetting drives the trash way through host.recycle with a plain Deletefile(false);
    // otherwise Deletefile(true) is used. tagged lists the entries tagged on top of the current
    // one.
    struct Case {
        const char* what;
        bool viaSetting;
        QStringList tagged;
        bool answer;
        QString question;
    } cases[] = {
        {"current entry, no", false, {}, false, QStringLiteral("Move one.txt to the Trash?")},
        {"current entry, yes", false, {}, true, QStringLiteral("Move one.txt to the Trash?")},
        {"Recycle setting, tagged, yes", true, {QStringLiteral("one.txt"), QStringLiteral("two.txt")}, true,
         QStringLiteral("Move the 2 tagged entries to the Trash?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        ASSERT_TRUE(writeFile(l(QStringLiteral("one.txt")), "1"));
        ASSERT_TRUE(writeFile(l(QStringLiteral("two.txt")), "2"));
        listBoth();
        host.select(1, QStringLiteral("one.txt"));
        for (const QString& t : c.tagged)
            host.tag(1, t);
        host.recycle = c.viaSetting;
        FileOps ops(host, ui);
        ui.expectConfirm(c.answer);
        // Tagged entries win over the current entry, so with two tags the question counts them
        // instead of naming one.
        ops.Deletefile(!c.viaSetting);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        EXPECT_TRUE(ui.shown(c.question));
        EXPECT_EQ(QFileInfo::exists(l(QStringLiteral("one.txt"))), !c.answer);
        // two.txt goes only when it was tagged and the answer was yes.
        EXPECT_EQ(QFileInfo::exists(l(QStringLiteral("two.txt"))), c.tagged.isEmpty() || !c.answer);
        // The host belongs to the fixture and lives across cases, so the setting is reset for the
        // next one.
        host.recycle = false;
    }
}

// A file-system call that hangs (a dead network volume) does not stop the
// window: the delete's unlink waits off the user-interface thread, the
// window keeps handling events and shows what it waits for. Meanwhile the
// panel moves to another directory: the delete, which works on names, must
// not take a row out of that listing. Cancel gives up the wait.
class BlockingIO : public PosixFileIO {
public:
    // release and blocked are atomic because unlinkAt runs on a worker thread while the test
    // thread sets release.
    std::atomic<bool> release{false};
    std::atomic<int> blocked{0};
    // Polls every 5 ms until release is set and only then performs the real unlink, which makes
    // the call hang for as long as the test wants.
    int unlinkAt(int dirfd, const char* name, int flags) override
    {
        ++blocked;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return PosixFileIO::unlinkAt(dirfd, name, flags);
    }
};

// Records each progress display as "caption: file name". With cancelOnShow it presses Cancel as
// soon as the display appears.
class WaitRecordingView : public ProgressView {
public:
    QStringList shown;
    ProgressState* state = nullptr;
    bool cancelOnShow = false;
    void showProgress(ProgressState* s, UserInterface*) override
    {
        state = s;
        shown << s->caption() + QStringLiteral(": ") + s->fileName();
        if (cancelOnShow)
            s->cancel();
    }
    // The progress state pointer is dropped when the display is hidden, so it is never used after
    // the command ends.
    void hideProgress() override { state = nullptr; }
};

TEST_F(FileOpsCommands, AHangingDeleteLeavesTheWindowFreeAndWorksOnNames)
{
    ASSERT_TRUE(writeFile(l(QStringLiteral("slow.txt")), "s"));
    ASSERT_TRUE(writeFile(m(QStringLiteral("a")), "a"));
    ASSERT_TRUE(writeFile(m(QStringLiteral("b")), "b"));
    listBoth();
    host.select(1, QStringLiteral("slow.txt"));
    // The command may give up waiting while the worker is still inside unlinkAt, so the object is
    // held in shared ownership and only its raw pointer is handed to ops.io.
    auto io = std::make_shared<BlockingIO>();   // outlives an abandoned wait
    WaitRecordingView view;
    host.view = &view;
    FileOps ops(host, ui);
    ops.io = io.get();
    int ticks = 0;
    QTimer ticker;
    // The timer runs on the event loop every 20 ms. At the 40th tick, about 800 ms in, it moves
    // panel 1 to middle and lets the unlink finish.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 40) {
            host.list(1, middle);   // the user went elsewhere meanwhile
            io->release = true;
        }
    });
    ticker.start(20);
    ui.expectAsk(kAskDelete, DelYes);
    // Deletefile returns only after the unlink finishes. The ticker could only fire during it if
    // the event loop was running meanwhile.
    ops.Deletefile(false);
    ticker.stop();
    EXPECT_GE(ticks, 40);   // the event loop ran while the call hung
    EXPECT_EQ(view.shown, QStringList{QStringLiteral("Waiting: ") + l(QStringLiteral("slow.txt"))});
    EXPECT_FALSE(QFileInfo::exists(l(QStringLiteral("slow.txt"))));
    // The delete ran on names: the listing of middle that panel 1 now shows keeps all its rows,
    // and no row was removed by index.
    EXPECT_EQ(host.names(1), (QStringList{QStringLiteral(".."), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(host.calls.join(QLatin1Char(' ')).contains(QStringLiteral("removelistentry")));

    // Cancel while waiting: the command ends with a message, the file stays.
    ASSERT_TRUE(writeFile(l(QStringLiteral("stuck.txt")), "s"));
    host.list(1, left);
    host.select(1, QStringLiteral("stuck.txt"));
    auto stuck = std::make_shared<BlockingIO>();
    // A new hanging object for the cancel case; the earlier one has already been released.
    ops.io = stuck.get();
    view.cancelOnShow = true;
    ui.clear();
    ui.expectAsk(kAskDelete, DelYes);
    ops.Deletefile(false);
    // Cancel ends the command with one message and no deletion.
    EXPECT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(l(QStringLiteral("stuck.txt"))));
    // The abandoned call finishes on its own once the volume answers.
    stuck->release = true;
    // The abandoned unlink still runs once released, so the file disappears later without the
    // command.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(l(QStringLiteral("stuck.txt"))); }));
    // The short sleep lets the worker thread leave stuck's method before stuck is destroyed at the
    // end of the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));   // its thread is done with `stuck`
    // view is a local destroyed with this test body, while host belongs to the fixture, so its
    // pointer is cleared first.
    host.view = nullptr;
}

// Deleting many tagged entries on a volume that stops answering: one
// progress window with one Cancel for the whole command (not a wait of its
// own for each entry); Cancel ends the command, the entries after it stay,
// and the entry whose call was given up is not reported as failed: it goes
// once the volume answers.
class BlockOneIO : public PosixFileIO {
public:
    std::atomic<bool> release{false};
    // Only names ending in f2 hang; every other entry is unlinked at once.
    int unlinkAt(int dirfd, const char* name, int flags) override
    {
        if (QByteArray(name).endsWith("f2"))
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return PosixFileIO::unlinkAt(dirfd, name, flags);
    }
};

TEST_F(FileOpsCommands, ManyTaggedEntriesHaveOneProgressAndOneCancel)
{
    const QStringList names = {QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")};
    for (const QString& n : names)
        ASSERT_TRUE(writeFile(l(n), "x"));
    listBoth();
    for (const QString& n : names)
        host.tag(1, n);
    // As above, the object must outlive the call the command gives up on.
    auto io = std::make_shared<BlockOneIO>();   // outlives the abandoned call
    WaitRecordingView view;
    view.cancelOnShow = true;
    host.view = &view;
    FileOps ops(host, ui);
    ops.io = io.get();
    ui.expectAsk(kAskDelete, DelYesToAll);
    ops.Deletefile(false);
    EXPECT_EQ(ui.pendingAnswers(), 0);
    // A single progress display for the whole command, not one for each entry.
    ASSERT_EQ(view.shown.size(), 1) << view.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(view.shown[0].startsWith(QStringLiteral("Deleting: "))) << view.shown[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(l(QStringLiteral("f1"))));
    // The command stopped at the cancelled entry, so f3, which comes after it, was never touched.
    EXPECT_TRUE(QFileInfo::exists(l(QStringLiteral("f3"))));   // the command ended at Cancel
    for (const QString& m : ui.messages())
        EXPECT_FALSE(m.contains(QStringLiteral("Cannot delete"))) << m.toStdString();
    // The one message is for the cancel, and no "Cannot delete" message is given for f2.
    EXPECT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(host.calls.contains(QStringLiteral("updatedrive 1")));
    io->release = true;
    // The unlink of f2 that was given up completes once released.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(l(QStringLiteral("f2"))); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host.view = nullptr;
}

TEST_F(FileOpsCommands, DeleteQuestionShortensLongNames)
{
    // fitsIn(n) builds the fit test deleteQuestion takes: a text fits when it has at most n
    // characters.
    const auto fitsIn = [](int n) { return [n](const QString& t) { return t.size() <= n; }; };
    struct Case {
        QString name;
        int width;
        bool readOnly;
        QString expected;
    } cases[] = {
        {QStringLiteral("short.txt"), 40, false, QStringLiteral("Delete short.txt ?")},
        {QStringLiteral("averyveryverylongname.txt"), 20, false, QStringLiteral("Delete averyveryv~ ?")},
        {QStringLiteral("abcd"), 5, false, QStringLiteral("Delete abcd ?")},
        {QStringLiteral("abcdef"), 5, false, QStringLiteral("Delete abc~ ?")},
        {QStringLiteral("averyveryverylongname.txt"), 20, true,
         QStringLiteral("WARNING: averyveryv~ is marked \"Read only\". Delete ?")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deleteQuestion(c.name, c.readOnly, fitsIn(c.width)), c.expected) << c.name.toStdString();
}

// --- Rename and make directory -------------------------------------------------

TEST_F(FileOpsCommands, FinishingARename)
{
    // Each case gives the case-display setting, whether a new folder is being named, the old and
    // new names, the expected message, and whether a rename happens. racer names a file made after
    // listing.
    struct Case {
        const char* what;
        bool showCase;
        bool makingdir;
        QString from, to;
        QString message;
        bool renamed;
        QString racer = QString();   // made after the listing, under the new name
    } cases[] = {
        {"plain rename", true, false, QStringLiteral("a.txt"), QStringLiteral("z.txt"), QString(), true},
        {"case only, racing a new file of that name", true, false, QStringLiteral("a.txt"), QStringLiteral("A.txt"),
         QStringLiteral("Could not rename file"), false, QStringLiteral("A.txt")},
        {"racing a new file of that name", true, false, QStringLiteral("a.txt"), QStringLiteral("c.txt"),
         QStringLiteral("Could not rename file"), false, QStringLiteral("c.txt")},
        {"unchanged name", true, false, QStringLiteral("a.txt"), QStringLiteral("a.txt"),
         QStringLiteral("A file by that name already exists."), false},
        {"another listed name", true, false, QStringLiteral("a.txt"), QStringLiteral("b.txt"),
         QStringLiteral("A file by that name already exists."), false},
        {"case only, case hidden", false, false, QStringLiteral("a.txt"), QStringLiteral("A.txt"),
         QStringLiteral("A file by that name already exists."), false},
        {"case only, case shown", true, false, QStringLiteral("a.txt"), QStringLiteral("A.txt"), QString(), true},
        {"empty name", true, false, QStringLiteral("a.txt"), QString(), QString(), false},
        {"a slash", true, false, QStringLiteral("a.txt"), QStringLiteral("sub/x"),
         QStringLiteral("Could not rename file"), false},
        {"hidden name taken", true, false, QStringLiteral("a.txt"), QStringLiteral(".hidden"),
         QStringLiteral("Could not rename file"), false},
        {"new folder keeps its name", true, true, QStringLiteral("New Folder"), QStringLiteral("New Folder"), QString(),
         false},
        {"new folder onto a listed name", true, true, QStringLiteral("New Folder"), QStringLiteral("b.txt"),
         QStringLiteral("A folder by that name already exists."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        host.calls.clear();
        QDir(left).removeRecursively();
        // "New Folder" exists in every round for the two cases that name a freshly made folder.
        QDir().mkpath(l(QStringLiteral("New Folder")));
        ASSERT_TRUE(writeFile(l(QStringLiteral("a.txt")), "a"));
        ASSERT_TRUE(writeFile(l(QStringLiteral("b.txt")), "b"));
        ASSERT_TRUE(writeFile(l(QStringLiteral(".hidden")), "h"));
        host.list(1, left);
        // .hidden is taken out of the listing. The rename logic then cannot see that the name is
        // taken, and the rename attempt on disk must fail.
        host.panels[1].entries.removeAt(host.indexOf(1, QStringLiteral(".hidden")));   // hidden files not shown
        host.showCase = c.showCase;
        // The racing file is written after the listing, so the listing does not know its name is
        // taken.
        if (!c.racer.isEmpty())
            ASSERT_TRUE(writeFile(l(c.racer), "racer"));
        const int index = host.indexOf(1, c.from);
        host.panels[1].current = index;
        // finishRename returns whether the entry was renamed. An empty new name gives false with
        // no message, and a new folder whose name is unchanged also gives false silently.
        const bool renamed = finishRename(host, ui, 1, index, c.to, c.makingdir);
        EXPECT_EQ(renamed, c.renamed);
        EXPECT_EQ(ui.messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (c.renamed) {
            EXPECT_TRUE(QFileInfo::exists(l(c.to)));
            // The entry is renamed in place at the same row of the listing.
            EXPECT_EQ(host.panels[1].entries[index].name, c.to);
            EXPECT_TRUE(host.calls.contains(QStringLiteral("changename ") + l(c.from) + QStringLiteral(" -> ") + c.to));
        } else {
            EXPECT_TRUE(QFileInfo::exists(l(c.from)));
        }
        EXPECT_EQ(readFile(l(QStringLiteral(".hidden"))), QByteArray("h"));
        // A rename never overwrites a racing file: both it and the source keep their contents.
        if (!c.racer.isEmpty()) {
            EXPECT_EQ(readFile(l(c.racer)), QByteArray("racer"));
            EXPECT_EQ(readFile(l(c.from)), QByteArray("a"));
        }
        // Only naming a new folder relists the panel; a plain rename edits the row.
        EXPECT_EQ(host.calls.contains(QStringLiteral("updatedrive 1")), c.makingdir);
        // Whatever the outcome, the panel is not left suspended (makedirEntry suspends it until
        // this point).
        EXPECT_FALSE(host.panels[1].suspended);
    }
}

// A name that is not UTF-8 is renamed and deleted by its bytes on disk.
TEST_F(FileOpsCommands, NamesThatAreNotUtf8AreRenamedAndDeleted)
{
    const QByteArray lb = QFile::encodeName(left) + '/';
    // A file whose name bytes are not valid UTF-8, created through the byte-level call.
    const int fd = ::open(QByteArray(lb + "bad\xff\xfe").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::mkdir(QByteArray(lb + "dir\xe9").constData(), 0755), 0);
    host.list(1, left);
    // decodeFileName gives the same string the listing holds for those bytes, so it can be used to
    // find the row.
    const QString bad = platform::decodeFileName("bad\xff\xfe");
    const int index = host.indexOf(1, bad);
    ASSERT_GE(index, 0);
    // The rename box shows the undecodable name unchanged.
    EXPECT_EQ(renameBoxText(bad), bad);
    EXPECT_TRUE(finishRename(host, ui, 1, index, bad + QStringLiteral(".bak"), false));
    struct stat st;
    // The file now exists under the original bytes plus ".bak", and the old byte name is gone.
    EXPECT_EQ(::lstat(QByteArray(lb + "bad\xff\xfe.bak").constData(), &st), 0);
    EXPECT_NE(::lstat(QByteArray(lb + "bad\xff\xfe").constData(), &st), 0);

    FileOps ops(host, ui);
    // The renamed file and a folder whose name is not UTF-8 are both deleted through their listed
    // names.
    for (const QString& name : QStringList{bad + QStringLiteral(".bak"), platform::decodeFileName("dir\xe9")}) {
        host.list(1, left);
        host.select(1, name);
        ASSERT_GE(host.currentIndex(1), 0);
        ui.expectAsk(kAskDelete, DelYes);
        ops.Deletefile(false);
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QLatin1Char('|')).toStdString();
    // Hidden and system entries are included, so left must be truly empty.
    EXPECT_TRUE(QDir(left).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
}

TEST_F(FileOpsCommands, RenamingADirectoryKeepsTheTreeInStep)
{
    QDir().mkpath(l(QStringLiteral("old")));
    QDir().mkpath(l(QStringLiteral("gone")));
    host.list(1, left);
    // The tree cache holds "new" although no such folder exists on disk.
    host.tree << l(QStringLiteral("old")) << l(QStringLiteral("new"));   // "new" is stale in the cache
    QDir(l(QStringLiteral("gone"))).removeRecursively();
    EXPECT_TRUE(finishRename(host, ui, 1, host.indexOf(1, QStringLiteral("old")), QStringLiteral("new"), false));
    // After the rename the tree holds only the new path: the stale "new" is removed first, then
    // "old" is replaced.
    EXPECT_EQ(host.tree, QStringList{l(QStringLiteral("new"))});
    EXPECT_TRUE(host.calls.contains(QStringLiteral("removedir ") + l(QStringLiteral("new"))));
}

TEST_F(FileOpsCommands, MakeDirectoryNamesAndPlacesTheNewFolder)
{
    QDir().mkpath(l(QStringLiteral("New Folder")));
    QDir().mkpath(l(QStringLiteral("New Folder (2)")));
    // The first free name is picked: "New Folder" and "New Folder (2)" exist, so "(3)".
    EXPECT_EQ(newFolderName(left), QStringLiteral("New Folder (3)"));
    host.list(1, left);
    // makedirEntry creates the folder, inserts its row and returns the row's index, or -1 on
    // failure.
    const int at = makedirEntry(host, ui, 1);
    EXPECT_EQ(at, 1);   // after ".."
    EXPECT_TRUE(QFileInfo(l(QStringLiteral("New Folder (3)"))).isDir());
    EXPECT_EQ(host.panels[1].entries[1].name, QStringLiteral("New Folder (3)"));
    EXPECT_EQ(host.panels[1].current, 1);
    EXPECT_TRUE(host.tree.contains(l(QStringLiteral("New Folder (3)"))));
    // The panel stays suspended so a refresh cannot move the new row before the rename box closes.
    EXPECT_TRUE(host.panels[1].suspended);   // until the rename box closes

    // At a root-like listing without "..", the new entry goes first; a file
    // called "New Folder" does not count as taken and makes creation fail.
    QDir(middle).removeRecursively();
    ASSERT_TRUE(writeFile(m(QStringLiteral("New Folder")), "f"));
    host.list(2, middle);
    // Dropping ".." makes the listing look like one at a root.
    host.panels[2].entries.removeFirst();
    // A file named "New Folder" does not make the name count as taken. Creating the folder then
    // fails, and the panel is not left suspended.
    EXPECT_EQ(makedirEntry(host, ui, 2), -1);
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Cannot make directory")});
    EXPECT_FALSE(host.panels[2].suspended);
    QFile::remove(m(QStringLiteral("New Folder")));
    host.list(2, middle);
    host.panels[2].entries.removeFirst();
    // Without "..", the new entry goes at index 0.
    EXPECT_EQ(makedirEntry(host, ui, 2), 0);
}

TEST_F(FileOpsCommands, RenameHelpers)
{
    // The date follows the locale's order and padding with '-' between parts: German 5 December
    // 2014 gives 05-12-14, United States gives 12-5-14.
    EXPECT_EQ(dateForName(QDate(2014, 12, 5), QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("05-12-14"));
    EXPECT_EQ(dateForName(QDate(2014, 12, 5), QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("12-5-14"));
    // The box starts with the name as it is on disk: appending ".bak" to
    // notes.txt must not make Notes.txt.bak.
    EXPECT_EQ(renameBoxText(QStringLiteral("readme.txt")), QStringLiteral("readme.txt"));
    EXPECT_EQ(renameBoxText(QStringLiteral("README.TXT")), QStringLiteral("README.TXT"));
    // Two entries whose names differ only in case test myindexof's matching.
    QList<PanelEntry> es(2);
    es[0].name = QStringLiteral("Alpha");
    es[1].name = QStringLiteral("alpha");
    // The third argument asks for case-sensitive matching. Sensitive finds only the exact "alpha"
    // at 1, insensitive stops at the first match at 0, and sensitive "ALPHA" matches nothing (-1).
    EXPECT_EQ(myindexof(es, QStringLiteral("alpha"), true), 1);
    EXPECT_EQ(myindexof(es, QStringLiteral("ALPHA"), false), 0);
    EXPECT_EQ(myindexof(es, QStringLiteral("ALPHA"), true), -1);
}

}  // namespace

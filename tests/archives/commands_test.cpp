// The archive commands through a fake main window and scripted answers:
// every message of the commands, the questions in their order, the archive
// window's keys and summary, View and the viewing directory.
#include "archives/archivecommands.h"
#include "archives/zipview.h"
#include "archivetestutil.h"
#include "support/scripteduserinterface.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/filenames.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zx::archives;
using zx::archtest::makeRar;
using zx::archtest::makeRawZip;
using zx::archtest::readFile;
using zx::archtest::runTool;
using zx::test::ScriptedUserInterface;
using zx::archtest::writeFile;

namespace {

// Stands in for the main window for the archive commands. Its arrays are indexed by panel number:
// the tests use 1 for the active panel and 2 and 3 for the extraction targets. Calls that change
// panels are recorded as lines in log.
class FakeHost : public ArchiveHost {
public:
    QString dirs[4];
    QList<ArchivePanelEntry> list[4];
    int current[4] = {0, 0, 0, 0};
    int active = 1;
    QStringList log;
    QStringList viewed, opened;
    // -10000 means setZipPosition has never been called; the window test checks that left has
    // changed from it.
    int left = -10000, top = -10000;

    int activePanel() const override { return active; }
    QString panelDir(int p) const override { return dirs[p]; }
    QList<ArchivePanelEntry> entries(int p) const override { return list[p]; }
    int currentIndex(int p) const override { return current[p]; }
    // Each refresh call adds one line such as "updatedrive 3", so a test can check which panel was
    // refreshed.
    void disableupdating(int p) override { log << QStringLiteral("disable %1").arg(p); }
    void enableupdating(int p) override { log << QStringLiteral("enable %1").arg(p); }
    void updatedrive(int p) override { log << QStringLiteral("updatedrive %1").arg(p); }
    void adddir(const QString& parent, const QString& name) override { log << "adddir " + parent + " " + name; }
    void drawhighlightbar(int) override {}
    void focusactivepanel() override {}
    void viewFile(const QString& path) override { viewed << path; }
    void openFile(const QString& path, const QString&) override { opened << path; }
    int zipleft() const override { return left; }
    int ziptop() const override { return top; }
    void setZipPosition(int l, int t) override { left = l, top = t; }

    // The active panel shows dir with these names; `cur` is current.
    void show(const QString& dir, const QStringList& names, const QString& cur)
    {
        dirs[1] = dir;
        list[1].clear();
        // Whether an entry is a directory is taken from the real file system; every entry starts
        // untagged.
        for (const QString& n : names)
            list[1] << ArchivePanelEntry{n, QFileInfo(dir + "/" + n).isDir(), false};
        // indexOf gives -1 when cur is not among the names.
        current[1] = int(names.indexOf(cur));
    }
};

class Commands : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    FakeHost host;
    ScriptedUserInterface ui;
    // Held in a unique_ptr so that a test can destroy the commands partway through and check what
    // they clean up.
    std::unique_ptr<ArchiveCommands> cmds = std::make_unique<ArchiveCommands>(host, ui);

    QString path(const QString& rel) const { return tmp.filePath(rel); }
    void SetUp() override
    {
        writeFile(path("src/a.txt"), "alpha");
        writeFile(path("src/sub/b.txt"), "beta");
        writeFile(path("src/c.txt"), "gamma");
        QDir().mkpath(path("panel"));
        // Zips src recursively, so the archive holds a.txt, c.txt, sub/b.txt and an entry for the
        // directory sub/.
        ASSERT_EQ(runTool(path("src"), "zip", {"-qr", path("panel/arch.zip"), "."}).exitCode, 0);
        QDir().mkpath(path("right"));
        // Panel 3 is the right directory; panel 2 is set only by the tests that need it.
        host.dirs[3] = path("right");
        host.show(path("panel"), {"..", "arch.zip"}, "arch.zip");
    }
    // value() gives an empty string when there are no messages, instead of reading out of range.
    QString lastMessage() const { return ui.messages().value(ui.messages().size() - 1); }
};

TEST_F(Commands, ExtractIntoADirectoryOfTheSameName)
{
    ui.expectConfirm(true);
    cmds->myunzip('z');
    EXPECT_EQ(lastMessage(), "3 files were extracted");
    const auto log = ui.log();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log[0].title, "Verify");
    // The question names the archive and the directory it will be unpacked into, panel/arch, which
    // is the archive's name without .zip.
    EXPECT_EQ(log[0].text, "Extract contents of a ZIP file\n\nUnzip arch.zip into the \rdirectory " + path("panel/arch") + " ?");
    EXPECT_EQ(readFile(path("panel/arch/sub/b.txt")), "beta");
    // The host is told about the new directory and its panel is refreshed.
    EXPECT_TRUE(host.log.contains("adddir " + path("panel") + " arch"));
    EXPECT_TRUE(host.log.contains("updatedrive 1"));

    // Again: the files exist; Cancel in the question skips every existing file.
    writeFile(path("src/new.txt"), "new");
    // The archive gains new.txt, so 4 files meet 3 that already exist. One question is answered 3,
    // which per the comment above skips all 3, so only new.txt is written: "1 file was extracted".
    ASSERT_EQ(runTool(path("src"), "zip", {"-qr", path("panel/arch.zip"), "new.txt"}).exitCode, 0);
    writeFile(path("panel/arch/a.txt"), "mine");
    ui.clear();
    ui.expectConfirm(true);
    ui.expectAsk("delete", 3);
    cmds->myunzip('z');
    // Entry 0 of the log is the Verify confirmation, so the overwrite question is entry 1.
    EXPECT_EQ(ui.log().value(1).title, "Unzip Confirm");
    EXPECT_TRUE(ui.log().value(1).text.endsWith(" already exits.  Overwrite it?"));
    EXPECT_EQ(lastMessage(), "1 file was extracted");
    EXPECT_EQ(readFile(path("panel/arch/a.txt")), "mine");
    EXPECT_EQ(readFile(path("panel/arch/new.txt")), "new");
    EXPECT_EQ(ui.pendingAnswers(), 0);

    // No: nothing happens.
    ui.clear();
    // Answering No to the confirmation leaves the directory alone and shows no message.
    ui.expectConfirm(false);
    cmds->myunzip('z');
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(Commands, WholeArchiveMessages)
{
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"missing.zip", "File does not exist"},
        {"adir", "Cannot unzip a directory"},
        {"empty.zip", "Zip file has no contents"},
    };
    QDir().mkpath(path("panel/adir"));
    ASSERT_TRUE(makeRawZip(path("panel/empty.zip"), {}));
    // Each case puts the bar on one name, and exactly one message, the one of the case, must come
    // out.
    for (const Case& c : cases) {
        host.show(path("panel"), {"..", "adir", "empty.zip", "missing.zip"}, c.name);
        ui.clear();
        cmds->myunzip('z');
        EXPECT_EQ(ui.messages(), QStringList({c.message})) << c.name;
    }
    // data.zip.bak: the target is the file itself, which cannot become a directory.
    QFile::copy(path("panel/arch.zip"), path("panel/data.zip.bak"));
    host.show(path("panel"), {"..", "data.zip.bak"}, "data.zip.bak");
    ui.clear();
    ui.expectConfirm(true);
    cmds->myunzip('z');
    EXPECT_EQ(ui.messages(), QStringList({"Cannot make directory"}));
    // A damaged archive gives a message, not a crash.
    writeFile(path("panel/bad.zip"), "PK\x03\x04 garbage");
    host.show(path("panel"), {"..", "bad.zip"}, "bad.zip");
    ui.clear();
    cmds->myunzip('z');
    EXPECT_TRUE(lastMessage().startsWith("Cannot read the Zip file bad.zip")) << lastMessage().toStdString();
}

TEST_F(Commands, ExtractToAPanelWithPasswords)
{
    writeFile(path("src/s.txt"), "secret");
    // -P encrypts both s.txt and a.txt with the password pw12.
    ASSERT_EQ(runTool(path("src"), "zip", {"-q", "-P", "pw12", path("panel/enc.zip"), "s.txt", "a.txt"}).exitCode, 0);
    host.show(path("panel"), {"..", "enc.zip"}, "enc.zip");
    // Middle has no directory: only Left and Right are offered.
    ui.expectAsk(kAskUnzipDestination, [](zx::Question& q) {
        EXPECT_EQ(q.title, "Unzip file to:");
        EXPECT_EQ(q.fields.value(0).value, "LR");
        return 2;
    });
    // A wrong password fails both encrypted entries, so the count is 0 and the list of failures
    // says (2) and names s.txt.
    ui.expectAsk(kAskUnzipPassword, 0, {}, {"wrong"});
    cmds->myunzip(26);
    EXPECT_TRUE(lastMessage().startsWith("0 files were extracted\r\rWrong password, not extracted (2):"))
        << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains("\rs.txt"));
    EXPECT_TRUE(QDir(path("right")).isEmpty());

    ui.clear();
    ui.expectAsk(kAskUnzipDestination, 2);
    // Answer 1 to the password question gives only the bare count of 0, with no list of failures.
    ui.expectAsk(kAskUnzipPassword, 1);
    cmds->myunzip(26);
    EXPECT_EQ(ui.messages(), QStringList({"0 files were extracted"}));

    ui.clear();
    ui.expectAsk(kAskUnzipDestination, 2);
    // With the right password both entries are written, and panel 3 is refreshed.
    ui.expectAsk(kAskUnzipPassword, 0, {}, {"pw12"});
    cmds->myunzip(26);
    EXPECT_EQ(ui.messages(), QStringList({"2 files were extracted"}));
    EXPECT_EQ(readFile(path("right/s.txt")), "secret");
    EXPECT_TRUE(host.log.contains("updatedrive 3"));

    // Cancelling the destination ends quietly.
    ui.clear();
    // -1 as the answer to the destination question ends the command with no message at all.
    ui.expectAsk(kAskUnzipDestination, -1);
    cmds->myunzip(26);
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(Commands, RarWholeArchiveAndTest)
{
    // Each item is "name=text"; the item marked with "!" comes back as the encrypted entry
    // locked.txt, which cannot be read here.
    ASSERT_TRUE(makeRar(5, path("panel/pack.RAR"), {"x.txt=x", "!locked.txt=plain", "d/y.txt=y"}));
    host.show(path("panel"), {"..", "pack.RAR"}, "pack.RAR");
    ui.expectConfirm(true);
    cmds->myunzip('z');   // the Z key sends a RAR name to the RAR extraction
    EXPECT_EQ(ui.log().value(0).text,
              "Extract contents of a RAR file\n\nUnpack pack.RAR into the \rdirectory " + path("panel/pack") + " ?");
    // Two of three landed: the headline gives the count, not "Failed".
    EXPECT_EQ(lastMessage(), "2 of 3 files were extracted\r\rEncrypted RAR entries cannot be read here (1):\rlocked.txt");
    EXPECT_EQ(readFile(path("panel/pack/d/y.txt")), "y");
    EXPECT_FALSE(QFile::exists(path("panel/pack/locked.txt")));

    ui.clear();
    // The test of the archive runs on pack.RAR, which is still under the bar.
    cmds->TestZipfileintegrity1Click();
    EXPECT_TRUE(lastMessage().startsWith("RAR archive tested OK.")) << lastMessage().toStdString();

    ASSERT_TRUE(makeRar(4, path("panel/ok.rar"), {"x.txt=x"}));
    writeFile(path("panel/junk.rar"), "not a rar");
    QByteArray bad = readFile(path("panel/ok.rar"));
    // The last "x" byte in the archive is changed, which the test expects to show up as damage to
    // x.txt.
    bad[bad.lastIndexOf("x")] = 'z';
    writeFile(path("panel/bad.rar"), bad);
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"ok.rar", "RAR archive tested OK."},
        {"junk.rar", "Cannot open RAR file"},
        {"bad.rar", "RAR archive is damaged\r\rDamaged, not extracted (1):\rx.txt"},
    };
    for (const Case& c : cases) {
        host.show(path("panel"), {"..", "bad.rar", "junk.rar", "ok.rar"}, c.name);
        ui.clear();
        cmds->TestZipfileintegrity1Click();
        EXPECT_EQ(ui.messages(), QStringList({c.message})) << c.name;
    }
}

TEST_F(Commands, TestingZipArchives)
{
    ui.clear();
    cmds->TestZipfileintegrity1Click();
    // The directory entry sub/ is not counted: 3 files.
    EXPECT_EQ(ui.messages(), QStringList({"All 3 files tested OK"}));

    writeFile(path("src/big.txt"), QByteArray(5000, 'k'));
    // -q0 stores big.txt without compression, so its run of k bytes can be found in the archive.
    // Changing one of those bytes 100 bytes further in corrupts the stored data of big.txt alone,
    // and its check fails.
    ASSERT_EQ(runTool(path("src"), "zip", {"-q0", path("panel/d.zip"), "big.txt", "a.txt"}).exitCode, 0);
    QByteArray z = readFile(path("panel/d.zip"));
    z[z.indexOf("kkkk") + 100] = 'K';
    writeFile(path("panel/d.zip"), z);
    ASSERT_TRUE(makeRawZip(path("panel/empty.zip"), {}));
    host.show(path("panel"), {"..", "d.zip", "empty.zip"}, "d.zip");
    ui.clear();
    cmds->TestZipfileintegrity1Click();
    EXPECT_EQ(ui.messages(), QStringList({"ERROR: 1 files tested as bad, or skipped!\r\rDamaged, not extracted (1):\rbig.txt"}));
    // Current index 2 is empty.zip, which has nothing to test.
    host.current[1] = 2;
    ui.clear();
    cmds->TestZipfileintegrity1Click();
    EXPECT_EQ(ui.messages(), QStringList({"Error - nothing to Test"}));
}

TEST_F(Commands, AddingFilesAskedAsTheDialogsSay)
{
    writeFile(path("panel/report.final.doc"), "report");
    host.show(path("panel"), {"..", "arch.zip", "report.final.doc"}, "report.final.doc");
    // An empty name is refused and the dialog asked again; then password checks.
    ui.expectAsk(kAskZipOptions, [](zx::Question& q) {
        // The proposed name is cut at the first dot: "report.final.doc" becomes "report.zip".
        EXPECT_EQ(q.fields[0].value, "report.zip");
        // An empty name gives "No file name specified", and the options dialog is shown again.
        q.fields[0].value.clear();
        return 0;
    });
    ui.expectAsk(kAskZipOptions, [](zx::Question& q) {
        q.fields[0].value = "report.zip";
        q.checks[OptPassword].checked = true;
        return 0;
    });
    // Five password tries, in order: too short ("abc"), not matching, both empty, no confirmation,
    // and then accepted. Each failed try adds one message to the list checked below.
    ui.expectAsk(kAskZipPassword, 0, {}, {"abc", "abc"});
    ui.expectAsk(kAskZipPassword, 0, {}, {"abcd", "abce"});
    ui.expectAsk(kAskZipPassword, 0, {}, {"", ""});
    ui.expectAsk(kAskZipPassword, 0, {}, {"abcd", ""});
    ui.expectAsk(kAskZipPassword, 0, {}, {"abcd", "abcd"});
    cmds->Createazipfile1Click();
    EXPECT_EQ(ui.messages(),
              QStringList({"No file name specified",
                           "The password you entered is too short!\rPasswords must be at least 4 characters.\r\rPlease enter them again",
                           "The passwords you entered do not match.\r\rPlease enter them again",
                           "You need to type a password", "You need to confirm the password", "1 file was added"}));
    // 7z tests the new archive with the password abcd and must exit with code 0.
    const auto t = runTool(path("panel"), "7z", {"t", "-pabcd", "report.zip"});
    EXPECT_EQ(t.exitCode, 0) << t.output.toStdString();

    // Tagged entries: "untitled.zip"; the options are remembered (password still on).
    host.list[1][2].tagged = true;
    host.list[1][1].tagged = true;
    ui.clear();
    ui.expectAsk(kAskZipOptions, [](zx::Question& q) {
        EXPECT_EQ(q.fields[0].value, "untitled.zip");
        // The password option is still checked from the previous run, so the commands keep their
        // options between runs.
        EXPECT_TRUE(q.checks[OptPassword].checked);
        q.checks[OptPassword].checked = false;
        return 0;
    });
    cmds->Createazipfile1Click();
    EXPECT_EQ(ui.messages(), QStringList({"2 files were added"}));
    // The password was turned off for this archive, so unzip can test it without one.
    EXPECT_EQ(runTool(path("panel"), "unzip", {"-tq", "untitled.zip"}).exitCode, 0);

    ui.clear();
    // Answer 1 to the options dialog cancels, with no message.
    ui.expectAsk(kAskZipOptions, 1);
    cmds->Createazipfile1Click();
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(Commands, SelfExtractorMessages)
{
    // ZX_SFX_STUB is the path of the stub that is put in front of the archive.
    cmds->setSfxStub(ZX_SFX_STUB);
    ui.expectAsk(kAskMakeSfx, [](zx::Question& q) {
        q.fields[1].value = "My caption";
        return 0;
    });
    cmds->MakeaZipfileintoaselfextractingexecutable1Click();
    // The result drops the .zip extension and is named panel/arch; unzip can still read the
    // archive behind the stub.
    EXPECT_EQ(ui.messages(), QStringList({"Filename is now: " + path("panel/arch")}));
    EXPECT_EQ(runTool(path("panel"), "unzip", {"-tq", "arch"}).exitCode, 0);

    ui.clear();
    // The bar still names arch.zip, and this second run is expected to report error 4.
    ui.expectAsk(kAskMakeSfx, 0);
    cmds->MakeaZipfileintoaselfextractingexecutable1Click();
    EXPECT_TRUE(lastMessage().startsWith("Error 4 occured in making .EXE file\r")) << lastMessage().toStdString();

    ASSERT_TRUE(makeRar(5, path("panel/r.rar"), {"x=y"}));
    host.show(path("panel"), {"..", "r.rar"}, "r.rar");
    ui.clear();
    cmds->MakeaZipfileintoaselfextractingexecutable1Click();
    // The same command run on a RAR archive gives the error the test expects.
    EXPECT_EQ(ui.messages(), QStringList({"Error: no files in archive"}));
}

TEST_F(Commands, ArchiveWindowKeysSummaryAndExtract)
{
    host.dirs[2] = path("right");
    bool shown = false;
    // The test drives the window inside this callback, and the callback runs before viewzip
    // returns.
    cmds->onWindowShown = [&](Tzipview& v) {
        shown = true;
        EXPECT_EQ(v.windowTitle(), "Contents of arch.zip");
        const ZipListModel* m = v.model();
        // 3 files and the directory "sub/", then the totals row.
        ASSERT_EQ(m->rowCount(), 5);
        EXPECT_EQ(m->cell(4, ColName), "Total");
        EXPECT_EQ(m->cell(4, ColSize), "14");
        EXPECT_EQ(v.summaryText(), "4 files in archive (0 selected)");
        QTest::keyClick(v.sg, Qt::Key_A);
        // A selects all 4 rows, directory included, for 14 bytes; U clears the selection again.
        EXPECT_EQ(v.summaryText(), "4 files in archive (4 selected, expanding to 14 bytes)");
        QTest::keyClick(v.sg, Qt::Key_U);
        EXPECT_EQ(v.summaryText(), "4 files in archive (0 selected)");
        // Space on a.txt (row 1 after sorting by name: the directory's file name is empty)
        // selects it and moves down.
        EXPECT_EQ(m->cell(1, ColName), "a.txt");
        EXPECT_EQ(m->cell(0, ColPath), " sub/");
        // NoUpdate moves the current row without selecting it, so the Space key is what does the
        // selecting.
        v.sg->selectionModel()->setCurrentIndex(m->index(1, 0), QItemSelectionModel::NoUpdate);
        QTest::keyClick(v.sg, Qt::Key_Space);
        EXPECT_EQ(v.sg->currentIndex().row(), 2);
        // a.txt alone is selected: 5 bytes, the length of "alpha".
        EXPECT_EQ(v.summaryText(), "4 files in archive (1 selected, expanding to 5 bytes)");
        // View extracts into the private viewing directory.
        QTest::keyClick(v.sg, Qt::Key_Return);
        // Sorting by size keeps the totals row last.
        v.model()->sort(ColSize);
        EXPECT_EQ(m->cell(4, ColName), "Total");
        // Sorted by size the rows are 0, 4, 5 and 5 bytes, so row 3 shows 5 and the totals row
        // stays at row 4.
        EXPECT_EQ(m->cell(3, ColSize), "5");
        // With the checkbox off the extraction is flat, so b.txt lands straight in right/ and
        // recreateDirs is false afterwards.
        v.dirscheckbox->setChecked(false);
        QTest::keyClick(v.sg, Qt::Key_A);
        QTest::keyClick(v.sg, Qt::Key_E);
    };
    // Answer 1 chooses panel 2, which the test set to the right directory.
    ui.expectAsk(kAskUnzipDestination, [](zx::Question& q) {
        EXPECT_EQ(q.title, "Unzip destination:");
        return 1;
    });
    cmds->viewzip();
    EXPECT_TRUE(shown);
    ASSERT_EQ(host.viewed.size(), 1);
    EXPECT_EQ(host.viewed[0], cmds->tempdir() + "/a.txt");
    EXPECT_EQ(readFile(host.viewed[0]), "alpha");
    // 0x0077 masks the group and other permission bits, so none of them may be set on the viewing
    // directory.
    EXPECT_EQ(QFileInfo(cmds->tempdir()).permissions() & 0x0077, 0);   // private to the user
    // Only the file that was viewed, a.txt, is recorded as a file of the viewing directory.
    EXPECT_EQ(cmds->tempfiles(), QStringList({"a.txt"}));
    EXPECT_EQ(lastMessage(), "3 files were extracted");
    // Flat: "Re-create directory structure" was off.
    EXPECT_EQ(readFile(path("right/b.txt")), "beta");
    EXPECT_FALSE(cmds->recreateDirs);
    // The window's position was handed to the host through setZipPosition when the window closed.
    EXPECT_NE(host.left, -10000);

    // The viewing directory goes with the commands.
    const QString view = cmds->tempdir();
    // Destroying the commands must remove the viewing directory together with its files.
    cmds.reset();
    EXPECT_FALSE(QFileInfo::exists(view));
}

TEST_F(Commands, ViewingNonZipAndEmptyArchives)
{
    writeFile(path("panel/notes.txt"), "x");
    ASSERT_TRUE(makeRawZip(path("panel/empty.zip"), {}));
    host.show(path("panel"), {"..", "empty.zip", "notes.txt"}, "notes.txt");
    cmds->viewzip();
    EXPECT_EQ(ui.messages(), QStringList({"File is not a zip (.ZIP) file"}));
    ui.clear();
    // Index 1 is empty.zip: no window opens, and no message is shown.
    host.current[1] = 1;
    bool shown = false;
    cmds->onWindowShown = [&](Tzipview&) { shown = true; };
    cmds->viewzip();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(ui.messages().isEmpty());

    // A RAR archive of only empty files still shows its window, with zero totals.
    ASSERT_TRUE(makeRar(4, path("panel/e.rar"), {"empty=", "d/"}));
    host.show(path("panel"), {"..", "e.rar"}, "e.rar");
    cmds->onWindowShown = [&](Tzipview& v) {
        shown = true;
        EXPECT_EQ(v.model()->rowCount(), 1);
        EXPECT_EQ(v.model()->cell(0, ColSize), "0");
        EXPECT_EQ(v.model()->cell(0, ColRatio), "0 % ");
        v.Button2->click();
    };
    cmds->viewrar();
    EXPECT_TRUE(shown);
}

TEST(ZipRows, RatioRoundsHalvesToEven)
{
    // The ratio is (size - packed) / size × 100, rounded half to even: 199/200 is 99.5 and gives
    // 100, and 197/200 is 98.5 and gives 98. A zero size gives "0 % ", with its own spacing.
    EXPECT_EQ(ratioText(0, 0), "0 % ");
    EXPECT_EQ(ratioText(200, 1), "100% ");   // 99.5 -> 100
    EXPECT_EQ(ratioText(200, 3), "98% ");    // 98.5 -> 98
    EXPECT_EQ(ratioText(100, 100), "0% ");
    EXPECT_EQ(ratioText(100, 150), "-50% ");
    EXPECT_EQ(countMessage(1, "extracted"), "1 file was extracted");
    // One count is singular, every other count is plural, and thousands get a comma separator.
    EXPECT_EQ(countMessage(1234, "added"), "1,234 files were added");
    EXPECT_EQ(countMessage(0, "extracted"), "0 files were extracted");
}

}  // namespace

namespace {

TEST(ZipWindow, HeaderClicksSortAndKeepTheTotalsLast)
{
    ScriptedUserInterface ui;
    QList<ArchiveEntry> entries;
    const char* names[] = {"b/two.txt", "one.txt", "c/three.bin"};
    const qint64 sizes[] = {20, 300, 1};
    for (int i = 0; i < 3; ++i) {
        ArchiveEntry e;
        e.name = names[i];
        e.size = sizes[i];
        // Packed sizes are 10, 150 and 0 (1 / 2 in integer division), for a total of 160 against
        // 321 bytes.
        e.packed = sizes[i] / 2;
        e.index = i;
        entries << e;
    }
    Tzipview v(nullptr, ui, ArchiveKind::Zip, entries, false);
    const ZipListModel* m = v.model();
    // The initial order is by name; a file at the root shows the path " ".
    EXPECT_EQ(m->cell(0, ColName), "one.txt");
    EXPECT_EQ(m->cell(0, ColPath), " ");
    auto* header = v.sg->horizontalHeader();
    // The first click on the size header sorts ascending, three.bin (1 byte) first; the totals row
    // stays last, at row 3.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(ColSize) + 5, 5));
    EXPECT_EQ(m->cell(0, ColName), "three.bin");
    EXPECT_EQ(m->cell(3, ColName), "Total");
    EXPECT_EQ(m->cell(3, ColSize), "321");
    // The second click reverses the order, so one.txt (300 bytes) comes first and the totals row
    // is still last.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(ColSize) + 5, 5));
    EXPECT_EQ(m->cell(0, ColName), "one.txt");
    EXPECT_EQ(m->cell(3, ColName), "Total");
    EXPECT_EQ(m->cell(3, ColRatio), ratioText(321, 10 + 150 + 0));
    // Extract with nothing selected stays open with the message.
    v.extractbutton->click();
    EXPECT_EQ(ui.messages(), QStringList({"No files are selected"}));
    EXPECT_EQ(v.dialogResult(), 0);
}

}  // namespace

namespace {

// 99 entries are asked about one by one; 100 are one batch that replaces.
TEST_F(Commands, OneHundredEntriesAreABatchWithoutQuestions)
{
    for (int count : {99, 100}) {
        SCOPED_TRACE(count);
        QStringList items;
        for (int i = 0; i < count; ++i)
            items << QStringLiteral("f%1.txt=new").arg(i);
        const QString name = QStringLiteral("n%1.zip").arg(count);
        ASSERT_TRUE(makeRawZip(path("panel/" + name), items));
        const QString target = path(QStringLiteral("panel/n%1").arg(count));
        // The target already holds f0.txt, so extracting meets exactly one existing file.
        writeFile(target + "/f0.txt", "old");
        host.show(path("panel"), {"..", name}, name);
        ui.clear();
        ui.expectConfirm(true);
        // With 99 entries one question comes, answered No, so 98 files are written; with 100 there
        // is no question at all, f0.txt is replaced, and all 100 are counted.
        if (count == 99)
            ui.expectAsk("delete", 2);   // No: keep it
        cmds->myunzip('z');
        EXPECT_EQ(ui.pendingAnswers(), 0);
        EXPECT_EQ(readFile(target + "/f0.txt"), count == 99 ? "old" : "new");
        EXPECT_EQ(lastMessage(), countMessage(count == 99 ? 98 : 100, "extracted"));
    }
}

}  // namespace

namespace {

// The archive window on a RAR archive with an encrypted entry: what landed is counted.
TEST_F(Commands, RarWindowExtractionCountsWhatLanded)
{
    ASSERT_TRUE(makeRar(5, path("panel/pack.rar"), {"x.txt=x", "!locked.txt=plain", "d/y.txt=y"}));
    host.show(path("panel"), {"..", "pack.rar"}, "pack.rar");
    // All entries are selected and extracted from within the window; answer 2 sends them to the
    // right directory.
    cmds->onWindowShown = [](Tzipview& v) {
        QTest::keyClick(v.sg, Qt::Key_A);
        QTest::keyClick(v.sg, Qt::Key_E);
    };
    ui.expectAsk(kAskUnzipDestination, 2);
    cmds->viewrar();
    EXPECT_EQ(lastMessage(), "2 of 3 files were extracted\r\rEncrypted RAR entries cannot be read here (1):\rlocked.txt");
    EXPECT_EQ(readFile(path("right/y.txt")), "y");
    // Nothing extracted: the headline stays.
    ExtractReport none;
    none.kind = ArchiveKind::Rar;
    none.expected = 1;
    none.cannotDecrypt = {"locked.txt"};
    EXPECT_EQ(partialFailureText(none, "Failed to extract files"),
              "Failed to extract files\r\rEncrypted RAR entries cannot be read here (1):\rlocked.txt");
}

// A question asked while the extraction runs can be answered: the progress
// window does not come up over it, however long the user takes.
TEST_F(Commands, TheOverwriteQuestionIsNotCoveredByTheProgressWindow)
{
    // The first run unpacks the three files, so the second run meets all of them.
    ui.expectConfirm(true);
    cmds->myunzip('z');
    ui.clear();
    ui.expectConfirm(true);
    QString blocking = "not asked";
    // The handler waits 900 ms and then records the class name of the active modal widget; an
    // empty string means nothing modal is up. Answer 1, Yes to All, replaces the other two files
    // without asking again.
    ui.expectAsk("delete", [&](zx::Question&) {
        QTest::qWait(900);   // the user reads the question
        const QWidget* modal = QApplication::activeModalWidget();
        blocking = modal ? QString::fromLatin1(modal->metaObject()->className()) : QString();
        return 1;            // Yes to All
    });
    cmds->myunzip('z');
    EXPECT_EQ(blocking, QString());
    EXPECT_EQ(lastMessage(), "3 files were extracted");
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// Making a self-extractor reads and copies on a thread of its own: the
// window's thread keeps running while the stub cannot be read yet.
TEST_F(Commands, SelfExtractorIsMadeOffTheWindowsThread)
{
    const QString fifo = path("stub-pipe");
    // Opening a FIFO for reading blocks until a writer opens it, so reading the stub stalls until
    // the feeder thread writes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    cmds->setSfxStub(fifo);
    // Atomics, because the feeder thread reads ticked while the timer sets it on the window's
    // thread.
    std::atomic<bool> ticked{false}, tickedWhileBlocked{false};
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ticked = true; });
    const QByteArray stub = readFile(ZX_SFX_STUB);
    // After 1500 ms the feeder samples ticked and only then writes the stub, which lets the
    // blocked read go on.
    std::thread feeder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        tickedWhileBlocked = ticked.load();
        QFile f(fifo);
        if (f.open(QIODevice::WriteOnly))
            f.write(stub);
    });
    // The timer starts when the question is answered, just before the stub is read, so ticks can
    // only come from the event loop running during that read.
    ui.expectAsk(kAskMakeSfx, [&](zx::Question&) {
        ticked = false;
        tick.start(50);
        return 0;
    });
    cmds->MakeaZipfileintoaselfextractingexecutable1Click();
    feeder.join();
    EXPECT_TRUE(tickedWhileBlocked);
    EXPECT_EQ(ui.messages(), QStringList({"Filename is now: " + path("panel/arch")}));
    EXPECT_EQ(runTool(path("panel"), "unzip", {"-tq", "arch"}).exitCode, 0);
}

// Alt+Z on a folder whose names are not UTF-8, holding a FIFO: the files go
// in under their own bytes; the FIFO is named in the count message.
TEST_F(Commands, AddingNamesThatAreNotUtf8AndSpecialFiles)
{
    // Made with POSIX calls on raw bytes, since these names are not valid UTF-8.
    const QByteArray folder = QFile::encodeName(path("panel")) + "/d\xe9j\xe0";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray file = folder + "/caf\xe9.txt";
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "coffee", 6), 6);
    ::close(fd);
    ASSERT_EQ(::mkfifo(QByteArray(folder + "/pipe").constData(), 0600), 0);
    // The panel shows the folder under the name decodeFileName gives for its bytes; it is appended
    // as entry 2 and made current.
    const QString folderName = zx::platform::decodeFileName("d\xe9j\xe0");
    host.show(path("panel"), {"..", "arch.zip"}, "arch.zip");
    host.list[1] << ArchivePanelEntry{folderName, true, false};
    host.current[1] = 2;
    ui.expectAsk(kAskZipOptions, [](zx::Question& q) {
        EXPECT_EQ(q.fields[0].value, zx::platform::decodeFileName("d\xe9j\xe0") + ".zip");
        q.fields[0].value = "bytes.zip";
        // Path names and recursion are turned on, so the file inside the folder is stored with the
        // folder's path.
        q.checks[OptPathnames].checked = true;
        q.checks[OptRecurse].checked = true;
        return 0;
    });
    cmds->Createazipfile1Click();
    ASSERT_EQ(ui.messages().size(), 1);
    // One file was added, and the FIFO is listed under the files that were not added.
    EXPECT_TRUE(ui.messages()[0].startsWith("1 file was added\r\rNot added (1):\r")) << ui.messages()[0].toStdString();
    EXPECT_TRUE(ui.messages()[0].endsWith("/pipe: a FIFO (named pipe)")) << ui.messages()[0].toStdString();
    // The stored name is the bytes on disk (no UTF-8 flag; Python reads such names as CP437).
    const auto names = runTool(path("panel"), "python3",
                               {"-c", "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                      "print(*[i.filename.encode('cp437').hex() + ':' + str(i.flag_bits & 0x800) "
                                      "for i in z.infolist()])",
                                path("panel/bytes.zip")});
    // Encoding the CP437 name back gives the bytes that were stored; flag bit 0x800, the Zip UTF-8
    // flag, must be clear.
    EXPECT_EQ(names.output.trimmed(), QByteArray("d\xe9j\xe0/caf\xe9.txt").toHex() + ":0");
}

}  // namespace

namespace {

// z, the archive window and the test on tarballs and 7z, recognised by
// content; the hostile parts of a tarball named in the count message.
TEST_F(Commands, TarballsAndSevenZipThroughTheSameCommands)
{
    ASSERT_EQ(runTool(path("src"), "tar", {"-cJf", path("panel/t.tar.xz"), "a.txt", "sub"}).exitCode, 0);
    ASSERT_EQ(runTool(path("src"), "bsdtar", {"--format", "7zip", "-cf", path("panel/s.7z"), "a.txt", "c.txt"}).exitCode, 0);
    // A tarball under a name that says nothing is still read as one.
    QFile::copy(path("panel/t.tar.xz"), path("panel/backup.dat"));
    host.show(path("panel"), {"..", "backup.dat", "s.7z", "t.tar.xz"}, "t.tar.xz");
    ui.expectConfirm(true);
    cmds->myunzip('z');
    EXPECT_EQ(ui.log().value(0).text,
              "Extract contents of a ZIP file\n\nUnzip t.tar.xz into the \rdirectory " + path("panel/t") + " ?");
    // The tarball holds a.txt and sub/b.txt, so 2 files are written.
    EXPECT_EQ(lastMessage(), "2 files were extracted");
    EXPECT_EQ(readFile(path("panel/t/sub/b.txt")), "beta");
    // Again: the existing files are asked about, in order.
    ui.clear();
    ui.expectConfirm(true);
    ui.expectAsk("delete", 2);   // No: keep a.txt
    // The questions come in archive order, a.txt and then sub/b.txt; only the Yes leads to a
    // write, hence 1 file.
    ui.expectAsk("delete", 0);   // Yes: replace sub/b.txt
    writeFile(path("panel/t/a.txt"), "mine");
    cmds->myunzip('z');
    EXPECT_EQ(ui.log().value(1).text, "a.txt already exits.  Overwrite it?");
    EXPECT_EQ(lastMessage(), "1 file was extracted");
    EXPECT_EQ(readFile(path("panel/t/a.txt")), "mine");

    host.current[1] = 1;   // backup.dat, to the right panel
    ui.clear();
    ui.expectAsk(kAskUnzipDestination, 2);
    // backup.dat is unpacked into the right directory and gives the same 2 files.
    cmds->myunzip(26);
    EXPECT_EQ(lastMessage(), "2 files were extracted");
    EXPECT_EQ(readFile(path("right/sub/b.txt")), "beta");

    host.current[1] = 2;   // s.7z
    ui.clear();
    cmds->TestZipfileintegrity1Click();
    EXPECT_EQ(ui.messages(), QStringList({"All 2 files tested OK"}));
    bool shown = false;
    cmds->onWindowShown = [&](Tzipview& v) {
        shown = true;
        EXPECT_EQ(v.windowTitle(), "Contents of s.7z");
        // The two files plus the totals row.
        EXPECT_EQ(v.model()->rowCount(), 3);
        EXPECT_EQ(v.model()->cell(2, ColName), "Total");
        v.Button2->click();
    };
    cmds->viewarchive();
    EXPECT_TRUE(shown);
}

TEST_F(Commands, HostileTarballIsListedInTheCountMessage)
{
    // Writes a gzip tarball with one plain file, a path that climbs out, a hard link to an
    // absolute path, a character device and a setuid script.
    const char* script = R"PY(
import io, sys, tarfile
with tarfile.open(sys.argv[1], 'w:gz') as t:
    def add(name, **kw):
        ti = tarfile.TarInfo(name)
        data = kw.pop('data', b'')
        for k, v in kw.items(): setattr(ti, k, v)
        ti.size = len(data)
        t.addfile(ti, io.BytesIO(data))
    add('ok.txt', data=b'ok')
    add('../../escape.txt', data=b'x')
    add('pw', type=tarfile.LNKTYPE, linkname='/etc/passwd')
    add('dev', type=tarfile.CHRTYPE, devmajor=1, devminor=3)
    add('setuid', mode=0o4755, data=b'#!/bin/sh')
)PY";
    ASSERT_EQ(runTool(path("panel"), "python3", {"-c", script, path("panel/evil.tgz")}).exitCode, 0);
    host.show(path("panel"), {"..", "evil.tgz"}, "evil.tgz");
    ui.expectAsk(kAskUnzipDestination, 2);
    cmds->myunzip(26);
    // Only ok.txt and setuid are written (2); the escaping path and the link are refused, the
    // device is not created, and setuid loses its special bit.
    EXPECT_EQ(lastMessage(),
              "2 files were extracted\r\r"
              "Refused: the name or link leads out of the target directory (2):\r../../escape.txt\rpw\r\r"
              "Not created: device nodes, FIFOs and sockets (1):\rdev\r\r"
              "Extracted without their setuid, setgid or sticky bits (1):\rsetuid");
    // The owner's execute bit from mode 4755 is kept, even though the setuid bit is removed.
    EXPECT_EQ(QFileInfo(path("right/setuid")).permissions() & QFileDevice::ExeOwner, QFileDevice::ExeOwner);
}

// Alt+Z makes a tarball or a 7z archive when the typed name ends so; a
// password is refused for them with a message.
TEST_F(Commands, AltZMakesTarballsAndSevenZip)
{
    host.show(path("src"), {"..", "a.txt", "c.txt", "sub"}, "sub");
    // a.txt, c.txt and sub, rows 1 to 3, are tagged; the format is picked by how the typed name
    // ends.
    for (int i = 1; i <= 3; ++i)
        host.list[1][i].tagged = true;
    for (const char* name : {"out.tar.gz", "out.tar.xz", "out.tar.zst", "out.7z"}) {
        SCOPED_TRACE(name);
        ui.clear();
        ui.expectAsk(kAskZipOptions, [&](zx::Question& q) {
            q.fields[0].value = path(QStringLiteral("panel/") + name);
            q.checks[OptPathnames].checked = true;
            q.checks[OptRecurse].checked = true;
            q.checks[OptPassword].checked = false;
            return 0;
        });
        cmds->Createazipfile1Click();
        // The count is of files: a.txt, c.txt and sub/b.txt.
        EXPECT_EQ(ui.messages(), QStringList({"3 files were added"}));
        // Read back by the system's own tool.
        const auto listed = runTool(path("panel"), "bsdtar", {"-tf", name});
        EXPECT_EQ(listed.exitCode, 0) << listed.output.toStdString();
        // The lines are sorted because the tool lists entries in archive order.
        QStringList names = listed.output.split('\n', Qt::SkipEmptyParts);
        names.sort();
        EXPECT_EQ(names, QStringList({"a.txt", "c.txt", "sub/b.txt"}));
        const auto cat = runTool(path("panel"), "bsdtar", {"-xOf", name, "sub/b.txt"});
        EXPECT_EQ(cat.output, "beta");
    }
    EXPECT_EQ(runTool(path("panel"), "tar", {"--zstd", "-tf", "out.tar.zst"}).exitCode, 0);
    EXPECT_EQ(runTool(path("panel"), "7z", {"t", "out.7z"}).exitCode, 0);

    // A password, or a name that exists: a clear message, nothing written.
    ui.clear();
    // A password with a tarball is refused before anything is written.
    ui.expectAsk(kAskZipOptions, [&](zx::Question& q) {
        q.fields[0].value = path("panel/secret.tar.gz");
        q.checks[OptPassword].checked = true;
        return 0;
    });
    cmds->Createazipfile1Click();
    EXPECT_TRUE(lastMessage().startsWith("A .tar.gz archive cannot be password protected here")) << lastMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("panel/secret.tar.gz")));
    ui.clear();
    ui.expectAsk(kAskZipOptions, [&](zx::Question& q) {
        // out.7z exists from the loop above, so this run is refused.
        q.fields[0].value = path("panel/out.7z");
        q.checks[OptPassword].checked = false;
        return 0;
    });
    cmds->Createazipfile1Click();
    EXPECT_TRUE(lastMessage().contains("out.7z exists: files can be added only to a Zip archive")) << lastMessage().toStdString();
}

}  // namespace

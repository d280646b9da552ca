// The properties logic: the size and counts texts, the directory walk over a
// tree built here (link cycle, unreadable directory, device node, mount
// point, a very deep branch) and the attribute change on disk.
#include "fileops/dirwalk.h"
#include "fileops/properties.h"

#include "dacoverride.h"
#include "fakepropshost.h"
#include "mainform/format.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace zx;
using namespace zx::test;

namespace {

// Returns the permission bits together with the setuid, setgid and sticky bits, or 0 when stat
// fails.
mode_t modeOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Fixes the display locale so numbers come out with comma group separators, as in "1,048,576".
struct UsLocale : ::testing::Test {
    void SetUp() override { setDisplayLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

}  // namespace

// --- Texts ----------------------------------------------------------------------

TEST_F(UsLocale, SizeLine)
{
    // Up to 1048576000 bytes the line shows bytes, adding megabytes only when they round above 0.
    // For 614400: 614400 / 1048576 = 0.586, shown as 0.6. Above that limit the line shows
    // kilobytes instead. For 1048576001: / 1024 = 1024000.001, shown as 1024000 kb. Halves go to
    // the even neighbour: 0.5 Mb gives 0, and 1024001.5 kb gives 1024002.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 bytes"},
        {300 * 1024, "307,200 bytes"},                      // 0.29 Mb rounds to 0: no megabytes
        {524288, "524,288 bytes"},                          // exactly 0.5 Mb: the half goes to 0
        {524289, "524,289 bytes  (0.5 Mb)"},
        {600 * 1024, "614,400 bytes  (0.6 Mb)"},
        {1048576, "1,048,576 bytes  (1 Mb)"},
        {1572864, "1,572,864 bytes  (1.5 Mb)"},
        {1048576000, "1,048,576,000 bytes  (1,000 Mb)"},
        {1048576001, "1024000 kb  (1,000 Mb)"},
        {1048576000 + 512, "1024000 kb  (1,000 Mb)"},        // 1024000.5 kb: half to even
        {1048576000 + 1536, "1024002 kb  (1,000 Mb)"},       // 1024001.5 kb: half to even
        {qint64(5) * 1024 * 1024 * 1024 + 100 * 1048576, "5345280 kb  (5,220 Mb)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dirsizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST_F(UsLocale, CountsLine)
{
    // `unreadableText` is empty for 0 and singular for 1: "folder ... is". From 2 on it is plural:
    // "folders ... are".
    EXPECT_EQ(countsText(0, 0), QStringLiteral("(Contains 0 files, 0 folders)"));
    EXPECT_EQ(countsText(1234567, 1001), QStringLiteral("(Contains 1,234,567 files, 1,001 folders)"));
    EXPECT_EQ(unreadableText(0), QString());
    EXPECT_EQ(unreadableText(1), QStringLiteral("1 folder could not be read and is not counted"));
    EXPECT_EQ(unreadableText(2), QStringLiteral("2 folders could not be read and are not counted"));
}

// With the flag true, names and path are shown as given. With it false, the file name starts with
// a capital and the path is lowercased, while the DOS name keeps the name on disk.
TEST_F(UsLocale, WindowLinesFollowTheCaseSetting)
{
    PanelEntry e;
    e.name = QStringLiteral("readme.TXT");
    e.lastwrite = 0;
    PropertiesText t = propertiesText(e, QStringLiteral("/Home/Data"), true);
    EXPECT_EQ(t.caption, QStringLiteral("File properties"));
    EXPECT_EQ(t.fileName, QStringLiteral("File name: readme.TXT"));
    EXPECT_EQ(t.dosName, QStringLiteral("DOS name: readme.TXT"));
    EXPECT_EQ(t.path, QStringLiteral("Path: /Home/Data"));
    t = propertiesText(e, QStringLiteral("/Home/Data"), false);
    EXPECT_EQ(t.fileName, QStringLiteral("File name: Readme.TXT"));
    EXPECT_EQ(t.dosName, QStringLiteral("DOS name: readme.TXT"));   // the name on disk
    EXPECT_EQ(t.path, QStringLiteral("Path: /home/data"));
    // `lastwrite` is in milliseconds since the epoch; the date line is "Modified: " followed by
    // `getdatetimestring` of it.
    e.lastwrite = QDateTime(QDate(2014, 5, 7), QTime(15, 5)).toMSecsSinceEpoch();
    EXPECT_EQ(propertiesText(e, QStringLiteral("/"), true).date,
              QStringLiteral("Modified: ") + getdatetimestring(e.lastwrite));
}

// The boxes carry only read-only, hidden and system. `attributesFromBoxes` keeps the other bits of
// the old value, such as AttrDirectory, and sets or clears just the ticked ones.
TEST(AttributeBits, BoxesRoundTripAndOtherBitsStay)
{
    const quint32 attr = AttrDirectory | AttrHidden;
    AttrBoxes b = boxesFromAttr(attr);
    EXPECT_FALSE(b.readOnly);
    EXPECT_TRUE(b.hidden);
    EXPECT_FALSE(b.system);
    EXPECT_EQ(attributesFromBoxes(attr, b), attr);
    b.readOnly = true;
    EXPECT_EQ(attributesFromBoxes(attr, b), attr | AttrReadOnly);
    b.hidden = false;
    EXPECT_EQ(attributesFromBoxes(attr, b), AttrDirectory | AttrReadOnly);
}

// `setReadOnly` returns 0 on success or an errno, such as ENOENT for a missing file. Setting it
// removes every write bit and leaves the rest, setuid included: 04755 becomes 04555. Clearing it
// on a file whose owner can already write changes nothing (0640). 0400 gains the owner's write
// bit, giving 0600.
TEST(AttributeBits, ReadOnlyChangesTheWriteBits)
{
    QTemporaryDir tmp;
    const QString f = tmp.filePath(QStringLiteral("f"));
    ASSERT_TRUE(writeFile(f, "x"));
    const struct {
        mode_t before;
        bool readOnly;
        mode_t after;
    } cases[] = {
        {0664, true, 0444}, {0777, true, 0555}, {0444, false, writableMode(0444, processUmask())},
        {0640, false, 0640}, {0400, false, 0600}, {04755, true, 04555},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), c.before), 0);
        EXPECT_EQ(setReadOnly(f, c.readOnly), 0);
        EXPECT_EQ(modeOf(f), c.after) << std::oct << c.before << " -> " << c.readOnly;
    }
    EXPECT_EQ(setReadOnly(tmp.filePath(QStringLiteral("missing")), true), ENOENT);
}

// Ticking Read Only and clearing it again gives back every write bit the
// file had; a file made read-only elsewhere gets those the umask allows,
// never fewer than the owner's.
TEST(AttributeBits, ClearingReadOnlyGivesBackTheWriteBits)
{
    // A read-only round trip returns the mode the file had, including group and other write bits,
    // as with 0620 or 0666.
    QTemporaryDir tmp;
    const QString f = tmp.filePath(QStringLiteral("f"));
    ASSERT_TRUE(writeFile(f, "x"));
    for (mode_t m : {mode_t(0664), mode_t(0666), mode_t(0620), mode_t(0600), mode_t(0755)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), m), 0);
        EXPECT_EQ(setReadOnly(f, true), 0);
        EXPECT_EQ(modeOf(f), m & ~0222u);
        EXPECT_EQ(setReadOnly(f, false), 0);
        EXPECT_EQ(modeOf(f), m) << std::oct << m;
    }
    // Changed meanwhile by another program: the remembered bits no longer apply.
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0666), 0);
    EXPECT_EQ(setReadOnly(f, true), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0400), 0);
    EXPECT_EQ(setReadOnly(f, false), 0);
    EXPECT_EQ(modeOf(f), 0600u);
    // The table shows the rule: the owner always gains write, even from 0000, giving 0200. Group
    // and other gain it only where they can read and the umask allows. For 0440 with umask 002,
    // group gets write and other nothing, giving 0660.
    const struct {
        mode_t mode, umask, writable;
    } cases[] = {{0444, 022, 0644}, {0444, 002, 0664}, {0444, 0, 0666}, {0440, 002, 0660}, {0400, 0, 0600},
                 {0000, 0, 0200}, {0555, 022, 0755}};
    for (const auto& c : cases)
        EXPECT_EQ(writableMode(c.mode, c.umask), c.writable) << std::oct << c.mode << " " << c.umask;
}

// --- The directory walk ------------------------------------------------------

class Walk : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root;
    QString mounted;
    bool haveDevice = false;

    // The tree holds 100 + 1000 + 10 bytes = 1110. There are five files: a.txt, b.bin, c, the
    // empty .hidden and the fifo.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.filePath(QStringLiteral("root"));
        // root/a.txt 100, root/sub/b.bin 1000, root/sub/deeper/c 10,
        // root/sub/deeper/empty/ , an empty file, a fifo.
        ASSERT_TRUE(writeFile(root + QStringLiteral("/a.txt"), QByteArray(100, 'a')));
        ASSERT_TRUE(writeFile(root + QStringLiteral("/sub/b.bin"), QByteArray(1000, 'b')));
        ASSERT_TRUE(writeFile(root + QStringLiteral("/sub/deeper/c"), QByteArray(10, 'c')));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub/deeper/empty")));
        ASSERT_TRUE(writeFile(root + QStringLiteral("/.hidden"), QByteArray()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/fifo")).constData(), 0644), 0);
    }
    // Turns the DAC override back on and unmounts any tmpfs. It also restores 0755 on "locked" so
    // the temporary directory can be removed.
    void TearDown() override
    {
        setDacOverride(true);
        if (!mounted.isEmpty())
            ::umount(QFile::encodeName(mounted).constData());
        ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0755);
    }
    // `name` is appended to root, so it starts with "/". A relative target resolves from the
    // link's own directory.
    void link(const QString& target, const QString& name)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(root + name).constData()), 0);
    }
    // Walks on the calling thread and returns the counters' totals once it ends.
    WalkTotals walk(const QString& dir)
    {
        WalkCounters c;
        walkDirectory(dir, c);
        return c.totals();
    }
};

// The fifo and .hidden count as files. An empty directory gives zeros, and the walk still reports
// finished.
TEST_F(Walk, CountsFilesFoldersAndBytes)
{
    const WalkTotals t = walk(root);
    EXPECT_TRUE(t.finished);
    EXPECT_EQ(t.files, 5);     // a.txt, b.bin, c, .hidden, fifo
    EXPECT_EQ(t.folders, 3);   // sub, deeper, empty
    EXPECT_EQ(t.bytes, 1110);
    EXPECT_EQ(t.unreadable, 0);

    const WalkTotals e = walk(root + QStringLiteral("/sub/deeper/empty"));
    EXPECT_TRUE(e.finished);
    EXPECT_EQ(e.files + e.folders + e.bytes, 0);
}

// Each link to a directory counts as a folder, but "up", "self" and "again" lead to directories
// the walk has seen, so nothing under them is counted twice. "out" leads elsewhere and adds o, 7
// bytes. A file link and a dangling link count as files of their own size, the length of the
// target text: 5 and 7 bytes.
TEST_F(Walk, LinksToDirectoriesAreWalkedOnceAndCyclesEnd)
{
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/o"), QByteArray(7, 'o')));
    link(QStringLiteral(".."), QStringLiteral("/sub/up"));           // back to root: a cycle
    link(root, QStringLiteral("/self"));                              // root itself
    link(QStringLiteral("../../sub"), QStringLiteral("/sub/deeper/again"));  // a directory walked anyway
    link(outside, QStringLiteral("/out"));                            // walked like a directory
    link(QStringLiteral("a.txt"), QStringLiteral("/a-link"));         // a file link: its own size
    link(QStringLiteral("nowhere"), QStringLiteral("/dangling"));
    const WalkTotals t = walk(root);
    EXPECT_TRUE(t.finished);
    // Folders: sub, deeper, empty, up, self, again, out.
    EXPECT_EQ(t.folders, 7);
    // Files: the five, o (through out), a-link, dangling.
    EXPECT_EQ(t.files, 8);
    EXPECT_EQ(t.bytes, 1110 + 7 + qint64(strlen("a.txt")) + qint64(strlen("nowhere")));
}

// Mode 0 alone may not stop a process with the DAC override, so it is turned off. The probe open
// checks whether the directory is still readable, and the test is skipped if so. "locked" then
// counts as a folder and as unreadable, while its 5000 bytes are not counted.
TEST_F(Walk, UnreadableDirectoryAddsNothing)
{
    ASSERT_TRUE(writeFile(root + QStringLiteral("/locked/secret"), QByteArray(5000, 's')));
    ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0), 0);
    ASSERT_TRUE(setDacOverride(false));
    const int probe = ::open(QFile::encodeName(root + QStringLiteral("/locked")).constData(), O_RDONLY | O_DIRECTORY);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "this process reads every directory";
    }
    const WalkTotals t = walk(root);
    setDacOverride(true);
    EXPECT_TRUE(t.finished);
    EXPECT_EQ(t.folders, 4);   // locked counts as a folder
    EXPECT_EQ(t.files, 5);
    EXPECT_EQ(t.bytes, 1110);
    EXPECT_EQ(t.unreadable, 1);
}

// Making a device node needs privileges, so the test is skipped when it fails. The node counts as
// a sixth file of 0 bytes.
TEST_F(Walk, DeviceNodeCountsAsAnEmptyFile)
{
    if (::mknod(QFile::encodeName(root + QStringLiteral("/null")).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    const WalkTotals t = walk(root);
    EXPECT_EQ(t.files, 6);
    EXPECT_EQ(t.bytes, 1110);
}

// Mounting needs privileges, so the test is skipped without them. From root, "mnt" and the link to
// it count as folders, but the 4096 bytes on the tmpfs are not counted. A walk started on the
// tmpfs counts them.
TEST_F(Walk, StaysOnTheVolume)
{
    const QString mp = root + QStringLiteral("/mnt");
    ASSERT_TRUE(QDir().mkpath(mp));
    if (::mount("zxwalk", QFile::encodeName(mp).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    mounted = mp;
    ASSERT_TRUE(writeFile(mp + QStringLiteral("/big"), QByteArray(4096, 'm')));
    link(mp, QStringLiteral("/to-mnt"));   // a link leading off the volume is not entered either
    const WalkTotals t = walk(root);
    EXPECT_TRUE(t.finished);
    EXPECT_EQ(t.folders, 5);   // sub, deeper, empty, mnt, to-mnt
    EXPECT_EQ(t.files, 5);
    EXPECT_EQ(t.bytes, 1110);
    // Started on the mounted volume, it is walked.
    const WalkTotals m = walk(mp);
    EXPECT_EQ(m.files, 1);
    EXPECT_EQ(m.bytes, 4096);
}

// The count is 3 old folders, plus "deep", the 260 d's and zz, giving 265. There are 7 files and
// 1110 + 3 + 2 = 1115 bytes.
TEST_F(Walk, VeryDeepBranch)
{
    // Deeper than the walk keeps descriptors open for.
    QString d = root + QStringLiteral("/deep");
    const int depth = 260;
    for (int i = 0; i < depth; ++i)
        d += QStringLiteral("/d");
    ASSERT_TRUE(writeFile(d + QStringLiteral("/leaf"), QByteArray(3, 'l')));
    // A second branch beside the deepest directory's parent chain, found after
    // the deep branch comes back.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/deep/d/d/zz/f"), QByteArray(2, 'z')));
    const WalkTotals t = walk(root);
    EXPECT_TRUE(t.finished);
    EXPECT_EQ(t.folders, 3 + 1 + depth + 1);   // sub, deeper, empty, deep, the d's, zz
    EXPECT_EQ(t.files, 5 + 2);
    EXPECT_EQ(t.bytes, 1110 + 5);
}

// The callback runs after each directory. Setting `stop` on the third makes the walk end
// unfinished, with fewer than the 25 files the tree holds (5 + 20).
TEST_F(Walk, StopsWhenAsked)
{
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(writeFile(root + QStringLiteral("/many/%1/f").arg(i), QByteArray(1, 'x')));
    WalkCounters c;
    int dirsSeen = 0;
    walkDirectory(root, c, [&](const QString&) {
        if (++dirsSeen == 3)
            c.stop = true;
    });
    EXPECT_FALSE(c.totals().finished);
    EXPECT_EQ(dirsSeen, 3);
    EXPECT_LT(c.totals().files, 25);
}

// `DirectoryWalk` walks on its own thread; `waitEnded` takes a timeout in milliseconds.
// `afterDirectory` holds the walk until `release` is set. `stop` must return at once and `ended`
// stay false while it is held. Once let go, the walk ends having seen only the one directory and
// reports unfinished.
TEST_F(Walk, RunsOnItsOwnThreadAndStopsWithoutBeingWaitedFor)
{
    DirectoryWalk w(root);
    w.start();
    ASSERT_TRUE(w.waitEnded(10000));
    EXPECT_TRUE(w.totals().finished);
    EXPECT_EQ(w.totals().bytes, 1110);

    // Held inside its first directory: stop() returns at once, and the walk
    // ends as soon as it is let go, without entering another directory.
    std::atomic<bool> release{false};
    std::atomic<int> dirs{0};
    auto held = std::make_unique<DirectoryWalk>(root);
    held->afterDirectory = [&](const QString&) {
        ++dirs;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    held->start();
    ASSERT_TRUE(waitUntil([&] { return dirs.load() == 1; }));
    held->stop();
    EXPECT_FALSE(held->ended());
    release = true;
    ASSERT_TRUE(held->waitEnded(10000));
    EXPECT_EQ(dirs.load(), 1);
    EXPECT_FALSE(held->totals().finished);
}

// --- Applying attributes -------------------------------------------------------

class Attributes : public ::testing::Test {
protected:
    // Four files, a to d, with mode 0664 are listed in panel 1 of the fake host, which also
    // records its calls.
    QTemporaryDir tmp;
    QString dir;
    FakePropsHost host;
    ScriptedUserInterface ui;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.filePath(QStringLiteral("d"));
        for (const char* n : {"a", "b", "c", "d"}) {
            ASSERT_TRUE(writeFile(dir + QLatin1Char('/') + QLatin1String(n), "x"));
            ::chmod(QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(n)).constData(), 0664);
        }
        host.list(1, dir);
        host.ui = &ui;
    }
    QString path(const char* n) const { return dir + QLatin1Char('/') + QLatin1String(n); }
    // Selects the entry and builds a change bound to a copy of it and to `dir`. `offUiThread` runs
    // its work at once on the calling thread, so `apply` has finished before the checks.
    AttributeChange change(const char* name)
    {
        host.select(1, QLatin1String(name));
        const PanelEntry e = host.panels[1].entries[host.panels[1].current];
        AttributeChange c(host, ui, 1, dir, e);
        c.offUiThread = [](const std::function<void()>& f) { f(); };
        return c;
    }
    AttrBoxes readOnly(bool on)
    {
        AttrBoxes b;
        b.readOnly = on;
        return b;
    }
};

// With nothing tagged, only b changes and no question is asked. Clearing read-only afterwards
// brings back 0664.
TEST_F(Attributes, OneEntryChangesOnDiskAndInThePanel)
{
    change("b").apply(readOnly(true));
    EXPECT_EQ(modeOf(path("b")), 0444u);
    EXPECT_EQ(modeOf(path("a")), 0664u);
    EXPECT_TRUE(host.panels[1].entries[host.indexOf(1, QStringLiteral("b"))].attr & AttrReadOnly);
    EXPECT_TRUE(ui.log().isEmpty());

    host.list(1, dir);
    change("b").apply(readOnly(false));
    EXPECT_EQ(modeOf(path("b")), 0664u);   // the write bits it had come back
    EXPECT_FALSE(host.panels[1].entries[host.indexOf(1, QStringLiteral("b"))].attr & AttrReadOnly);
}

// The question is asked only when more than one entry is tagged. Yes changes the tagged entries
// and leaves the untagged current one. No, or a single tag, changes the current entry alone. The
// table runs each case from 0664 files and a fresh listing.
TEST_F(Attributes, TaggedEntries)
{
    const struct {
        const char* name;
        QStringList tagged;
        bool asked;
        bool yes;
        QStringList changed;
    } cases[] = {
        {"Yes: every tagged entry, not the untagged current one", {"a", "c", "d"}, true, true, {"a", "c", "d"}},
        {"No: the current entry alone", {"a", "c", "d"}, true, false, {"b"}},
        {"one tagged: no question, the current entry alone", {"c"}, false, false, {"b"}},
    };
    for (const auto& c : cases) {
        for (const char* n : {"a", "b", "c", "d"})
            ::chmod(QFile::encodeName(path(n)).constData(), 0664);
        host.list(1, dir);
        for (const QString& t : c.tagged)
            host.tag(1, t);
        ui.clear();
        if (c.asked)
            ui.expectConfirm(c.yes);
        change("b").apply(readOnly(true));
        EXPECT_EQ(ui.shown(QStringLiteral("Apply changes to all tagged files?")), c.asked) << c.name;
        EXPECT_EQ(ui.pendingAnswers(), 0) << c.name;
        for (const char* n : {"a", "b", "c", "d"}) {
            const bool expect = c.changed.contains(QLatin1String(n));
            EXPECT_EQ(modeOf(path(n)), expect ? 0444u : 0664u) << c.name << " " << n;
            EXPECT_EQ(bool(host.panels[1].entries[host.indexOf(1, QLatin1String(n))].attr & AttrReadOnly), expect)
                << c.name << " " << n;
        }
    }
}

// b is already writable, so unticked Read Only matches its state and there is nothing to apply.
// Even after "yes", tagged c stays 0444, and the host's attributes are never set.
TEST_F(Attributes, UnchangedBoxesWriteNothingEvenWithYes)
{
    host.tag(1, QStringLiteral("a"));
    host.tag(1, QStringLiteral("c"));
    ::chmod(QFile::encodeName(path("c")).constData(), 0444);
    ui.expectConfirm(true);
    change("b").apply(readOnly(false));
    EXPECT_TRUE(ui.shown(QStringLiteral("Apply changes to all tagged files?")));
    EXPECT_EQ(modeOf(path("c")), 0444u);   // not made writable
    EXPECT_FALSE(host.calls.join(QLatin1Char(' ')).contains(QStringLiteral("setEntryAttr")));
}

// A single failure shows a plain message and leaves the panel entry unchanged. With several
// entries, one message gives the failure count and then each failed path with its error text, the
// parts joined by "\r". The entries that succeed, here c, are still changed.
TEST_F(Attributes, FailuresAreReported)
{
    AttributeChange one = change("b");
    QFile::remove(path("b"));
    one.apply(readOnly(true));
    EXPECT_TRUE(ui.shown(QStringLiteral("Cannot change file attribute")));
    EXPECT_FALSE(host.panels[1].entries[host.indexOf(1, QStringLiteral("b"))].attr & AttrReadOnly);

    ui.clear();
    for (const char* n : {"a", "c", "d"})
        host.tag(1, QLatin1String(n));
    QFile::remove(path("a"));
    QFile::remove(path("d"));
    ui.expectConfirm(true);
    change("c").apply(readOnly(true));
    // The Part's sentence, then the entries that failed, each with its reason.
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Could not change attribute for 2 files\r") + path("a") +
                                         QStringLiteral(": No such file or directory\r") + path("d") +
                                         QStringLiteral(": No such file or directory")});
    EXPECT_EQ(modeOf(path("c")), 0444u);
}

// The change keeps the directory and entry it was made for. Once the panel has moved to another
// directory, the tagged entries there are not its own: nothing is asked, only b changes, and x is
// left alone.
TEST_F(Attributes, StaysBoundToItsEntryWhenThePanelMovesOn)
{
    for (const char* n : {"a", "c"})
        host.tag(1, QLatin1String(n));
    AttributeChange c = change("b");
    const QString other = tmp.filePath(QStringLiteral("other"));
    ASSERT_TRUE(writeFile(other + QStringLiteral("/x"), "x"));
    host.list(1, other);
    host.tag(1, QStringLiteral("x"));
    c.apply(readOnly(true));   // no question: the tagged entries belong to another directory
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_TRUE(ui.log().isEmpty());
    EXPECT_EQ(modeOf(path("b")), 0444u);
    EXPECT_EQ(modeOf(path("a")), 0664u);
    EXPECT_NE(modeOf(other + QStringLiteral("/x")), 0444u);
}

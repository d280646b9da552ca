// Permissions and owners of the properties window: the texts, the facts of
// an entry, and changes of permissions read back from disk (one entry,
// tagged entries, a folder with its contents, failures naming the entries).
#include "fileops/permissions.h"
#include "fileops/properties.h"

#include "dacoverride.h"
#include "fakepropshost.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pwd.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zx;
using namespace zx::test;

namespace {

// Uses lstat, so a link reports its own mode and not its target's. The mask keeps the permission
// bits plus setuid, setgid and sticky, and drops the type bits. A failed lstat returns 0, the same
// as a fully cleared mode.
mode_t modeOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// ASSERT inside a void helper only leaves this helper; the calling test goes on.
void setMode(const QString& path, mode_t m)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), m), 0) << path.toStdString();
}

// Root may change anyone's permissions (CAP_FOWNER); without it, a file of
// another owner refuses, as it does for every other user.
bool setFowner(bool on)
{
    // A non-root process has no override to switch, so it reports success.
    if (geteuid() != 0)
        return true;
    // Version 3 header with pid 0 (this process). Version 3 splits each capability set over two
    // 32-bit words, and CAP_FOWNER lies in the first.
    __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct d[2] = {};
    if (syscall(SYS_capget, &h, d) != 0)
        return false;
    const unsigned mask = 1u << CAP_FOWNER;
    // Switching on only raises the bit in the effective set if it is in the permitted set.
    if (on)
        d[0].effective |= mask & d[0].permitted;
    else
        d[0].effective &= ~mask;
    return syscall(SYS_capset, &h, d) == 0;
}

}  // namespace

// Nine rwx letters: s or t replace x when the execute bit is also set, S or T when it is not. The
// octal text grows a fourth digit only when a special bit is set. The S_IFDIR case shows that type
// bits are ignored.
TEST(Permissions, Texts)
{
    const struct {
        quint32 mode;
        const char* rwx;
        const char* octal;
    } cases[] = {
        {0644, "rw-r--r--", "644"}, {0755, "rwxr-xr-x", "755"}, {0, "---------", "000"},
        {04755, "rwsr-xr-x", "4755"}, {04644, "rwSr--r--", "4644"}, {02750, "rwxr-s---", "2750"},
        {01777, "rwxrwxrwt", "1777"}, {01776, "rwxrwxrwT", "1776"}, {S_IFDIR | 0700, "rwx------", "700"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rwxText(c.mode), QLatin1String(c.rwx)) << std::oct << c.mode;
        EXPECT_EQ(octalText(c.mode), QLatin1String(c.octal)) << std::oct << c.mode;
    }
}

// Set bits are added, clear bits removed, and all others kept. With inside true, added execute
// bits land only on folders or on entries that already have some execute bit. So 0644 with x and
// g+w gives 0664, while 0744 with g+x and o+x gives 0755. Clearing execute applies to every entry.
TEST(Permissions, AChangeTouchesOnlyTheBitsTheUserChanged)
{
    const struct {
        const char* what;
        quint32 mode;
        PermissionChange change;
        bool isDir, inside;
        quint32 after;
    } cases[] = {
        {"group write on", 0644, {S_IWGRP, 0}, false, false, 0664},
        {"others read off, special bits stay", 04755, {0, S_IROTH}, false, false, 04751},
        {"execute on for the file itself", 0644, {S_IXUSR | S_IXGRP, 0}, false, false, 0754},
        {"inside: a document gains no execute bit", 0644, {S_IXUSR | S_IWGRP, 0}, false, true, 0664},
        {"inside: a program does", 0744, {S_IXGRP | S_IXOTH, 0}, false, true, 0755},
        {"inside: a folder does", 0700, {S_IXGRP | S_IRGRP, 0}, true, true, 0750},
        {"inside: execute off for files too", 0755, {0, S_IXOTH}, false, true, 0754},
    };
    for (const auto& c : cases)
        EXPECT_EQ(changedMode(S_IFREG | c.mode, c.change, c.isDir, c.inside) & 07777, c.after) << c.what;
}

TEST(Permissions, FactsOfFilesFoldersAndLinks)
{
    QTemporaryDir tmp;
    const QString text = tmp.filePath(QStringLiteral("notes.txt"));
    const QString pdf = tmp.filePath(QStringLiteral("no extension"));
    const QString link = tmp.filePath(QStringLiteral("link"));
    const QString dangling = tmp.filePath(QStringLiteral("dangling"));
    ASSERT_TRUE(writeFile(text, "hello\n"));
    ASSERT_TRUE(writeFile(pdf, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n"));
    setMode(text, 0640);
    // Relative targets, resolved against the link's own folder. The second one names nothing.
    ASSERT_EQ(::symlink("notes.txt", QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::symlink("gone/away", QFile::encodeName(dangling).constData()), 0);
    struct passwd* pw = ::getpwuid(::geteuid());
    struct group* gr = ::getgrgid(::getegid());
    ASSERT_TRUE(pw && gr);

    const EntryFacts t = readEntryFacts(text);
    ASSERT_TRUE(t.found);
    EXPECT_EQ(t.mode & 07777, 0640u);
    EXPECT_EQ(t.owner, QString::fromLocal8Bit(pw->pw_name));
    EXPECT_EQ(t.group, QString::fromLocal8Bit(gr->gr_name));
    EXPECT_EQ(t.contentType, QStringLiteral("text/plain"));
    EXPECT_TRUE(t.mayChange);
    EXPECT_FALSE(t.isLink);
    // The content decides where the name does not.
    EXPECT_EQ(readEntryFacts(pdf).contentType, QStringLiteral("application/pdf"));

    const EntryFacts l = readEntryFacts(link);
    EXPECT_TRUE(l.isLink);
    EXPECT_EQ(l.linkTarget, QStringLiteral("notes.txt"));
    // A link reports its target's mode, and its target is found.
    EXPECT_EQ(l.mode & 07777, 0640u);   // the target's, which chmod changes
    EXPECT_FALSE(l.targetMissing);

    const EntryFacts d = readEntryFacts(dangling);
    EXPECT_TRUE(d.isLink);
    EXPECT_TRUE(d.targetMissing);
    EXPECT_EQ(d.linkTarget, QStringLiteral("gone/away"));
    // A dangling link cannot be changed.
    EXPECT_FALSE(d.mayChange);

    const EntryFacts dir = readEntryFacts(tmp.path());
    EXPECT_TRUE(dir.isDir);
    EXPECT_EQ(dir.contentType, QStringLiteral("inode/directory"));

    const EntryFacts missing = readEntryFacts(tmp.filePath(QStringLiteral("missing")));
    EXPECT_FALSE(missing.found);
    // A missing entry carries the errno from the failed lookup.
    EXPECT_EQ(missing.error, ENOENT);
}

// A folder with its contents: every entry on the volume gets the change,
// documents gain no execute bit, links are not followed, and a closed folder
// that the change opens is entered.
TEST(Permissions, AFolderWithItsContents)
{
    QTemporaryDir tmp;
    const QString top = tmp.filePath(QStringLiteral("top"));
    const QString outside = tmp.filePath(QStringLiteral("outside.txt"));
    const auto p = [&top](const char* n) -> QString { return top + QLatin1Char('/') + QLatin1String(n); };
    ASSERT_TRUE(writeFile(p("doc.txt"), "d"));
    ASSERT_TRUE(writeFile(p("run.sh"), "#!/bin/sh\n"));
    ASSERT_TRUE(writeFile(p("sub/inner.txt"), "i"));
    ASSERT_TRUE(writeFile(p("closed/secret.txt"), "s"));
    ASSERT_TRUE(writeFile(outside, "o"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(p("sub/link")).constData()), 0);
    setMode(top, 0700);
    setMode(p("doc.txt"), 0600);
    setMode(p("run.sh"), 0700);
    setMode(p("sub"), 0700);
    setMode(p("sub/inner.txt"), 0600);
    setMode(p("closed/secret.txt"), 0600);
    // Mode 0 leaves the walk unable to list closed until its own change adds u+rx, giving 0550.
    setMode(p("closed"), 0);
    setMode(outside, 0600);

    // As a plain user would: root's reading of closed folders switched off.
    ASSERT_TRUE(setDacOverride(false));
    PermissionChange change;
    change.set = S_IRUSR | S_IXUSR | S_IRGRP | S_IXGRP;   // u+rx, g+rx
    change.recursive = true;
    const PermissionResult r = applyPermissions(top, change);
    ASSERT_TRUE(setDacOverride(true));

    EXPECT_TRUE(r.failures.isEmpty()) << failureLines(r.failures).toStdString();
    // 0700 plus u+rx and g+rx gives 0750. The count of 7 covers top, doc.txt, run.sh, sub,
    // inner.txt, closed and secret.txt, not the link.
    EXPECT_EQ(modeOf(top), 0750u);
    // 0600 has no execute bit, so it gains only g+r and becomes 0640.
    EXPECT_EQ(modeOf(p("doc.txt")), 0640u);     // read, no execute
    EXPECT_EQ(modeOf(p("run.sh")), 0750u);      // a program: execute too
    EXPECT_EQ(modeOf(p("sub")), 0750u);
    EXPECT_EQ(modeOf(p("sub/inner.txt")), 0640u);
    EXPECT_EQ(modeOf(p("closed")), 0550u);      // opened first, then walked
    EXPECT_EQ(modeOf(p("closed/secret.txt")), 0640u);
    EXPECT_EQ(modeOf(outside), 0600u);          // the link's target is outside: untouched
    EXPECT_EQ(r.changed, 7);

    // Without "contents": the folder alone.
    PermissionChange alone;
    alone.clear = S_IRGRP | S_IXGRP;
    // Without recursive set, only top changes: 0750 minus g+rx is 0700, and sub stays 0750.
    applyPermissions(top, alone);
    EXPECT_EQ(modeOf(top), 0700u);
    EXPECT_EQ(modeOf(p("sub")), 0750u);
}

// Taking the owner's reading away: each folder is changed after its
// contents, so the walk still gets through.
TEST(Permissions, ClosingAFolderWithItsContents)
{
    QTemporaryDir tmp;
    const QString top = tmp.filePath(QStringLiteral("top"));
    ASSERT_TRUE(writeFile(top + QStringLiteral("/a/b/c.txt"), "c"));
    for (const QString& d : QStringList{top, top + QStringLiteral("/a"), top + QStringLiteral("/a/b")})
        setMode(d, 0755);
    setMode(top + QStringLiteral("/a/b/c.txt"), 0644);
    ASSERT_TRUE(setDacOverride(false));
    PermissionChange change;
    // Clearing u+rx and o+rx: 0644 becomes 0240 and each 0755 folder becomes 0250. Changing a
    // folder before its contents would lock the walk out.
    change.clear = S_IRUSR | S_IXUSR | S_IROTH | S_IXOTH;
    change.recursive = true;
    const PermissionResult r = applyPermissions(top, change);
    ASSERT_TRUE(setDacOverride(true));
    EXPECT_TRUE(r.failures.isEmpty()) << failureLines(r.failures).toStdString();
    EXPECT_EQ(modeOf(top + QStringLiteral("/a/b/c.txt")), 0240u);
    EXPECT_EQ(modeOf(top + QStringLiteral("/a/b")), 0250u);
    EXPECT_EQ(modeOf(top + QStringLiteral("/a")), 0250u);
    EXPECT_EQ(modeOf(top), 0250u);
    // Modes are restored so the temporary folder can be removed.
    for (const QString& d : QStringList{top, top + QStringLiteral("/a"), top + QStringLiteral("/a/b")})
        setMode(d, 0755);
}

// Through the window's change: the permission bits for the entry or the
// tagged entries, the Read Only box kept in step, failures naming entries.
class PermissionChanges : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dir;
    FakePropsHost host;
    ScriptedUserInterface ui;

    // Three files a, b and c, each 0640, in d, listed in panel 1.
    void SetUp() override
    {
        dir = tmp.filePath(QStringLiteral("d"));
        for (const char* n : {"a", "b", "c"}) {
            ASSERT_TRUE(writeFile(path(n), "x"));
            setMode(path(n), 0640);
        }
        host.list(1, dir);
        host.ui = &ui;
    }
    QString path(const char* n) const { return dir + QLatin1Char('/') + QLatin1String(n); }
    // Selecting the row makes it current, and the change is built for that entry. offUiThread runs
    // the work inline, so its results are on disk and in the panel once apply returns.
    AttributeChange change(const char* name)
    {
        host.select(1, QLatin1String(name));
        AttributeChange c(host, ui, 1, dir, host.panels[1].entries[host.panels[1].current]);
        c.offUiThread = [](const std::function<void()>& f) { f(); };
        return c;
    }
};

TEST_F(PermissionChanges, TaggedEntriesGetTheSameChangeEachKeepingItsOtherBits)
{
    // Relisted so the panel's entry for c carries the new 0600.
    setMode(path("c"), 0600);
    host.list(1, dir);
    host.tag(1, QStringLiteral("a"));
    host.tag(1, QStringLiteral("c"));
    ui.expectConfirm(true);
    PermissionChange ch;
    ch.set = S_IROTH;
    ch.clear = S_IWUSR;   // the owner's write: Read Only follows
    AttrBoxes boxes;
    boxes.readOnly = true;
    // b is current but not tagged, and the confirmation is answered yes. Clearing u+w and setting
    // o+r turns a's 0640 into 0444 and c's 0600 into 0404, and marks both Read Only.
    change("b").apply(boxes, ch);
    EXPECT_TRUE(ui.shown(QStringLiteral("Apply changes to all tagged files?")));
    EXPECT_EQ(modeOf(path("a")), 0444u);
    EXPECT_EQ(modeOf(path("c")), 0404u);
    EXPECT_EQ(modeOf(path("b")), 0640u);   // not tagged
    for (const char* n : {"a", "c"})
        EXPECT_TRUE(host.panels[1].entries[host.indexOf(1, QLatin1String(n))].attr & AttrReadOnly) << n;
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(PermissionChanges, FailuresNameTheEntries)
{
    // Root is needed to give a and c another owner. With CAP_FOWNER switched off, changing them
    // then fails with EPERM.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another owner";
    ASSERT_EQ(::chown(QFile::encodeName(path("a")).constData(), 12345, 12345), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path("c")).constData(), 12345, 12345), 0);
    host.list(1, dir);
    host.tag(1, QStringLiteral("a"));
    host.tag(1, QStringLiteral("b"));
    host.tag(1, QStringLiteral("c"));
    PermissionChange ch;
    ch.set = S_IWGRP;
    ASSERT_TRUE(setFowner(false));
    ui.expectConfirm(true);
    // All three tagged: b, still ours, becomes 0640 plus g+w = 0660. a and c fail and are listed
    // in one message.
    change("b").apply(AttrBoxes{}, ch);
    // One entry alone ("No" to all tagged).
    ui.expectConfirm(false);
    // Answering no changes a alone. It fails again, and the single-entry message is used.
    change("a").apply(AttrBoxes{}, ch);
    ASSERT_TRUE(setFowner(true));
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[0], QStringLiteral("Could not change attribute for 2 files\r") + path("a") +
                                    QStringLiteral(": Operation not permitted\r") + path("c") +
                                    QStringLiteral(": Operation not permitted"));
    EXPECT_EQ(ui.messages()[1], QStringLiteral("Cannot change file attribute\r") + path("a") +
                                    QStringLiteral(": Operation not permitted"));
    EXPECT_EQ(modeOf(path("b")), 0660u);
    EXPECT_EQ(modeOf(path("a")), 0640u);
}

// The "File properties" window, offscreen: its lines, growing totals while
// the walk runs, closing while the walk is held, OK changing the file on
// disk; and the command choosing between the desktop's file manager (a fake
// one on a private session bus) and our window.
#include "fileops/fileattrform.h"

#include "dacoverride.h"
#include "fakefilemanager.h"
#include "fakepropshost.h"
#include "fileops/properties.h"
#include "mainform/format.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

using namespace zx;
using namespace zx::test;

namespace {

// Permission and special bits of path, following symlinks; 0 when stat fails.
mode_t modeOfPath(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Counts our properties windows that are visible, so a test can tell whether a command opened one.
QList<TFileAttrForm*> openWindows()
{
    QList<TFileAttrForm*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TFileAttrForm*>(w); f && f->isVisible())
            out << f;
    return out;
}

// Each test gets a fresh temporary tree d, with file.txt of 614400 bytes at 0644 and the directory
// tree; panel 1 lists d as "..", "tree", "file.txt".
class PropertiesWindow : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dir;
    FakePropsHost host;
    ScriptedUserInterface ui;

    void SetUp() override
    {
        // A fixed English locale makes byte counts use comma separators such as "614,400".
        setDisplayLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.filePath(QStringLiteral("d"));
        ASSERT_TRUE(writeFile(dir + QStringLiteral("/file.txt"), QByteArray(614400, 'f')));
        ::chmod(QFile::encodeName(dir + QStringLiteral("/file.txt")).constData(), 0644);
        // tree/top.bin 100; tree/s1/x 10; tree/s2/y 20; tree/s3/ empty
        ASSERT_TRUE(writeFile(dir + QStringLiteral("/tree/top.bin"), QByteArray(100, 't')));
        ASSERT_TRUE(writeFile(dir + QStringLiteral("/tree/s1/x"), QByteArray(10, 'x')));
        ASSERT_TRUE(writeFile(dir + QStringLiteral("/tree/s2/y"), QByteArray(20, 'y')));
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/tree/s3")));
        // The host's drops need the user interface for their copy and move commands.
        host.ui = &ui;
        host.list(1, dir);
    }
    // A copy of the entry; changing it does not change the panel. The name must be listed in panel
    // 1.
    PanelEntry entryOf(const char* name) const
    {
        return host.panels[1].entries[host.indexOf(1, QLatin1String(name))];
    }
};

}  // namespace

TEST_F(PropertiesWindow, FileLinesBoxesAndSize)
{
    // With the setting off, the name line is expected with its first letter raised while the DOS
    // name keeps the name as on disk.
    host.showCase = false;
    PanelEntry e = entryOf("file.txt");
    // Hidden is set only on the copied entry, not on disk; the box is expected to follow the
    // entry's attributes.
    e.attr |= AttrHidden;
    auto* f = new TFileAttrForm(host, ui, 1, dir, e);
    f->start();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("File properties"));
    EXPECT_EQ(f->nameLabel->text(), QStringLiteral("File name: File.txt"));
    EXPECT_EQ(f->dosNameLabel->text(), QStringLiteral("DOS name: file.txt"));
    EXPECT_EQ(f->pathLabel->text(), QStringLiteral("Path: ") + upperFirst(dir.toLower()));
    // 614400 / 1048576 is about 0.59, shown as 0.6 Mb.
    EXPECT_EQ(f->dirsizelabel->text(), QStringLiteral("614,400 bytes  (0.6 Mb)"));
    EXPECT_EQ(f->fdLabel->text(), QString());
    // A plain file gets no walk, so no totals follow.
    EXPECT_EQ(f->walk(), nullptr);
    EXPECT_FALSE(f->readOnlyBox->isChecked());
    EXPECT_TRUE(f->hiddenBox->isChecked());
    EXPECT_TRUE(f->readOnlyBox->isEnabled());
    for (QCheckBox* b : {f->archiveBox, f->systemBox, f->hiddenBox})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(f->noteLabel->text().isEmpty());
    f->close();
}

TEST_F(PropertiesWindow, DirectoryTotalsGrowWhileTheWalkRuns)
{
    auto* f = new TFileAttrForm(host, ui, 1, dir, entryOf("tree"));
    QPointer<TFileAttrForm> alive(f);
    ASSERT_NE(f->walk(), nullptr);
    std::atomic<bool> release{false};
    std::atomic<int> dirs{0};
    // Held after the directory's own listing: its one file and three folders are known.
    f->walk()->afterDirectory = [&](const QString&) {
        ++dirs;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    EXPECT_EQ(f->dirsizelabel->text(), QStringLiteral("0 bytes"));
    EXPECT_EQ(f->fdLabel->text(), QString());
    f->show();
    f->start();
    // At the first hold only tree's own listing is counted: top.bin's 100 bytes and three
    // subfolders.
    EXPECT_TRUE(waitUntil([&] { return f->fdLabel->text() == QStringLiteral("(Contains 1 files, 3 folders)"); }, 5000))
        << f->fdLabel->text().toStdString();
    EXPECT_EQ(f->dirsizelabel->text(), QStringLiteral("100 bytes"));
    EXPECT_FALSE(f->walk()->ended());
    release = true;
    // Released, s1/x (10) and s2/y (20) add two files, 130 bytes in all; s3 adds nothing.
    EXPECT_TRUE(waitUntil([&] { return f->fdLabel->text() == QStringLiteral("(Contains 3 files, 3 folders)"); }, 5000))
        << f->fdLabel->text().toStdString();
    EXPECT_EQ(f->dirsizelabel->text(), QStringLiteral("130 bytes"));
    EXPECT_EQ(dirs.load(), 4);
    f->close();
    // The window is expected to delete itself when closed.
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
}

TEST_F(PropertiesWindow, ClosingStopsTheWalkWithoutWaitingForIt)
{
    auto* f = new TFileAttrForm(host, ui, 1, dir, entryOf("tree"));
    QPointer<TFileAttrForm> alive(f);
    // Shared pointers captured by value give the hook what it touches for as long as the walk
    // runs, including after the window is gone.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto dirs = std::make_shared<std::atomic<int>>(0);
    f->walk()->afterDirectory = [release, dirs](const QString&) {
        ++*dirs;
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Taken before closing, so the test can still read the walk's state once the window has been
    // deleted.
    const std::shared_ptr<const WalkCounters> counters = f->walk()->counters();
    f->show();
    f->start();
    ASSERT_TRUE(waitUntil([&] { return dirs->load() == 1; }));
    // Closed while the walk is held inside the file system: the window goes
    // at once.
    f->cancelButton->click();
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }, 2000));
    // The window is gone while the walk is still held: closing did not wait for the walk thread.
    EXPECT_FALSE(counters->ended.load());
    EXPECT_TRUE(host.calls.contains(QStringLiteral("drawhighlightbar 1")));
    *release = true;
    EXPECT_TRUE(waitUntil([&] { return counters->ended.load(); }));
    // Only tree was entered; s1 to s3 were skipped once the window closed.
    EXPECT_EQ(dirs->load(), 1);   // no directory entered after the close
    EXPECT_FALSE(counters->totals().finished);
}

TEST_F(PropertiesWindow, UnreadableFoldersAreNamedUnderTheCounts)
{
    // Mode 0 makes s1 unlistable once permission override is off.
    ASSERT_EQ(::chmod(QFile::encodeName(dir + QStringLiteral("/tree/s1")).constData(), 0), 0);
    ASSERT_TRUE(setDacOverride(false));   // the walk's thread starts without it
    auto* f = new TFileAttrForm(host, ui, 1, dir, entryOf("tree"));
    f->show();
    f->start();
    EXPECT_TRUE(waitUntil([&] { return f->walk()->ended() && !f->unreadableLabel->isHidden(); }));
    EXPECT_EQ(f->unreadableLabel->text(), QStringLiteral("1 folder could not be read and is not counted"));
    // s1 still counts as a folder, but its x is not counted: only top.bin and s2/y.
    EXPECT_EQ(f->fdLabel->text(), QStringLiteral("(Contains 2 files, 3 folders)"));
    setDacOverride(true);
    ::chmod(QFile::encodeName(dir + QStringLiteral("/tree/s1")).constData(), 0755);
    f->close();
}

TEST_F(PropertiesWindow, OkMakesTheFileReadOnlyOnDiskAndCloses)
{
    auto* f = new TFileAttrForm(host, ui, 1, dir, entryOf("file.txt"));
    QPointer<TFileAttrForm> alive(f);
    f->show();
    f->start();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    // Alt+R is the Read Only box's mnemonic.
    QTest::keyClick(f->windowHandle(), Qt::Key_R, Qt::AltModifier);   // "&Read Only"
    EXPECT_TRUE(waitUntil([&] { return f->readOnlyBox->isChecked(); }, 2000));   // an animated click
    QTest::keyClick(f->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir + QStringLiteral("/file.txt")).constData(), &st), 0);
    // Read Only on 0644 leaves 0444.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // The panel's entry is expected to be updated too, through the host's setEntryAttr.
    EXPECT_TRUE(entryOf("file.txt").attr & AttrReadOnly);
    // Nothing was logged on the scripted user interface.
    EXPECT_TRUE(ui.log().isEmpty());
}

// Permissions in the window: read off the window's thread, shown as boxes,
// rwx and octal; clicking the boxes changes them on disk when OK is pressed,
// with the Read Only box kept in step with the owner's write permission.
TEST_F(PropertiesWindow, PermissionsShownAndChangedThroughTheBoxes)
{
    ::symlink("file.txt", QFile::encodeName(dir + QStringLiteral("/link")).constData());
    // Listed again so that "link" appears, after file.txt among the files.
    host.list(1, dir);
    auto* f = new TFileAttrForm(host, ui, 1, dir, entryOf("file.txt"));
    QPointer<TFileAttrForm> alive(f);
    f->show();
    f->start();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    // Permissions, owner and type are read off the window's thread, so the test waits for them.
    ASSERT_TRUE(waitUntil([&] { return f->factsShown(); }));
    struct passwd* pw = ::getpwuid(::geteuid());
    struct group* gr = ::getgrgid(::getegid());
    ASSERT_TRUE(pw && gr);
    EXPECT_EQ(f->modeLabel->text(), QStringLiteral("rw-r--r--  (644)"));
    EXPECT_EQ(f->ownerLabel->text(), QStringLiteral("Owner: ") + QString::fromLocal8Bit(pw->pw_name) +
                                         QStringLiteral("    Group: ") + QString::fromLocal8Bit(gr->gr_name));
    EXPECT_TRUE(f->typeLabel->text().startsWith(QStringLiteral("Type: text/plain")));
    EXPECT_FALSE(f->linkLabel->isVisibleTo(f));
    EXPECT_FALSE(f->recursiveBox->isVisibleTo(f));
    const auto click = [](QCheckBox* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); };
    // 0644 plus group write (020) gives 0664.
    click(f->permBoxes[1][1]);   // group write
    EXPECT_EQ(f->modeLabel->text(), QStringLiteral("rw-rw-r--  (664)"));
    // 0664 less owner write (0200) gives 0464.
    click(f->permBoxes[0][1]);   // owner write off: Read Only
    EXPECT_TRUE(f->readOnlyBox->isChecked());
    EXPECT_EQ(f->modeLabel->text(), QStringLiteral("r--rw-r--  (464)"));
    QTest::keyClick(f->windowHandle(), Qt::Key_R, Qt::AltModifier);   // Read Only off: the owner writes again
    EXPECT_TRUE(waitUntil([&] { return !f->readOnlyBox->isChecked(); }, 2000));
    EXPECT_TRUE(f->permBoxes[0][1]->isChecked());
    click(f->permBoxes[2][0]);   // others read off
    click(f->permBoxes[0][2]);   // owner execute
    // Back at 0664, others read off gives 0660 and owner execute gives 0760.
    EXPECT_EQ(f->modeLabel->text(), QStringLiteral("rwxrw----  (760)"));
    QTest::keyClick(f->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir + QStringLiteral("/file.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0760u);
    EXPECT_TRUE(ui.log().isEmpty());

    // A link shows its target.
    auto* l = new TFileAttrForm(host, ui, 1, dir, entryOf("link"));
    l->show();
    ASSERT_TRUE(waitUntil([&] { return l->factsShown(); }));
    EXPECT_TRUE(l->linkLabel->isVisibleTo(l));
    EXPECT_EQ(l->linkLabel->text(), QStringLiteral("Link to: file.txt"));
    EXPECT_EQ(l->modeLabel->text(), QStringLiteral("rwxrw----  (760)"));
    l->close();
}

TEST_F(PropertiesWindow, AFoldersPermissionsWithItsContents)
{
    const QString tree = dir + QStringLiteral("/tree");
    // Folders at 0700 and two files at 0600; s2/y keeps the mode it was created with and is not
    // checked below.
    for (const QString& d : QStringList{tree, tree + QStringLiteral("/s1"), tree + QStringLiteral("/s2"),
                                        tree + QStringLiteral("/s3")})
        ::chmod(QFile::encodeName(d).constData(), 0700);
    for (const QString& fl : QStringList{tree + QStringLiteral("/top.bin"), tree + QStringLiteral("/s1/x")})
        ::chmod(QFile::encodeName(fl).constData(), 0600);
    host.list(1, dir);
    auto* f = new TFileAttrForm(host, ui, 1, dir, entryOf("tree"));
    QPointer<TFileAttrForm> alive(f);
    f->show();
    f->start();
    ASSERT_TRUE(waitUntil([&] { return f->factsShown(); }));
    EXPECT_TRUE(f->recursiveBox->isVisibleTo(f));
    EXPECT_EQ(f->modeLabel->text(), QStringLiteral("rwx------  (700)"));
    const auto click = [](QCheckBox* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); };
    // Group read and execute make the folder 0750.
    click(f->permBoxes[1][0]);   // group read
    click(f->permBoxes[1][2]);   // group execute
    // Applied to the contents as well: folders are expected at 0750 and files at 0640, so group
    // execute is expected on folders only.
    click(f->recursiveBox);
    f->okButton->click();
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
    EXPECT_EQ(modeOfPath(tree), 0750u);
    EXPECT_EQ(modeOfPath(tree + QStringLiteral("/s1")), 0750u);
    EXPECT_EQ(modeOfPath(tree + QStringLiteral("/s3")), 0750u);
    EXPECT_EQ(modeOfPath(tree + QStringLiteral("/top.bin")), 0640u);
    EXPECT_EQ(modeOfPath(tree + QStringLiteral("/s1/x")), 0640u);
    EXPECT_TRUE(ui.log().isEmpty());
}

TEST_F(PropertiesWindow, EscapeClosesWithoutChanges)
{
    auto* f = new TFileAttrForm(host, ui, 1, dir, entryOf("file.txt"));
    QPointer<TFileAttrForm> alive(f);
    f->show();
    // The box changes only in the window; after Escape the file is expected to stay at 0644.
    f->readOnlyBox->setChecked(true);
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir + QStringLiteral("/file.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(PropertiesWindow, CommandOpensOurWindowWhenTheSettingIsOff)
{
    host.winProps = false;
    // With the setting off, our window opens for the selected folder.
    host.select(1, QStringLiteral("tree"));
    Properties(host, ui, nullptr);
    QList<TFileAttrForm*> w = openWindows();
    ASSERT_EQ(w.size(), 1);
    EXPECT_EQ(w[0]->nameLabel->text(), QStringLiteral("File name: tree"));
    EXPECT_TRUE(waitUntil([&] { return w[0]->fdLabel->text() == QStringLiteral("(Contains 3 files, 3 folders)"); }));
    w[0]->close();
    // Lets the closed window go before windows are counted again.
    QApplication::processEvents();

    // ".." gets no properties window.
    host.select(1, QStringLiteral(".."));
    Properties(host, ui, nullptr);
    EXPECT_TRUE(openWindows().isEmpty());

    // The panel's own directory.
    DirectoryProperties(host, ui, nullptr);
    // The panel's directory d holds file.txt, top.bin, x and y, and the folders tree, s1, s2 and
    // s3.
    w = openWindows();
    ASSERT_EQ(w.size(), 1);
    EXPECT_EQ(w[0]->nameLabel->text(), QStringLiteral("File name: d"));
    EXPECT_TRUE(waitUntil([&] { return w[0]->fdLabel->text() == QStringLiteral("(Contains 4 files, 4 folders)"); }))
        << w[0]->fdLabel->text().toStdString();
    w[0]->close();
}

// --- The desktop's file manager ---------------------------------------------------

TEST_F(PropertiesWindow, WithTheSettingOnTheFileManagerShowsThem)
{
    // Sets the session bus address for this process; skipped when dbus-daemon is missing.
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    FakeFileManager fm;
    ASSERT_TRUE(fm.attach(bus.address));

    host.winProps = true;
    host.select(1, QStringLiteral("file.txt"));
    Properties(host, ui, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !fm.properties.isEmpty(); }));
    EXPECT_EQ(fm.properties, QStringList{QStringLiteral("file://") + dir + QStringLiteral("/file.txt")});
    // Waits a moment so that a fallback window, had one opened, would show up.
    QTest::qWait(100);
    EXPECT_TRUE(openWindows().isEmpty());
}

TEST_F(PropertiesWindow, WithTheSettingOnAndNoFileManagerOurWindowShowsThem)
{
    // The private bus has no FileManager1 service, so our window is expected instead.
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    host.winProps = true;
    host.select(1, QStringLiteral("file.txt"));
    Properties(host, ui, nullptr);
    EXPECT_TRUE(waitUntil([&] { return openWindows().size() == 1; }));
    for (TFileAttrForm* f : openWindows())
        f->close();
}


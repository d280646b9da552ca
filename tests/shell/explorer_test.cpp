// "Explorer": the file manager that publishes org.freedesktop.FileManager1 on
// the session bus shows the folder; without one the desktop's application
// for folders opens it.
#include "shell/shellcommands.h"

#include "fakedesktop.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QDBusConnection>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

// Exported on the private session bus under the FileManager1 interface; ShowFolders appends each
// list of URIs it receives to `shown`, which the test polls to learn that the call arrived.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public Q_SLOTS:
    // Q_SCRIPTABLE is required because the object is registered with ExportScriptableSlots; the
    // second string argument is ignored.
    Q_SCRIPTABLE void ShowFolders(const QStringList& uris, const QString&) { shown << uris; }
};

// Panel 1 is active and its folder is `dir`; the other hooks do nothing or return empty or false
// values, so the panel folder is the only data explorer() gets from the host.
class Host : public ShellHost {
public:
    QString dir;
    int activePanel() const override { return 1; }
    QString panelDir(int) const override { return dir; }
    bool currentEntry(int, QString*, bool*) const override { return false; }
    void drawhighlightbar(int) override {}
    void focusactivepanel() override {}
    void updatedrivespaceindicators() override {}
    QString editorProgram() const override { return {}; }
    QString viewerProgram() const override { return {}; }
    bool viewZips() const override { return false; }
    bool pauseInDos() const override { return false; }
    void setPauseInDos(bool) override {}
    QString dataDir() const override { return {}; }
};

}  // namespace

TEST(Explorer, FileManagerOnTheSessionBusShowsTheFolder)
{
    FakeDesktop desk;
    QProcess daemon;
    // --nofork keeps the daemon a child of this process, so kill() at the end stops it;
    // --print-address=1 writes the bus address to stdout, which is read below.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    // A daemon that cannot be started skips the test instead of failing it.
    if (!daemon.waitForStarted())
        GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    // The address is the first line of output; trimmed() drops the newline before it is used as an
    // environment value.
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    // The code under test finds the session bus through this variable, so it talks to the private
    // daemon and not to the user's session.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    // The connection is named so that it can be dropped by the same name once the test ends.
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fakefm"));
    ASSERT_TRUE(bus.isConnected());
    FileManager fm;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fm,
                                   QDBusConnection::ExportScriptableSlots));
    // Owning the well-known name is what lets a caller find the file manager on the bus.
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    ScriptedUserInterface ui;
    Host host;
    host.dir = desk.root() + QStringLiteral("/a folder");
    QDir().mkpath(host.dir);
    ShellCommands cmds(host, ui);
    cmds.explorer();
    EXPECT_TRUE(waitUntil([&] { return !fm.shown.isEmpty(); }));
    // The folder name contains a space, so the expected URI is fully encoded, for example
    // ".../a%20folder".
    EXPECT_EQ(fm.shown, QStringList{QUrl::fromLocalFile(host.dir).toString(QUrl::FullyEncoded)});
    // Waiting for the launcher to drain means no start is still running when the messages are
    // checked and the bus is torn down.
    waitUntil([&] { return cmds.launcher().pending() == 0; });
    EXPECT_TRUE(ui.messages().isEmpty());
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fakefm"));
    daemon.kill();
    daemon.waitForFinished();
}

TEST(Explorer, WithoutOneTheFoldersApplicationOpensIt)
{
    FakeDesktop desk;
    // A socket path that cannot exist makes any D-Bus attempt fail, so explorer() has to fall back
    // to the default application for inode/directory.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    desk.addApplication(QStringLiteral("zxtest-files.desktop"), QStringLiteral("files"),
                        {QStringLiteral("inode/directory")});
    desk.setDefault(QStringLiteral("inode/directory"), QStringLiteral("zxtest-files.desktop"));
    ScriptedUserInterface ui;
    Host host;
    host.dir = desk.root() + QStringLiteral("/a folder");
    QDir().mkpath(host.dir);
    ShellCommands cmds(host, ui);
    cmds.explorer();
    // The application's Exec uses the %F default, so it receives the folder as a plain local path,
    // not as a URI.
    EXPECT_EQ(desk.waitForStart(QStringLiteral("files")).args, QStringList{host.dir});
    waitUntil([&] { return cmds.launcher().pending() == 0; });
    EXPECT_TRUE(ui.messages().isEmpty());
}

#include "explorer_test.moc"

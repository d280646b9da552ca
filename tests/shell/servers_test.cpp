// Servers in the whole program against a real SSH server: an sshd of the
// test's own on a free port of 127.0.0.1 with keys made here, reached
// through GIO and gvfs on a session bus of the test's own. Connect, list,
// copy there and back, disconnect; a wrong password, nothing listening, and
// a server that stops answering while the window goes on.
#include "mainform/panelview.h"
#include "platform/servers.h"
#include "platform/volumes.h"
#include "shell/servercommands.h"
#include "fileops/fileops.h"

#include "support/programwindow.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zx;
using namespace zx::test;

namespace {

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool listening(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// The process and every process below it (sshd forks one per connection).
QList<pid_t> family(pid_t root)
{
    QList<pid_t> out{root};
    for (int round = 0; round < 4; ++round) {
        for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool ok = false;
            const pid_t pid = e.toInt(&ok);
            if (!ok || out.contains(pid))
                continue;
            QFile f(QStringLiteral("/proc/") + e + QStringLiteral("/stat"));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray stat = f.readAll();
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && out.contains(pid_t(fields[1].toInt())))
                out << pid;
        }
    }
    return out;
}

// An sshd of the test's own, gvfs on a session bus of the test's own, and
// the whole program's window.
struct ServersProgram : ::testing::Test, ProgramWindow {
    QTemporaryDir work;
    QString user, remote, local;
    int port = 0;
    QProcess sshd, bus;
    bool madeRunSshd = false;

    void SetUp() override
    {
        for (const char* need : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen", "/usr/libexec/gvfsd",
                                 "/usr/libexec/gvfsd-sftp", "/usr/libexec/gvfsd-fuse", "/dev/fuse"})
            if (!QFileInfo::exists(QLatin1String(need)))
                GTEST_SKIP() << need << " is missing (openssh-server, gvfs-backends, gvfs-fuse)";
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing";
        struct passwd* pw = ::getpwuid(::geteuid());
        ASSERT_TRUE(pw);
        user = QString::fromLocal8Bit(pw->pw_name);
        const QString d = work.path();
        QDir().mkpath(d + QStringLiteral("/bin"));
        remote = d + QStringLiteral("/remote");
        local = d + QStringLiteral("/local");
        ASSERT_TRUE(writeFile(remote + QStringLiteral("/hello.txt"), "hello from sftp\n"));
        QDir().mkpath(remote + QStringLiteral("/sub/deeper"));
        ASSERT_TRUE(writeFile(local + QStringLiteral("/up.txt"), "sent up\n"));
        ASSERT_TRUE(writeFile(local + QStringLiteral("/other/o.txt"), "o"));
        run(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                           QStringLiteral("-N"), QString(), QStringLiteral("-f"), d + QStringLiteral("/hostkey")});
        run(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                           QStringLiteral("-N"), QString(), QStringLiteral("-f"), d + QStringLiteral("/clientkey")});
        port = freePort();
        const QByteArray hostPub = readFile(d + QStringLiteral("/hostkey.pub")).trimmed();
        ASSERT_FALSE(hostPub.isEmpty());
        writeFile(d + QStringLiteral("/known_hosts"), "[127.0.0.1]:" + QByteArray::number(port) + ' ' + hostPub + '\n');
        writeFile(d + QStringLiteral("/ssh_config"), "Host 127.0.0.1\n  IdentityFile " + d.toUtf8() +
                                                         "/clientkey\n  IdentitiesOnly yes\n  UserKnownHostsFile " +
                                                         d.toUtf8() + "/known_hosts\n  StrictHostKeyChecking yes\n");
        // gvfsd-sftp runs "ssh" from PATH: ours reads the test's keys.
        writeFile(d + QStringLiteral("/bin/ssh"), "#!/bin/sh\nexec /usr/bin/ssh -F '" + d.toUtf8() + "/ssh_config' \"$@\"\n");
        QFile::setPermissions(d + QStringLiteral("/bin/ssh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::chmod(QFile::encodeName(d).constData(), 0700);

        // The session bus gvfs lives on: its services get our PATH.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), d + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
        env.remove(QStringLiteral("DISPLAY"));
        bus.setProcessEnvironment(env);
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus.waitForStarted(5000));
        for (int i = 0; i < 100 && !bus.canReadLine(); ++i)
            bus.waitForReadyRead(100);
        const QByteArray address = bus.readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qunsetenv("DISPLAY");
    }

    // Starts sshd; passwordOnly: the key is refused, a password is asked.
    void startSshd(bool passwordOnly)
    {
        const QString d = work.path();
        writeFile(d + QStringLiteral("/authorized_keys"), passwordOnly ? QByteArray() : readFile(d + QStringLiteral("/clientkey.pub")));
        QByteArray config = "Port " + QByteArray::number(port) + "\nListenAddress 127.0.0.1\nHostKey " + d.toUtf8() +
                            "/hostkey\nPidFile none\nAuthorizedKeysFile " + d.toUtf8() +
                            "/authorized_keys\nStrictModes no\nPubkeyAuthentication yes\nPasswordAuthentication " +
                            (passwordOnly ? "yes" : "no") +
                            "\nKbdInteractiveAuthentication no\nUsePAM no\nPermitRootLogin yes\nAllowUsers " +
                            user.toUtf8() + "\nSubsystem sftp internal-sftp\n";
        writeFile(d + QStringLiteral("/sshd_config"), config);
        if (::geteuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd"))) {
            QDir().mkpath(QStringLiteral("/run/sshd"));
            madeRunSshd = true;
        }
        sshd.setProcessChannelMode(QProcess::MergedChannels);
        sshd.start(QStringLiteral("/usr/sbin/sshd"), {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                                                      d + QStringLiteral("/sshd_config")});
        ASSERT_TRUE(sshd.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return listening(port); }, 10000)) << sshd.readAll().toStdString();
    }

    QString address() const
    {
        return QStringLiteral("sftp://") + user + QStringLiteral("@127.0.0.1:") + QString::number(port) + remote;
    }

    void signalServer(int sig)
    {
        if (sshd.processId() > 0)
            for (pid_t p : family(pid_t(sshd.processId())))
                ::kill(p, sig);
    }

    const platform::Volume* serverVolume(QList<platform::Volume>& holder)
    {
        holder = w ? w->volumes() : QList<platform::Volume>();
        for (const platform::Volume& v : holder)
            if (v.fsType == QLatin1String("fuse.gvfsd-fuse"))
                return &v;
        return nullptr;
    }

    // Makes the panel active with the entry current.
    void select(int panel, const QString& name)
    {
        w->setactive(w->activepanel(), panel);
        w->model(panel).current = w->model(panel).myindexof(name, true);
        w->getlistbox(panel)->refreshView();
    }

    void TearDown() override
    {
        signalServer(SIGCONT);
        stopProgram();
        for (const platform::ServerMount& m : platform::serverMounts())
            platform::unmountServer(m.uri.isEmpty() ? m.path : m.uri);
        if (sshd.state() != QProcess::NotRunning) {
            sshd.kill();
            sshd.waitForFinished(3000);
        }
        if (bus.state() != QProcess::NotRunning) {
            bus.kill();
            bus.waitForFinished(3000);
        }
        // gvfsd-fuse leaves when the bus goes; its mount must be gone before
        // the test's folders are removed.
        const QString fuse = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs");
        const auto mounted = [&fuse] {
            for (const platform::MountEntry& m : platform::readMountTable())
                if (m.mountPoint == fuse)
                    return true;
            return false;
        };
        if (!waitUntil([&] { return !mounted(); }, 5000))
            run(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), fuse});
        if (madeRunSshd)
            QDir().rmdir(QStringLiteral("/run/sshd"));
    }
};

// Each connection is a remote tab of its own, its hint the address; the
// panel lists it; files are copied there and back through the keys' own
// commands; "Disconnect" in the tab's right-click menu unmounts it.
TEST_F(ServersProgram, ConnectCopyThereAndBackDisconnect)
{
    startSshd(false);
    startProgram(local);
    ASSERT_TRUE(waitUntil([&] { return w->model(1).myindexof(QStringLiteral("up.txt"), true) >= 0; }));
    ui.expectAsk(kAskConnectServer, 0, {}, {address()});
    w->runCommand(QStringLiteral("connectserver"));
    QList<platform::Volume> vols;
    ASSERT_TRUE(waitUntil([&] { return w->model(2).myindexof(QStringLiteral("hello.txt"), true) >= 0; }, 30000))
        << ui.messages().join(QLatin1Char('|')).toStdString();
    const platform::Volume* v = serverVolume(vols);
    ASSERT_TRUE(v);
    const QChar letter = v->letter;
    EXPECT_EQ(v->type, platform::DriveType::Remote);
    EXPECT_EQ(v->label, QStringLiteral("sftp://") + user + QStringLiteral("@127.0.0.1:") + QString::number(port) +
                            QLatin1Char('/'));
    EXPECT_TRUE(w->model(2).st.dir.startsWith(v->root));
    EXPECT_TRUE(w->model(2).st.dir.endsWith(remote));
    // Its own worker: not the one of "/".
    EXPECT_EQ(platform::workerKeyOf(w->model(2).st.dir), v->root);

    // There: up.txt from the left panel to the server's panel.
    select(1, QStringLiteral("up.txt"));
    ui.expectAsk(kAskCopyToDrive, [&](Question& q) {
        EXPECT_EQ(q.fields[0].value, QString(letter));   // the panel to the right: the server
        return 0;
    });
    w->runCommand(QStringLiteral("copy"));
    EXPECT_EQ(readFile(remote + QStringLiteral("/up.txt")), QByteArray("sent up\n"))
        << ui.messages().join(QLatin1Char('|')).toStdString();
    // And back: hello.txt from the server's panel to the left panel.
    ASSERT_TRUE(waitUntil([&] { return w->model(2).myindexof(QStringLiteral("up.txt"), true) >= 0; }, 10000));
    select(2, QStringLiteral("hello.txt"));
    ui.expectAsk(kAskCopyToDrive, [&](Question& q) {
        q.fields[0].value = QString(w->driveLetterOf(local));
        return 0;
    });
    w->runCommand(QStringLiteral("copy"));
    EXPECT_EQ(readFile(local + QStringLiteral("/hello.txt")), QByteArray("hello from sftp\n"));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QLatin1Char('|')).toStdString();

    // "Disconnect" from the tab's right-click menu.
    ASSERT_TRUE(w->onDriveInfo);
    w->onDriveInfo(letter);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("ServerTabMenu") && t->isVisible())
                menu = qobject_cast<QMenu*>(t);
        return menu != nullptr;
    }));
    QAction* off = findMenuAction(menu, QStringLiteral("Disconnect"));
    ASSERT_TRUE(off);
    off->trigger();
    menu->close();
    ASSERT_TRUE(waitUntil([&] { return serverVolume(vols) == nullptr; }, 20000));
    EXPECT_TRUE(platform::serverMounts().isEmpty());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QLatin1Char('|')).toStdString();
    // The files stay where they were copied.
    EXPECT_TRUE(QFileInfo::exists(remote + QStringLiteral("/up.txt")));
}

// A password the server refuses, and an address where nothing listens:
// clear words, and the window goes on meanwhile.
TEST_F(ServersProgram, WrongPasswordAndNothingListening)
{
    startSshd(true);
    startProgram(local);
    int asked = 0;
    QStringList texts;
    const auto answer = [&](Question& q) {
        ++asked;
        texts << q.text;
        for (Question::Field& f : q.fields)
            if (f.label == QLatin1String("Password"))
                f.value = QStringLiteral("not the password");
        return asked == 1 ? 0 : 1;   // a wrong password, then give up
    };
    ui.expectAsk(kAskConnectServer, 0, {}, {address()});
    ui.expectAsk(kAskServerPassword, answer);
    ui.expectAsk(kAskServerPassword, answer);
    w->runCommand(QStringLiteral("connectserver"));
    // The window answers while the server is asked.
    w->fillb(1, local + QStringLiteral("/other"), false);
    ASSERT_TRUE(waitUntil([&] { return w->model(1).myindexof(QStringLiteral("o.txt"), true) >= 0; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return asked >= 2 || !ui.messages().isEmpty(); }, 30000));
    EXPECT_GE(asked, 1);
    if (asked >= 2)
        EXPECT_TRUE(texts[1].startsWith(QStringLiteral("The user name or password was not accepted.\r")))
            << texts[1].toStdString();
    QTest::qWait(500);
    QList<platform::Volume> vols;
    EXPECT_EQ(serverVolume(vols), nullptr);

    // Nothing listening.
    ui.clear();
    const int closed = freePort();
    ui.expectAsk(kAskConnectServer, 0, {}, {QStringLiteral("sftp://127.0.0.1:") + QString::number(closed) + QLatin1Char('/')});
    w->runCommand(QStringLiteral("connectserver"));
    ASSERT_TRUE(waitUntil([&] { return !ui.messages().isEmpty(); }, 30000));
    EXPECT_TRUE(ui.messages().first().startsWith(QStringLiteral("Cannot connect to sftp://127.0.0.1:") +
                                                 QString::number(closed) + QStringLiteral("/\r")))
        << ui.messages().first().toStdString();
    EXPECT_EQ(serverVolume(vols), nullptr);
}

// A server that stops answering: only its own panel waits ("Reading ..."),
// the other panels list and the window takes keys.
TEST_F(ServersProgram, AServerThatStopsAnsweringHoldsUpOnlyItsPanel)
{
    startSshd(false);
    startProgram(local);
    ui.expectAsk(kAskConnectServer, 0, {}, {address()});
    w->runCommand(QStringLiteral("connectserver"));
    ASSERT_TRUE(waitUntil([&] { return w->model(2).myindexof(QStringLiteral("hello.txt"), true) >= 0; }, 30000))
        << ui.messages().join(QLatin1Char('|')).toStdString();
    signalServer(SIGSTOP);
    const QString sub = w->model(2).st.dir + QStringLiteral("/sub");
    w->fillb(2, sub, false);
    // Its panel says what it waits for; the window goes on.
    ASSERT_TRUE(waitUntil([&] { return !w->getlistbox(2)->busyText().isEmpty(); }, 5000));
    EXPECT_EQ(w->getlistbox(2)->busyText(), QStringLiteral("Reading %1 ...").arg(sub));
    QElapsedTimer clock;
    clock.start();
    w->fillb(1, local + QStringLiteral("/other"), false);
    ASSERT_TRUE(waitUntil([&] { return w->model(1).myindexof(QStringLiteral("o.txt"), true) >= 0; }, 5000));
    EXPECT_LT(clock.elapsed(), 3000);
    w->fillb(3, local, false);
    ASSERT_TRUE(waitUntil([&] { return w->model(3).myindexof(QStringLiteral("up.txt"), true) >= 0; }, 5000));
    // The server answers again: the panel gets its listing.
    signalServer(SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return w->model(2).myindexof(QStringLiteral("deeper"), true) >= 0; }, 30000));
}

}  // namespace

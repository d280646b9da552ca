// The Linux facilities behind opening and running, against a fake desktop:
// detached starts, shell-style splitting and quoting, the terminal emulator
// choice, GIO content types and associations, desktop links, service menus.
#include "platform/associations.h"
#include "platform/cmdline.h"
#include "platform/desktop.h"
#include "platform/launch.h"
#include "platform/openwith.h"
#include "platform/spawn.h"
#include "platform/terminal.h"

#include "fakedesktop.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zx;
using namespace zx::platform;
using namespace zx::test;

namespace {

// Every name holds something that a shell or an option parser would reinterpret: a space, both
// kinds of quote, control operators, a newline, expansion characters and a backslash, non-ASCII
// letters, a leading dash and a glob.
const QStringList kHardNames = {QStringLiteral("my notes.txt"), QStringLiteral("it's \"quoted\".txt"),
                                QStringLiteral("a;b&c|d.txt"), QStringLiteral("line\nbreak.txt"),
                                QStringLiteral("$HOME `x` \\ !.txt"), QStringLiteral("Ünïcode MIXED.Txt"),
                                QStringLiteral("-rf"), QStringLiteral("*.txt")};

// Owner-only permissions; the group and other bits are cleared.
void makeExecutable(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

TEST(Spawn, DetachedWithEveryArgumentIntactAndNoZombie)
{
    FakeDesktop desk;
    const QString rec = desk.addRecorder(QStringLiteral("prog"));
    // A return of 0 means the program started. The working directory is passed explicitly, and the
    // recorder reports it back as cwd.
    EXPECT_EQ(spawnDetached(QStringList{rec} + kHardNames, desk.root()), 0);
    const Recorded r = desk.waitForStart(QStringLiteral("prog"));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.args, kHardNames);
    EXPECT_EQ(r.cwd, desk.root());
    // The recorder reads its fd 1 from /proc, so this shows that stdout was redirected to
    // /dev/null.
    EXPECT_EQ(r.stdoutTarget, QStringLiteral("/dev/null"));
    // A session of its own: our terminal's hang-up does not reach it.
    EXPECT_NE(r.session, qint64(getsid(0)));
    // A real session id is positive; this rules out a failed read in the recorder.
    EXPECT_GT(r.session, 0);
    // The program is not our child: nothing is left to reap.
    int status = 0;
    // waitpid(-1, ..., WNOHANG) returning -1 with ECHILD means this process has no children at
    // all, not even exited ones.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // By name on PATH.
    EXPECT_EQ(spawnDetached({QStringLiteral("prog"), QStringLiteral("x")}), 0);
    EXPECT_EQ(desk.waitForStart(QStringLiteral("prog")).args, QStringList{QStringLiteral("x")});
}

TEST(Spawn, FailuresComeBackAsErrno)
{
    FakeDesktop desk;
    const QString garbage = desk.root() + QStringLiteral("/garbage");
    // The explicit length writes exactly these 20 bytes: an executable file in no format the
    // system can run.
    writeFile(garbage, QByteArray("\x01\x02\x03\x04 not a program", 20));
    makeExecutable(garbage);
    const QString rec = desk.addRecorder(QStringLiteral("prog"));
    // A failed exec comes back as a positive errno, while a missing working directory comes back
    // negated (-ENOENT). This lets the caller tell which step failed.
    struct Case {
        const char* what;
        QStringList argv;
        QString dir;
        int expected;
    } cases[] = {
        {"missing program", {QStringLiteral("/nonexistent/prog")}, QString(), ENOENT},
        {"not on PATH", {QStringLiteral("zx-no-such-program")}, QString(), ENOENT},
        {"unknown format", {garbage}, QString(), ENOEXEC},
        {"missing directory", {rec}, desk.root() + QStringLiteral("/gone"), -ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spawnDetached(c.argv, c.dir), c.expected);
    }
    // The recorder never ran, not even in the case where it exists but its directory is missing,
    // so the directory is checked before the program starts.
    EXPECT_EQ(desk.starts(QStringLiteral("prog")), 0);
}

TEST(CommandLine, SplitsAsAShellWouldWithoutRunningOne)
{
    // When ok is false, splitting must fail with a non-empty error and the arguments are not
    // compared. For example, 'it''s' joins adjacent quoted pieces into "its", while $HOME, *.txt
    // and a;b stay literal because nothing expands them.
    struct Case {
        QString line;
        QStringList args;
        bool ok;
    } cases[] = {
        {QString(), {}, true},
        {QStringLiteral("   "), {}, true},
        {QStringLiteral("a b  c"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, true},
        {QStringLiteral("\"my notes.txt\" -x"), {QStringLiteral("my notes.txt"), QStringLiteral("-x")}, true},
        {QStringLiteral("'it''s' \"a \\\"q\\\"\""), {QStringLiteral("its"), QStringLiteral("a \"q\"")}, true},
        {QStringLiteral("a\\ b"), {QStringLiteral("a b")}, true},
        {QStringLiteral("$HOME *.txt a;b"), {QStringLiteral("$HOME"), QStringLiteral("*.txt"), QStringLiteral("a;b")},
         true},
        {QStringLiteral("'line\nbreak'"), {QStringLiteral("line\nbreak")}, true},
        {QStringLiteral("\"unclosed"), {}, false},
        {QStringLiteral("'unclosed"), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QStringList args;
        QString error;
        // The error text is only checked for failures; on success, the exact argument list must
        // match.
        EXPECT_EQ(splitArguments(c.line, &args, &error), c.ok);
        if (c.ok)
            EXPECT_EQ(args, c.args);
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

TEST(CommandLine, QuotedNamesComeBackUnchangedThroughSplittingAndTheRealShell)
{
    // Plain names stay bare, and a name with a space is wrapped in double quotes.
    EXPECT_EQ(shellQuote(QStringLiteral("notes.txt")), QStringLiteral("notes.txt"));
    EXPECT_EQ(shellQuote(QStringLiteral("my notes.txt")), QStringLiteral("\"my notes.txt\""));
    EXPECT_EQ(shellQuote(QStringLiteral("/home/u/My Files")), QStringLiteral("\"/home/u/My Files\""));
    for (const QString& name : kHardNames) {
        SCOPED_TRACE(name.toStdString());
        const QString q = shellQuote(name);
        QStringList args;
        // " next" is appended to prove that the quoted word ends where it should and does not
        // swallow the word after it.
        ASSERT_TRUE(splitArguments(q + QStringLiteral(" next"), &args));
        EXPECT_EQ(args, (QStringList{name, QStringLiteral("next")}));
        // Shells that are not installed are skipped. printf '%s' adds no newline, so the shell's
        // output must equal the name byte for byte.
        for (const char* shell : {"/bin/sh", "/bin/bash"}) {
            if (!QFileInfo::exists(QString::fromLatin1(shell)))
                continue;
            QProcess p;
            p.start(QString::fromLatin1(shell), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + q});
            ASSERT_TRUE(p.waitForFinished());
            EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), name) << shell;
        }
    }
}

TEST(Terminal, ChoiceOrderAndHowEachTakesTheCommand)
{
    FakeDesktop desk;
    // No terminal at all.
    EXPECT_TRUE(findTerminal(QString()).program.isEmpty());
    // The message shown when no terminal is found must mention xterm.
    EXPECT_TRUE(noTerminalMessage().contains(QStringLiteral("xterm")));

    // A common one on PATH.
    const QString xterm = desk.addRecorder(QStringLiteral("xterm"));
    Terminal t = findTerminal(QString());
    EXPECT_EQ(t.program, xterm);
    // xterm takes the command after "-e".
    EXPECT_EQ(t.execPrefix, QStringList{QStringLiteral("-e")});

    // x-terminal-emulator comes first and is known by what it links to.
    const QString gnome = desk.addRecorder(QStringLiteral("gnome-terminal"));
    // The link is reported as the program, but its prefix "--" is the one for gnome-terminal,
    // which shows the prefix is chosen by the link's target.
    QFile::link(gnome, desk.bin() + QStringLiteral("/x-terminal-emulator"));
    t = findTerminal(QString());
    EXPECT_EQ(t.program, desk.bin() + QStringLiteral("/x-terminal-emulator"));
    EXPECT_EQ(t.execPrefix, QStringList{QStringLiteral("--")});

    // $TERMINAL, with options of its own, before everything.
    const QString kitty = desk.addRecorder(QStringLiteral("kitty"));
    // The first word of the TERMINAL value is resolved as the program; its remaining words make up
    // execPrefix, here {"--single-instance"}.
    t = findTerminal(QStringLiteral("kitty --single-instance"));
    EXPECT_EQ(t.program, kitty);
    EXPECT_EQ(t.execPrefix, QStringList{QStringLiteral("--single-instance")});
    // A $TERMINAL that is not installed is passed over.
    EXPECT_EQ(findTerminal(QStringLiteral("zx-no-such-terminal")).program,
              desk.bin() + QStringLiteral("/x-terminal-emulator"));

    // The prefix depends on the terminal's name alone. foot takes the command directly with an
    // empty prefix, and an unknown name falls back to "-e".
    struct Case {
        const char* program;
        QStringList prefix;
    } cases[] = {{"xfce4-terminal", {QStringLiteral("-x")}}, {"konsole", {QStringLiteral("-e")}},
                 {"wezterm", {QStringLiteral("start"), QStringLiteral("--")}}, {"foot", {}},
                 {"some-new-terminal", {QStringLiteral("-e")}}};
    for (const Case& c : cases)
        EXPECT_EQ(terminalExecPrefix(QString::fromLatin1(c.program)), c.prefix) << c.program;

    // lxterminal takes the command as one string.
    const QString lx = desk.addRecorder(QStringLiteral("lxterminal"));
    // For lxterminal, the command is joined into one string, and the word with a space is quoted:
    // "ls -l".
    const QStringList cmd = terminalCommand({lx, {QStringLiteral("-e")}},
                                            {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("ls -l")});
    EXPECT_EQ(cmd, (QStringList{lx, QStringLiteral("-e"), QStringLiteral("/bin/sh -c \"ls -l\"")}));
}

TEST(Associations, SetAndResetThroughGioReadBackFromMimeappsList)
{
    FakeDesktop desk;
    // Content types come from GIO and the shared MIME database that FakeDesktop links in; an
    // unknown extension gives an empty type.
    EXPECT_EQ(contentTypeForExtension(QStringLiteral("txt")), QStringLiteral("text/plain"));
    EXPECT_EQ(contentTypeForExtension(QStringLiteral("zxnosuchextension")), QString());
    // Upper-case extensions still match, and a directory flag of true gives inode/directory
    // whatever the extension is.
    EXPECT_EQ(contentTypeForName(QStringLiteral("Notes.TXT"), false), QStringLiteral("text/plain"));
    EXPECT_EQ(contentTypeForName(QStringLiteral("photos.txt"), true), QStringLiteral("inode/directory"));
    EXPECT_FALSE(contentTypeDescription(QStringLiteral("text/plain")).isEmpty());

    const QString app = desk.addApplication(QStringLiteral("zxtest-editor.desktop"), QStringLiteral("editor"),
                                            {QStringLiteral("text/plain")});
    // Nothing has made a program the default for PDF yet, so the result is empty.
    EXPECT_EQ(defaultProgramForType(QStringLiteral("application/pdf")), QString());
    // The editor declares only text/plain, yet it can still be made the default for PDF.
    ASSERT_TRUE(setDefaultProgramForType(QStringLiteral("application/pdf"), app));
    EXPECT_EQ(defaultProgramForType(QStringLiteral("application/pdf")), app);
    EXPECT_TRUE(userAssociationExists(QStringLiteral("application/pdf")));
    const QString mimeapps = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list");
    // The choice is written to the user's mimeapps.list as a "type=desktop-id" line.
    EXPECT_TRUE(readFile(mimeapps).contains("application/pdf=zxtest-editor.desktop"));

    // A program without a .desktop file: GIO writes one of the user's own.
    const QString prog = desk.addRecorder(QStringLiteral("my viewer"));
    ASSERT_TRUE(setDefaultProgramForType(QStringLiteral("image/png"), prog));
    const QString made = defaultProgramForType(QStringLiteral("image/png"));
    EXPECT_TRUE(made.startsWith(desk.applicationsDir())) << made.toStdString();
    // The path contains a space, so Exec quotes it.
    EXPECT_TRUE(readFile(made).contains(QByteArray("Exec=\"" + prog.toUtf8())));

    // Reset: the user's choice is gone, the other type's stays.
    EXPECT_TRUE(resetTypeAssociations(QStringLiteral("application/pdf")));
    EXPECT_EQ(defaultProgramForType(QStringLiteral("application/pdf")), QString());
    // Resetting removes every mention of the type from mimeapps.list.
    EXPECT_FALSE(readFile(mimeapps).contains("application/pdf"));
    EXPECT_TRUE(userAssociationExists(QStringLiteral("image/png")));

    // The association works: opening a PNG starts the program with the file.
    const QString png = desk.root() + QStringLiteral("/pic ture.png");
    writeFile(png, QByteArray::fromHex("89504e470d0a1a0a"));
    // The StartRequest fields are the file, its arguments, the elevation flag and the working
    // directory.
    EXPECT_EQ(startFile({png, {}, false, desk.root()}), StartResult::Started);
    EXPECT_EQ(desk.waitForStart(QStringLiteral("my viewer")).args, QStringList{png});
}

TEST(Launch, OpenRunElevateAndEveryFailureCode)
{
    FakeDesktop desk;
    desk.addApplication(QStringLiteral("zxtest-text.desktop"), QStringLiteral("texteditor"),
                        {QStringLiteral("text/plain")});
    // texteditor becomes the text/plain default, and the document and .desktop cases below depend
    // on it.
    desk.setDefault(QStringLiteral("text/plain"), QStringLiteral("zxtest-text.desktop"));
    const QString dir = desk.root() + QStringLiteral("/work dir");
    QDir().mkpath(dir);
    // The apostrophe checks that the path reaches the application unchanged.
    const QString note = dir + QStringLiteral("/it's a note.txt");
    writeFile(note, "hello\n");

    // A document opens in the default application of its type, the name intact.
    EXPECT_EQ(startFile({note, {}, false, dir}), StartResult::Started);
    Recorded r = desk.waitForStart(QStringLiteral("texteditor"));
    EXPECT_EQ(r.args, QStringList{note});
    EXPECT_EQ(r.stdoutTarget, QStringLiteral("/dev/null"));
    EXPECT_NE(r.session, qint64(getsid(0)));
    // Started through GIO, too, it is not left as our child.
    int status = 0;
    // waitPid finding no child shows that a start through GIO leaves nothing to reap either.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);

    // A script with the execute bit runs itself, in the working directory,
    // its arguments unchanged; a relative path is taken from there.
    const QString script = dir + QStringLiteral("/run me.sh");
    // The script execs the recorder through a single-quoted path; "$@" passes each argument
    // through unchanged.
    writeFile(script, "#!/bin/sh\nexec '" + desk.addRecorder(QStringLiteral("script")).toUtf8() + "' \"$@\"\n");
    makeExecutable(script);
    // "./run me.sh" is resolved against dir, not against the test's own working directory.
    EXPECT_EQ(startFile({QStringLiteral("./run me.sh"), kHardNames, false, dir}), StartResult::Started);
    r = desk.waitForStart(QStringLiteral("script"));
    EXPECT_EQ(r.args, kHardNames);
    EXPECT_EQ(r.cwd, dir);

    // A file with an execute bit that is no program (as on a vfat stick) opens by its type.
    const QString exeText = dir + QStringLiteral("/readme.txt");
    writeFile(exeText, "just text\n");
    // Only the execute bit is set on plain text, so startFile has to fall back to opening the file
    // by its type.
    makeExecutable(exeText);
    EXPECT_EQ(startFile({exeText, {}, false, dir}), StartResult::Started);
    EXPECT_EQ(desk.waitForStart(QStringLiteral("texteditor")).args, QStringList{exeText});

    // A .desktop file starts its application with the arguments as files.
    const QString launcher = desk.addApplication(QStringLiteral("zxtest-launcher.desktop"), QStringLiteral("launched"),
                                                 {}, QStringLiteral("%F"));
    // The relative name is resolved against dir, so the application receives the full path of the
    // note.
    EXPECT_EQ(startFile({launcher, {QStringLiteral("it's a note.txt")}, false, dir}), StartResult::Started);
    EXPECT_EQ(desk.waitForStart(QStringLiteral("launched")).args, QStringList{note});

    // Elevated: through pkexec, with the full path and the arguments.
    QString missing;
    // pkexec is not on PATH yet, so the start fails and `missing` names the program that was not
    // found.
    EXPECT_EQ(startFile({script, {QStringLiteral("a b")}, true, dir}, &missing), StartResult::FileNotFound);
    EXPECT_EQ(missing, QStringLiteral("pkexec"));
    desk.addRecorder(QStringLiteral("pkexec"));
    EXPECT_EQ(startFile({script, {QStringLiteral("a b")}, true, dir}), StartResult::Started);
    // pkexec receives the full path of the script first, followed by its arguments.
    EXPECT_EQ(desk.waitForStart(QStringLiteral("pkexec")).args, (QStringList{script, QStringLiteral("a b")}));
    // Elevating a document that is not a program gives NoAssociation.
    EXPECT_EQ(startFile({note, {}, true, dir}), StartResult::NoAssociation);

    // Failures.
    const QString garbage = dir + QStringLiteral("/garbage");
    writeFile(garbage, QByteArray("\x7f" "ELF\x01\x02\x03 broken", 14));
    makeExecutable(garbage);
    const QString odd = dir + QStringLiteral("/data.zxnosuchtype");
    // The extension has no known type, so no application can open the file.
    writeFile(odd, QByteArray("\x00\x01\x02\x03", 4));
    const QString badDesktop = dir + QStringLiteral("/bad.desktop");
    writeFile(badDesktop, "not a desktop file\n");
    // The execute bit is set on a .desktop file that cannot be parsed; this should give
    // AssociationIncomplete, not a run attempt.
    makeExecutable(badDesktop);
    struct Case {
        const char* what;
        StartRequest req;
        StartResult expected;
        QString missing;
    } cases[] = {
        {"missing file", {dir + QStringLiteral("/gone.txt"), {}, false, dir}, StartResult::FileNotFound,
         dir + QStringLiteral("/gone.txt")},
        {"missing program name", {QStringLiteral("zx-no-such-editor"), {}, false, dir}, StartResult::FileNotFound,
         QStringLiteral("zx-no-such-editor")},
        // A bare name is never taken from the working directory.
        {"bare name in the directory", {QStringLiteral("run me.sh"), {}, false, dir}, StartResult::FileNotFound,
         QStringLiteral("run me.sh")},
        {"missing directory", {note, {}, false, dir + QStringLiteral("/gone")}, StartResult::PathNotFound, QString()},
        {"wrong format", {garbage, {}, false, dir}, StartResult::BadFormat, QString()},
        {"no application", {odd, {}, false, dir}, StartResult::NoAssociation, QString()},
        {"broken .desktop", {badDesktop, {}, false, dir}, StartResult::AssociationIncomplete, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString m;
        EXPECT_EQ(startFile(c.req, &m), c.expected);
        // `missing` is only compared in the cases that name a missing file or program.
        if (!c.missing.isEmpty()) {
            EXPECT_EQ(m, c.missing);
        }
    }
}

TEST(DesktopLinks, WrittenValidAndReplacedWhole)
{
    FakeDesktop desk;
    // The desktop folder follows the XDG_DESKTOP_DIR that FakeDesktop wrote.
    EXPECT_EQ(desktopDir(), desk.desktopFolder());
    const QString docs = desk.root() + QStringLiteral("/docs");
    QDir().mkpath(docs);
    const QString note = docs + QStringLiteral("/notes & plans.txt");
    writeFile(note, "n");
    const QString tool = docs + QStringLiteral("/my tool");
    writeFile(tool, "#!/bin/sh\n");
    makeExecutable(tool);

    QString written, error;
    // The link file is the given name with ".desktop" appended; the & and the spaces are kept in
    // it.
    ASSERT_TRUE(writeDesktopLink(desktopDir(), note, QStringLiteral("notes & plans.txt"), false, &written, &error));
    EXPECT_EQ(written, desk.desktopFolder() + QStringLiteral("/notes & plans.txt.desktop"));
    QSettings link(written, QSettings::IniFormat);
    EXPECT_EQ(link.value(QStringLiteral("Desktop Entry/Type")).toString(), QStringLiteral("Link"));
    // In the URL, spaces become %20 while & is kept as is, giving ".../notes%20&%20plans.txt".
    EXPECT_EQ(link.value(QStringLiteral("Desktop Entry/URL")).toString(),
              QStringLiteral("file://") + docs + QStringLiteral("/notes%20&%20plans.txt"));
    // The link is made executable.
    EXPECT_TRUE(QFileInfo(written).isExecutable());

    // With the program flag set, the link is an Application: Exec holds the quoted path, and Path
    // is the folder that holds the program.
    ASSERT_TRUE(writeDesktopLink(desktopDir(), tool, QStringLiteral("my tool"), true, &written));
    const QByteArray text = readFile(written);
    EXPECT_TRUE(text.contains("Type=Application"));
    EXPECT_TRUE(text.contains(QByteArray("Exec=\"" + tool.toUtf8() + "\""))) << text.constData();
    EXPECT_TRUE(text.contains(QByteArray("Path=" + docs.toUtf8())));

    // The desktop's own checker accepts both.
    for (const QString& f : QDir(desk.desktopFolder()).entryList(QDir::Files)) {
        QProcess v;
        v.start(QStringLiteral("desktop-file-validate"), {desk.desktopFolder() + QLatin1Char('/') + f});
        // If desktop-file-validate cannot be started, the rest of the test is skipped.
        if (!v.waitForStarted())
            GTEST_SKIP() << "desktop-file-validate is not installed";
        v.waitForFinished();
        EXPECT_EQ(v.exitCode(), 0) << f.toStdString() << v.readAllStandardOutput().constData();
    }

    // Replacing: the old link gives way to a complete new one of the same name.
    writeFile(desk.desktopFolder() + QStringLiteral("/my tool.desktop"), "old");
    ASSERT_TRUE(writeDesktopLink(desktopDir(), tool, QStringLiteral("my tool"), true, &written));
    EXPECT_TRUE(readFile(written).startsWith("[Desktop Entry]"));

    // An unwritable desktop folder is reported, not ignored.
    const QString ro = desk.root() + QStringLiteral("/ro");
    QDir().mkpath(ro);
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner);
    // When running as root, the folder stays writable despite its mode, so the failure case is
    // only checked when writing is really refused.
    if (access(ro.toUtf8().constData(), W_OK) != 0) {
        EXPECT_FALSE(writeDesktopLink(ro, note, QStringLiteral("n"), false, &written, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(DesktopTools, SettingsAndServiceMenusFromDesktopFiles)
{
    FakeDesktop desk;
    // FakeDesktop hides the system's applications, so at first no settings application is found.
    EXPECT_EQ(firstInstalledApplication(systemSettingsApplications()), QString());
    desk.addApplication(QStringLiteral("systemsettings.desktop"), QStringLiteral("settings"), {});
    // Installed while we run: GIO notices it.
    EXPECT_TRUE(waitUntil([] { return !firstInstalledApplication(systemSettingsApplications()).isEmpty(); }));
    EXPECT_EQ(firstInstalledApplication(systemSettingsApplications()), QStringLiteral("systemsettings.desktop"));
    // The application is started by its desktop id, with no files and no working directory.
    ASSERT_EQ(launchDesktopApplication(QStringLiteral("systemsettings.desktop"), {}, QString()), StartResult::Started);
    EXPECT_TRUE(desk.waitForStart(QStringLiteral("settings")).found);

    // A service menu for text files with two actions, one for images.
    const QString menus = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kio/servicemenus");
    const QString act = desk.addRecorder(QStringLiteral("action"));
    writeFile(menus + QStringLiteral("/text.desktop"),
              "[Desktop Entry]\nType=Service\nMimeType=text/plain;\nActions=upper;count\n"
              "[Desktop Action upper]\nName=Make upper case\nExec=" + act.toUtf8() + " upper %F\n"
              "[Desktop Action count]\nName=Count words\nExec=" + act.toUtf8() + " count %f\n");
    writeFile(menus + QStringLiteral("/image.desktop"),
              "[Desktop Entry]\nType=Service\nMimeType=image/*;\nActions=rot\n"
              "[Desktop Action rot]\nName=Rotate\nExec=" + act.toUtf8() + " %F\n");
    writeFile(menus + QStringLiteral("/any.desktop"),
              "[Desktop Entry]\nType=Service\nMimeType=all/allfiles;\nActions=hash\n"
              "[Desktop Action hash]\nName=Checksum\nExec=" + act.toUtf8() + " %F\n");
    auto names = [](const QList<ServiceAction>& l) {
        QStringList out;
        for (const ServiceAction& a : l)
            out << a.name;
        out.sort();
        return out;
    };
    EXPECT_EQ(names(serviceActionsFor({QStringLiteral("text/x-csrc")})),
              (QStringList{QStringLiteral("Checksum"), QStringLiteral("Count words"), QStringLiteral("Make upper case")}));
    // For a mixed selection, only an action that matches every type is offered, and only the
    // all/allfiles one does.
    EXPECT_EQ(names(serviceActionsFor({QStringLiteral("image/png"), QStringLiteral("text/plain")})),
              QStringList{QStringLiteral("Checksum")});
    // A folder gets no actions, not even the all/allfiles one.
    EXPECT_EQ(names(serviceActionsFor({QStringLiteral("inode/directory")})), QStringList());

    const QList<ServiceAction> l = serviceActionsFor({QStringLiteral("text/plain")});
    for (const ServiceAction& a : l) {
        if (a.name != QLatin1String("Make upper case"))
            continue;
        const QString f1 = desk.root() + QStringLiteral("/a b.txt");
        const QString f2 = desk.root() + QStringLiteral("/c'd.txt");
        writeFile(f1, "x");
        writeFile(f2, "y");
        // %F passes both files as separate arguments after the fixed word "upper".
        ASSERT_TRUE(runServiceAction(a, {f1, f2}));
        EXPECT_EQ(desk.waitForStart(QStringLiteral("action")).args, (QStringList{QStringLiteral("upper"), f1, f2}));
    }
}

TEST(OpenWith, ApplicationsOfTheTypeDefaultFirstStartedDetached)
{
    FakeDesktop desk;
    desk.addApplication(QStringLiteral("zxtest-a.desktop"), QStringLiteral("appa"), {QStringLiteral("text/plain")});
    desk.addApplication(QStringLiteral("zxtest-b.desktop"), QStringLiteral("appb"), {QStringLiteral("text/plain")});
    desk.setDefault(QStringLiteral("text/plain"), QStringLiteral("zxtest-b.desktop"));
    const QString f = desk.root() + QStringLiteral("/a \"b\" c.txt");
    writeFile(f, "text\n");
    // Building the application index is required for the choices below; if it fails, the test is
    // skipped.
    if (!desk.indexApplications())
        GTEST_SKIP() << "update-desktop-database is not installed";
    QList<AppChoice> apps;
    // The type comes from the name alone: a file that cannot be read (here:
    // not there at all, as behind a hung mount) gets the same choices.
    const QString type = contentTypeForName(QStringLiteral("unreachable.txt"), false);
    // The list is polled until both applications show up.
    waitUntil([&] {
        apps = applicationsForType(type);
        return apps.size() == 2;
    });
    ASSERT_EQ(apps.size(), 2);
    // The default application comes first and is flagged as the default.
    EXPECT_EQ(apps.at(0).id, QStringLiteral("zxtest-b.desktop"));
    EXPECT_TRUE(apps.at(0).isDefault);
    QString error;
    // Any installed application of the type can be started by id, not only the default.
    ASSERT_TRUE(launchApplication(QStringLiteral("zxtest-a.desktop"), {f}, &error));
    const Recorded r = desk.waitForStart(QStringLiteral("appa"));
    EXPECT_EQ(r.args, QStringList{f});
    EXPECT_EQ(r.stdoutTarget, QStringLiteral("/dev/null"));
    EXPECT_NE(r.session, qint64(getsid(0)));
    // An id that is not installed fails, and the error names that id.
    EXPECT_FALSE(launchApplication(QStringLiteral("zxtest-none.desktop"), {f}, &error));
    EXPECT_EQ(error, QStringLiteral("The application zxtest-none.desktop is not installed."));
}

// The opening, running and desktop commands against a fake desktop: what
// reaches the started programs, which message each failure shows, the
// command box's script, associations read back through GIO, shortcuts.
#include "platform/associations.h"
#include "platform/desktop.h"
#include "platform/openwith.h"
#include "shell/commandline.h"
#include "shell/shellcommands.h"

#include "fakedesktop.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zx;
using namespace zx::test;
using platform::StartResult;

namespace {

// Panels are numbered 1 to 3 and stored at index panel - 1; panel 1 is active unless a test
// changes it.
class FakeHost : public ShellHost {
public:
    QString dirs[3];
    QString current[3];
    bool currentIsDir[3] = {false, false, false};
    int active = 1;
    QString editor, viewer, data;
    bool zips = false, pause = true;
    int highlightDraws = 0, renameQuits = 0;

    int activePanel() const override { return active; }
    QString panelDir(int panel) const override { return dirs[panel - 1]; }
    // Reports no entry when the panel's current name is empty, as in a panel with nothing
    // selected.
    bool currentEntry(int panel, QString* name, bool* isdir) const override
    {
        *name = current[panel - 1];
        *isdir = currentIsDir[panel - 1];
        return !name->isEmpty();
    }
    // Counters record how often the commands asked the panel to redraw or to close the rename box.
    void drawhighlightbar(int) override { ++highlightDraws; }
    void focusactivepanel() override {}
    void updatedrivespaceindicators() override {}
    void quitrenamebox() override { ++renameQuits; }
    QString editorProgram() const override { return editor; }
    QString viewerProgram() const override { return viewer; }
    bool viewZips() const override { return zips; }
    bool pauseInDos() const override { return pause; }
    void setPauseInDos(bool on) override { pause = on; }
    QString dataDir() const override { return data; }
    QStringList companions;
    QStringList companionViewerPlaces() const override { return companions; }
};

// A fake desktop, a panel directory with a few files, the host and the commands.
struct Bench {
    FakeDesktop desk;
    ScriptedUserInterface ui;
    FakeHost host;
    // The commands are built from host and ui, declared before them, so both exist for the
    // commands' whole life.
    ShellCommands cmds{host, ui};
    QString dir;

    Bench()
    {
        // A space in the folder name checks that paths reach started programs as one argument.
        dir = desk.root() + QStringLiteral("/My Files");
        QDir().mkpath(dir);
        QDir().mkpath(dir + QStringLiteral("/sub dir"));
        writeFile(dir + QStringLiteral("/notes.txt"), "notes\n");
        // The name holds ".zip" though its extension is .txt, and Photos.RAR has an upper-case
        // extension; both test how archives are recognised.
        writeFile(dir + QStringLiteral("/archive.zip.txt"), "not really\n");
        writeFile(dir + QStringLiteral("/Photos.RAR"), "rar\n");
        host.dirs[0] = dir;
        // The middle panel's folder is never created; only its path is used.
        host.dirs[1] = desk.root() + QStringLiteral("/Middle Dir");
        host.dirs[2] = QStringLiteral("/");
        host.data = desk.root() + QStringLiteral("/data");
        QDir().mkpath(host.data);
        // text/plain opens in the "texteditor" recorder, so opening any .txt file is seen as a
        // start of it.
        desk.addApplication(QStringLiteral("zxtest-text.desktop"), QStringLiteral("texteditor"),
                            {QStringLiteral("text/plain")});
        desk.setDefault(QStringLiteral("text/plain"), QStringLiteral("zxtest-text.desktop"));
        // SHELL is set so command-box starts run under /bin/sh, which the expected arguments name.
        qputenv("SHELL", "/bin/sh");
    }
    void select(const QString& name, bool isdir = false)
    {
        host.current[host.active - 1] = name;
        host.currentIsDir[host.active - 1] = isdir;
    }
    // Writes a shell script that execs the named recorder with all its arguments, and makes it
    // owner-executable, so it counts as a program that records how it was started.
    QString script(const QString& name, const QString& recorder)
    {
        const QString path = dir + QLatin1Char('/') + name;
        writeFile(path, "#!/bin/sh\nexec '" + desk.addRecorder(recorder).toUtf8() + "' \"$@\"\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    bool settle() { return waitUntil([&] { return cmds.launcher().pending() == 0; }); }
    // Starts run through the launcher, and failures can be reported only after it has no pending
    // start, so messages are read after settling.
    QStringList messages()
    {
        settle();
        return ui.messages();
    }
};

}  // namespace

TEST(ExFile, EveryResultHasItsMessage)
{
    // Each case gives a start result, whether the start was elevated, the text expected and the
    // kind of message.
    struct Case {
        StartResult r;
        bool elevate;
        QString text;
        MsgKind kind;
    } cases[] = {
        {StartResult::FileNotFound, false, QStringLiteral("my prog not found"), MsgKind::Error},
        {StartResult::PathNotFound, false, QStringLiteral("Path not found"), MsgKind::Error},
        {StartResult::NoMemory, false, QStringLiteral("Not enough memory"), MsgKind::Error},
        {StartResult::BadFormat, false, QStringLiteral(".EXE is of wrong format"), MsgKind::Error},
        {StartResult::AssociationIncomplete, false, QStringLiteral("Filename association is incomplete or invalid"),
         MsgKind::Error},
        {StartResult::NoAssociation, true, QStringLiteral("Unable to open. Must be an executable file."),
         MsgKind::Information},
        {StartResult::NoAssociation, false, QStringLiteral("There is no application associated with this filename"),
         MsgKind::Information},
        {StartResult::Failed, false, QStringLiteral("Cannot execute program"), MsgKind::Error},
        {StartResult::Started, false, QString(), MsgKind::Error},
    };
    for (const Case& c : cases) {
        // kind starts as Warning so a result that sets no kind would show as a mismatch; for
        // Started the text is empty and the kind is not checked.
        MsgKind kind = MsgKind::Warning;
        EXPECT_EQ(Launcher::messageFor(c.r, QStringLiteral("my prog"), c.elevate, &kind), c.text);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(kind, c.kind) << c.text.toStdString();
        }
    }
}

TEST(ShellCommands, OpenFileAndZipListings)
{
    Bench b;
    // notes.txt is text/plain, so it opens in the type's default application with its full path as
    // the only argument.
    b.cmds.openFile(b.dir + QStringLiteral("/notes.txt"), b.dir);
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("texteditor")).args, QStringList{b.dir + QStringLiteral("/notes.txt")});
    // A file that does not exist is reported by its full path and nothing starts.
    b.cmds.openFile(b.dir + QStringLiteral("/gone.txt"), b.dir);
    EXPECT_EQ(b.messages(), QStringList{b.dir + QStringLiteral("/gone.txt not found")});

    // ViewZips: ".zip" anywhere in the name shows the listing.
    b.ui.clear();
    b.host.zips = true;
    b.cmds.openFile(b.dir + QStringLiteral("/archive.zip.txt"), b.dir);
    // With no archive window set up the commands say so instead of opening the file.
    EXPECT_EQ(b.messages(), QStringList{archiveWindowMissingMessage()});
    QString shown;
    // The viewer receives the path and the kind; here the text ".zip" inside the name makes it a
    // Zip listing even though the extension is .txt.
    b.cmds.archiveViewer = [&](const QString& p, ArchiveKind k) {
        shown = p + (k == ArchiveKind::Zip ? QStringLiteral(" zip") : QStringLiteral(" rar"));
        return true;
    };
    b.cmds.openFile(b.dir + QStringLiteral("/archive.zip.txt"), b.dir);
    EXPECT_EQ(shown, b.dir + QStringLiteral("/archive.zip.txt zip"));
    EXPECT_EQ(b.desk.starts(QStringLiteral("texteditor")), 0);
}

// Enter on a launcher from a download asks first, No being the default;
// Run starts it, Open as Text shows it in the text editor.
TEST(ShellCommands, UntrustedLaunchersAskFirst)
{
    Bench b;
    const QString evil = b.desk.addRecorder(QStringLiteral("evil"));
    // A launcher named to look like a picture, whose Exec line runs the "evil" recorder.
    const QString photo = b.dir + QStringLiteral("/photo.jpg.desktop");
    writeFile(photo, "[Desktop Entry]\nType=Application\nName=photo\nExec=" + evil.toUtf8() + "\n");
    struct Case {
        const char* what;
        int button;
        const char* started;   // the recorder that starts, if any
    } cases[] = {
        {"No", UntrustedNo, nullptr},
        {"Escape or closed", -1, nullptr},
        {"Open as Text", UntrustedOpenAsText, "texteditor"},
        {"Run", UntrustedRun, "evil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.ui.clear();
        b.ui.expectAsk(kAskUntrusted, [&](Question& q) {
            EXPECT_EQ(q.text, QStringLiteral("photo.jpg.desktop is an untrusted application launcher. Run it anyway?"));
            EXPECT_EQ(q.defaultButton, UntrustedNo);
            EXPECT_EQ(q.cancelButton, UntrustedNo);
            // Both the default and the cancel button are No, so Enter or Escape on the question
            // never runs the launcher.
            return c.button < 0 ? q.cancelButton : c.button;
        });
        const int evilBefore = b.desk.starts(QStringLiteral("evil"));
        const int textBefore = b.desk.starts(QStringLiteral("texteditor"));
        b.cmds.openFile(photo, b.dir);
        EXPECT_TRUE(b.messages().isEmpty());
        EXPECT_EQ(b.ui.pendingAnswers(), 0);
        if (c.started) {
            EXPECT_TRUE(waitUntil([&] { return b.desk.starts(QString::fromLatin1(c.started)) > 0; }));
        }
        QTest::qWait(200);
        // A bool added to an int counts as 0 or 1, so exactly one start is expected only for the
        // matching button; the wait above gives any unwanted start time to show.
        EXPECT_EQ(b.desk.starts(QStringLiteral("evil")), evilBefore + (c.button == UntrustedRun));
        EXPECT_EQ(b.desk.starts(QStringLiteral("texteditor")), textBefore + (c.button == UntrustedOpenAsText));
    }
}

// Alt+Enter with parameters on a file that has the execute bit but is no
// program says so instead of opening it without them.
TEST(ShellCommands, ParametersForAFileThatIsNoProgramAreNotDropped)
{
    Bench b;
    const QString f = b.dir + QStringLiteral("/vfat.txt");
    writeFile(f, "text\n");
    // The file has the execute bit but holds plain text, neither a compiled program nor a script
    // with "#!".
    QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    b.select(QStringLiteral("vfat.txt"));
    b.ui.expectAsk(kAskParams, [](Question& q) {
        // fields[0] is the parameter line the user typed; returning 0 accepts the dialog.
        q.fields[0].value = QStringLiteral("--flag");
        return 0;
    });
    b.cmds.execwithparam();
    EXPECT_EQ(b.messages(), QStringList{QStringLiteral("vfat.txt is not a program (neither compiled nor a script "
                                                       "starting with \"#!\"): the parameters cannot be passed to it")});
    QTest::qWait(200);
    // The file must not fall back to its text editor with the parameters silently lost.
    EXPECT_EQ(b.desk.starts(QStringLiteral("texteditor")), 0);
}

TEST(ShellCommands, RunWithParametersPassesNamesIntact)
{
    Bench b;
    b.script(QStringLiteral("Run Me.sh"), QStringLiteral("prog"));
    b.select(QStringLiteral("Run Me.sh"));
    // A name holding a single quote, double quotes, a semicolon, a dollar sign and a newline, each
    // of which a shell would read specially.
    const QString odd = QStringLiteral("it's \"a\"; $x\nline.txt");
    // The user inserts the file name and the middle directory with Alt+F and
    // Alt+M (the dialog's insertions arrive as fields) and types around them.
    b.ui.expectAsk(kAskParams, [&](Question& q) {
        // The dialog offers ready-made insertions: fields[1] is the quoted file name with a
        // trailing space, fields[3] the quoted middle panel's folder.
        EXPECT_EQ(q.fields.value(1).value, QStringLiteral("\"Run Me.sh\" "));
        EXPECT_EQ(q.fields.value(3).value, QStringLiteral("\"") + b.host.dirs[1] + QStringLiteral("\""));
        q.fields[0].value = QStringLiteral("-v ") + q.fields.value(1).value + q.fields.value(3).value +
                            QLatin1Char(' ') + zx::insertionText(odd, false);
        return 0;
    });
    b.cmds.execwithparam();
    const Recorded r = b.desk.waitForStart(QStringLiteral("prog"));
    // Quotes are removed and the words split, so the script's recorder sees four arguments; the
    // start runs in the active panel's folder.
    EXPECT_EQ(r.args, (QStringList{QStringLiteral("-v"), QStringLiteral("Run Me.sh"), b.host.dirs[1], odd}));
    EXPECT_EQ(r.cwd, b.dir);
    EXPECT_TRUE(b.messages().isEmpty());

    // Parameters for a document: refused, the name as it is on disk.
    b.select(QStringLiteral("notes.txt"));
    b.ui.expectAsk(kAskParams, [](Question& q) {
        q.fields[0].value = QStringLiteral("a b");
        return 0;
    });
    b.cmds.execwithparam();
    // A document with parameters is refused, named as on disk without its folder.
    EXPECT_EQ(b.messages(), QStringList{QStringLiteral("notes.txt is not an executable file")});
    // No parameters: any file opens.
    b.ui.expectAsk(kAskParams, [](Question&) { return 0; });
    b.cmds.execwithparam();
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("texteditor")).args, QStringList{b.dir + QStringLiteral("/notes.txt")});
    // An unmatched quote is reported, nothing starts.
    b.ui.clear();
    b.select(QStringLiteral("Run Me.sh"));
    b.ui.expectAsk(kAskParams, [](Question& q) {
        // An opening quote with no closing one cannot be parsed, so one message is shown and
        // nothing starts.
        q.fields[0].value = QStringLiteral("\"open");
        return 0;
    });
    b.cmds.execwithparam();
    EXPECT_EQ(b.messages().size(), 1);
    // Cancelled: nothing happens.
    b.ui.expectAsk(kAskParams, [](Question& q) {
        q.fields[0].value = QStringLiteral("ignored");
        // Returning 1 cancels the dialog; the typed text is neither run nor kept.
        return 1;
    });
    b.cmds.execwithparam();
    b.settle();
    EXPECT_EQ(b.desk.starts(QStringLiteral("prog")), 0);
}

TEST(ShellCommands, ParameterHistoryKeepsEightCaseSensitive)
{
    QStringList h;
    // Nine entries with a limit of eight leave "cmd 9" in front and drop "cmd 1", so "cmd 2" is
    // last.
    for (int i = 1; i <= 9; ++i)
        addToHistory(h, QStringLiteral("cmd %1").arg(i));
    EXPECT_EQ(h.size(), 8);
    EXPECT_EQ(h.first(), QStringLiteral("cmd 9"));
    EXPECT_EQ(h.last(), QStringLiteral("cmd 2"));
    // An entry already present and an empty one both leave the front unchanged.
    addToHistory(h, QStringLiteral("cmd 5"));
    addToHistory(h, QString());
    EXPECT_EQ(h.first(), QStringLiteral("cmd 9"));
    // Comparison is case-sensitive, so "CMD 5" is a new entry and goes in front.
    addToHistory(h, QStringLiteral("CMD 5"));
    EXPECT_EQ(h.first(), QStringLiteral("CMD 5"));

    // The dialog is given the history, newest first.
    Bench b;
    b.script(QStringLiteral("p.sh"), QStringLiteral("prog"));
    b.select(QStringLiteral("p.sh"));
    b.cmds.paramHistory = {QStringLiteral("one"), QStringLiteral("two")};
    b.ui.expectAsk(kAskParams, [](Question& q) {
        // The parameter dialog has seven fields, and fields[5] carries the history with its newest
        // entry first.
        EXPECT_EQ(q.fields.size(), 7);
        EXPECT_EQ(q.fields.value(5).value, QStringLiteral("one"));
        q.fields[0].value = QStringLiteral("three");
        return 0;
    });
    b.cmds.execwithparam();
    // The accepted parameters join the history in front of the two that were there.
    EXPECT_EQ(b.cmds.paramHistory, (QStringList{QStringLiteral("three"), QStringLiteral("one"), QStringLiteral("two")}));
    b.settle();
}

TEST(ShellCommands, EditorAndViewerChoices)
{
    Bench b;
    b.select(QStringLiteral("notes.txt"));
    const QString full = b.dir + QStringLiteral("/notes.txt");

    // No editor program and no built-in editor yet: said so.
    b.cmds.runeditor(true);
    // With no editor program and no built-in editor, runeditor only shows the fixed message.
    EXPECT_EQ(b.messages(), QStringList{builtInEditorMissingMessage()});
    QStringList opened;
    b.cmds.builtInEditor = [&](const QString& p) {
        opened << p;
        return true;
    };
    b.cmds.runeditor(true);
    b.cmds.runeditor(false);
    // runeditor(true) passes the current file's full path, runeditor(false) opens the editor with
    // no file and so an empty path.
    EXPECT_EQ(opened, (QStringList{full, QString()}));

    // "EditorProgram": a path, or a program with options of its own.
    b.desk.addRecorder(QStringLiteral("my editor"));
    // The setting names a program whose own name holds a space; the trailing spaces are dropped
    // and the inner one kept, so the path still finds it.
    b.host.editor = b.desk.bin() + QStringLiteral("/my editor  ");
    b.cmds.runeditor(true);
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("my editor")).args, QStringList{full});
    b.cmds.runeditor(false);
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("my editor")).args, QStringList());
    b.desk.addRecorder(QStringLiteral("emacsclient"));
    // A setting that is not a path is split into the program and its own options, and the file is
    // added after them.
    b.host.editor = QStringLiteral("emacsclient -c");
    b.cmds.runeditor(true);
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("emacsclient")).args, (QStringList{QStringLiteral("-c"), full}));
    b.host.editor = QStringLiteral("zx-no-such-editor");
    b.ui.clear();
    // A missing editor is reported by name, and the built-in editor is not used instead, so it
    // still has only its two opens.
    b.cmds.runeditor(true);
    EXPECT_EQ(b.messages(), QStringList{QStringLiteral("zx-no-such-editor not found")});
    EXPECT_EQ(opened.size(), 2);

    // Directories are neither edited nor viewed.
    b.ui.clear();
    // A directory as the current entry is refused by both the editor and the viewer, each with its
    // own message.
    b.select(QStringLiteral("sub dir"), true);
    b.cmds.runeditor(true);
    b.cmds.executeviewer();
    EXPECT_EQ(b.messages(),
              (QStringList{QStringLiteral("Cannot edit a directory entry"), QStringLiteral("Cannot view a directory entry")}));

    // Viewer: none chosen opens the type's application; a chosen one gets the full path.
    b.select(QStringLiteral("notes.txt"));
    // With no viewer set, the file opens in its type's application; a named viewer gets the full
    // path.
    b.cmds.executeviewer();
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("texteditor")).args, QStringList{full});
    b.desk.addRecorder(QStringLiteral("viewer"));
    b.host.viewer = QStringLiteral("viewer");
    b.cmds.executeviewer();
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("viewer")).args, QStringList{full});

    // Archives go to the archive window.
    QStringList shown;
    b.cmds.archiveViewer = [&](const QString& p, ArchiveKind k) {
        shown << p + (k == ArchiveKind::Zip ? QStringLiteral(" zip") : QStringLiteral(" rar"));
        return true;
    };
    b.select(QStringLiteral("archive.zip.txt"));
    b.cmds.executeviewer();
    // The .RAR extension in upper case still counts as a RAR archive.
    b.select(QStringLiteral("Photos.RAR"));
    b.cmds.executeviewer();
    EXPECT_EQ(shown, (QStringList{b.dir + QStringLiteral("/archive.zip.txt zip"), b.dir + QStringLiteral("/Photos.RAR rar")}));
    b.settle();
}

TEST(ShellCommands, CompanionViewerWhenTheSettingIsEmptyOrNamesIt)
{
    Bench b;
    b.select(QStringLiteral("notes.txt"));
    const QString full = b.dir + QStringLiteral("/notes.txt");
    // Installed in the second place looked at; the first is missing.
    const QString companion = b.desk.addRecorder(QStringLiteral("zxview-installed"));
    // The first place does not exist and the second holds the recorder, so the companion is found
    // in the second place.
    b.host.companions = {b.desk.root() + QStringLiteral("/lib/zarvex/zxview"), companion};
    // An empty setting, the companion's name, and the name padded with spaces all start the
    // companion with the file and in the panel's folder.
    for (const QString& setting : {QString(), QStringLiteral("zxview"), QStringLiteral("  zxview ")}) {
        b.host.viewer = setting;
        b.cmds.executeviewer();
        const Recorded r = b.desk.waitForStart(QStringLiteral("zxview-installed"));
        EXPECT_EQ(r.args, QStringList{full}) << setting.toStdString();
        EXPECT_EQ(r.cwd, b.dir);
    }
    // The same start for a file of the archive window.
    b.cmds.viewordfile(b.dir + QStringLiteral("/archive.zip.txt"), b.dir);
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("zxview-installed")).args,
              QStringList{b.dir + QStringLiteral("/archive.zip.txt")});
    EXPECT_EQ(b.desk.starts(QStringLiteral("texteditor")), 0);

    // Not installed: an empty setting opens the file's application; a
    // setting that names it says that it is missing.
    b.host.companions = {b.desk.root() + QStringLiteral("/lib/zarvex/zxview")};
    b.host.viewer.clear();
    b.cmds.executeviewer();
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("texteditor")).args, QStringList{full});
    b.host.viewer = QStringLiteral("zxview");
    b.ui.clear();
    b.cmds.executeviewer();
    // Naming a companion that is not installed reports it missing rather than falling back to the
    // file's application.
    EXPECT_EQ(b.messages(), QStringList{QStringLiteral("zxview not found")});
}

TEST(ShellCommands, OpenElevatedThroughPkexec)
{
    Bench b;
    const QString prog = b.script(QStringLiteral("tool.sh"), QStringLiteral("tool"));
    b.select(QStringLiteral("tool.sh"));
    b.cmds.openElevated();
    // pkexec is not on the fake desktop yet, so the start fails with its name.
    EXPECT_EQ(b.messages(), QStringList{QStringLiteral("pkexec not found")});
    b.desk.addRecorder(QStringLiteral("pkexec"));
    b.cmds.openElevated();
    const Recorded r = b.desk.waitForStart(QStringLiteral("pkexec"));
    // pkexec is given the program's full path as its only argument and runs in the panel's folder.
    EXPECT_EQ(r.args, QStringList{prog});
    EXPECT_EQ(r.cwd, b.dir);
    b.ui.clear();
    b.select(QStringLiteral("notes.txt"));
    b.cmds.openElevated();
    // A document is refused for an elevated start with the executable-only message.
    EXPECT_EQ(b.messages(), QStringList{QStringLiteral("Unable to open. Must be an executable file.")});
}

TEST(ShellCommands, CommandBoxWithAndWithoutPause)
{
    Bench b;
    b.select(QStringLiteral("notes.txt"));
    // The command holds a quoted name with a space, so it is written to the script exactly as the
    // shell should read it.
    const QString command = QStringLiteral("ls -l ") + insertionText(QStringLiteral("my notes.txt"), true);

    // No terminal emulator anywhere: a clear message.
    b.ui.expectAsk(kAskDosCommand, [&](Question& q) {
        q.fields[0].value = command;
        return 0;
    });
    b.cmds.dosbuttonClick();
    // The command box closes any open rename box before it asks.
    EXPECT_EQ(b.host.renameQuits, 1);
    ASSERT_EQ(b.messages().size(), 1);
    // With no terminal recorder installed, the one message names the missing terminal emulator.
    EXPECT_TRUE(b.ui.messages().first().contains(QStringLiteral("terminal emulator")));

    // With pause: ZXtemp.sh holds the command and the wait; the terminal runs it.
    b.ui.clear();
    const QString xterm = b.desk.addRecorder(QStringLiteral("xterm"));
    b.ui.expectAsk(kAskDosCommand, [&](Question& q) {
        // The pause box starts checked because the host's pause setting is on; fields[5] shows the
        // earlier command, so even the failed run was added to the history.
        EXPECT_TRUE(q.checks.value(0).checked);
        EXPECT_EQ(q.fields.value(5).value, command);   // the history
        q.fields[0].value = command;
        return 0;
    });
    b.cmds.dosbuttonClick();
    Recorded r = b.desk.waitForStart(QStringLiteral("xterm"));
    const QString script = b.host.data + QStringLiteral("/ZXtemp.sh");
    // With pause, the terminal runs /bin/sh on ZXtemp.sh in the data folder, in the panel's
    // folder.
    EXPECT_EQ(r.args, (QStringList{QStringLiteral("-e"), QStringLiteral("/bin/sh"), script}));
    EXPECT_EQ(r.cwd, b.dir);
    // The script is the command, a newline, then a prompt and a read that wait for Enter.
    EXPECT_EQ(readFile(script), command.toUtf8() + "\nprintf 'Press Enter to continue . . . '; read zxpause\n");
    struct stat st {};
    ASSERT_EQ(stat(script.toUtf8().constData(), &st), 0);
    // Mode 0600 means only the owner can read or write the script; it needs no execute bit since
    // /bin/sh is given its path.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The same command run again is not added twice.
    EXPECT_EQ(b.cmds.dosHistory, QStringList{command});

    // The script as written runs under the shell and waits for Enter.
    {
        QProcess sh;
        sh.setWorkingDirectory(b.dir);
        sh.start(QStringLiteral("/bin/sh"), {script});
        ASSERT_TRUE(sh.waitForStarted());
        // Writing a newline and closing input answers the read, so the script ends instead of
        // waiting.
        sh.write("\n");
        sh.closeWriteChannel();
        ASSERT_TRUE(sh.waitForFinished());
        EXPECT_TRUE(sh.readAllStandardOutput().contains("Press Enter to continue"));
    }

    // Without pause (the check box cleared): the shell runs the command itself.
    b.ui.expectAsk(kAskDosCommand, [&](Question& q) {
        q.checks[0].checked = false;
        q.fields[0].value = QStringLiteral("make; echo done");
        return 0;
    });
    b.cmds.dosbuttonClick();
    r = b.desk.waitForStart(QStringLiteral("xterm"));
    // Without pause no script is written; /bin/sh -c gets the command as a single argument.
    EXPECT_EQ(r.args, (QStringList{QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                   QStringLiteral("make; echo done")}));
    // Clearing the box in an accepted dialog stores the setting back in the host.
    EXPECT_FALSE(b.host.pause);

    // Escape: nothing runs, the check box's state is kept.
    b.ui.expectAsk(kAskDosCommand, [&](Question& q) {
        // The box is checked but the dialog cancelled, and the host's setting still becomes true,
        // so the box's state is kept on cancel as well.
        q.checks[0].checked = true;
        q.fields[0].value = QStringLiteral("never");
        return 1;
    });
    b.cmds.dosbuttonClick();
    EXPECT_TRUE(b.host.pause);

    // A data folder that cannot be written: the command runs without the pause.
    QFile::remove(script);
    QFile::setPermissions(b.host.data, QFile::ReadOwner | QFile::ExeOwner);
    // The owner may still be able to write, as a privileged user can, so this step runs only when
    // access() reports the folder unwritable.
    if (access(b.host.data.toUtf8().constData(), W_OK) != 0) {
        b.ui.expectAsk(kAskDosCommand, [&](Question& q) {
            q.fields[0].value = QStringLiteral("date");
            return 0;
        });
        b.cmds.dosbuttonClick();
        r = b.desk.waitForStart(QStringLiteral("xterm"));
        // When the script cannot be written the command still runs, through -c without the pause,
        // and no script is left behind.
        EXPECT_EQ(r.args, (QStringList{QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                       QStringLiteral("date")}));
        EXPECT_FALSE(QFile::exists(script));
    }
    // Write permission is restored so the folder can be cleaned up.
    QFile::setPermissions(b.host.data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Dos prompt: the interactive shell in the panel's directory.
    b.cmds.DosPromptClick();
    r = b.desk.waitForStart(QStringLiteral("xterm"));
    EXPECT_EQ(r.args, (QStringList{QStringLiteral("-e"), QStringLiteral("/bin/sh")}));
    EXPECT_EQ(r.cwd, b.dir);
    EXPECT_TRUE(b.messages().isEmpty());
}

TEST(ShellCommands, AssociationsCreatedAndDeleted)
{
    Bench b;
    // An application that claims no type.
    const QString app = b.desk.addApplication(QStringLiteral("zxtest-c.desktop"), QStringLiteral("ceditor"), {});
    writeFile(b.dir + QStringLiteral("/report.draft.pdf"), "%PDF-1.4\n");
    writeFile(b.dir + QStringLiteral("/README"), "r\n");
    writeFile(b.dir + QStringLiteral("/data.zxnosuchext"), "?");
    b.script(QStringLiteral("run.sh"), QStringLiteral("prog"));

    struct Refusal {
        QString name;
        bool isdir;
        bool create;
        QString message;
    } refusals[] = {
        {QStringLiteral("sub dir"), true, true, QStringLiteral("Cannot create an association for a directory")},
        {QStringLiteral("sub dir"), true, false, QStringLiteral("Directories do not have an association")},
        {QStringLiteral("run.sh"), false, true, QStringLiteral("Cannot associate executable files.")},
        {QStringLiteral("README"), false, true, QStringLiteral("File name has no extension (eg, '.doc')")},
        {QStringLiteral("README"), false, false, QStringLiteral("File name has no extension (eg, '.doc')")},
        {QStringLiteral("data.zxnosuchext"), false, false,
         QStringLiteral("This file is currently unassociated with any program")},
        {QStringLiteral("report.draft.pdf"), false, false,
         QStringLiteral("This file is currently unassociated with any program")},
    };
    // Each refusal is tried with a cleared message log; the messages are joined with "|" so any
    // second message would make the comparison fail.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(QString(r.name + QLatin1Char(' ') + r.message).toStdString());
        b.ui.clear();
        b.select(r.name, r.isdir);
        r.create ? b.cmds.createAssociation() : b.cmds.deleteAssociation();
        EXPECT_EQ(b.messages().join(QLatin1Char('|')).toStdString(), r.message.toStdString());
    }
    b.ui.clear();
    b.select(QStringLiteral("data.zxnosuchext"));
    b.cmds.createAssociation();
    // An extension with no known type is reported with the extension in the message.
    EXPECT_TRUE(b.messages().value(0).contains(QStringLiteral(".zxnosuchext")));

    // Create for report.draft.pdf works on "pdf": the dialog names the type.
    b.ui.clear();
    b.select(QStringLiteral("report.draft.pdf"));
    b.ui.expectAsk(kAskAssoc, [&](Question& q) {
        // The dialog heading starts with the last extension in upper case and names its type,
        // application/pdf, and the program field starts empty.
        EXPECT_TRUE(q.text.startsWith(QStringLiteral(".PDF (")));
        EXPECT_TRUE(q.text.contains(QStringLiteral("application/pdf")));
        EXPECT_EQ(q.fields.value(0).value, QString());
        q.fields[0].value = b.dir + QStringLiteral("/no such program");
        return 0;
    });
    b.cmds.createAssociation();
    // A program path that does not exist is refused before any association is written.
    EXPECT_EQ(b.messages(), QStringList{QStringLiteral("Program file does not exist")});
    b.ui.clear();
    b.ui.expectAsk(kAskAssoc, [&](Question& q) {
        q.fields[0].value = app;
        return 0;
    });
    b.cmds.createAssociation();
    EXPECT_EQ(b.messages(), QStringList{QStringLiteral("Done!")});
    // The default program read back for the type is the application's own path.
    EXPECT_EQ(platform::defaultProgramForType(QStringLiteral("application/pdf")), app);

    // Asked again: "already associated"; No, or Cancel in the dialog, changes nothing.
    b.ui.clear();
    // An existing association asks before changing it; No ends the command there.
    b.ui.expectConfirm(false);
    b.cmds.createAssociation();
    b.settle();
    EXPECT_TRUE(b.ui.shown(QStringLiteral("Files of type .PDF (")));
    EXPECT_TRUE(b.ui.shown(QStringLiteral(" are already associated with a program.")));
    EXPECT_TRUE(b.ui.shown(QStringLiteral("Do you want to change their association?")));
    b.ui.expectConfirm(true);
    // On Yes the dialog is pre-filled with the current program; cancelling it leaves the
    // association unchanged and shows nothing.
    b.ui.expectAsk(kAskAssoc, [&](Question& q) {
        EXPECT_EQ(q.fields.value(0).value, app);
        q.fields[0].value = QStringLiteral("/bin/true");
        return 1;
    });
    b.cmds.createAssociation();
    b.settle();
    EXPECT_EQ(platform::defaultProgramForType(QStringLiteral("application/pdf")), app);
    EXPECT_TRUE(b.messages().isEmpty());

    // Delete looks after the first full stop: report.draft.pdf -> "backup.c", still C source.
    b.ui.expectConfirm(false);
    b.cmds.deleteAssociation();
    // Delete names the type from everything after the first full stop, "DRAFT.PDF", and asks for
    // confirmation.
    EXPECT_TRUE(b.ui.shown(QStringLiteral("Files of type .DRAFT.PDF (")));
    EXPECT_TRUE(b.ui.shown(QStringLiteral("Are you sure you want to delete this association?")));
    EXPECT_EQ(platform::defaultProgramForType(QStringLiteral("application/pdf")), app);
    b.ui.expectConfirm(true);
    b.cmds.deleteAssociation();
    EXPECT_EQ(b.messages(), QStringList{QStringLiteral("Done!")});
    // Once deleted, no default program is left for application/pdf.
    EXPECT_EQ(platform::defaultProgramForType(QStringLiteral("application/pdf")), QString());

    // A user config folder that cannot be written: the association fails, and says so.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The user's mimeapps.list is removed and the folder named by XDG_CONFIG_HOME made read-only,
    // so a new association has nowhere to be written.
    QFile::remove(config + QStringLiteral("/mimeapps.list"));
    QFile::setPermissions(config, QFile::ReadOwner | QFile::ExeOwner);
    if (access(config.toUtf8().constData(), W_OK) != 0) {
        b.ui.clear();
        b.ui.expectAsk(kAskAssoc, [&](Question& q) {
            q.fields[0].value = app;
            return 0;
        });
        b.cmds.createAssociation();
        EXPECT_EQ(b.messages(), QStringList{QStringLiteral("Could not perform the association")});
    }
    // Write permission is restored so the folder can be cleaned up.
    QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(ShellCommands, DesktopShortcutToolsAndLookUp)
{
    Bench b;
    b.select(QStringLiteral("notes.txt"));
    b.cmds.createDesktopShortcut();
    b.settle();
    // The shortcut is written to the desktop folder as the file name plus ".desktop", as a link
    // entry.
    const QString link = b.desk.desktopFolder() + QStringLiteral("/notes.txt.desktop");
    ASSERT_TRUE(QFile::exists(link));
    EXPECT_TRUE(readFile(link).contains("Type=Link"));
    EXPECT_TRUE(b.ui.messages().isEmpty());

    // System tools: a clear message when the desktop has none, else started.
    b.cmds.systemProperties();
    b.cmds.addRemovePrograms();
    // With neither tool installed, each command shows one message naming a tool it looks for.
    ASSERT_EQ(b.messages().size(), 2);
    EXPECT_TRUE(b.ui.messages().at(0).contains(QStringLiteral("gnome-control-center")));
    EXPECT_TRUE(b.ui.messages().at(1).contains(QStringLiteral("gnome-software")));
    b.desk.addApplication(QStringLiteral("org.gnome.Settings.desktop"), QStringLiteral("settings"), {});
    b.desk.addApplication(QStringLiteral("org.kde.discover.desktop"), QStringLiteral("discover"), {});
    // Installed while we run: GIO notices them.
    EXPECT_TRUE(waitUntil([] {
        return !platform::firstInstalledApplication(platform::softwareManagerApplications()).isEmpty() &&
               !platform::firstInstalledApplication(platform::systemSettingsApplications()).isEmpty();
    }));
    b.cmds.systemProperties();
    b.cmds.addRemovePrograms();
    EXPECT_TRUE(b.desk.waitForStart(QStringLiteral("settings")).found);
    EXPECT_TRUE(b.desk.waitForStart(QStringLiteral("discover")).found);

    // The web look-up: the fixed query, the name between the two %22, encoded.
    const QString url = ShellCommands::lookupUrl(QStringLiteral("a&b c.txt"));
    EXPECT_TRUE(url.contains(QStringLiteral("hl=en&lr=&rls=GGLG%2CGGLG%3A2006-02%2CGGLG%3Aen&q=%22a%26b%20c.txt%22&btnG=Search")));
    b.ui.clear();
    b.cmds.lookupFileName();
    // With no https handler set, the look-up only shows the message.
    EXPECT_EQ(b.messages(), QStringList{QStringLiteral("No web browser is set up on this desktop.")});
    b.desk.addApplication(QStringLiteral("zxtest-browser.desktop"), QStringLiteral("browser"),
                          {QStringLiteral("x-scheme-handler/https")}, QStringLiteral("%u"));
    b.desk.setDefault(QStringLiteral("x-scheme-handler/https"), QStringLiteral("zxtest-browser.desktop"));
    // Set up while we run: GIO notices it.
    ASSERT_TRUE(waitUntil([] { return !platform::defaultProgramForType(QStringLiteral("x-scheme-handler/https")).isEmpty(); }));
    b.ui.clear();
    b.cmds.lookupFileName();
    // The browser gets exactly the URL that lookupUrl builds for the current file's name.
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("browser")).args, QStringList{ShellCommands::lookupUrl(QStringLiteral("notes.txt"))});
    EXPECT_TRUE(b.messages().isEmpty());
}

// A type without an application: Enter offers the choice of one (every
// installed application), the choice opens the file and, as the type's
// default, opens it the next time without asking.
TEST(ShellCommands, NoApplicationForTheTypeOffersTheChoice)
{
    Bench b;
    b.desk.addApplication(QStringLiteral("zxtest-hex.desktop"), QStringLiteral("hexviewer"),
                          {QStringLiteral("application/x-zxtest-nothing")});
    // Indexing the applications needs update-desktop-database; without it the test is skipped.
    if (!b.desk.indexApplications())
        GTEST_SKIP() << "update-desktop-database is not installed";
    const auto installed = [](const QString& id) {
        for (const platform::AppChoice& a : platform::allApplications())
            if (a.id == id)
                return true;
        return false;
    };
    // The new application is waited for until GIO lists it among all installed applications.
    ASSERT_TRUE(waitUntil([&] { return installed(QStringLiteral("zxtest-hex.desktop")); }));
    const QString blob = b.dir + QStringLiteral("/blob.zxq");
    ASSERT_TRUE(writeFile(blob, QByteArray("\x00\x01\x02\x03\xfe\xff\x10\x80", 8)));
    const QString type = platform::contentTypeOfFile(blob);
    // The file's content gives it the generic binary type, which no test application claims.
    ASSERT_EQ(type, QStringLiteral("application/octet-stream"));

    QString heading;
    QStringList offered;
    b.ui.expectAsk(kAskOpenWith, [&](Question& q) {
        heading = q.text;
        // Fields after the first two are the offered applications; each is recorded as its label
        // and the first line of its value.
        for (const Question::Field& f : q.fields.mid(2))
            offered << f.label + QLatin1Char(' ') + f.value.section(QLatin1Char('\n'), 0, 0);
        // fields[0] takes the chosen application's id, and checking the box makes it the type's
        // default.
        q.fields[0].value = QStringLiteral("zxtest-hex.desktop");
        q.checks[0].checked = true;   // "Use as default for this type"
        return 0;
    });
    b.cmds.openFile(blob, b.dir);
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("hexviewer")).args, QStringList{blob});
    EXPECT_TRUE(b.messages().isEmpty());
    EXPECT_EQ(b.ui.pendingAnswers(), 0);
    // The heading joins the no-application text and the choice prompt with "\r".
    EXPECT_TRUE(heading.startsWith(QStringLiteral("There is no application associated with this filename\r"
                                                  "Choose an application for blob.zxq")))
        << heading.toStdString();
    // Every installed application is offered under "Other", not only the ones claiming the type.
    EXPECT_TRUE(offered.contains(QStringLiteral("Other zxtest-hex.desktop")));
    EXPECT_TRUE(offered.contains(QStringLiteral("Other zxtest-text.desktop")));
    // The default read back is the desktop file's path, so only its ending is compared.
    EXPECT_TRUE(platform::defaultProgramForType(type).endsWith(QStringLiteral("/zxtest-hex.desktop")));

    // Now the type has its application: Enter opens at once.
    b.cmds.openFile(blob, b.dir);
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("hexviewer")).args, QStringList{blob});
    EXPECT_TRUE(b.messages().isEmpty());
    // Resetting the type brings back the no-application state, so the next open asks again.
    platform::resetTypeAssociations(type);

    // Cancelled: nothing starts, nothing is said.
    const int before = b.desk.starts(QStringLiteral("hexviewer"));
    // Answering 1 cancels the choice.
    b.ui.expectAsk(kAskOpenWith, 1);
    b.cmds.openFile(blob, b.dir);
    // Both the answer and any start must be done before the messages are checked.
    ASSERT_TRUE(waitUntil([&] { return b.ui.pendingAnswers() == 0 && b.cmds.launcher().pending() == 0; }));
    EXPECT_TRUE(b.messages().isEmpty());
    // The extra wait gives a wrong start time to show up before the count is compared.
    QTest::qWait(300);
    EXPECT_EQ(b.desk.starts(QStringLiteral("hexviewer")), before);
}

// "Open with" - "Other application..." on a file that has applications: the
// type's applications first (the default marked), and a typed command runs
// with the file; as the default it is kept as the user's own application.
TEST(ShellCommands, OtherApplicationAndATypedCommand)
{
    Bench b;
    if (!b.desk.indexApplications())
        GTEST_SKIP() << "update-desktop-database is not installed";
    const QString tool = b.desk.addRecorder(QStringLiteral("mytool"));
    b.select(QStringLiteral("notes.txt"));
    QString heading;
    QStringList offered;
    b.ui.expectAsk(kAskOpenWith, [&](Question& q) {
        heading = q.text;
        for (const Question::Field& f : q.fields.mid(2))
            offered << f.label + QLatin1Char(' ') + f.value.section(QLatin1Char('\n'), 0, 0);
        // fields[1] is a typed command: the quoted tool path and a quoted option value, to which
        // the file is added as the last argument.
        q.fields[1].value = QLatin1Char('\'') + tool + QStringLiteral("' --from \"zx\"");
        q.checks[0].checked = true;
        return 0;
    });
    b.cmds.openWithChooser();
    const QString notes = b.dir + QStringLiteral("/notes.txt");
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("mytool")).args,
              (QStringList{QStringLiteral("--from"), QStringLiteral("zx"), notes}));
    EXPECT_TRUE(b.messages().isEmpty());
    // The heading names the file and, in parentheses, its type.
    EXPECT_TRUE(heading.startsWith(QStringLiteral("Open notes.txt (")));
    EXPECT_TRUE(heading.endsWith(QStringLiteral(") with:")));
    ASSERT_FALSE(offered.isEmpty());
    // The type's applications come first, and its default is listed under "Default".
    EXPECT_EQ(offered.first(), QStringLiteral("Default zxtest-text.desktop"));
    // The typed command is now what text files open with.
    b.cmds.openFile(notes, b.dir);
    // Kept as the type's default, the typed command now opens text files, and the text editor is
    // never started.
    EXPECT_EQ(b.desk.waitForStart(QStringLiteral("mytool")).args.last(), notes);
    EXPECT_EQ(b.desk.starts(QStringLiteral("texteditor")), 0);
}

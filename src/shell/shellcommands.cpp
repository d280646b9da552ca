// The shell commands: opening, running, the editor and viewer, associations, shortcuts, system tools, the web look-up.
#include "shell/shellcommands.h"

#include "platform/associations.h"
#include "platform/cmdline.h"
#include "platform/desktop.h"
#include "platform/launch.h"
#include "platform/openwith.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "platform/terminal.h"
#include "shell/commandline.h"

#include <QFileInfo>
#include <QUrl>

namespace zx {

using platform::StartResult;

namespace {

StartOutcome outcomeOf(StartResult r, const QString& missing, const QString& detail)
{
    StartOutcome o;
    o.result = r;
    o.missing = missing;
    o.detail = detail;
    return o;
}

StartOutcome failure(const QString& message, MsgKind kind)
{
    StartOutcome o;
    o.result = StartResult::Failed;
    o.message = message;
    o.kind = kind;
    return o;
}

// Runs the command line in the terminal emulator (off the UI thread).
StartOutcome runInTerminal(const QStringList& command, const QString& workdir)
{
    // The TERMINAL environment variable is passed to findTerminal as the user's choice of
    // terminal. An empty program means none was found at all.
    const platform::Terminal t = platform::findTerminal(qEnvironmentVariable("TERMINAL"));
    if (t.program.isEmpty())
        return failure(platform::noTerminalMessage(), MsgKind::Error);
    const int e = platform::spawnDetached(platform::terminalCommand(t, command), workdir);
    // spawnDetached's return is mapped as follows: 0 is Started, and a negative value is
    // PathNotFound. ENOENT means the terminal program itself is missing, so its name is reported.
    // Any other error number is Failed.
    if (e == 0)
        return outcomeOf(StartResult::Started, {}, {});
    if (e < 0)
        return outcomeOf(StartResult::PathNotFound, {}, {});
    return outcomeOf(e == ENOENT ? StartResult::FileNotFound : StartResult::Failed, t.program, {});
}

// The program of a setting and the arguments it carries ("emacsclient -c").
void programOfSetting(const QString& setting, QString* program, QStringList* args)
{
    *program = setting;
    args->clear();
    QStringList words;
    // An existing path is taken whole, even with blanks in it. Otherwise a setting that splits
    // into two or more words gives program "emacsclient" and args ["-c"] for "emacsclient -c". One
    // word, or a line that cannot be split, stays the program with no arguments.
    if (!QFileInfo::exists(setting) && platform::splitArguments(setting, &words) && words.size() > 1) {
        *program = words.takeFirst();
        *args = words;
    }
}

}  // namespace

QStringList ShellHost::companionViewerPlaces() const
{
    return platform::companionProgramPlaces(QStringLiteral("zxview"));
}

QString builtInEditorMissingMessage()
{
    return QStringLiteral("The built-in editor is not available yet. Choose an editor program in the "
                          "configuration (key i) to edit files.");
}

QString archiveWindowMissingMessage()
{
    return QStringLiteral("The archive window is not available yet.");
}

ShellCommands::ShellCommands(ShellHost& host, UserInterface& ui) : host_(host), ui_(ui), launcher_(ui) {}

bool ShellCommands::current(QString* name, bool* isdir, QString* full) const
{
    const int p = host_.activePanel();
    // An empty name or "." means there is no usable entry, but ".." passes. full is the panel's
    // directory joined with the name.
    if (!host_.currentEntry(p, name, isdir) || *name == QLatin1String(".") || name->isEmpty())
        return false;
    *full = platform::makefullname(host_.panelDir(p), *name);
    return true;
}

void ShellCommands::afterStart()
{
    // Each start redraws the active panel's highlight bar.
    host_.drawhighlightbar(host_.activePanel());
}

void ShellCommands::viewArchive(const QString& path, ArchiveKind kind)
{
    // A missing archiveViewer and one that returns false both lead to the same message.
    if (!archiveViewer || !archiveViewer(path, kind))
        ui_.message(archiveWindowMissingMessage(), MsgKind::Information);
}

// ---- opening and running ---------------------------------------------------

void ShellCommands::openFile(const QString& fullPath, const QString& workdir)
{
    const QString name = fullPath.section(QLatin1Char('/'), -1);
    // With viewZips on, a name the archives code recognises opens in the archive window, except
    // RAR. Every other file goes to the desktop's launcher.
    if (host_.viewZips()) {
        // RAR archives open with their program, as before.
        const std::optional<ArchiveKind> kind = archives::archiveKindOfName(name);
        if (kind && *kind != ArchiveKind::Rar) {
            viewArchive(fullPath, *kind);
            return;
        }
    }
    // A type without an application: the choice of one instead of only
    // "There is no application associated with this filename".
    launcher_.run([fullPath, workdir] {
        StartOutcome o;
        o.request = {fullPath, {}, false, workdir};   // an untrusted launcher is asked about
        o.result = platform::startFile(o.request, &o.missing, &o.detail);
        if (o.result == StartResult::NoAssociation)
            o.quiet = true;
        else if (o.result != StartResult::Started)
            o.message = Launcher::messageFor(o.result, o.missing, false, &o.kind);
        return o;
    }, [this, fullPath, workdir](StartResult r) {
        if (r == StartResult::NoAssociation)
            chooseApplication({fullPath}, workdir, true);
    });
    afterStart();
}

void ShellCommands::openWithChooser()
{
    QString name, full;
    bool isdir = false;
    if (!current(&name, &isdir, &full))
        return;
    // noneForType is false, so the question names the type's applications unless the desktop has
    // none for it.
    chooseApplication({full}, host_.panelDir(host_.activePanel()), false);
}

void ShellCommands::chooseApplication(const QStringList& paths, const QString& workdir, bool noneForType)
{
    if (paths.isEmpty())
        return;
    // The type and the applications are read off this thread (the file may
    // sit on a slow volume; the desktop's application folders are read).
    launcher_.offThread([this, paths, workdir, noneForType]() -> std::function<void()> {
        const QString type = platform::contentTypeOfFile(paths.first());
        QList<platform::AppChoice> forType = platform::applicationsForType(type);
        const QList<platform::AppChoice> all = platform::allApplications();
        const QString tt = typeText(type);
        // The values read off the thread are copied in. The returned lambda asks the question and
        // starts the program.
        return [this, paths, workdir, noneForType, type, forType, all, tt] {
            const QString name = paths.first().section(QLatin1Char('/'), -1);
            Question q;
            q.id = kAskOpenWith;
            q.title = QStringLiteral("Open with");
            if (noneForType || forType.isEmpty())
                q.text = QStringLiteral("There is no application associated with this filename\r") +
                         QStringLiteral("Choose an application for ") + name + tt + QLatin1Char(':');
            else
                q.text = QStringLiteral("Open ") + name + tt + QStringLiteral(" with:");
            q.buttons = {QStringLiteral("&Open"), QStringLiteral("Cancel")};
            q.defaultButton = 0;
            q.cancelButton = 1;
            // Fields 0 and 1 carry the answer: an application id or a command line. The rest list
            // the choices as "id\nname", labelled Default, Type or Other for the UI to show.
            q.fields = {{QStringLiteral("Application"), QString()}, {QStringLiteral("Command"), QString()}};
            for (const platform::AppChoice& a : forType)
                q.fields << Question::Field{a.isDefault ? QStringLiteral("Default") : QStringLiteral("Type"),
                                            a.id + QLatin1Char('\n') + a.name};
            for (const platform::AppChoice& a : all)
                q.fields << Question::Field{QStringLiteral("Other"), a.id + QLatin1Char('\n') + a.name};
            q.checks = {{QStringLiteral("Use as default for this type"), false}};
            // A cancel redraws the highlight bar, but an Ok with both answers empty returns
            // without it.
            if (ui_.ask(q) != 0) {
                afterStart();
                return;
            }
            const QString app = q.fields.value(0).value.trimmed();
            const QString command = q.fields.value(1).value.trimmed();
            const bool makeDefault = q.checks.value(0).checked;
            if (app.isEmpty() && command.isEmpty())
                return;
            launcher_.run([app, command, makeDefault, type, paths, workdir] {
                StartOutcome o;
                // When a new default is wanted and the type is known, it is set before the launch,
                // and a failure stops the launch. A non-empty command takes precedence over the
                // application.
                if (makeDefault && !type.isEmpty()) {
                    QString error;
                    const bool set = command.isEmpty() ? platform::setDefaultApplication(app, type, &error)
                                                       : platform::setCommandAsDefault(command, type, &error);
                    if (!set) {
                        o.result = StartResult::Failed;
                        o.message = QStringLiteral("Could not perform the association") +
                                    (error.isEmpty() ? QString() : QLatin1Char('\r') + error);
                        return o;
                    }
                }
                o.result = command.isEmpty() ? platform::launchDesktopApplication(app, paths, workdir, &o.detail)
                                             : platform::launchCommandLine(command, paths, workdir, &o.detail);
                // AssociationIncomplete is reported as a program that is not installed. Other
                // failures name the command or application and add the detail.
                if (o.result == StartResult::AssociationIncomplete)
                    o.message = QStringLiteral("The application %1 is not installed.").arg(app.isEmpty() ? command : app);
                else if (o.result != StartResult::Started)
                    o.message = QStringLiteral("Cannot start ") + (app.isEmpty() ? command : app) +
                                (o.detail.isEmpty() ? QString() : QStringLiteral(": ") + o.detail);
                return o;
            });
            afterStart();
        };
    });
}

void ShellCommands::fillInsertions(Question& q, const QStringList& history) const
{
    const int p = host_.activePanel();
    QString name;
    bool isdir = false;
    const bool has = host_.currentEntry(p, &name, &isdir) && !name.isEmpty();
    // The field order matters. 0 is the command line (the answer), 1 the file name, and 2 to 4 the
    // directories of panels 1 to 3. History entries follow. A panel with no directory gives an
    // empty insertion.
    q.fields << Question::Field{QStringLiteral("Command line"), QString()};
    q.fields << Question::Field{QStringLiteral("File name"), has ? insertionText(name, true) : QString()};
    const char* dirs[3] = {"Left dir", "Middle dir", "Right dir"};
    for (int i = 0; i < 3; ++i) {
        const QString d = host_.panelDir(i + 1);
        q.fields << Question::Field{QString::fromLatin1(dirs[i]), d.isEmpty() ? QString() : insertionText(d, false)};
    }
    for (const QString& h : history)
        q.fields << Question::Field{QStringLiteral("History"), h};
}

void ShellCommands::execwithparam()
{
    const int p = host_.activePanel();
    QString name, full;
    bool isdir = false;
    if (!current(&name, &isdir, &full))
        return;
    Question q;
    q.id = kAskParams;
    q.title = QStringLiteral("Program Parameters");
    q.buttons = {QStringLiteral("Ok"), QStringLiteral("Cancel")};
    q.cancelButton = 1;
    fillInsertions(q, paramHistory);
    const int b = ui_.ask(q);
    // The line is read even after a cancel, but it is used only after Ok.
    const QString line = q.fields.value(0).value;
    if (b != 0) {
        host_.drawhighlightbar(p);
        return;
    }
    // The line joins the history before it is split, so a line with bad quoting is kept for
    // correcting.
    addToHistory(paramHistory, line);
    QStringList args;
    QString error;
    // A line that cannot be split ends the command with the error and no highlight redraw.
    if (!platform::splitArguments(line, &args, &error)) {
        ui_.message(error, MsgKind::Error);
        return;
    }
    const QString dir = host_.panelDir(p);
    // A blank or whitespace-only line counts as no parameters. The file is then started like any
    // other, with no executable check.
    const bool withArgs = !line.trimmed().isEmpty();
    launcher_.run([name, full, args, dir, withArgs] {
        // Parameters go only to a program: a file with an execute bit or a .desktop file.
        if (withArgs && !platform::isExecutableOrDesktopFile(full))
            return failure(name + QStringLiteral(" is not an executable file"), MsgKind::Information);
        StartOutcome o;
        o.request = {full, args, false, dir};
        o.result = platform::startFile(o.request, &o.missing, &o.detail);
        // When the missing file is the entry itself, the message shows its short name rather than
        // the full path.
        if (o.result == StartResult::FileNotFound && o.missing == full)
            o.missing = name;
        if (o.result == StartResult::NotAProgram)
            return failure(name + QStringLiteral(" is not a program (neither compiled nor a script starting "
                                                 "with \"#!\"): the parameters cannot be passed to it"),
                           MsgKind::Information);
        return o;
    });
    afterStart();
}

void ShellCommands::runeditor(bool withFile)
{
    const int p = host_.activePanel();
    QString name, full;
    bool isdir = false;
    // Without a file, full stays empty, and both the editor program and the built-in editor get no
    // file.
    if (withFile) {
        if (!current(&name, &isdir, &full))
            return;
        if (isdir) {
            ui_.message(QStringLiteral("Cannot edit a directory entry"), MsgKind::Information);
            return;
        }
    }
    const QString editor = host_.editorProgram().trimmed();
    // A configured editor program takes precedence over the built-in editor. The focus goes back
    // to the active panel while the editor starts.
    if (!editor.isEmpty()) {
        const QString dir = host_.panelDir(p);
        launcher_.run([editor, full, dir] {
            QString program;
            QStringList args;
            programOfSetting(editor, &program, &args);
            if (!full.isEmpty())
                args << full;
            StartOutcome o;
            o.result = platform::startFile({program, args, false, dir}, &o.missing, &o.detail);
            return o;
        });
        host_.focusactivepanel();
        afterStart();
        return;
    }
    if (!builtInEditor) {
        ui_.message(builtInEditorMissingMessage(), MsgKind::Information);
        return;
    }
    builtInEditor(full);
}

void ShellCommands::executeviewer()
{
    const int p = host_.activePanel();
    QString name, full;
    bool isdir = false;
    if (!current(&name, &isdir, &full))
        return;
    if (isdir) {
        ui_.message(QStringLiteral("Cannot view a directory entry"), MsgKind::Information);
        return;
    }
    // An archive name opens in the archive window whatever viewZips says, unlike openFile. RAR
    // files go there too.
    if (const std::optional<ArchiveKind> kind = archives::archiveKindOfName(name)) {
        viewArchive(full, *kind);
        return;
    }
    viewordfile(full, host_.panelDir(p));
    afterStart();
}

void ShellCommands::viewordfile(const QString& fullPath, const QString& workdir)
{
    // The settings are read here on the user-interface thread. The worker gets only copies.
    const QString viewer = host_.viewerProgram().trimmed();
    const QStringList places = host_.companionViewerPlaces();
    launcher_.run([viewer, places, fullPath, workdir] {
        QString program;
        QStringList args;
        if (!viewer.isEmpty())
            programOfSetting(viewer, &program, &args);
        // The companion viewer: no setting, or its bare name.
        if (viewer.isEmpty() || program == QLatin1String("zxview")) {
            const QString companion = platform::findCompanionProgram(places);
            if (!companion.isEmpty()) {
                program = companion;
            } else if (viewer.isEmpty()) {
                // Not installed: the desktop's application for the file's type.
                StartOutcome o;
                o.result = platform::startFile({fullPath, {}, false, workdir}, &o.missing, &o.detail);
                return o;
            }
        }
        StartOutcome o;
        o.result = platform::startFile({program, args << fullPath, false, workdir}, &o.missing, &o.detail);
        return o;
    });
}

void ShellCommands::openElevated()
{
    QString name, full;
    bool isdir = false;
    if (!current(&name, &isdir, &full))
        return;
    launcher_.ExFile(full, {}, true, host_.panelDir(host_.activePanel()));
    afterStart();
}

// ---- the command box -------------------------------------------------------

void ShellCommands::dosbuttonClick()
{
    // Any rename box still open is closed before the question.
    host_.quitrenamebox();
    const int p = host_.activePanel();
    Question q;
    q.id = kAskDosCommand;
    q.title = QStringLiteral("Dos Command:");
    q.buttons = {QStringLiteral("Ok"), QStringLiteral("Cancel")};
    q.cancelButton = 1;
    q.checks << Question::Check{QStringLiteral("Pause in Dos Window"), host_.pauseInDos()};
    fillInsertions(q, dosHistory);
    const int b = ui_.ask(q);
    // The pause choice is stored even after a cancel.
    host_.setPauseInDos(q.checks.value(0).checked);
    const QString command = q.fields.value(0).value;
    // Nothing runs after a cancel or an empty command. The panel is still refocused, the drive
    // space refreshed and the bar redrawn.
    if (b == 0 && !command.isEmpty()) {
        addToHistory(dosHistory, command);
        const bool pause = host_.pauseInDos();
        const QString dir = host_.panelDir(p);
        const QString data = host_.dataDir();
        launcher_.run([command, pause, dir, data] {
            QString script;
            // A script that cannot be written: the command runs without the pause.
            if (pause && !writePauseScript(data, command, &script))
                script.clear();
            return runInTerminal(shellCommand(platform::userShell(), command, script), dir);
        });
    }
    host_.focusactivepanel();
    host_.updatedrivespaceindicators();
    host_.drawhighlightbar(host_.activePanel());
}

void ShellCommands::DosPromptClick()
{
    const QString dir = host_.panelDir(host_.activePanel());
    launcher_.run([dir] {
        StartOutcome o = runInTerminal({platform::userShell()}, dir);
        // The prompt reports only that there is no terminal at all.
        if (o.message.isEmpty())
            o.result = StartResult::Started;
        return o;
    });
}

// ---- file associations -----------------------------------------------------

QString ShellCommands::typeText(const QString& contentType)
{
    if (contentType.isEmpty())
        return QString();
    QString d = platform::contentTypeDescription(contentType);
    // Example: "application/pdf" with the description "PDF document" gives " (PDF document,
    // application/pdf)". A description that begins with the type itself gives "
    // (application/pdf)". An empty type gives an empty string.
    if (d.startsWith(contentType))
        d.clear();   // GIO's stand-in when the type has no description
    return QStringLiteral(" (") + (d.isEmpty() ? contentType : d + QStringLiteral(", ") + contentType) +
           QLatin1Char(')');
}

void ShellCommands::createAssociation()
{
    QString name, full;
    bool isdir = false;
    if (!current(&name, &isdir, &full))
        return;
    if (isdir) {
        ui_.message(QStringLiteral("Cannot create an association for a directory"), MsgKind::Information);
        return;
    }
    // Whether it is a program is asked of the file system off this thread.
    launcher_.offThread([this, full, name]() -> std::function<void()> {
        const bool program = platform::isExecutableOrDesktopFile(full);
        return [this, program, name] {
            if (program)
                ui_.message(QStringLiteral("Cannot associate executable files."), MsgKind::Information);
            else
                createAssociationFor(name);
        };
    });
}

void ShellCommands::createAssociationFor(const QString& name)
{
    // The extension follows the last dot: "a.tar.gz" gives "gz". "report." gives an empty
    // extension and the message below.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
    if (ext.isEmpty()) {
        ui_.message(QStringLiteral("File name has no extension (eg, '.doc')"), MsgKind::Information);
        return;
    }
    const QString shownExt = QLatin1Char('.') + ext.toUpper();
    const QString type = platform::contentTypeForExtension(ext);
    if (type.isEmpty()) {
        ui_.message(QStringLiteral("The desktop knows no file type for names ending in .%1, so it cannot "
                                   "associate them with a program.").arg(ext),
                    MsgKind::Information);
        return;
    }
    const QString tt = typeText(type);
    const QString current = platform::defaultProgramForType(type);
    // An existing default must be confirmed before it is changed. Declining ends the command.
    if (!current.isEmpty() &&
        !ui_.confirm(QString(), QStringLiteral("Files of type ") + shownExt + tt +
                                    QStringLiteral(" are already associated with a program."),
                     QStringLiteral("Do you want to change their association?")))
        return;

    Question q;
    q.id = kAskAssoc;
    q.title = QStringLiteral("File Associations");
    q.text = shownExt + tt;
    q.buttons = {QStringLiteral("Ok"), QStringLiteral("Cancel")};
    q.cancelButton = 1;
    // The field starts with the current default program, or empty when there is none.
    q.fields << Question::Field{QStringLiteral("Program to associate with this file type:"), current};
    const int b = ui_.ask(q);
    const QString program = q.fields.value(0).value.trimmed();
    if (b != 0 || program.isEmpty())
        return;
    associate(type, program);
}

void ShellCommands::associate(const QString& type, const QString& program)
{
    launcher_.offThread([this, type, program]() -> std::function<void()> {
        // Both file checks run off the thread. The user-interface part gets only their results.
        const bool exists = QFileInfo::exists(program);
        const bool runnable = exists && platform::isExecutableOrDesktopFile(program);
        return [this, type, program, exists, runnable] {
            if (!exists) {
                ui_.message(QStringLiteral("Program file does not exist"), MsgKind::Error);
                return;
            }
            if (!runnable) {
                ui_.message(program + QStringLiteral(" is not an executable file"), MsgKind::Error);
                return;
            }
            // The type's existing associations are reset before the new program is set. The
            // reset's own result is not checked here.
            platform::resetTypeAssociations(type);
            if (platform::setDefaultProgramForType(type, program))
                ui_.message(QStringLiteral("Done!"), MsgKind::Information);
            else
                ui_.message(QStringLiteral("Could not perform the association"), MsgKind::Error);
        };
    });
}

void ShellCommands::deleteAssociation()
{
    QString name, full;
    bool isdir = false;
    if (!current(&name, &isdir, &full))
        return;
    if (isdir) {
        ui_.message(QStringLiteral("Directories do not have an association"), MsgKind::Information);
        return;
    }
    // Unlike createAssociationFor, the extension follows the first dot: "a.tar.gz" gives "tar.gz".
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
    if (ext.isEmpty()) {
        ui_.message(QStringLiteral("File name has no extension (eg, '.doc')"), MsgKind::Information);
        return;
    }
    const QString shownExt = QLatin1Char('.') + ext.toUpper();
    const QString type = platform::contentTypeForExtension(ext);
    const QString tt = typeText(type);
    if (type.isEmpty() || platform::defaultProgramForType(type).isEmpty()) {
        ui_.message(QStringLiteral("This file is currently unassociated with any program"), MsgKind::Information);
        return;
    }
    if (!platform::userAssociationExists(type)) {
        // Only the user's own choices can go; the system's default stays.
        ui_.message(QStringLiteral("Files of type ") + shownExt + tt +
                        QStringLiteral(" open with the system's default program; there is no association "
                                       "of your own to delete."),
                    MsgKind::Information);
        return;
    }
    if (!ui_.confirm(QString(), QStringLiteral("Files of type ") + shownExt + tt +
                                    QStringLiteral(" are associated with a program."),
                     QStringLiteral("Are you sure you want to delete this association?")))
        return;
    // The deletion is the same reset that associate uses before setting a program.
    if (platform::resetTypeAssociations(type))
        ui_.message(QStringLiteral("Done!"), MsgKind::Information);
    else
        ui_.message(QStringLiteral("Could not delete association"), MsgKind::Error);
}

// ---- shortcuts and tools ---------------------------------------------------

void ShellCommands::createDesktopShortcut()
{
    QString name, full;
    bool isdir = false;
    // ".." is not offered a shortcut.
    if (!current(&name, &isdir, &full) || name == QLatin1String(".."))
        return;
    const QString desktop = platform::desktopDir();
    launcher_.run([full, name, desktop] {
        const QFileInfo fi(full);
        // The entry is marked a program only when it is a regular executable file that is not a
        // .desktop file.
        const bool program = fi.isFile() && fi.isExecutable() && !name.endsWith(QLatin1String(".desktop"));
        QString error;
        if (!platform::writeDesktopLink(desktop, full, name, program, nullptr, &error))
            return failure(QStringLiteral("Cannot create the desktop shortcut: ") + error, MsgKind::Error);
        return outcomeOf(StartResult::Started, {}, {});
    });
}

void ShellCommands::startFirstInstalled(const QStringList& ids, const QString& missing)
{
    // The installed-application check runs on the user-interface thread. Only the launch goes to
    // the worker.
    const QString id = platform::firstInstalledApplication(ids);
    if (id.isEmpty()) {
        ui_.message(missing, MsgKind::Information);
        return;
    }
    launcher_.run([id] {
        StartOutcome o;
        o.result = platform::launchDesktopApplication(id, {}, QString(), &o.detail);
        return o;
    });
}

void ShellCommands::systemProperties()
{
    startFirstInstalled(platform::systemSettingsApplications(),
                        QStringLiteral("No system settings program was found. Install one, for example the package "
                                       "gnome-control-center, systemsettings or xfce4-settings."));
}

void ShellCommands::addRemovePrograms()
{
    startFirstInstalled(platform::softwareManagerApplications(),
                        QStringLiteral("No software manager was found. Install one, for example the package "
                                       "gnome-software, plasma-discover or synaptic."));
}

void ShellCommands::explorer()
{
    const QString dir = host_.panelDir(host_.activePanel());
    // A panel with no directory opens nothing.
    if (dir.isEmpty())
        return;
    launcher_.run([dir] {
        // The file manager that publishes itself on the session bus, else
        // the desktop's application for folders.
        if (platform::showFoldersInFileManager({dir}))
            return outcomeOf(StartResult::Started, {}, {});
        StartOutcome o;
        o.result = platform::startFile({dir, {}, false, dir}, &o.missing, &o.detail);
        return o;
    });
}

QString ShellCommands::lookupUrl(const QString& name)
{
    // The name is percent-encoded: "&", "#", "+" or a blank in it would
    // otherwise end or change the query.
    return QStringLiteral("https://www.google.com/search?hl=en&lr=&rls=GGLG%2CGGLG%3A2006-02%2CGGLG%3Aen&q=%22") +
           QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral("%22&btnG=Search");
}

void ShellCommands::lookupFileName()
{
    QString name, full;
    bool isdir = false;
    if (!current(&name, &isdir, &full))
        return;
    const QString url = lookupUrl(name);
    launcher_.run([url] {
        StartOutcome o;
        o.result = platform::openUri(url, &o.detail);
        // NoAssociation for a web address means no browser. Other results go to the launcher
        // unchanged.
        if (o.result == StartResult::NoAssociation)
            return failure(QStringLiteral("No web browser is set up on this desktop."), MsgKind::Information);
        return o;
    });
}

}  // namespace zx

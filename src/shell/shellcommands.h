#pragma once
// Opening, running and the desktop: the commands behind Enter on a file,
// Alt+Enter, e, Ctrl+E, v, n, "Open with elevated privileges", the file
// associations, "Create desktop shortcut", the system tools and the web
// look-up. Every start goes through the Launcher (ExFile); the user is
// reached only through the UserInterface, the panels only through ShellHost.

#include "archives/archivekind.h"
#include "ui/userinterface.h"
#include "shell/launcher.h"
#include "shell/params.h"
#include "shell/shellhost.h"

#include <QStringList>
#include <functional>

namespace zx {

// The ids of the dialogs asked through UserInterface::ask. Fields: 0 the text
// typed (out), 1 to 4 the insertions (file name, left, middle, right
// directory), then one field "History" per history line. The command box has
// one check, "Pause in Dos Window". The association dialog: text the file
// type, field 0 the program (in/out). Button 0 is Ok.
inline const QString kAskParams = QStringLiteral("params");
inline const QString kAskDosCommand = QStringLiteral("doscommand");
inline const QString kAskAssoc = QStringLiteral("assoc");
// "Open with": text the heading; fields 0 the chosen application's desktop
// id (out) and 1 a typed command line (out), then one field per application,
// label "Default" or "Type" for those of the file's type (the default first)
// or "Other" for every installed one, value the desktop id, a line break
// and the name; check 0 "Use as default for this type". Button 0 is Open.
inline const QString kAskOpenWith = QStringLiteral("openwith");

using archives::ArchiveKind;

class ShellCommands {
public:
    ShellCommands(ShellHost& host, UserInterface& ui);

    Launcher& launcher() { return launcher_; }

    // Connected by the program when the built-in editor exists: opens the file
    // (a new, empty document for an empty path); false when it could not.
    std::function<bool(const QString& path)> builtInEditor;
    // Connected when the archive window exists: shows the archive's listing;
    // false when the archive window is not there.
    std::function<bool(const QString& path, ArchiveKind kind)> archiveViewer;

    // Enter on a file: its listing (ViewZips, an archive's name) or ExFile; a
    // file whose type has no application offers the choice of one.
    void openFile(const QString& fullPath, const QString& workdir);
    // "Open with" - "Other application...": choose the application for the
    // current entry.
    void openWithChooser();
    // The choice of an application for files (read off this thread, then
    // asked); noneForType: the type has no application, which the heading says.
    void chooseApplication(const QStringList& paths, const QString& workdir, bool noneForType);
    void execwithparam();
    void runeditor(bool withFile);
    void executeviewer();
    // Shows a file with the viewer: "ViewerProgram" (a program, possibly with
    // options of its own), or the companion viewer when the setting is empty
    // or names it ("zxview"); without a companion viewer installed, an empty
    // setting opens the file in the desktop's application for its type. The
    // one way every command starts the viewer (v, the archive window's View).
    void viewordfile(const QString& fullPath, const QString& workdir);
    void openElevated();
    // The command box.
    void dosbuttonClick();
    void DosPromptClick();
    // File associations.
    void createAssociation();
    void deleteAssociation();
    // "Create desktop shortcut" and the system tools.
    void createDesktopShortcut();
    void systemProperties();
    void addRemovePrograms();
    void lookupFileName();
    // "Explorer": the desktop's file manager on the active panel's directory.
    void explorer();

    // The histories of this run (newest first).
    QStringList paramHistory;
    QStringList dosHistory;

    // The search address for a name (the name percent-encoded).
    static QString lookupUrl(const QString& name);
    // The type text of an extension: " (description, content type)", or empty.
    static QString typeText(const QString& contentType);

private:
    // Starts the first installed of these desktop applications, or says `missing`.
    void startFirstInstalled(const QStringList& ids, const QString& missing);
    bool current(QString* name, bool* isdir, QString* full) const;
    void fillInsertions(Question& q, const QStringList& history) const;
    void viewArchive(const QString& path, ArchiveKind kind);
    void afterStart();
    void createAssociationFor(const QString& name);
    void associate(const QString& type, const QString& program);

    ShellHost& host_;
    UserInterface& ui_;
    Launcher launcher_;
};

// The messages of commands whose other half is not built in.
QString builtInEditorMissingMessage();
QString archiveWindowMissingMessage();

}  // namespace zx

#pragma once
// Starting files and programs the way a Linux desktop does: an executable
// (a regular file with an execute bit that holds a program or a "#!" script)
// runs directly; a .desktop file starts its application; a directory or a
// document opens in the default application of its content type (GIO).
// "Elevated" runs an executable through pkexec.
//
// Every start is detached (see spawn.h): no zombie, no output in our
// terminal, and the program outlives us. These calls touch the file system
// and may block on a hung volume: call them off the user-interface thread.

#include <QString>
#include <QStringList>

namespace zx::platform {

// The outcome of a start, with the codes the program's messages are keyed on.
enum class StartResult {
    Started = 33,
    FileNotFound = 2,           // the file (or the program it needs) is missing
    PathNotFound = 3,           // the working directory is missing
    NoMemory = 8,
    BadFormat = 11,             // an executable the system cannot run
    AssociationIncomplete = 27, // the application of the type or .desktop file is broken
    NoAssociation = 31,         // no application for the type (elevated: not an executable)
    Failed = 0,                 // any other failure
    // A launcher the user has not trusted: a .desktop file without the
    // execute bit (and not installed, nor marked trusted), or a file of a
    // program type (a Windows program, an AppImage) without it, whose only
    // claim to be a program is its name or type. Not run; ask first.
    Untrusted = 100,
    // Parameters given for a file that is no program: not opened, as they
    // could not be passed.
    NotAProgram = 101,
};

struct StartRequest {
    // A path (absolute, or relative to workdir when it holds a "/"), or a
    // bare program name, looked up on PATH only.
    QString file;
    QStringList args;           // each one argument, passed as it is
    bool elevate = false;
    QString workdir;            // empty: ours
    bool trusted = false;       // the user said to run an untrusted launcher anyway
};

// Starts the request. On FileNotFound, *missing names what is missing (the
// file as given, or "pkexec"); *detail gets the system's own words, if any.
StartResult startFile(const StartRequest& request, QString* missing = nullptr, QString* detail = nullptr);

// Whether a launcher file may be run without asking: it is executable for
// us (on a volume that gives every file the execute bit, such as vfat or
// ntfs, that bit says nothing), installed in an applications folder of the
// desktop, or marked trusted through GIO's metadata.
bool isTrustedLauncher(const QString& path);

// Opens a file in the default application for plain text.
StartResult openAsText(const QString& path, const QString& workdir, QString* detail = nullptr);

// Opens a file with the desktop's default application for its content type;
// an executable file is run directly. On failure returns false with a
// sentence for the user in *error.
bool openWithDefaultApplication(const QString& path, const QString& workdir, QString* error);

// The words the user reads when a start failed (r is not Started): missing
// is what was not found, elevate whether it was to run as administrator,
// detail the system's own words (said for a plain failure when given).
// *informational is set when the failure is no error of the user's system
// but a fact (no application for the file's type).
QString startFailureText(StartResult r, const QString& missing, bool elevate, const QString& detail = QString(),
                         bool* informational = nullptr);

// Starts an installed application by its desktop id ("org.gnome.Settings.desktop")
// or its .desktop file, with files (possibly none).
StartResult launchDesktopApplication(const QString& idOrFile, const QStringList& paths, const QString& workdir,
                                     QString* detail = nullptr);
// Starts the application a desktop entry's text describes, with files.
StartResult launchDesktopEntryText(const QByteArray& text, const QStringList& paths, const QString& workdir,
                                   QString* detail = nullptr);

// Opens an address (https:, mailto:, file:) with the desktop's handler of its scheme.
StartResult openUri(const QString& uri, QString* detail = nullptr);

}  // namespace zx::platform

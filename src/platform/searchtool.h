#pragma once
// The desktop's own file search tool, started instead of our find window
// when the setting for the system's search ("WindowsFileFind") is on.
//
// Looked for on PATH, the current desktop's own tool first (from
// XDG_CURRENT_DESKTOP: GNOME gnome-search-tool, MATE mate-search-tool, XFCE
// catfish, KDE kfind), then in this order: gnome-search-tool,
// mate-search-tool, catfish, kfind, searchmonkey, fsearch. Each is started
// detached in the directory to search and, where it takes one, with that
// directory as its search path.
//
// findDesktopSearchTool and startDesktopSearch look at the file system (the
// PATH directories): call them off the user-interface thread.

#include <QString>
#include <QStringList>

namespace zx::platform {

struct SearchTool {
    QString program;      // full path; empty when no tool is installed
    QStringList args;     // the arguments that open it on the directory
};

// The names looked for, in order, for a value of XDG_CURRENT_DESKTOP.
QStringList desktopSearchToolNames(const QString& currentDesktop);

// The arguments with which the tool `name` searches dir.
QStringList desktopSearchToolArgs(const QString& name, const QString& dir);

// The first installed tool, set up to search dir.
SearchTool findDesktopSearchTool(const QString& dir, const QString& currentDesktop);

// Finds the tool and starts it in dir. True when one runs; *program then
// holds its path.
bool startDesktopSearch(const QString& dir, const QString& currentDesktop, QString* program = nullptr);

}  // namespace zx::platform

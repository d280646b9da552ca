// The desktop's own file search tool (see searchtool.h).
#include "platform/searchtool.h"

#include "platform/spawn.h"

namespace zx::platform {

namespace {

// One row per known search tool. desktop is null for tools tied to no desktop, which are reached
// only in the fallback pass. With neither flag set, the tool gets no directory at all.
struct Known {
    const char* program;
    const char* desktop;    // its desktop's name in XDG_CURRENT_DESKTOP
    bool pathOption;        // takes "--path=DIR"
    bool pathArgument;      // takes DIR as its argument
};

// In the order they are tried when the desktop has none of its own.
constexpr Known kKnown[] = {
    {"gnome-search-tool", "GNOME", true, false},
    {"mate-search-tool", "MATE", true, false},
    {"catfish", "XFCE", true, false},
    {"kfind", "KDE", false, true},
    {"searchmonkey", nullptr, false, false},
    {"fsearch", nullptr, false, false},
};

}  // namespace

QStringList desktopSearchToolNames(const QString& currentDesktop)
{
    // The desktop list may hold several names separated by ":". Each name is matched without
    // regard to case; for example, "ubuntu:GNOME" puts gnome-search-tool first.
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList names;
    for (const QString& d : desktops)
        for (const Known& k : kKnown)
            if (k.desktop && d.compare(QLatin1String(k.desktop), Qt::CaseInsensitive) == 0
                && !names.contains(QLatin1String(k.program)))
                names << QLatin1String(k.program);
    // The second pass appends every tool not yet listed, in table order, so each tool appears
    // exactly once.
    for (const Known& k : kKnown)
        if (!names.contains(QLatin1String(k.program)))
            names << QLatin1String(k.program);
    return names;
}

// A name that is not in the table, or a tool with neither flag, gets no arguments.
QStringList desktopSearchToolArgs(const QString& name, const QString& dir)
{
    for (const Known& k : kKnown) {
        if (name != QLatin1String(k.program))
            continue;
        if (k.pathOption)
            return {QStringLiteral("--path=") + dir};
        if (k.pathArgument)
            return {dir};
        return {};
    }
    return {};
}

// The first name found on PATH wins. If none is found, the SearchTool is empty.
SearchTool findDesktopSearchTool(const QString& dir, const QString& currentDesktop)
{
    for (const QString& name : desktopSearchToolNames(currentDesktop)) {
        const QString path = findProgram(name);
        if (!path.isEmpty())
            return {path, desktopSearchToolArgs(name, dir)};
    }
    return {};
}

bool startDesktopSearch(const QString& dir, const QString& currentDesktop, QString* program)
{
    const SearchTool tool = findDesktopSearchTool(dir, currentDesktop);
    if (tool.program.isEmpty())
        return false;
    // A nonzero result from spawnDetached is a failure. *program is set only after a successful
    // start.
    if (spawnDetached(QStringList{tool.program} + tool.args, dir) != 0)
        return false;
    if (program)
        *program = tool.program;
    return true;
}

}  // namespace zx::platform

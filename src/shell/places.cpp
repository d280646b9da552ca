// Commands that reach places and special folders (see places.h).
#include "shell/places.h"

#include "mainform/mainwindow.h"
#include "platform/trash.h"

#include <QDir>
#include <QStandardPaths>

namespace zx {

QString specialFolder(const QString& which)
{
    using SP = QStandardPaths;
    // The first candidate that is non-empty and names an existing directory is returned. An empty
    // string means none qualified, and the commands then open nothing.
    auto first = [](std::initializer_list<QString> candidates) {
        for (const QString& c : candidates)
            if (!c.isEmpty() && QDir(c).exists())
                return c;
        return QString();
    };
    const QString home = QDir::homePath();
    if (which == QLatin1String("documents"))
        return first({SP::writableLocation(SP::DocumentsLocation)});
    if (which == QLatin1String("pictures"))
        return first({SP::writableLocation(SP::PicturesLocation)});
    if (which == QLatin1String("desktop"))
        return first({SP::writableLocation(SP::DesktopLocation)});
    if (which == QLatin1String("favorites"))
        return first({home});
    if (which == QLatin1String("programs"))
        return first({QStringLiteral("/usr/bin")});
    if (which == QLatin1String("appdata"))
        return first({SP::writableLocation(SP::GenericConfigLocation)});
    if (which == QLatin1String("localappdata"))
        return first({SP::writableLocation(SP::GenericDataLocation)});
    if (which == QLatin1String("system"))
        return first({QStringLiteral("/usr/lib")});
    if (which == QLatin1String("cache"))
        return first({SP::writableLocation(SP::GenericCacheLocation)});
    // Fonts is the only folder with fallbacks: the writable fonts location, then ~/.fonts in the
    // home folder, then the system fonts folder.
    if (which == QLatin1String("fonts"))
        return first({SP::writableLocation(SP::FontsLocation), home + QStringLiteral("/.fonts"),
                      QStringLiteral("/usr/share/fonts")});
    if (which == QLatin1String("temp"))
        return first({QDir::tempPath()});
    if (which == QLatin1String("sendto"))
        return first({SP::writableLocation(SP::ApplicationsLocation)});
    // An unknown name gives an empty string, the same as a folder that does not exist.
    return QString();
}

void registerPlaceCommands(MainWindow& w)
{
    // Each name becomes a command "goto:" plus the name. The folder is looked up each time the
    // command runs, not at registration, so a folder created later is still found.
    for (const char* which : {"documents", "pictures", "desktop", "favorites", "programs", "appdata", "localappdata",
                              "system", "cache", "fonts", "temp", "sendto"}) {
        const QString id = QString::fromLatin1(which);
        // id is copied into the command, but w is captured by reference. The window must therefore
        // outlive its registered commands.
        w.registerCommand(QStringLiteral("goto:") + id, [&w, id] {
            const QString dir = specialFolder(id);
            if (!dir.isEmpty() && w.nameisadirectory(dir))
                w.opendrive(w.driveLetterOf(dir), dir, 0);
        });
    }
    w.registerCommand(QStringLiteral("recyclebin"), [&w] {
        const QString trash = platform::trashFilesDir();
        // The trash folder is created first, so the command works even before anything was ever
        // trashed. If creation fails, the directory check below stops the opening.
        QDir().mkpath(trash);
        if (w.nameisadirectory(trash))
            w.opendrive(w.driveLetterOf(trash), trash, 0);
    });
}

}  // namespace zx

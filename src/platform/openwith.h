#pragma once
// The applications the desktop offers for a file's content type.

#include <QList>
#include <QString>
#include <QStringList>

namespace zx::platform {

struct AppChoice {
    QString id;        // desktop file id, e.g. "org.gnome.gedit.desktop"
    QString name;      // display name
    bool isDefault = false;
};

// Applications for a content type (the default one first). Nothing is read
// from disk: the caller guesses the type from the name (contentTypeForName),
// so that a menu never waits on a hung volume.
QList<AppChoice> applicationsForType(const QString& contentType);
// Starts an application with files; false with a sentence for the user on failure.
bool launchApplication(const QString& appId, const QStringList& paths, QString* error);

// Every installed application a user may choose ("Other application..."),
// those the desktop hides left out, sorted by name. Reads the desktop's
// application folders: call off the user-interface thread.
QList<AppChoice> allApplications();
// The content type of a file, from its name and, where that does not tell,
// its first bytes. Reads the file: call off the user-interface thread.
QString contentTypeOfFile(const QString& path);
// Makes an installed application the default of the content type (the
// user's mimeapps.list); false with the reason in *error.
bool setDefaultApplication(const QString& appId, const QString& contentType, QString* error);
// Makes a typed command line the default of the content type: GIO keeps it
// as a desktop file of the user's own.
bool setCommandAsDefault(const QString& commandLine, const QString& contentType, QString* error);

}  // namespace zx::platform

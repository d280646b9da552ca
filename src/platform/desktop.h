#pragma once
// What the desktop offers beyond applications: desktop links (.desktop files
// in the XDG desktop folder), the settings and software tools, and the file
// managers' service menus (actions published as .desktop files).

#include <QList>
#include <QString>
#include <QStringList>

namespace zx::platform {

// Quotes one argument for the Exec key of a .desktop file.
QString execQuote(const QString& arg);

// The user's desktop folder (XDG_DESKTOP_DIR; ~/Desktop when unset).
QString desktopDir();

// The text of a .desktop link to `target`: Type=Application for an
// executable (run in its own directory), Type=Link to the file's address
// otherwise. `name` is the Name shown.
QByteArray desktopLinkText(const QString& target, const QString& name, bool executable);
// Writes desktopDir()/name.desktop (mode 0755, replacing one of the same name
// only once the new one is complete). False with a sentence in *error.
bool writeDesktopLink(const QString& desktopFolder, const QString& target, const QString& name, bool executable,
                      QString* fileWritten = nullptr, QString* error = nullptr);

// The first installed application of the desktop ids (for example
// "org.gnome.Settings.desktop"); empty when none is installed.
QString firstInstalledApplication(const QStringList& desktopIds);
// The desktop ids of the system settings and of the software manager.
QStringList systemSettingsApplications();
QStringList softwareManagerApplications();

// Asks the desktop's file manager (org.freedesktop.FileManager1 on the
// session bus) to show the folders; false with its words in *error when none answers.
bool showFoldersInFileManager(const QStringList& folders, QString* error = nullptr);

// One action of a service menu that applies to a set of files.
struct ServiceAction {
    QString file;      // the service menu's .desktop file
    QString action;    // the action's group name ("Desktop Action X")
    QString name;      // the caption, in the user's language
};
// The service menus' actions for the files (all must match each action's
// MimeType list); `types` are the files' content types, in the same order.
QList<ServiceAction> serviceActionsFor(const QStringList& types);
// Runs an action on the files.
bool runServiceAction(const ServiceAction& a, const QStringList& paths, QString* error = nullptr);
// The folders searched for service menus.
QStringList serviceMenuDirs();

}  // namespace zx::platform

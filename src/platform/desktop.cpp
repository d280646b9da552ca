// Desktop links, the desktop's settings and software tools, and the file managers' service menus.
#include "platform/desktop.h"
#include "platform/gerror.h"

#include "platform/filenames.h"
#include "platform/launch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace zx::platform {

namespace {

// Serialises the key file into bytes. GLib's buffer is copied into the QByteArray and then freed,
// so the result owns its data.
QByteArray keyFileText(GKeyFile* kf)
{
    gsize len = 0;
    gchar* data = g_key_file_to_data(kf, &len, nullptr);
    QByteArray out(data, qsizetype(len));
    g_free(data);
    return out;
}

QStringList stringList(GKeyFile* kf, const char* group, const char* key)
{
    QStringList out;
    gsize n = 0;
    // When the key is missing, `v` is null and `n` stays 0, so the loop does nothing and
    // g_strfreev ignores the null. Empty items are dropped, as in "a;;b".
    gchar** v = g_key_file_get_string_list(kf, group, key, &n, nullptr);
    for (gsize i = 0; i < n; ++i)
        if (v[i][0])
            out << QString::fromUtf8(v[i]);
    g_strfreev(v);
    return out;
}

// Whether a content type is covered by a service menu's MimeType entry.
bool typeMatches(const QString& type, bool isDir, const QString& pattern)
{
    if (pattern == QLatin1String("all/all"))
        return true;
    if (pattern == QLatin1String("all/allfiles") || pattern == QLatin1String("application/octet-stream"))
        return !isDir;
    if (pattern.endsWith(QLatin1String("/*")))
        return type.startsWith(pattern.chopped(1));
    return g_content_type_is_a(type.toUtf8().constData(), pattern.toUtf8().constData());
}

}  // namespace

QString execQuote(const QString& arg)
{
    // Backslashes must be escaped first. Otherwise the backslashes added for `"`, `` ` `` and `$`
    // would be doubled again. For example, a$b becomes "a\$b" and 50% becomes "50%%", since a
    // single % would start an Exec field code.
    QString q = arg;
    for (const char* c : {"\\", "\"", "`", "$"})
        q.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
    q.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString desktopDir()
{
    // The fallback to the home folder's Desktop applies only when Qt reports no desktop location.
    QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (d.isEmpty())
        d = QDir::homePath() + QStringLiteral("/Desktop");
    return d;
}

QByteArray desktopLinkText(const QString& target, const QString& name, bool executable)
{
    GKeyFile* kf = g_key_file_new();
    const char* g = "Desktop Entry";
    const QByteArray shownName = displayFileName(name).toUtf8();
    g_key_file_set_string(kf, g, "Version", "1.0");
    if (executable) {
        g_key_file_set_string(kf, g, "Type", "Application");
        g_key_file_set_string(kf, g, "Name", shownName.constData());
        // The target is quoted as a single Exec argument. Path is set to the target's folder so
        // the program starts there.
        g_key_file_set_string(kf, g, "Exec", execQuote(displayFileName(target)).toUtf8().constData());
        g_key_file_set_string(kf, g, "Path",
                              displayFileName(QFileInfo(target).absolutePath()).toUtf8().constData());
        g_key_file_set_boolean(kf, g, "Terminal", FALSE);
        g_key_file_set_string(kf, g, "Icon", "application-x-executable");
    } else {
        g_key_file_set_string(kf, g, "Type", "Link");
        g_key_file_set_string(kf, g, "Name", shownName.constData());
        // g_filename_to_uri needs an absolute path in on-disk bytes. When the conversion fails,
        // URL is written empty rather than left out.
        gchar* uri = g_filename_to_uri(encodeFileName(target).constData(), nullptr, nullptr);
        g_key_file_set_string(kf, g, "URL", uri ? uri : "");
        g_free(uri);
        // The icon reflects whether the target is a folder when the link is written.
        g_key_file_set_string(kf, g, "Icon", QFileInfo(target).isDir() ? "folder" : "text-x-generic");
    }
    const QByteArray out = keyFileText(kf);
    g_key_file_free(kf);
    return out;
}

bool writeDesktopLink(const QString& desktopFolder, const QString& target, const QString& name, bool executable,
                      QString* fileWritten, QString* error)
{
    // mkpath also succeeds when the folder already exists, so an existing desktop folder is not an
    // error.
    if (!QDir().mkpath(desktopFolder)) {
        if (error)
            *error = QStringLiteral("Cannot create the desktop folder %1").arg(desktopFolder);
        return false;
    }
    const QString file = desktopFolder + QLatin1Char('/') + name + QStringLiteral(".desktop");
    // The old link stays until the new one is complete.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(desktopLinkText(target, name, executable)) < 0 ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther) ||
        !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    if (fileWritten)
        *fileWritten = file;
    return true;
}

QString firstInstalledApplication(const QStringList& desktopIds)
{
    for (const QString& id : desktopIds) {
        // The id is only tested for existence: a null result means it is not installed, and a
        // found entry is released at once. The first id that resolves wins, so list order is the
        // priority.
        GDesktopAppInfo* app = g_desktop_app_info_new(id.toUtf8().constData());
        if (!app)
            continue;
        g_object_unref(app);
        return id;
    }
    return QString();
}

QStringList systemSettingsApplications()
{
    // The order is the preference that firstInstalledApplication applies.
    return {QStringLiteral("org.gnome.Settings.desktop"),   QStringLiteral("gnome-control-center.desktop"),
            QStringLiteral("systemsettings.desktop"),       QStringLiteral("kdesystemsettings.desktop"),
            QStringLiteral("xfce-settings-manager.desktop"), QStringLiteral("matecc.desktop"),
            QStringLiteral("cinnamon-settings.desktop"),     QStringLiteral("lxqt-config.desktop")};
}

QStringList softwareManagerApplications()
{
    return {QStringLiteral("org.gnome.Software.desktop"), QStringLiteral("org.kde.discover.desktop"),
            QStringLiteral("mintinstall.desktop"),        QStringLiteral("org.manjaro.pamac.manager.desktop"),
            QStringLiteral("synaptic.desktop")};
}

bool showFoldersInFileManager(const QStringList& folders, QString* error)
{
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!bus)
        return failedWith(err, error);
    GVariantBuilder uris;
    // The builder is passed to g_variant_new for the "as" part, which ends it. The floating tuple
    // is then consumed by the call.
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const QString& f : folders) {
        gchar* uri = g_filename_to_uri(encodeFileName(f).constData(), nullptr, nullptr);
        // Folders whose names give no URI, such as relative paths, are skipped silently. An empty
        // list is still sent.
        if (uri)
            g_variant_builder_add(&uris, "s", uri);
        g_free(uri);
    }
    // ShowFolders takes the URIs and an empty startup id. The call waits at most 10000 ms for the
    // file manager's reply.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowFolders", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &err);
    g_object_unref(bus);
    if (!reply)
        return failedWith(err, error);
    g_variant_unref(reply);
    return true;
}

QStringList serviceMenuDirs()
{
    // The user's data folder comes before the system ones. Each base then yields two subfolders,
    // kio/servicemenus and kservices5/ServiceMenus. For example, ~/.local/share gives
    // ~/.local/share/kio/servicemenus. serviceActionsFor relies on this order.
    QStringList bases{QString::fromUtf8(g_get_user_data_dir())};
    for (const gchar* const* d = g_get_system_data_dirs(); *d; ++d)
        bases << QString::fromUtf8(*d);
    QStringList out;
    for (const QString& b : bases)
        out << b + QStringLiteral("/kio/servicemenus") << b + QStringLiteral("/kservices5/ServiceMenus");
    return out;
}

QList<ServiceAction> serviceActionsFor(const QStringList& types)
{
    QList<ServiceAction> out;
    if (types.isEmpty())
        return out;
    // Names are compared without their folder. So a user's file hides a system file of the same
    // name, and the first of the two subfolders wins within a base.
    QStringList seen;   // a file in an earlier folder hides one of the same name
    for (const QString& dir : serviceMenuDirs()) {
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString& f : files) {
            if (seen.contains(f))
                continue;
            seen << f;
            const QString path = dir + QLatin1Char('/') + f;
            GKeyFile* kf = g_key_file_new();
            if (!g_key_file_load_from_file(kf, encodeFileName(path).constData(), G_KEY_FILE_NONE, nullptr)) {
                g_key_file_free(kf);
                continue;
            }
            const char* g = "Desktop Entry";
            const QStringList mimes = stringList(kf, g, "MimeType");
            const QStringList excluded = stringList(kf, g, "ExcludeServiceMimeTypes") +
                                         stringList(kf, g, "X-KDE-ExcludeMimeTypes");
            // A menu without MimeType entries never applies. Each type must match at least one
            // MimeType and none of the excluded patterns. For example, with types {"text/plain",
            // "inode/directory"} and MimeType "all/allfiles", the directory fails, so the menu is
            // skipped.
            bool all = !mimes.isEmpty();
            for (int i = 0; all && i < types.size(); ++i) {
                const bool isDir = types.at(i) == QLatin1String("inode/directory");
                bool ok = false;
                for (const QString& m : mimes)
                    ok = ok || typeMatches(types.at(i), isDir, m);
                for (const QString& m : excluded)
                    ok = ok && !typeMatches(types.at(i), isDir, m);
                all = ok;
            }
            if (all) {
                // Each listed action needs a Name, in the user's language, and a non-empty Exec.
                // The stored action is the full group name, which runServiceAction reads back.
                for (const QString& action : stringList(kf, g, "Actions")) {
                    const QByteArray group = "Desktop Action " + action.toUtf8();
                    gchar* name = g_key_file_get_locale_string(kf, group.constData(), "Name", nullptr, nullptr);
                    gchar* exec = g_key_file_get_string(kf, group.constData(), "Exec", nullptr);
                    if (name && exec && *exec)
                        out << ServiceAction{path, QString::fromUtf8(group), QString::fromUtf8(name)};
                    g_free(name);
                    g_free(exec);
                }
            }
            g_key_file_free(kf);
        }
    }
    return out;
}

bool runServiceAction(const ServiceAction& a, const QStringList& paths, QString* error)
{
    GKeyFile* kf = g_key_file_new();
    QByteArray text;
    // The action's Exec is moved into a minimal Application entry under its own name. If the file
    // cannot be loaded, `text` stays empty and is still passed on to the launcher.
    if (g_key_file_load_from_file(kf, encodeFileName(a.file).constData(), G_KEY_FILE_NONE, nullptr)) {
        const QByteArray group = a.action.toUtf8();
        gchar* exec = g_key_file_get_string(kf, group.constData(), "Exec", nullptr);
        GKeyFile* app = g_key_file_new();
        const char* g = "Desktop Entry";
        g_key_file_set_string(app, g, "Type", "Application");
        g_key_file_set_string(app, g, "Name", a.name.toUtf8().constData());
        g_key_file_set_string(app, g, "Exec", exec ? exec : "");
        text = keyFileText(app);
        g_key_file_free(app);
        g_free(exec);
    }
    g_key_file_free(kf);
    QString detail;
    // The program runs in the folder of the first file, or in the home folder when there are no
    // files.
    const QString workdir = paths.isEmpty() ? QDir::homePath() : QFileInfo(paths.first()).absolutePath();
    const StartResult r = launchDesktopEntryText(text, paths, workdir, &detail);
    if (r != StartResult::Started && error)
        *error = detail.isEmpty() ? QStringLiteral("Cannot execute program") : detail;
    return r == StartResult::Started;
}

}  // namespace zx::platform

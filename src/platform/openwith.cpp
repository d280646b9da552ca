// The applications the desktop offers for a content type (see openwith.h).
#include "platform/openwith.h"
#include "platform/gerror.h"

#include "platform/launch.h"

#include "platform/filenames.h"

#include <QFileInfo>
#include <algorithm>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace zx::platform {

// The default application is found by matching its id, and it is prepended; the others keep GIO's
// order. An empty type gives an empty list without asking GIO.
QList<AppChoice> applicationsForType(const QString& contentType)
{
    QList<AppChoice> out;
    const QByteArray typeBytes = contentType.toUtf8();
    const char* type = typeBytes.constData();
    if (!contentType.isEmpty()) {
        GAppInfo* def = g_app_info_get_default_for_type(type, FALSE);
        // A missing default, or one without an id, leaves defId null, so no entry is marked
        // default.
        const char* defId = def ? g_app_info_get_id(def) : nullptr;
        GList* all = g_app_info_get_all_for_type(type);
        for (GList* l = all; l; l = l->next) {
            auto* app = G_APP_INFO(l->data);
            AppChoice c;
            c.id = QString::fromUtf8(g_app_info_get_id(app));
            c.name = QString::fromUtf8(g_app_info_get_name(app));
            c.isDefault = defId && c.id == QString::fromUtf8(defId);
            if (c.isDefault)
                out.prepend(c);
            else
                out.append(c);
        }
        g_list_free_full(all, g_object_unref);
        if (def)
            g_object_unref(def);
    }
    return out;
}

QList<AppChoice> allApplications()
{
    QList<AppChoice> out;
    GList* all = g_app_info_get_all();
    for (GList* l = all; l; l = l->next) {
        auto* app = G_APP_INFO(l->data);
        // Entries the desktop hides are skipped, and so are entries without an id, since
        // launchApplication and setDefaultApplication need an id.
        if (!g_app_info_should_show(app) || !g_app_info_get_id(app))
            continue;
        AppChoice c;
        c.id = QString::fromUtf8(g_app_info_get_id(app));
        c.name = QString::fromUtf8(g_app_info_get_name(app));
        out.append(c);
    }
    g_list_free_full(all, g_object_unref);
    // Names are compared ignoring case, and equal names are ordered by id. So two entries both
    // named "Editor" always come out in the same order.
    std::sort(out.begin(), out.end(), [](const AppChoice& a, const AppChoice& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    return out;
}

// A missing or unreadable file, or one GIO gives no type for, yields an empty string.
QString contentTypeOfFile(const QString& path)
{
    GFile* file = g_file_new_for_path(encodeFileName(path).constData());
    GFileInfo* info =
        g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
    QString type;
    if (info) {
        if (const char* t = g_file_info_get_content_type(info))
            type = QString::fromUtf8(t);
        g_object_unref(info);
    }
    return type;
}

namespace {
// Shared by both setters; a GIO failure goes through failedWith with the GIO error and the
// caller's error.
bool setAsDefault(GAppInfo* app, const QString& contentType, QString* error)
{
    GError* err = nullptr;
    if (!g_app_info_set_as_default_for_type(app, contentType.toUtf8().constData(), &err))
        return failedWith(err, error);
    return true;
}
}  // namespace

bool setDefaultApplication(const QString& appId, const QString& contentType, QString* error)
{
    // An id that does not load gives a fixed sentence, and nothing is changed for the type.
    GDesktopAppInfo* app = g_desktop_app_info_new(appId.toUtf8().constData());
    if (!app) {
        if (error)
            *error = QStringLiteral("The application %1 is not installed.").arg(appId);
        return false;
    }
    const bool ok = setAsDefault(G_APP_INFO(app), contentType, error);
    g_object_unref(app);
    return ok;
}

bool setCommandAsDefault(const QString& commandLine, const QString& contentType, QString* error)
{
    GError* err = nullptr;
    // The application name GIO stores is the command's first word without its folder; for example,
    // "/usr/bin/gimp -n" gives "gimp".
    QString name = commandLine.trimmed().section(QLatin1Char(' '), 0, 0);
    name = name.section(QLatin1Char('/'), -1);
    GAppInfo* app = g_app_info_create_from_commandline(commandLine.toUtf8().constData(), name.toUtf8().constData(),
                                                       G_APP_INFO_CREATE_NONE, &err);
    if (!app)
        return failedWith(err, error);
    const bool ok = setAsDefault(app, contentType, error);
    g_object_unref(app);
    return ok;
}

bool launchApplication(const QString& appId, const QStringList& paths, QString* error)
{
    // Detached like every other start: its own session, output to /dev/null.
    QString detail;
    // The program starts in the folder of the first file; for example, "/home/u/a.txt" gives
    // "/home/u". With no files, workdir stays empty and no directory change is made.
    const QString workdir = paths.isEmpty() ? QString() : QFileInfo(paths.first()).absolutePath();
    const StartResult r = launchDesktopApplication(appId, paths, workdir, &detail);
    if (r == StartResult::Started)
        return true;
    if (error) {
        // AssociationIncomplete here means the id or file did not load as an application, so it is
        // reported as not installed.
        if (r == StartResult::AssociationIncomplete)
            *error = QStringLiteral("The application %1 is not installed.").arg(appId);
        else
            *error = QStringLiteral("Cannot start %1: %2").arg(appId, detail);
    }
    return false;
}

}  // namespace zx::platform

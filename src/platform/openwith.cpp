// The applications the desktop offers for a content type (see openwith.h).
#include "platform/openwith.h"

#include "platform/launch.h"

#include <QFileInfo>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace zx::platform {

QList<AppChoice> applicationsForType(const QString& contentType)
{
    QList<AppChoice> out;
    const QByteArray typeBytes = contentType.toUtf8();
    const char* type = typeBytes.constData();
    if (!contentType.isEmpty()) {
        GAppInfo* def = g_app_info_get_default_for_type(type, FALSE);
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

bool launchApplication(const QString& appId, const QStringList& paths, QString* error)
{
    // Detached like every other start: its own session, output to /dev/null.
    QString detail;
    const QString workdir = paths.isEmpty() ? QString() : QFileInfo(paths.first()).absolutePath();
    const StartResult r = launchDesktopApplication(appId, paths, workdir, &detail);
    if (r == StartResult::Started)
        return true;
    if (error) {
        if (r == StartResult::AssociationIncomplete)
            *error = QStringLiteral("The application %1 is not installed.").arg(appId);
        else
            *error = QStringLiteral("Cannot start %1: %2").arg(appId, detail);
    }
    return false;
}

}  // namespace zx::platform

// File associations through GIO: the content type of an extension, its default application, setting and resetting it.
#include "platform/associations.h"
#include "platform/gerror.h"

#include "platform/desktop.h"
#include "platform/filenames.h"

#include <QFileInfo>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace zx::platform {

namespace {

QString userMimeappsList()
{
    return QString::fromUtf8(g_get_user_config_dir()) + QStringLiteral("/mimeapps.list");
}

}  // namespace

// Builds a dummy name "file." plus the extension and lets GIO guess from the name alone, with no
// data. For example, "txt" is guessed from "file.txt". An empty extension returns before guessing,
// so "file." is never guessed.
QString contentTypeForExtension(const QString& extension)
{
    if (extension.isEmpty())
        return QString();
    const QByteArray name = "file." + extension.toUtf8();
    gboolean uncertain = FALSE;
    // The guess is returned as a newly allocated string that the caller owns. It is copied into
    // `out` first and then freed.
    gchar* type = g_content_type_guess(name.constData(), nullptr, 0, &uncertain);
    QString out = QString::fromUtf8(type);
    g_free(type);
    // An uncertain guess and GIO's "unknown" type both give an empty result. The caller can
    // therefore tell a known type from a fallback.
    if (uncertain || g_content_type_is_unknown(out.toUtf8().constData()))
        return QString();
    return out;
}

QString contentTypeForName(const QString& name, bool isDirectory)
{
    if (isDirectory)
        return QStringLiteral("inode/directory");
    // The name is passed as its on-disk bytes. Because no uncertainty flag is requested, whatever
    // GIO guesses is returned, including its unknown type.
    gchar* type = g_content_type_guess(encodeFileName(name).constData(), nullptr, 0, nullptr);
    QString out = QString::fromUtf8(type);
    g_free(type);
    return out;
}

QString contentTypeDescription(const QString& type)
{
    gchar* d = g_content_type_get_description(type.toUtf8().constData());
    QString out = QString::fromUtf8(d);
    g_free(d);
    return out;
}

QString defaultProgramForType(const QString& type)
{
    if (type.isEmpty())
        return QString();
    // Passing FALSE means the application does not have to support URIs. The returned reference is
    // released at the end, after its strings have been copied.
    GAppInfo* app = g_app_info_get_default_for_type(type.toUtf8().constData(), FALSE);
    if (!app)
        return QString();
    QString out;
    // The .desktop file's path is preferred. The string from g_app_info_get_executable belongs to
    // `app`, so it has to be converted before the unref below.
    if (G_IS_DESKTOP_APP_INFO(app) && g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app)))
        out = decodeFileName(QByteArray(g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app))));
    else if (const char* exe = g_app_info_get_executable(app))
        out = decodeFileName(QByteArray(exe));
    g_object_unref(app);
    return out;
}

bool userAssociationExists(const QString& type)
{
    // A missing or unreadable mimeapps.list leaves `found` false. A non-empty value under either
    // group, for this exact type key, makes it true.
    GKeyFile* kf = g_key_file_new();
    bool found = false;
    if (g_key_file_load_from_file(kf, encodeFileName(userMimeappsList()).constData(), G_KEY_FILE_NONE, nullptr)) {
        const QByteArray t = type.toUtf8();
        for (const char* group : {"Default Applications", "Added Associations"}) {
            gchar* v = g_key_file_get_string(kf, group, t.constData(), nullptr);
            if (v && *v)
                found = true;
            g_free(v);
        }
    }
    g_key_file_free(kf);
    return found;
}

bool setDefaultProgramForType(const QString& type, const QString& program, QString* error)
{
    if (type.isEmpty())
        return false;
    GAppInfo* app = nullptr;
    GError* err = nullptr;
    const QByteArray path = encodeFileName(program);
    // Only the ".desktop" suffix selects loading an existing entry. Any other path is treated as a
    // command, and its file name (for example "foo" for "/usr/bin/foo") becomes the application
    // name.
    if (program.endsWith(QLatin1String(".desktop"))) {
        app = G_APP_INFO(g_desktop_app_info_new_from_filename(path.constData()));
    } else {
        // GIO keeps a program without a .desktop file as a file of the
        // user's own ("userapp-NAME-XXXXXX.desktop"); GIO adds the " %f".
        const QString cmd = execQuote(program);
        app = g_app_info_create_from_commandline(cmd.toUtf8().constData(),
                                                 QFileInfo(program).fileName().toUtf8().constData(),
                                                 G_APP_INFO_CREATE_NONE, &err);
    }
    if (!app)
        return failedWith(err, error);
    // `err` is still null here, because creating `app` succeeded. That lets the same GError be
    // reused for this call.
    const gboolean ok = g_app_info_set_as_default_for_type(app, type.toUtf8().constData(), &err);
    g_object_unref(app);
    if (!ok)
        return failedWith(err, error);
    return true;
}

bool resetTypeAssociations(const QString& type)
{
    if (type.isEmpty())
        return false;
    // The reset is not trusted on its own. The result comes from re-reading the user's
    // mimeapps.list, which is true only when neither group still names an application.
    g_app_info_reset_type_associations(type.toUtf8().constData());
    return !userAssociationExists(type);
}

bool isExecutableOrDesktopFile(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return false;
    return fi.isExecutable() || path.endsWith(QLatin1String(".desktop"));
}

}  // namespace zx::platform

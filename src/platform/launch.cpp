// Opening files with the desktop's applications (see launch.h).
#include "platform/launch.h"
#include "platform/gerror.h"

#include "platform/filenames.h"
#include "platform/paths.h"
#include "platform/spawn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/statfs.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

namespace zx::platform {

namespace {

// Owns a read-write descriptor on /dev/null for the length of one launch; the launch hands it to
// the started program as its standard input, output and error. If open fails, fd stays negative
// and the destructor closes nothing.
struct DevNull {
    // O_CLOEXEC keeps this descriptor out of any other program this process starts while it is
    // open; only the explicit hand-over in the launch call gives it to the child.
    int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    ~DevNull()
    {
        if (fd >= 0)
            close(fd);
    }
};

void enterDirectory(gpointer data)
{
    // Runs in the started program's process before exec: a session of its
    // own (a hang-up of our terminal does not reach it), then the directory.
    setsid();
    // data is the encoded working directory, or null when launchApp got an empty workdir or when
    // openUri calls this; in that case only setsid runs and the inherited directory is kept.
    if (data && chdir(static_cast<const char*>(data)) != 0) {
    }
}

// Maps the errno-style result of spawnDetached: 0 is success and any negative value is read as a
// missing working directory. The rest go by errno; for example, ENOENT (no such program, or a
// script's missing interpreter) gives FileNotFound, and EACCES falls to Failed.
StartResult resultOfErrno(int e)
{
    if (e == 0)
        return StartResult::Started;
    if (e < 0)
        return StartResult::PathNotFound;
    switch (e) {
    case ENOENT: return StartResult::FileNotFound;
    case ENOEXEC: return StartResult::BadFormat;
    case ENOMEM: return StartResult::NoMemory;
    default: return StartResult::Failed;
    }
}

// Starts an application with files (or none), output to /dev/null, in workdir.
StartResult launchApp(GAppInfo* app, const QStringList& paths, const QString& workdir, QString* detail)
{
    // Two parallel lists are built from the same paths: GFile objects for the generic
    // g_app_info_launch and URI strings for the desktop-entry launch. Both lists are freed after
    // the launch, whichever branch used them.
    GList* files = nullptr;
    GList* uris = nullptr;
    for (const QString& p : paths) {
        GFile* f = g_file_new_for_path(encodeFileName(p).constData());
        files = g_list_append(files, f);
        uris = g_list_append(uris, g_file_get_uri(f));
    }
    GError* err = nullptr;
    gboolean ok;
    // Only a desktop entry takes the child-setup hook and the descriptors. Any other GAppInfo
    // starts through the plain launch, where workdir and the /dev/null redirection are not
    // applied.
    if (G_IS_DESKTOP_APP_INFO(app)) {
        // devnull must outlive the launch call, because the descriptor is handed over during the
        // call; its destructor then closes our copy.
        DevNull devnull;
        // An empty workdir encodes to an empty array and becomes null user data, so enterDirectory
        // then skips the chdir.
        QByteArray dir = encodeFileName(workdir);
        ok = g_desktop_app_info_launch_uris_as_manager_with_fds(
            G_DESKTOP_APP_INFO(app), uris, nullptr, G_SPAWN_SEARCH_PATH, enterDirectory,
            dir.isEmpty() ? nullptr : dir.data(), nullptr, nullptr, devnull.fd, devnull.fd, devnull.fd, &err);
    } else {
        ok = g_app_info_launch(app, files, nullptr, &err);
    }
    g_list_free_full(files, g_object_unref);
    g_list_free_full(uris, g_free);
    if (ok)
        return StartResult::Started;
    // The domain and code are read before err is passed to takeMessage. Only a missing executable
    // named by the entry (G_SPAWN_ERROR_NOENT) gives AssociationIncomplete; any other failure, or
    // a null err, gives Failed.
    const bool missing = err && err->domain == G_SPAWN_ERROR && err->code == G_SPAWN_ERROR_NOENT;
    const QString m = takeMessage(err);
    if (detail)
        *detail = m;
    // The application named by the association is not there.
    return missing ? StartResult::AssociationIncomplete : StartResult::Failed;
}

// Reads at most four bytes and is true only for an ELF header or a leading "#!". A file that
// cannot be opened counts as no program, so startFile opens it by type instead. A two-byte file
// holding just "#!" still passes the startsWith test.
bool isProgramFile(const QString& path)
{
    // Files on vfat or ntfs volumes often all carry the execute bit; only a
    // real program or script is run, anything else is opened by its type.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4);
    return head == QByteArrayLiteral("\x7f" "ELF") || head.startsWith("#!");
}

// Volumes whose files all carry the execute bit: there it makes no program.
bool everyFileExecutable(const QString& path)
{
    struct statfs fs;
    // If statfs fails (for example, the path vanished), the answer is false, so the caller then
    // believes the execute bit.
    if (::statfs(encodeFileName(path).constData(), &fs) != 0)
        return false;
    // The magic value is compared as unsigned long so that the unsigned literals below match,
    // whatever the signedness of f_type.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44UL:       // vfat, msdos
    case 0x5346544eUL:   // ntfs (kernel driver)
    case 0x7366746eUL:   // ntfs3
    case 0x2011bab0UL:   // exfat
    case 0x65735546UL:   // fuseblk (ntfs-3g, exfat-fuse)
        return true;
    default:
        return false;
    }
}

// Content types whose default application runs the file as a program.
bool isProgramType(const char* type)
{
    // Each entry is tried in order through g_content_type_is_a, which also accepts subtypes, so a
    // type declared as a kind of one of these counts as well. A type matching none of them gives
    // false.
    static const char* const programs[] = {
        "application/x-desktop",          "application/x-ms-dos-executable", "application/x-msdownload",
        "application/x-msi",              "application/x-ms-shortcut",       "application/vnd.microsoft.portable-executable",
        "application/x-executable",       "application/x-pie-executable",    "application/x-sharedlib",
        "application/vnd.appimage",       "application/x-iso9660-appimage",  "application/x-java-archive",
        "application/x-java-jnlp-file",   "application/x-shellscript",       "application/x-csh",
        "application/x-perl",             "application/x-python",            "text/x-python",
        "application/x-ruby",             "application/x-bat",               "application/x-ms-ne-executable",
        "application/x-mswinurl",
    };
    for (const char* p : programs)
        if (g_content_type_is_a(type, p))
            return true;
    return false;
}

// The content type comes from GIO's query of the file. If the query fails, info and type are null:
// the trust check is skipped, no application is looked up, and the result is NoAssociation.
StartResult openByType(const QString& path, const QString& workdir, QString* detail, bool trusted)
{
    GFile* file = g_file_new_for_path(encodeFileName(path).constData());
    GFileInfo* info =
        g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
    const char* type = info ? g_file_info_get_content_type(info) : nullptr;
    // A file that is a program only by its name or type is not handed to
    // the application that would run it unless the user trusts it.
    if (type && !trusted && isProgramType(type) && !isTrustedLauncher(path)) {
        // info is released here too, because this early return skips the unref below.
        g_object_unref(info);
        return StartResult::Untrusted;
    }
    // FALSE means the default application need not accept URIs.
    GAppInfo* app = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
    if (info)
        g_object_unref(info);
    if (!app)
        return StartResult::NoAssociation;
    const StartResult r = launchApp(app, {path}, workdir, detail);
    g_object_unref(app);
    return r;
}

}  // namespace

bool isTrustedLauncher(const QString& path)
{
    const QByteArray p = encodeFileName(path);
    // On a volume where every file has the execute bit, X_OK always succeeds, so
    // everyFileExecutable overrules this test. There, only an applications folder or the metadata
    // can make a file trusted.
    if (::access(p.constData(), X_OK) == 0 && !everyFileExecutable(path))
        return true;
    // Installed with the system or by the user: the desktop runs these.
    const QString canon = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath resolves symbolic links and "..", so a link elsewhere that points into an
    // applications folder counts as installed. It also returns empty for a file that no longer
    // exists, which skips this test.
    if (!canon.isEmpty()) {
        for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
            const QString d = QFileInfo(dir).canonicalFilePath();
            // The appended "/" stops ".../applications-old/x.desktop" from matching the folder
            // ".../applications".
            if (!d.isEmpty() && canon.startsWith(d + QLatin1Char('/')))
                return true;
        }
    }
    GFile* file = g_file_new_for_path(p.constData());
    // Only the string values "true" and "yes" count. A failed query or a missing attribute leaves
    // trusted false.
    GFileInfo* info = g_file_query_info(file, "metadata::trusted", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
    bool trusted = false;
    if (info) {
        const char* v = g_file_info_get_attribute_string(info, "metadata::trusted");
        trusted = v && (g_strcmp0(v, "true") == 0 || g_strcmp0(v, "yes") == 0);
        g_object_unref(info);
    }
    return trusted;
}

StartResult openAsText(const QString& path, const QString& workdir, QString* detail)
{
    // The type is fixed, so no trust check is made: the file goes to a text application as a
    // document, whatever its own type.
    GAppInfo* app = g_app_info_get_default_for_type("text/plain", FALSE);
    if (!app)
        return StartResult::NoAssociation;
    const StartResult r = launchApp(app, {path}, workdir, detail);
    g_object_unref(app);
    return r;
}

StartResult startFile(const StartRequest& r, QString* missing, QString* detail)
{
    // A working directory that is given but is not a directory fails at once, before the file is
    // even looked up.
    if (!r.workdir.isEmpty() && !QFileInfo(r.workdir).isDir())
        return StartResult::PathNotFound;

    // A bare name is a program on PATH, as in a shell: never a file of the
    // same name in the working directory.
    QString path;
    // Examples: "/bin/ls" is used as given; "sub/x" with workdir "/home/u" becomes
    // "/home/u/sub/x"; "ls" goes to findProgram, where an empty result means it is not on PATH.
    if (r.file.startsWith(QLatin1Char('/')))
        path = r.file;
    else if (r.file.contains(QLatin1Char('/')))
        path = makefullname(r.workdir, r.file);
    else
        path = findProgram(r.file);
    const QFileInfo fi(path);
    // A dangling symbolic link passes this test. Because it is not a regular file, it is neither a
    // program nor a .desktop file, and it ends in openByType.
    if (path.isEmpty() || (!fi.exists() && !fi.isSymLink())) {
        if (missing)
            *missing = r.file;
        return StartResult::FileNotFound;
    }

    // A .desktop file is never run as a program, even with the execute bit set; it always goes to
    // the launcher branch below.
    const bool desktopFile = fi.isFile() && path.endsWith(QLatin1String(".desktop"));
    // All four conditions must hold: a regular file, not a .desktop file, executable for us, and
    // an ELF or "#!" head. So an executable text file without "#!" (common on vfat) is opened by
    // type instead.
    const bool program = fi.isFile() && !desktopFile && fi.isExecutable() && isProgramFile(path);
    // Elevation applies only to programs. Anything else gives NoAssociation, which
    // startFailureText words as "Must be an executable file" when elevate is set.
    if (r.elevate) {
        if (!program)
            return StartResult::NoAssociation;
        const QString pkexec = findProgram(QStringLiteral("pkexec"));
        if (pkexec.isEmpty()) {
            if (missing)
                *missing = QStringLiteral("pkexec");
            return StartResult::FileNotFound;
        }
        // pkexec receives the program's absolute path followed by the arguments, each one
        // unchanged.
        return resultOfErrno(spawnDetached(QStringList{pkexec, fi.absoluteFilePath()} + r.args, r.workdir));
    }
    if (program) {
        const StartResult res = resultOfErrno(spawnDetached(QStringList{fi.absoluteFilePath()} + r.args, r.workdir));
        if (res == StartResult::FileNotFound && missing)
            *missing = r.file;   // the interpreter of a script is missing
        return res;
    }
    if (!r.args.isEmpty() && !desktopFile)
        return StartResult::NotAProgram;   // opened by type, the parameters would be dropped
    if (desktopFile) {
        // The trust check comes before the entry is parsed, so an untrusted file is never loaded
        // as an application. r.trusted is the user's explicit override.
        if (!r.trusted && !isTrustedLauncher(path))
            return StartResult::Untrusted;
        GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(encodeFileName(path).constData());
        if (!app)
            return StartResult::AssociationIncomplete;
        // Arguments to a .desktop file are taken as files for its application. A relative one is
        // joined to workdir; for example, "a.txt" with workdir "/tmp" becomes "/tmp/a.txt".
        QStringList files;
        for (const QString& a : r.args)
            files << (a.startsWith(QLatin1Char('/')) ? a : makefullname(r.workdir, a));
        const StartResult res = launchApp(G_APP_INFO(app), files, r.workdir, detail);
        g_object_unref(app);
        return res;
    }
    // Reached by directories, documents, dangling links and executable files that hold no program,
    // all of them without arguments.
    return openByType(path, r.workdir, detail, r.trusted);
}

StartResult launchDesktopApplication(const QString& idOrFile, const QStringList& paths, const QString& workdir,
                                     QString* detail)
{
    // A leading "/" selects a .desktop file by path; anything else is looked up as a desktop id.
    // If either lookup fails, the result is AssociationIncomplete.
    GDesktopAppInfo* app = idOrFile.startsWith(QLatin1Char('/'))
                               ? g_desktop_app_info_new_from_filename(encodeFileName(idOrFile).constData())
                               : g_desktop_app_info_new(idOrFile.toUtf8().constData());
    if (!app)
        return StartResult::AssociationIncomplete;
    const StartResult r = launchApp(G_APP_INFO(app), paths, workdir, detail);
    g_object_unref(app);
    return r;
}

StartResult launchCommandLine(const QString& commandLine, const QStringList& paths, const QString& workdir,
                              QString* detail)
{
    GError* err = nullptr;
    // GIO adds "%f" (one file per start) to a command without field codes;
    // "%F" gives all the files to one start, as a typed command expects.
    QString cmd = commandLine.trimmed();
    // Any one of the four codes anywhere in the string counts, even inside an argument. So "gimp"
    // becomes "gimp %F", while "editor --new %u" is left as it is.
    static const char* const codes[] = {"%f", "%F", "%u", "%U"};
    bool hasCode = false;
    for (const char* c : codes)
        hasCode = hasCode || cmd.contains(QLatin1String(c));
    if (!hasCode)
        cmd += QStringLiteral(" %F");
    // If the command line is rejected, GIO's message goes to detail and the result is Failed,
    // without any launch.
    GAppInfo* app = g_app_info_create_from_commandline(cmd.toUtf8().constData(), nullptr,
                                                       G_APP_INFO_CREATE_NONE, &err);
    if (!app) {
        const QString m = takeMessage(err);
        if (detail)
            *detail = m;
        return StartResult::Failed;
    }
    const StartResult r = launchApp(app, paths, workdir, detail);
    g_object_unref(app);
    return r;
}

StartResult launchDesktopEntryText(const QByteArray& text, const QStringList& paths, const QString& workdir,
                                   QString* detail)
{
    GKeyFile* kf = g_key_file_new();
    GDesktopAppInfo* app = nullptr;
    // The entry is parsed from memory. A parse failure and a key file that GIO will not accept as
    // an application both end in AssociationIncomplete.
    if (g_key_file_load_from_data(kf, text.constData(), gsize(text.size()), G_KEY_FILE_NONE, nullptr))
        app = g_desktop_app_info_new_from_keyfile(kf);
    g_key_file_free(kf);
    if (!app)
        return StartResult::AssociationIncomplete;
    const StartResult r = launchApp(G_APP_INFO(app), paths, workdir, detail);
    g_object_unref(app);
    return r;
}

bool openWithDefaultApplication(const QString& path, const QString& workdir, QString* error)
{
    QString missing, detail;
    // The request has no arguments, no elevation and trusted false, so an untrusted launcher stops
    // with Untrusted and is never run.
    const StartResult r = startFile({path, {}, false, workdir}, &missing, &detail);
    if (r == StartResult::Started)
        return true;
    // Untrusted gets its own sentence naming the file; every other failure takes the shared
    // wording, with elevate false.
    if (error)
        *error = r == StartResult::Untrusted
                     ? QFileInfo(path).fileName() + QStringLiteral(" is an untrusted application launcher. It was not run.")
                     : startFailureText(r, missing, false, detail);
    return false;
}

QString startFailureText(StartResult r, const QString& missing, bool elevate, const QString& detail,
                         bool* informational)
{
    // *informational is set for every r, not only for the two cases it marks, so a caller may read
    // it after any call.
    if (informational)
        *informational = r == StartResult::NoAssociation || r == StartResult::NotAProgram;
    switch (r) {
    case StartResult::Started: return QString();
    case StartResult::FileNotFound: return missing + QStringLiteral(" not found");
    case StartResult::PathNotFound: return QStringLiteral("Path not found");
    case StartResult::NoMemory: return QStringLiteral("Not enough memory");
    case StartResult::BadFormat: return QStringLiteral(".EXE is of wrong format");
    case StartResult::AssociationIncomplete: return QStringLiteral("Filename association is incomplete or invalid");
    case StartResult::NoAssociation:
        return elevate ? QStringLiteral("Unable to open. Must be an executable file.")
                       : QStringLiteral("There is no application associated with this filename");
    case StartResult::Untrusted: return QStringLiteral("An untrusted application launcher was not run");
    case StartResult::NotAProgram: return QStringLiteral("This file is not a program: the parameters cannot be passed to it");
    case StartResult::Failed: break;
    }
    // Reached by Failed, and by any value the switch does not list. The system's own words are
    // preferred when present.
    return detail.isEmpty() ? QStringLiteral("Cannot execute program") : detail;
}

StartResult openUri(const QString& uri, QString* detail)
{
    const QByteArray u = uri.toUtf8();
    // The scheme selects the handler; for example, "mailto:x" gives "mailto". A string without a
    // scheme fails before any application is looked up.
    char* scheme = g_uri_parse_scheme(u.constData());
    if (!scheme)
        return StartResult::Failed;
    GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme);
    g_free(scheme);
    if (!app)
        return StartResult::NoAssociation;
    GError* err = nullptr;
    // The list borrows u's bytes, so g_list_free releases only the list cells. u stays alive until
    // after the launch.
    GList* uris = g_list_append(nullptr, const_cast<char*>(u.constData()));
    gboolean ok;
    if (G_IS_DESKTOP_APP_INFO(app)) {
        DevNull devnull;
        // Null user data: the started handler only gets its own session and keeps the inherited
        // directory.
        ok = g_desktop_app_info_launch_uris_as_manager_with_fds(G_DESKTOP_APP_INFO(app), uris, nullptr,
                                                                G_SPAWN_SEARCH_PATH, enterDirectory, nullptr, nullptr,
                                                                nullptr, devnull.fd, devnull.fd, devnull.fd, &err);
    } else {
        ok = g_app_info_launch_uris(app, uris, nullptr, &err);
    }
    g_list_free(uris);
    g_object_unref(app);
    if (ok)
        return StartResult::Started;
    const QString m = takeMessage(err);
    if (detail)
        *detail = m;
    return StartResult::Failed;
}

}  // namespace zx::platform

// Server connections through GIO and gvfs (see servers.h).
#include "platform/servers.h"

#include "platform/filenames.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <gio/gio.h>
#include <mutex>
#include <thread>

namespace zx::platform {

namespace {

// --- The list of connections ----------------------------------------------------

struct Known {
    // Guards every other field. The watching thread, serverMounts(), reread(), mountServer() and
    // unmountServer() all take it before touching the list or the flags.
    std::mutex mutex;
    QList<ServerMount> mounts;
    // The watching thread sleeps on this with rereadAsked as its predicate, so a notify sent while
    // it is busy reading is not lost: the next wait sees the flag and returns at once.
    std::condition_variable wake;
    // Set by reread(), mountServer() and unmountServer(); cleared by the watching thread after
    // each wait, so several requests during one read fold into a single extra read.
    bool rereadAsked = false;
    // Set by the first ServerMonitor constructed; any later one sees it and starts no second
    // thread.
    bool started = false;
};

Known& known()
{
    static Known* k = new Known;   // never destroyed: the watching thread may outlive main()
    return *k;
}

// gvfs' FUSE mount points in the mount table (one per user session).
QStringList fuseRoots()
{
    // An empty list when no gvfs FUSE file system is mounted; readConnections then returns no
    // connections.
    QStringList out;
    for (const MountEntry& m : readMountTable())
        if (m.fsType == QLatin1String("fuse.gvfsd-fuse"))
            out << m.mountPoint;
    return out;
}

}  // namespace

QString uriOfFuseName(const QString& name)
{
    // The scheme is the text before the first colon. A name with no colon, or one that starts with
    // a colon, gives an empty string.
    const int colon = int(name.indexOf(QLatin1Char(':')));
    if (colon <= 0)
        return QString();
    QString scheme = name.left(colon);
    QMap<QString, QString> keys;
    // The rest is comma-separated key=value pairs with percent-encoded values. A pair with no '='
    // or an empty key is skipped, and a repeated key keeps its last value.
    for (const QString& kv : name.mid(colon + 1).split(QLatin1Char(','))) {
        const int eq = int(kv.indexOf(QLatin1Char('=')));
        if (eq > 0)
            keys.insert(kv.left(eq), QUrl::fromPercentEncoding(kv.mid(eq + 1).toUtf8()));
    }
    // host is used when present, else server; with neither, the empty host makes the function
    // return an empty string further down.
    QString host = keys.value(QStringLiteral("host"), keys.value(QStringLiteral("server")));
    QString path = QStringLiteral("/");
    if (scheme == QLatin1String("smb-share")) {
        scheme = QStringLiteral("smb");
        path = QLatin1Char('/') + keys.value(QStringLiteral("share")) + QLatin1Char('/');
    } else if (scheme == QLatin1String("dav") && keys.value(QStringLiteral("ssl")) == QLatin1String("true")) {
        scheme = QStringLiteral("davs");
    }
    // A prefix key replaces the path chosen above, even an smb share's; a prefix without a leading
    // slash gets one added on return.
    if (keys.contains(QStringLiteral("prefix")))
        path = keys.value(QStringLiteral("prefix"));
    if (host.isEmpty())
        return QString();
    QString uri = scheme + QStringLiteral("://");
    if (keys.contains(QStringLiteral("user")))
        uri += keys.value(QStringLiteral("user")) + QLatin1Char('@');
    uri += host;
    if (keys.contains(QStringLiteral("port")))
        uri += QLatin1Char(':') + keys.value(QStringLiteral("port"));
    return uri + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

namespace {

// Reads the connections: the folders of gvfs' FUSE mounts, each with the
// address GIO gives for it. On the watching thread only (a FUSE folder may
// keep it waiting).
QList<ServerMount> readConnections()
{
    QList<ServerMount> out;
    for (const QString& root : fuseRoots()) {
        DIR* d = ::opendir(encodeFileName(root).constData());
        if (!d)
            continue;
        // Each entry of a FUSE root except . and .. is one connection. Its folder path always ends
        // in '/', which keeps serverOfPath's prefix test from matching a sibling folder whose name
        // merely begins the same way.
        while (dirent* e = ::readdir(d)) {
            const QByteArray n(e->d_name);
            if (n == "." || n == "..")
                continue;
            ServerMount m;
            const QString name = decodeFileName(n);
            m.path = (root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')) + name + QLatin1Char('/');
            // GIO turns a FUSE path back into the connection's address.
            GFile* f = g_file_new_for_path(encodeFileName(m.path).constData());
            // Only a non-native GFile carries a remote URI. When GIO treats the FUSE path as a
            // plain local file, the address is built from the folder's name instead.
            if (!g_file_is_native(f)) {
                char* uri = g_file_get_uri(f);
                m.uri = QString::fromUtf8(uri);
                g_free(uri);
            }
            g_object_unref(f);
            if (m.uri.isEmpty())
                m.uri = uriOfFuseName(name);
            m.name = name;
            out << m;
        }
        ::closedir(d);
    }
    // Sorting by path lets sameMounts compare the lists element by element, so a different readdir
    // order alone does not count as a change.
    std::sort(out.begin(), out.end(), [](const ServerMount& a, const ServerMount& b) { return a.path < b.path; });
    return out;
}

// Compares path and uri pairwise. This is only meaningful because both lists are sorted by path;
// name is derived from path and is not compared.
bool sameMounts(const QList<ServerMount>& a, const QList<ServerMount>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].path != b[i].path || a[i].uri != b[i].uri)
            return false;
    return true;
}

}  // namespace

QList<ServerMount> serverMounts()
{
    // Returns a copy taken under the lock, so any thread gets a consistent list. It is empty until
    // the watching thread finishes its first read.
    std::lock_guard<std::mutex> lock(known().mutex);
    return known().mounts;
}

bool serverOfPath(const QString& path, ServerMount* out)
{
    // Returns the first match in path order. A path inside the folder matches by prefix because
    // every m.path ends in '/'. The root given without its slash matches through the second test:
    // "/g/sftp:host=h" plus "/" equals m.path "/g/sftp:host=h/".
    for (const ServerMount& m : serverMounts()) {
        if (path.startsWith(m.path) || path + QLatin1Char('/') == m.path) {
            if (out)
                *out = m;
            return true;
        }
    }
    return false;
}

// --- The monitor ------------------------------------------------------------------

struct ServerMonitor::Private {};

// d_ stays null, since Private holds nothing. Every monitor after the first returns at the started
// check below, so only the first one constructed is signalled by the thread.
ServerMonitor::ServerMonitor() : d_(nullptr)
{
    Known& k = known();
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        if (k.started)
            return;
        k.started = true;
    }
    // One thread watches for the whole run: it reads the connections every
    // two seconds, and at once when asked (after a mount or an unmount).
    // A FUSE mount that hangs holds up only this thread.
    QPointer<ServerMonitor> self(this);
    // The monitor is captured as a QPointer and tested inside the queued lambda, which runs on the
    // application's thread, so a monitor deleted by then gets no signal.
    std::thread([self] {
        Known& k = known();
        for (;;) {
            // Read without holding the lock: a hanging FUSE folder then blocks only this thread,
            // never callers of serverMounts().
            const QList<ServerMount> now = readConnections();
            bool differ;
            {
                std::lock_guard<std::mutex> lock(k.mutex);
                differ = !sameMounts(now, k.mounts);
                if (differ)
                    k.mounts = now;
            }
            if (differ) {
                // The emission is queued to the application object so changed() is emitted on the
                // application's thread. With no QCoreApplication the new list is stored but not
                // announced.
                if (QCoreApplication* app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(app, [self] {
                        if (self)
                            Q_EMIT self->changed();
                    }, Qt::QueuedConnection);
            }
            std::unique_lock<std::mutex> lock(k.mutex);
            // Returns after two seconds, or earlier once rereadAsked is true. The predicate is
            // checked under the lock first, so a request made during the read is honoured without
            // waiting.
            k.wake.wait_for(lock, std::chrono::seconds(2), [&k] { return k.rereadAsked; });
            k.rereadAsked = false;
        }
    }).detach();
}

ServerMonitor* ServerMonitor::instance()
{
    // Being a QPointer, it turns null when the monitor is deleted, and the next call constructs
    // another.
    static QPointer<ServerMonitor> one;
    if (!one) {
        one = new ServerMonitor;
        // Parented to the application so it is deleted with it; made before a QCoreApplication
        // exists, it has no parent.
        if (QCoreApplication* app = QCoreApplication::instance())
            one->setParent(app);
    }
    return one;
}

// Only sets the flag and wakes the thread. The read happens on the watching thread, and changed()
// follows only if the list differs.
void ServerMonitor::reread()
{
    Known& k = known();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.rereadAsked = true;
    k.wake.notify_all();
}

// --- Addresses ----------------------------------------------------------------------

QStringList serverSchemes()
{
    return {QStringLiteral("sftp"), QStringLiteral("smb"), QStringLiteral("ftp"), QStringLiteral("dav"),
            QStringLiteral("davs")};
}

QString normalizeServerAddress(const QString& typed, QString* error)
{
    QString t = typed.trimmed();
    if (t.isEmpty()) {
        if (error)
            *error = QStringLiteral("Type the address of a server, such as sftp://host/folder");
        return QString();
    }
    if (!t.contains(QStringLiteral("://")))
        t = QStringLiteral("sftp://") + t;
    QUrl url(t, QUrl::StrictMode);
    QString scheme = url.scheme().toLower();
    // ssh is renamed before the scheme check so it passes; the error message below still shows the
    // scheme as typed.
    if (scheme == QLatin1String("ssh"))
        scheme = QStringLiteral("sftp");
    if (!url.isValid() || url.host().isEmpty()) {
        if (error)
            *error = QStringLiteral("\"") + typed.trimmed() + QStringLiteral("\" is not the address of a server");
        return QString();
    }
    if (!serverSchemes().contains(scheme)) {
        if (error)
            *error = QStringLiteral("Servers are reached through sftp://, smb://, ftp://, dav:// or davs://, not ") +
                     url.scheme() + QStringLiteral("://");
        return QString();
    }
    url.setScheme(scheme);
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url.toString();
}

// --- Mounting ----------------------------------------------------------------------------

MountCancel::MountCancel() : c_(g_cancellable_new()) {}
MountCancel::~MountCancel()
{
    // Releases the one reference taken by g_cancellable_new in the constructor. cancel() may be
    // called from another thread while a mount or unmount waits on this cancellable.
    g_object_unref(static_cast<GCancellable*>(c_));
}
void MountCancel::cancel()
{
    g_cancellable_cancel(static_cast<GCancellable*>(c_));
}
bool MountCancel::cancelled() const
{
    return g_cancellable_is_cancelled(static_cast<GCancellable*>(c_));
}

namespace {

// A GLib main context of the calling thread's own, for the length of one
// mount or unmount.
class OwnContext {
public:
    // Pushing a fresh context as the thread default makes GIO deliver this operation's async
    // callbacks and mount-operation signals to it rather than the main context. The destructor
    // pops it before dropping the reference.
    OwnContext() : ctx_(g_main_context_new()) { g_main_context_push_thread_default(ctx_); }
    ~OwnContext()
    {
        g_main_context_pop_thread_default(ctx_);
        g_main_context_unref(ctx_);
    }
    // Blocks, dispatching this context's sources, until the finish callback sets done; askPassword
    // and askQuestion therefore run inside this loop, on the calling thread.
    void runUntil(const std::atomic<bool>& done)
    {
        while (!done.load())
            g_main_context_iteration(ctx_, TRUE);
    }

private:
    GMainContext* ctx_;
};

// Shared by pointer with the GIO callbacks of one mount or unmount. It lives on the caller's
// stack, which is why the callers wait in runUntil before returning.
struct MountState {
    const MountQuestions* questions = nullptr;
    std::atomic<bool> done{false};
    // Filled by the finish callback; resultOf copies its message, frees it and resets it to null.
    GError* error = nullptr;
    // Set when a question callback declined, so the error that follows is reported as cancelled.
    bool userGaveUp = false;
};

void askPassword(GMountOperation* op, const char* message, const char* defaultUser, const char* defaultDomain,
                 GAskPasswordFlags flags, gpointer data)
{
    auto* st = static_cast<MountState*>(data);
    MountQuestions::Password p;
    p.message = QString::fromUtf8(message ? message : "");
    p.user = QString::fromUtf8(defaultUser ? defaultUser : "");
    p.domain = QString::fromUtf8(defaultDomain ? defaultDomain : "");
    p.needUser = flags & G_ASK_PASSWORD_NEED_USERNAME;
    p.needDomain = flags & G_ASK_PASSWORD_NEED_DOMAIN;
    p.needPassword = flags & G_ASK_PASSWORD_NEED_PASSWORD;
    p.anonymousAllowed = flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED;
    p.savingSupported = flags & G_ASK_PASSWORD_SAVING_SUPPORTED;
    // A missing MountQuestions or askPassword callback counts as giving up; the mount is then
    // aborted and its result marked cancelled.
    const bool answered = st->questions && st->questions->askPassword && st->questions->askPassword(p);
    if (!answered) {
        st->userGaveUp = true;
        g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    // Anonymous login is used only when the user chose it and GIO offered it. Otherwise the typed
    // user and password are sent, and the domain only when GIO asked for one.
    if (p.anonymous && p.anonymousAllowed) {
        g_mount_operation_set_anonymous(op, TRUE);
    } else {
        g_mount_operation_set_username(op, p.user.toUtf8().constData());
        g_mount_operation_set_password(op, p.password.toUtf8().constData());
        if (p.needDomain)
            g_mount_operation_set_domain(op, p.domain.toUtf8().constData());
    }
    // The password is saved permanently only when the user asked and GIO reported saving support;
    // in every other case it is never saved.
    g_mount_operation_set_password_save(op, p.remember && p.savingSupported ? G_PASSWORD_SAVE_PERMANENTLY
                                                                            : G_PASSWORD_SAVE_NEVER);
    g_mount_operation_reply(op, G_MOUNT_OPERATION_HANDLED);
}

void askQuestion(GMountOperation* op, const char* message, const char** choices, gpointer data)
{
    auto* st = static_cast<MountState*>(data);
    QStringList list;
    // choices is a null-terminated array; a null pointer gives an empty list, and then every
    // answer fails the range check below.
    for (const char** c = choices; c && *c; ++c)
        list << QString::fromUtf8(*c);
    const int i = st->questions && st->questions->askQuestion
                      ? st->questions->askQuestion(QString::fromUtf8(message ? message : ""), list)
                      : -1;
    // Any index outside the choices, including the -1 of giving up or of a missing callback,
    // aborts the mount.
    if (i < 0 || i >= list.size()) {
        st->userGaveUp = true;
        g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    g_mount_operation_set_choice(op, i);
    g_mount_operation_reply(op, G_MOUNT_OPERATION_HANDLED);
}

MountResult resultOf(MountState& st, bool ok)
{
    MountResult r;
    r.ok = ok;
    if (st.error) {
        // cancelled is set only when there is an error: a refused question, a cancelled
        // GCancellable or GIO's FAILED_HANDLED all count. The error is freed here, so call this
        // once per state.
        r.cancelled = st.userGaveUp || g_error_matches(st.error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                      g_error_matches(st.error, G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED);
        r.error = QString::fromUtf8(st.error->message);
        g_error_free(st.error);
        st.error = nullptr;
    }
    return r;
}

}  // namespace

MountResult mountServer(const QString& uri, const MountQuestions& questions, const MountCancel* cancel)
{
    OwnContext context;
    MountState st;
    st.questions = &questions;
    GFile* file = g_file_new_for_uri(uri.toUtf8().constData());
    GMountOperation* op = g_mount_operation_new();
    // Both handlers receive &st, a stack object; they are disconnected by that data pointer before
    // op is released.
    g_signal_connect(op, "ask-password", G_CALLBACK(askPassword), &st);
    g_signal_connect(op, "ask-question", G_CALLBACK(askQuestion), &st);
    g_file_mount_enclosing_volume(
        file, G_MOUNT_MOUNT_NONE, op, cancel ? static_cast<GCancellable*>(cancel->gcancellable()) : nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* s = static_cast<MountState*>(data);
            g_file_mount_enclosing_volume_finish(G_FILE(source), res, &s->error);
            s->done.store(true);
        },
        &st);
    context.runUntil(st.done);
    bool ok = st.error == nullptr;
    // An address that is already mounted counts as success, so its FUSE path is still looked up
    // below.
    if (st.error && g_error_matches(st.error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
        g_clear_error(&st.error);
        ok = true;
    }
    MountResult r = resultOf(st, ok);
    if (ok) {
        // For a gvfs address this gives the FUSE folder. When GIO gives no local path, r.path
        // stays empty even though ok is true.
        char* path = g_file_get_path(file);
        if (path) {
            r.path = decodeFileName(QByteArray(path));
            g_free(path);
        }
    }
    g_signal_handlers_disconnect_by_data(op, &st);
    g_object_unref(op);
    g_object_unref(file);
    {
        // Wakes the watching thread so the connection list updates without waiting for the
        // two-second poll. This happens after a failure too.
        Known& k = known();
        std::lock_guard<std::mutex> lock(k.mutex);
        k.rereadAsked = true;
        k.wake.notify_all();
    }
    return r;
}

MountResult unmountServer(const QString& uriOrPath, const MountCancel* cancel)
{
    OwnContext context;
    MountState st;
    GCancellable* c = cancel ? static_cast<GCancellable*>(cancel->gcancellable()) : nullptr;
    // A leading '/' marks a FUSE path; anything else is parsed as an address.
    GFile* file = uriOrPath.startsWith(QLatin1Char('/')) ? g_file_new_for_path(encodeFileName(uriOrPath).constData())
                                                          : g_file_new_for_uri(uriOrPath.toUtf8().constData());
    // With no enclosing mount, the lookup's error is already in st.error and is returned at once,
    // with nothing to wait for.
    GMount* mount = g_file_find_enclosing_mount(file, c, &st.error);
    g_object_unref(file);
    if (!mount)
        return resultOf(st, false);
    GMountOperation* op = g_mount_operation_new();
    g_mount_unmount_with_operation(
        mount, G_MOUNT_UNMOUNT_NONE, op, c,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* s = static_cast<MountState*>(data);
            g_mount_unmount_with_operation_finish(G_MOUNT(source), res, &s->error);
            s->done.store(true);
        },
        &st);
    context.runUntil(st.done);
    g_object_unref(op);
    g_object_unref(mount);
    MountResult r = resultOf(st, st.error == nullptr);
    {
        Known& k = known();
        std::lock_guard<std::mutex> lock(k.mutex);
        k.rereadAsked = true;
        k.wake.notify_all();
    }
    return r;
}

}  // namespace zx::platform

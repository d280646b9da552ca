// "Connect to server..." and "Disconnect" (see servercommands.h).
#include "shell/servercommands.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <thread>

namespace zx {

namespace {

// Volumes of this file system type are the server connections. isServer, disconnect and
// openWhenListed all recognise a connection by it.
const QString kServerFsType = QStringLiteral("fuse.gvfsd-fuse");
// These labels are also the keys by which askPassword reads the checks' answers back.
const QString kRemember = QStringLiteral("Remember the password");
const QString kRememberNoKeyring = QStringLiteral("Remember the password (no keyring answers)");
const QString kAnonymous = QStringLiteral("Connect anonymously");

// Runs f on the user-interface thread once the current call is done.
void later(const std::function<void()>& f)
{
    // The queued call runs f from the event loop after the current call returns. With no
    // application object, f never runs.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, f, Qt::QueuedConnection);
}

}  // namespace

// alive_ is shared with every callback handed to a thread. The destructor clears it, so a callback
// that finishes after this object is gone does nothing.
ServerCommands::ServerCommands(ServerHost& host, UserInterface& ui, QObject* parent)
    : QObject(parent), host_(host), ui_(ui), alive_(std::make_shared<bool>(true))
{
    // The connections made elsewhere appear as tabs too: the monitor runs
    // from the start.
    platform::ServerMonitor::instance();
}

ServerCommands::~ServerCommands()
{
    *alive_ = false;
}

void ServerCommands::connectToServer()
{
    // The question repeats, prefilled with the last typed text, until the address normalises or
    // the user cancels. A bad address shows the normaliser's error and asks again.
    QString typed = lastAddress;
    for (;;) {
        Question q;
        q.id = kAskConnectServer;
        q.title = QStringLiteral("Connect to server");
        q.text = QStringLiteral("The address of the server, such as\r"
                                "sftp://host/folder, smb://host/share, ftp://host, davs://host/folder");
        q.fields = {{QStringLiteral("Address"), typed}};
        q.buttons = {QStringLiteral("Connect"), QStringLiteral("Cancel")};
        q.defaultButton = 0;
        q.cancelButton = 1;
        if (ui_.ask(q) != 0)
            return;
        typed = q.fields.value(0).value.trimmed();
        QString error;
        const QString uri = platform::normalizeServerAddress(typed, &error);
        if (uri.isEmpty()) {
            ui_.message(error, MsgKind::Information);
            continue;
        }
        // Only an accepted address is remembered, and it is remembered as typed, not normalised.
        lastAddress = typed;
        connect(uri);
        return;
    }
}

void ServerCommands::connect(const QString& address)
{
    QString error;
    const QString uri = platform::normalizeServerAddress(address, &error);
    if (uri.isEmpty()) {
        ui_.message(error, MsgKind::Information);
        return;
    }
    // running_ counts operations under way. This increment is matched by the decrement at the
    // start of connected.
    ++running_;
    host_.setStatusText(QStringLiteral("Connecting to ") + uri + QStringLiteral(" ..."));
    // The cancel object is shared by the wait window's Cancel and the mount thread, so it lives as
    // long as either needs it.
    auto cancel = std::make_shared<platform::MountCancel>();
    QPointer<QWidget> wait;
    if (showWaitWindow)
        wait = showWaitWindow(QStringLiteral("Connecting to ") + uri + QStringLiteral(" ..."), [cancel] { cancel->cancel(); });
    // The question callbacks run on the mount thread, so they take copies of the flag and the
    // UserInterface pointer and never touch this.
    std::shared_ptr<bool> alive = alive_;
    UserInterface* ui = &ui_;

    // The questions come from the mount's thread: each is brought to this
    // thread, asked, and its answer taken back.
    platform::MountQuestions questions;
    // asks counts password questions for this one connection. The second and later ones say the
    // previous answer was refused.
    auto asks = std::make_shared<int>(0);
    questions.askPassword = [alive, ui, wait, asks](platform::MountQuestions::Password& p) {
        bool answered = false;
        // Asked again: what was typed was refused.
        const bool again = ++*asks > 1;
        // The lambda captures by reference. answered and p are read after this call, so
        // runOnUiThread must have run it to the end before returning.
        runOnUiThread([&] {
            // Once the commands object is gone, nothing is asked. answered stays false, which
            // refuses the mount's request.
            if (!*alive)
                return;
            // The wait window is hidden while the question is on screen and shown again
            // afterwards.
            if (wait)
                wait->hide();
            Question q;
            q.id = kAskServerPassword;
            q.title = QStringLiteral("Connect to server");
            q.text = again ? QStringLiteral("The user name or password was not accepted.\r") + p.message : p.message;
            if (p.needUser)
                q.fields << Question::Field{QStringLiteral("User name"), p.user};
            if (p.needDomain)
                q.fields << Question::Field{QStringLiteral("Domain"), p.domain};
            if (p.needPassword)
                q.fields << Question::Field{QStringLiteral("Password"), QString(), true};
            // The remember check is passed savingSupported as its third member, so it is disabled
            // when no keyring answers. Its label also changes, and only kRemember is read back
            // below.
            q.checks << Question::Check{p.savingSupported ? kRemember : kRememberNoKeyring, false, p.savingSupported};
            if (p.anonymousAllowed)
                q.checks << Question::Check{kAnonymous, false};
            q.buttons = {QStringLiteral("Connect"), QStringLiteral("Cancel")};
            q.defaultButton = 0;
            q.cancelButton = 1;
            answered = ui->ask(q) == 0;
            // Answers are copied back by label. Values of fields that were not asked keep what GIO
            // supplied in p.
            for (const Question::Field& f : q.fields) {
                if (f.label == QLatin1String("User name"))
                    p.user = f.value;
                else if (f.label == QLatin1String("Domain"))
                    p.domain = f.value;
                else if (f.label == QLatin1String("Password"))
                    p.password = f.value;
            }
            for (const Question::Check& c : q.checks) {
                if (c.label == kRemember)
                    p.remember = c.checked;
                else if (c.label == kAnonymous)
                    p.anonymous = c.checked;
            }
            if (wait)
                wait->show();
        });
        return answered;
    };
    questions.askQuestion = [alive, ui](const QString& message, const QStringList& choices) {
        int chosen = -1;
        // chosen stays -1 when the object is gone. A cancelButton of -1 gives the question no
        // cancel button, so one of GIO's choices must be taken.
        runOnUiThread([&] {
            if (!*alive)
                return;
            Question q;
            q.id = kAskServerQuestion;
            q.title = QStringLiteral("Connect to server");
            q.text = message;
            q.buttons = choices;
            q.defaultButton = 0;
            q.cancelButton = -1;
            chosen = ui->ask(q);
        });
        return chosen;
    };

    // self becomes null if the object is deleted. The detached thread owns copies of everything it
    // uses and outlives any wait for it.
    QPointer<ServerCommands> self(this);
    std::thread([self, alive, uri, questions, cancel, wait] {
        const platform::MountResult r = platform::mountServer(uri, questions, cancel.get());
        // The result goes back to the user-interface thread. The wait window is deleted there even
        // when the commands object is gone.
        later([self, alive, uri, r, wait] {
            if (wait)
                wait->deleteLater();
            if (*alive && self)
                self->connected(uri, r);
        });
    }).detach();
}

void ServerCommands::connected(const QString& uri, const platform::MountResult& r)
{
    // This ends the count from connect. On success the count is raised again before
    // openWhenListed, so busy() stays true until the tab appears or the wait ends.
    --running_;
    host_.setStatusText(QString());
    if (!r.ok) {
        // A mount the user cancelled ends quietly, with no message, but finished(false) is still
        // emitted.
        if (!r.cancelled)
            ui_.message(QStringLiteral("Cannot connect to ") + uri +
                            (r.error.isEmpty() ? QString() : QLatin1Char('\r') + r.error),
                        MsgKind::Error);
        Q_EMIT finished(false);
        return;
    }
    // The mount succeeded but gave no local path, so there is nothing the panels could list.
    if (r.path.isEmpty()) {
        ui_.message(QStringLiteral("Connected to ") + uri +
                        QStringLiteral(", but its files cannot be listed: gvfs shows it to no other program "
                                       "(is gvfs-fuse installed?)"),
                    MsgKind::Error);
        Q_EMIT finished(false);
        return;
    }
    ++running_;
    openWhenListed(r.path, 0);
}

void ServerCommands::openWhenListed(const QString& path, int waitedMs)
{
    // The tab comes when the window has read the new connection; until
    // then this waits, without holding the window.
    const QList<platform::Volume> vols = host_.volumes();
    const platform::Volume* v = platform::volumeOfPath(vols, path);
    // Example: with tabWaitMs 8000, the path is checked at 0, 100, …, 8000 ms, 81 times in all.
    // Only after the check at 8000 fails does the wait give up.
    if (v && v->fsType == kServerFsType) {
        --running_;
        host_.openInNextFreePanel(v->letter, path);
        Q_EMIT finished(true);
        return;
    }
    if (waitedMs >= tabWaitMs) {
        --running_;
        ui_.message(QStringLiteral("Connected, but no drive tab came for ") + path, MsgKind::Error);
        Q_EMIT finished(false);
        return;
    }
    // The monitor is asked to reread before each retry, so the window learns of the new connection
    // sooner.
    platform::ServerMonitor::instance()->reread();
    // The timer is tied to this, so no retry runs after the object is deleted.
    QTimer::singleShot(100, this, [this, path, waitedMs] { openWhenListed(path, waitedMs + 100); });
}

bool ServerCommands::isServer(QChar letter) const
{
    const QList<platform::Volume> vols = host_.volumes();
    const platform::Volume* v = platform::volumeOfLetter(vols, letter);
    return v && v->fsType == kServerFsType;
}

void ServerCommands::disconnect(QChar letter)
{
    const QList<platform::Volume> vols = host_.volumes();
    const platform::Volume* v = platform::volumeOfLetter(vols, letter);
    if (!v || v->fsType != kServerFsType)
        return;
    // The address held in the device field is preferred, with the FUSE root as the fallback. The
    // thread tries the root only when it differs from what was tried first.
    const QString what = v->device.isEmpty() ? v->root : v->device;
    const QString root = v->root;
    ++running_;
    host_.setStatusText(QStringLiteral("Disconnecting ") + what + QStringLiteral(" ..."));
    QPointer<ServerCommands> self(this);
    std::shared_ptr<bool> alive = alive_;
    std::thread([self, alive, what, root] {
        // By the address when known; the FUSE folder otherwise.
        platform::MountResult r = platform::unmountServer(what);
        if (!r.ok && what != root)
            r = platform::unmountServer(root);
        later([self, alive, what, r] {
            // After the object is gone, the count, the status line and the signal are left alone.
            if (!*alive || !self)
                return;
            --self->running_;
            self->host_.setStatusText(QString());
            if (!r.ok && !r.cancelled)
                self->ui_.message(QStringLiteral("Cannot disconnect ") + what +
                                      (r.error.isEmpty() ? QString() : QLatin1Char('\r') + r.error),
                                  MsgKind::Error);
            Q_EMIT self->finished(r.ok);
        });
    }).detach();
}

}  // namespace zx

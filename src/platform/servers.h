#pragma once
// Servers: connections made through GIO (gvfs speaks the protocols: sftp,
// smb, ftp, dav). Once mounted, gvfs shows each connection as a folder of
// its FUSE mount ($XDG_RUNTIME_DIR/gvfs/sftp:host=...), and the program
// treats that folder as a volume of its own, with its own worker thread:
// the panels, commands and safety rules need nothing new.
//
// Mounting and unmounting run on a thread of their own with a GLib main
// context of their own, so the window never waits for a server; the
// questions of a mount (user name and password, a host's key) are handed to
// callbacks on that thread, which bring them to the user and wait for the
// answer.

#include "platform/volumes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace zx::platform {


// The address a folder of gvfs' FUSE mount stands for, from its name:
// "sftp:host=h,port=2222,user=ann" is "sftp://ann@h:2222/".
QString uriOfFuseName(const QString& name);

// The connections mounted now, as the monitor last saw them. Any thread.
QList<ServerMount> serverMounts();
// The connection whose root folder (path) contains path; null when none.
bool serverOfPath(const QString& path, ServerMount* out);

// Follows GIO's mounts. Made on the user-interface thread (GIO's signals
// arrive through the GLib main context Qt's event loop runs there); keeps
// the list serverMounts() returns and says when it changed.
class ServerMonitor : public QObject {
    Q_OBJECT
public:
    // The one monitor, made on first use.
    static ServerMonitor* instance();
    // Reads GIO's mounts again now.
    void reread();

Q_SIGNALS:
    void changed();

private:
    ServerMonitor();
    struct Private;
    Private* d_;
};

// An address as the user typed it, made whole: "host/path" and "ssh://"
// become "sftp://", "dav(s)://", "ftp://", "smb://" and "sftp://" stay.
// Empty, with a sentence for the user in *error, when it is no address of
// a server this can reach.
QString normalizeServerAddress(const QString& typed, QString* error);
// The schemes offered: sftp, smb, ftp, dav, davs.
QStringList serverSchemes();

// The questions a mount may ask; each runs on the mount's thread and
// returns when the user answered.
struct MountQuestions {
    struct Password {
        QString message;          // GIO's words ("Enter password for ...")
        QString user, domain;     // in: proposed; out: typed
        QString password;         // out
        bool needUser = false, needDomain = false, needPassword = true;
        bool anonymousAllowed = false;
        bool anonymous = false;   // out
        bool savingSupported = false;   // a keyring answers
        bool remember = false;    // out
    };
    // False: the user gave up.
    std::function<bool(Password&)> askPassword;
    // The index of the chosen answer; -1: the user gave up.
    std::function<int(const QString& message, const QStringList& choices)> askQuestion;
};

struct MountResult {
    bool ok = false;
    bool cancelled = false;   // the user gave up or the caller cancelled
    QString error;            // GIO's words when it failed
    QString path;             // the address' folder through FUSE, when ok
};

// Lets another thread give up a mount or unmount that is waiting.
class MountCancel {
public:
    MountCancel();
    ~MountCancel();
    void cancel();
    bool cancelled() const;
    void* gcancellable() const { return c_; }

private:
    void* c_;
};

// Mounts the address (g_file_mount_enclosing_volume); an address already
// mounted is fine. Blocks the calling thread: call it on a thread of its own.
MountResult mountServer(const QString& uri, const MountQuestions& questions, const MountCancel* cancel = nullptr);
// Unmounts the connection holding the address or FUSE path. Blocks the
// calling thread.
MountResult unmountServer(const QString& uriOrPath, const MountCancel* cancel = nullptr);

}  // namespace zx::platform

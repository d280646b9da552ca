#pragma once
// Permissions and owners in the "File properties" window: the facts of one
// entry (mode, owner and group names, link target, content type), read off
// the user-interface thread, their texts, and the change of permissions that
// "OK" makes to an entry and, for a folder, optionally to everything in it.
//
// A change is kept as the bits the user set and the bits the user cleared,
// so that applying it to many entries (the tagged ones, a folder's contents)
// changes only what the user changed and leaves every other bit of each
// entry as it was.

#include <QList>
#include <QString>

namespace zx {

// The facts of one entry. Any thread; may block on a slow volume.
struct EntryFacts {
    bool found = false;
    int error = 0;            // errno when not found
    quint32 mode = 0;         // st_mode; for a link, its target's (what chmod changes)
    bool isDir = false;
    bool isLink = false;
    bool targetMissing = false;   // a link whose target does not exist
    QString linkTarget;       // the link's text, as stored
    quint32 uid = 0, gid = 0;
    QString owner, group;     // names; the numbers when the system knows no name
    QString contentType;      // "text/plain", "inode/directory"
    QString typeDescription;  // "plain text document"
    bool mayChange = false;   // this user owns it (or is root): chmod is allowed
};
EntryFacts readEntryFacts(const QString& path);

// "rwxr-x---", with s, S, t and T where the set-id and sticky bits are.
QString rwxText(quint32 mode);
// The octal form: "750", or "4755" when a special bit is set.
QString octalText(quint32 mode);

struct PermissionChange {
    quint32 set = 0;     // bits the user turned on (of 07777)
    quint32 clear = 0;   // bits the user turned off
    bool recursive = false;   // a folder's contents too
    bool empty() const { return set == 0 && clear == 0; }
};

// The mode after the change. Inside a folder changed with its contents, a
// file gains execute bits only when it was already executable by someone
// (as chmod's "X" does), so that making a folder enterable does not make
// every document a program.
quint32 changedMode(quint32 mode, const PermissionChange& change, bool isDir, bool inside);

struct PermissionFailure {
    QString path;
    int error = 0;
};
struct PermissionResult {
    int changed = 0;                   // entries whose mode was changed
    QList<PermissionFailure> failures; // entries that could not be changed or read
    quint32 newMode = 0;               // the entry's own mode afterwards
};
// Applies the change to path (a link: to its target, as chmod does) and,
// for a folder with `recursive`, to everything inside through the directory
// walk (no link followed, the volume never left). Any thread.
PermissionResult applyPermissions(const QString& path, const PermissionChange& change);

// The lines naming failed entries under a message: at most `max` of them,
// "name: reason" each, then "... and N more".
QString failureLines(const QList<PermissionFailure>& failures, int max = 8);

}  // namespace zx

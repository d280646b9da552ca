// Permissions and owners of the properties window (see permissions.h).
#include "fileops/permissions.h"

#include "fileops/dirwalk.h"
#include "fileops/fileio.h"
#include "platform/filenames.h"

#include <QMimeDatabase>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zx {

namespace {

QString userName(uid_t uid)
{
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    std::vector<char> buf(16384);
    struct group gr;
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

constexpr quint32 kExecBits = S_IXUSR | S_IXGRP | S_IXOTH;

}  // namespace

EntryFacts readEntryFacts(const QString& path)
{
    EntryFacts f;
    const QByteArray p = fsPath(path);
    struct stat lst;
    if (::lstat(p.constData(), &lst) != 0) {
        f.error = errno;
        return f;
    }
    f.found = true;
    struct stat st = lst;
    if (S_ISLNK(lst.st_mode)) {
        f.isLink = true;
        std::vector<char> buf(4096);
        const ssize_t n = ::readlink(p.constData(), buf.data(), buf.size());
        if (n >= 0)
            f.linkTarget = platform::decodeFileName(QByteArray(buf.data(), int(n)));
        if (::stat(p.constData(), &st) != 0) {
            f.targetMissing = true;
            st = lst;
        }
    }
    f.mode = st.st_mode;
    f.isDir = S_ISDIR(st.st_mode);
    f.uid = st.st_uid;
    f.gid = st.st_gid;
    f.owner = userName(st.st_uid);
    f.group = groupName(st.st_gid);
    const uid_t me = ::geteuid();
    f.mayChange = !f.targetMissing && (me == 0 || me == st.st_uid);
    if (f.targetMissing) {
        f.contentType = QStringLiteral("inode/symlink");
    } else {
        // Read from the content where the name does not tell; a database
        // of one's own per call keeps this safe on any thread.
        QMimeDatabase db;
        const QMimeType t = f.isDir ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                                    : db.mimeTypeForFile(path, QMimeDatabase::MatchDefault);
        f.contentType = t.name();
        f.typeDescription = t.comment();
    }
    return f;
}

QString rwxText(quint32 mode)
{
    QString s(9, QLatin1Char('-'));
    const quint32 bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        if (mode & bits[i])
            s[i] = QLatin1Char(letters[i]);
    const auto special = [&s, mode](int at, quint32 bit, char withX, char withoutX) {
        if (mode & bit)
            s[at] = QLatin1Char(s[at] == QLatin1Char('x') ? withX : withoutX);
    };
    special(2, S_ISUID, 's', 'S');
    special(5, S_ISGID, 's', 'S');
    special(8, S_ISVTX, 't', 'T');
    return s;
}

QString octalText(quint32 mode)
{
    const quint32 m = mode & 07777;
    QString s = QString::number(m, 8);
    const int width = (m & 07000) ? 4 : 3;
    while (s.size() < width)
        s.prepend(QLatin1Char('0'));
    return s;
}

quint32 changedMode(quint32 mode, const PermissionChange& c, bool isDir, bool inside)
{
    quint32 set = c.set;
    if (inside && !isDir && !(mode & kExecBits))
        set &= ~kExecBits;
    return (mode & ~quint32(07777)) | (((mode & 07777) & ~c.clear) | set);
}

PermissionResult applyPermissions(const QString& path, const PermissionChange& change)
{
    PermissionResult r;
    const QByteArray top = fsPath(path);
    struct stat st;
    if (::stat(top.constData(), &st) != 0) {
        r.failures << PermissionFailure{path, errno};
        return r;
    }
    r.newMode = st.st_mode;
    const auto chmodTop = [&] {
        const quint32 m = changedMode(st.st_mode, change, S_ISDIR(st.st_mode), false);
        if ((m & 07777) == (st.st_mode & 07777))
            return;
        if (::chmod(top.constData(), m & 07777) != 0) {
            r.failures << PermissionFailure{path, errno};
            return;
        }
        r.newMode = m;
        ++r.changed;
    };
    if (!change.recursive || !S_ISDIR(st.st_mode)) {
        chmodTop();
        return r;
    }

    // A directory is changed before it is entered when the change leaves
    // its owner able to read and enter it (a change that makes it readable
    // then lets the walk in), otherwise after everything in it.
    const auto opensAfter = [&change](quint32 mode) {
        const quint32 m = changedMode(mode, change, true, true);
        return (m & S_IRUSR) && (m & S_IXUSR);
    };
    const auto changeAt = [&](int dirfd, const char* name, const QByteArray& at, bool isDir) {
        struct stat est;
        if (::fstatat(dirfd, name, &est, AT_SYMLINK_NOFOLLOW) != 0) {
            r.failures << PermissionFailure{platform::decodeFileName(at), errno};
            return;
        }
        if (S_ISLNK(est.st_mode))
            return;   // a link has no permissions of its own; its target is elsewhere
        const quint32 m = changedMode(est.st_mode, change, isDir, true);
        if ((m & 07777) == (est.st_mode & 07777))
            return;
        // Never through a link put in its place meanwhile.
        if (::fchmodat(dirfd, name, m & 07777, AT_SYMLINK_NOFOLLOW) != 0) {
            r.failures << PermissionFailure{platform::decodeFileName(at), errno};
            return;
        }
        ++r.changed;
    };
    WalkVisitor v;
    v.enterDirectory = [&](int dirfd, const char* name, const QByteArray& at) {
        struct stat dst;
        if (::fstatat(dirfd, name, &dst, AT_SYMLINK_NOFOLLOW) == 0 && opensAfter(dst.st_mode))
            changeAt(dirfd, name, at, true);
    };
    v.leaveDirectory = [&](int dirfd, const char* name, const QByteArray& at) {
        struct stat dst;
        if (::fstatat(dirfd, name, &dst, AT_SYMLINK_NOFOLLOW) == 0 && !opensAfter(dst.st_mode))
            changeAt(dirfd, name, at, true);
    };
    v.entry = [&](int dirfd, const char* name, const struct stat&, const QByteArray& at) {
        changeAt(dirfd, name, at, false);
    };
    v.unreadable = [&](const QByteArray& at, int err) {
        r.failures << PermissionFailure{platform::decodeFileName(at), err};
    };
    const bool first = opensAfter(st.st_mode);
    if (first)
        chmodTop();
    WalkCounters counters;
    walkTree(path, counters, v);
    if (!first)
        chmodTop();
    return r;
}

QString failureLines(const QList<PermissionFailure>& failures, int max)
{
    QStringList lines;
    for (qsizetype i = 0; i < failures.size() && i < max; ++i)
        lines << shownPath(failures[i].path) + QStringLiteral(": ") + systemReason(failures[i].error);
    if (failures.size() > max)
        lines << QStringLiteral("... and ") + QString::number(failures.size() - max) + QStringLiteral(" more");
    return lines.join(QLatin1Char('\r'));
}

}  // namespace zx

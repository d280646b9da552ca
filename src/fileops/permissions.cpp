// Permissions and owners of the properties window (see permissions.h).
#include "fileops/permissions.h"

#include "platform/treewalk.h"
#include "fileops/fileio.h"
#include "platform/filenames.h"

#include <QMimeDatabase>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <vector>

namespace zx {

namespace {

// Looks the name up with the reentrant getpwuid_r, so this may run on any thread. Any failure or
// missing name gives the number as text instead: uid 1234 with no entry shows as "1234".
QString userName(uid_t uid)
{
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// Works like userName, for groups: a gid without a name shows as its number.
QString groupName(gid_t gid)
{
    std::vector<char> buf(16384);
    struct group gr;
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// Execute bits of owner, group and others together; changedMode tests them to see whether a file
// was executable by anyone.
constexpr quint32 kExecBits = S_IXUSR | S_IXGRP | S_IXOTH;

}  // namespace

EntryFacts readEntryFacts(const QString& path)
{
    EntryFacts f;
    const QByteArray p = fsPath(path);
    struct stat lst;
    // lstat comes first, so a link is found even when its target is gone; only a missing or
    // unreadable path sets error.
    if (::lstat(p.constData(), &lst) != 0) {
        f.error = errno;
        return f;
    }
    f.found = true;
    struct stat st = lst;
    if (S_ISLNK(lst.st_mode)) {
        f.isLink = true;
        std::vector<char> buf(4096);
        // readlink writes no terminating nul, so exactly n bytes are taken as the link's text.
        const ssize_t n = ::readlink(p.constData(), buf.data(), buf.size());
        if (n >= 0)
            f.linkTarget = platform::decodeFileName(QByteArray(buf.data(), int(n)));
        // When the target cannot be stat'ed, the link's own lstat data stands in for mode, owner
        // and group.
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
    // Only root or the owner of the target may chmod it. A dangling link is never changeable,
    // because chmod would follow it to nothing.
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

// The nine letters first, then set-id and sticky overwrite the execute slots. For example, 04755
// gives "rwsr-xr-x" and 01644 gives "rw-r--r-T".
QString rwxText(quint32 mode)
{
    QString s(9, QLatin1Char('-'));
    const quint32 bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        if (mode & bits[i])
            s[i] = QLatin1Char(letters[i]);
    // The letter is lowercase when that execute bit was set and uppercase when it was not.
    const auto special = [&s, mode](int at, quint32 bit, char withX, char withoutX) {
        if (mode & bit)
            s[at] = QLatin1Char(s[at] == QLatin1Char('x') ? withX : withoutX);
    };
    special(2, S_ISUID, 's', 'S');
    special(5, S_ISGID, 's', 'S');
    special(8, S_ISVTX, 't', 'T');
    return s;
}

// The result is padded to three digits, or four when a special bit is set: 07 gives "007", 0644
// gives "644" and 01000 gives "1000".
QString octalText(quint32 mode)
{
    const quint32 m = mode & 07777;
    QString s = QString::number(m, 8);
    const int width = (m & 07000) ? 4 : 3;
    while (s.size() < width)
        s.prepend(QLatin1Char('0'));
    return s;
}

// Cleared bits go first, then set bits, all within 07777; the file-type bits are kept. Inside a
// folder, setting 0111 on a 0100644 file leaves it 0100644, while a 0100744 file becomes 0100755.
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
    // newMode starts as the current mode, so an entry left unchanged still reports its mode.
    r.newMode = st.st_mode;
    const auto chmodTop = [&] {
        const quint32 m = changedMode(st.st_mode, change, S_ISDIR(st.st_mode), false);
        // An unchanged mode skips chmod, so changed counts only real changes. newMode moves only
        // on success.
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
        // True when the owner can still read and enter the folder after the change. Clearing
        // S_IRUSR, for example, gives false, so that folder is changed after its contents.
        const quint32 m = changedMode(mode, change, true, true);
        return (m & S_IRUSR) && (m & S_IXUSR);
    };

    // The program's one walk: no link followed, the volume never left; each
    // entry is changed through its directory's descriptor and its own name,
    // so that nothing put in its place meanwhile is changed by path.
    class Visitor : public platform::WalkVisitor {
    public:
        Visitor(const PermissionChange& c, PermissionResult& r, const std::function<bool(quint32)>& opens)
            : c_(c), r_(r), opens_(opens)
        {
        }
        platform::WalkStep entry(const platform::WalkEntry& e) override
        {
            if (e.type == platform::EntryType::Link)
                return platform::WalkStep::Continue;   // a link has no permissions of its own
            const struct stat* st = e.status();
            if (!st)
                return platform::WalkStep::Continue;   // gone meanwhile
            const bool dir = e.type == platform::EntryType::Directory;
            // Files are changed at once. A folder is changed on the way in only while it stays
            // enterable; otherwise leave() changes it after its contents.
            if (!dir || opens_(st->st_mode))
                change(st->st_mode, dir, [&](mode_t m) { return ::fchmodat(e.dirfd, e.name, m, AT_SYMLINK_NOFOLLOW); },
                       e.path());
            return dir ? platform::WalkStep::Descend : platform::WalkStep::Continue;
        }
        void leave(int dirfd, const QByteArray& dirPath, int depth) override
        {
            // Depth 0 is the top folder, which chmodTop handles before or after the walk.
            if (depth == 0)
                return;   // the folder itself: the caller's
            struct stat st;
            // The mode is read from the open descriptor, so the same folder that was walked is the
            // one changed.
            if (dirfd < 0 || ::fstat(dirfd, &st) != 0) {
                r_.failures << PermissionFailure{platform::decodeFileName(dirPath), dirfd < 0 ? ENOENT : errno};
                return;
            }
            if (!opens_(st.st_mode))
                change(st.st_mode, true, [dirfd](mode_t m) { return ::fchmod(dirfd, m); }, dirPath);
        }
        void unreadable(const QByteArray& path, int error) override
        {
            r_.failures << PermissionFailure{platform::decodeFileName(path), error};
        }

    private:
        void change(quint32 mode, bool dir, const std::function<int(mode_t)>& chmodIt, const QByteArray& path)
        {
            const quint32 m = changedMode(mode, c_, dir, true);
            if ((m & 07777) == (mode & 07777))
                return;
            if (chmodIt(mode_t(m & 07777)) != 0) {
                r_.failures << PermissionFailure{platform::decodeFileName(path), errno};
                return;
            }
            ++r_.changed;
        }
        const PermissionChange& c_;
        PermissionResult& r_;
        // This is a reference to the std::function in applyPermissions, which outlives the
        // visitor.
        const std::function<bool(quint32)>& opens_;
    };

    // The order for the top folder is decided from its mode before the walk.
    const bool first = opensAfter(st.st_mode);
    if (first)
        chmodTop();
    // The lambda is stored in a named std::function because Visitor keeps only a reference to it.
    const std::function<bool(quint32)> opens = opensAfter;
    Visitor visitor(change, r, opens);
    platform::WalkOptions options;
    options.sameVolume = true;
    options.followLinks = false;
    platform::walkTree(top, options, visitor);
    if (!first)
        chmodTop();
    return r;
}

// Lines are joined with '\r', the line break the messages use. With 10 failures and max 8, this
// gives 8 lines and then "... and 2 more".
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

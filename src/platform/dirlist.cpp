// Reading one directory with the facts a panel shows (see dirlist.h).
#include "platform/dirlist.h"

#include "platform/filenames.h"
#include "platform/volumes.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx::platform {

namespace {

// Directories report size 0. The time is converted to milliseconds: tv_sec 5 with tv_nsec
// 123456789 gives 5123. Read-only means only that the owner's write bit is clear, whoever the
// current user is.
void fill(RawEntry& e, const struct stat& st, bool isLink)
{
    e.isLink = isLink;
    e.isdir = S_ISDIR(st.st_mode);
    e.size = e.isdir ? 0 : qint64(st.st_size);
    e.mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    quint32 a = 0;
    if (e.isdir)
        a |= AttrDirectory;
    if (!(st.st_mode & S_IWUSR))
        a |= AttrReadOnly;
    // Only device nodes are system files; a link never is, whatever it
    // points to.
    if (!isLink && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
        a |= AttrSystem;
    e.attr = a;
}

bool hiddenName(const QString& n)
{
    // Any dot name is hidden except "." and "..". For example, ".bashrc" is hidden.
    return n.startsWith(QLatin1Char('.')) && n != QLatin1String(".") && n != QLatin1String("..");
}

// The facts of one entry of the directory open as fd, as a listing shows
// them; false when it has vanished.
bool statAt(int fd, const char* n, unsigned char dtype, RawEntry& e, bool decode = true)
{
    // With `decode` false, the caller has already set e.name. The hidden flag below reads e.name,
    // so an unset name is never hidden.
    if (decode)
        e.name = decodeFileName(QByteArray(n));
    struct stat st;
    bool isLink = dtype == DT_LNK;
    // The first stat follows links, so a link to a folder is listed as a folder with the target's
    // facts. Link status comes from dtype unless the file system gave DT_UNKNOWN, in which case
    // lstat decides.
    if (fstatat(fd, n, &st, 0) == 0) {
        if (dtype == DT_UNKNOWN) {
            struct stat lst;
            if (fstatat(fd, n, &lst, AT_SYMLINK_NOFOLLOW) == 0)
                isLink = S_ISLNK(lst.st_mode);
        }
        fill(e, st, isLink);
    } else if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // A link whose target is missing (or a loop of links): an
        // ordinary entry, deleted like a file.
        fill(e, st, true);
        // The facts are lstat's, so the broken link is not a directory. Its size is forced to 0.
        e.size = 0;
    } else {
        return false;
    }
    if (hiddenName(e.name))
        e.attr |= AttrHidden;
    return true;
}

// The names of dir that are mount points of file systems that may hang.
class HangingMounts {
public:
    // The mount table is read once per object. Only names directly inside `dir` are kept.
    explicit HangingMounts(const QString& dir) : names_(mountsThatMayHangIn(dir, readMountTable())) {}
    // When n is one of them, e is made a folder with no facts: true.
    bool shown(const char* n, RawEntry& e, bool decode = true) const
    {
        // Matching is on raw on-disk bytes. A matched entry is never stat'ed, so a hung file
        // system is not touched. It is also marked detailed, so readDetails passes over it.
        if (names_.isEmpty() || !names_.contains(QByteArray(n)))
            return false;
        if (decode)
            e.name = decodeFileName(QByteArray(n));
        e.isdir = true;
        e.isLink = false;
        e.size = 0;
        e.mtimeMs = 0;
        e.attr = AttrDirectory | (hiddenName(e.name) ? AttrHidden : 0);
        e.detailed = true;
        return true;
    }

private:
    QList<QByteArray> names_;
};

}  // namespace

QList<QByteArray> mountsThatMayHangIn(const QString& dir, const QList<MountEntry>& mounts)
{
    QString d = dir;
    // Trailing slashes are stripped, but "/" is kept. For example, "/mnt/" gives the prefix
    // "/mnt/" and "/" gives "/".
    while (d.size() > 1 && d.endsWith(QLatin1Char('/')))
        d.chop(1);
    const QString prefix = d == QLatin1String("/") ? d : d + QLatin1Char('/');
    QList<QByteArray> out;
    for (const MountEntry& m : mounts) {
        if (!mayHang(m.fsType) || !m.mountPoint.startsWith(prefix))
            continue;
        QString rest = m.mountPoint.mid(prefix.size());
        while (rest.endsWith(QLatin1Char('/')))
            rest.chop(1);
        // Only direct children count. With dir "/mnt", "/mnt/nas" gives "nas". "/mnt/nas/sub"
        // contains a slash and "/mnt" itself leaves nothing, so neither is listed.
        if (!rest.isEmpty() && !rest.contains(QLatin1Char('/')))
            out << encodeFileName(rest);
    }
    return out;
}

namespace {

// Calls each(fd, name, d_type) for every entry of dir in the file system's
// order, ".." of "/" left out; fd is the directory's. 0, or the errno of
// opening it.
template <typename Each>
int walkDirectory(const QString& dir, Each each)
{
    // O_DIRECTORY makes a non-directory fail with its errno. After fdopendir succeeds, the DIR
    // owns fd and closedir closes it; fd is closed by hand only when fdopendir fails.
    const int fd = open(encodeFileName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR* d = fdopendir(fd);
    if (!d) {
        const int err = errno;
        close(fd);
        return err;
    }
    // The check compares the exact string "/". "." is always passed on. fd stays open during each
    // callback, so callbacks can stat relative to it.
    const bool isRoot = dir == QLatin1String("/");
    while (struct dirent* de = readdir(d)) {
        if (isRoot && strcmp(de->d_name, "..") == 0)
            continue;
        each(fd, de->d_name, de->d_type);
    }
    closedir(d);
    return 0;
}

}  // namespace

int readDirectory(const QString& dir, std::vector<RawEntry>& out)
{
    const HangingMounts hanging(dir);
    return walkDirectory(dir, [&](int fd, const char* n, unsigned char type) {
        RawEntry e;
        // Hanging mount points are tried before stat. Entries that vanish between readdir and stat
        // are dropped.
        if (hanging.shown(n, e) || statAt(fd, n, type, e))
            out.push_back(std::move(e));
    });
}

int readNames(const QString& dir, const std::function<void(ListedName&)>& each)
{
    return walkDirectory(dir, [&](int fd, const char* n, unsigned char type) {
        ListedName listed;
        // `bytes` points into readdir's buffer, and `looked` into a local entry. Both are valid
        // only during the callback.
        listed.bytes = n;
        listed.size = qsizetype(strlen(n));
        // Entries with a known non-link type are not stat'ed at all. Links and entries of unknown
        // type are stat'ed, and skipped if they have vanished.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // A link may point to a directory: only its target tells.
            RawEntry e;
            if (!statAt(fd, n, type, e))
                return;
            listed.isdir = e.isdir;
            listed.looked = &e;
            each(listed);
            return;
        }
        listed.isdir = type == DT_DIR;
        each(listed);
    });
}

int readNames(const QString& dir, std::vector<RawEntry>& out)
{
    // Undetailed entries carry only the directory and hidden flags. fromRawData avoids copying
    // bytes that live only for this callback.
    out.reserve(1024);
    return readNames(dir, [&out](ListedName& n) {
        if (n.looked) {
            out.push_back(std::move(*n.looked));
            return;
        }
        RawEntry e;
        e.name = decodeFileName(QByteArray::fromRawData(n.bytes, n.size));
        e.isdir = n.isdir;
        e.detailed = false;
        e.attr = e.isdir ? quint32(AttrDirectory) : 0;
        if (hiddenName(e.name))
            e.attr |= AttrHidden;
        out.push_back(std::move(e));
    });
}

int readDetails(const QString& dir, std::vector<RawEntry>& entries)
{
    return readDetails(dir, entries, 0, entries.size());
}

int readDetails(const QString& dir, std::vector<RawEntry>& entries, size_t first, size_t last)
{
    const int fd = open(encodeFileName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const HangingMounts hanging(dir);
    // The range [first, last) is clamped to the vector's size. Entries that are already detailed
    // are skipped. An entry is replaced only when its facts were read, and a vanished one keeps
    // its undetailed state; the result is 0 even then.
    for (size_t i = first; i < last && i < entries.size(); ++i) {
        RawEntry& e = entries[i];
        if (e.detailed)
            continue;
        const QByteArray n = encodeFileName(e.name);
        RawEntry got;
        got.name = e.name;
        if (hanging.shown(n.constData(), got, false) ||
            statAt(fd, n.constData(), e.isdir ? DT_DIR : DT_REG, got, false))
            e = std::move(got);
    }
    close(fd);
    return 0;
}

void FactsToRead::add(const char* bytes, qsizetype size, bool isdir)
{
    Item it;
    // Names share one buffer, each followed by a NUL. For example, adding "ab" and then "c" gives
    // "ab\0c\0" with `at` values 0 and 3.
    it.at = quint32(names.size());
    it.isdir = isdir;
    names.append(bytes, size);
    names.append('\0');
    items.push_back(it);
}

QString FactsToRead::decodedName(size_t i) const
{
    return decodeFileName(QByteArray(name(i)));
}

int readDetails(const QString& dir, FactsToRead& facts, size_t first, size_t last)
{
    const int fd = open(encodeFileName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const HangingMounts hanging(dir);
    for (size_t i = first; i < last && i < facts.size(); ++i) {
        FactsToRead::Item& it = facts.items[i];
        if (it.detailed)
            continue;
        const char* n = facts.name(i);
        RawEntry got;
        // The name is decoded only where the hidden flag needs it.
        if (n[0] == '.')
            got.name = decodeFileName(QByteArray(n));
        // The `isdir` hint picks the dtype passed to statAt. The stat'ed value then overwrites it,
        // and `detailed` keeps later ranges from repeating the work.
        if (hanging.shown(n, got, false) || statAt(fd, n, it.isdir ? DT_DIR : DT_REG, got, false)) {
            it.size = got.size;
            it.mtimeMs = got.mtimeMs;
            it.attr = quint16(got.attr);
            it.isdir = got.isdir;
            it.detailed = true;
        }
    }
    close(fd);
    return 0;
}

int statEntries(const QString& dir, const QStringList& names, std::vector<RawEntry>& out)
{
    const int fd = open(encodeFileName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const HangingMounts hanging(dir);
    for (const QString& name : names) {
        const QByteArray n = encodeFileName(name);
        // Empty names, "." and names containing a slash are skipped, so only entries inside `dir`
        // are stat'ed. Missing names are simply absent, and `out` is appended to, not cleared.
        if (n.isEmpty() || n == "." || n.contains('/'))
            continue;
        RawEntry e;
        if (hanging.shown(n.constData(), e) || statAt(fd, n.constData(), DT_UNKNOWN, e))
            out.push_back(std::move(e));
    }
    close(fd);
    return 0;
}

bool statPath(const QString& path, RawEntry* out)
{
    struct stat st;
    const QByteArray p = encodeFileName(path);
    // stat follows links, so the facts are the target's and isLink is always false here.
    if (stat(p.constData(), &st) != 0)
        return false;
    if (out) {
        fill(*out, st, false);
        // The name is the text after the last slash. "/home/a/.x" gives ".x", which is hidden, and
        // "/" gives an empty name.
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        out->name = path.mid(slash + 1);
        if (hiddenName(out->name))
            out->attr |= AttrHidden;
    }
    return true;
}

bool isDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    // stat follows links, so a link to a folder counts as a directory. A missing path counts as
    // not one.
    return stat(encodeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zx::platform

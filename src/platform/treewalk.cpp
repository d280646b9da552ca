// The program's one directory walk (see treewalk.h).
#include "platform/treewalk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace zx::platform {

namespace {

// Directories at this depth and deeper give their descriptor up while their
// subdirectories are walked.
constexpr int kHeld = 100;

// Layout of one record returned by getdents64. d_reclen is the record's whole length, padding
// included, so the reader steps from record to record by it rather than by the name's length.
// d_name ends with a NUL.
struct linux_dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// A directory's identity as device plus inode. It stays the same when the directory is opened
// again, so it serves both the visited set and the check that a reopened descriptor reached the
// directory it left.
struct DirId {
    dev_t dev;
    ino_t ino;
    bool operator==(const DirId& o) const { return dev == o.dev && ino == o.ino; }
};

struct DirIdHash {
    size_t operator()(const DirId& d) const noexcept { return std::hash<ino_t>()(d.ino) * 31 + d.dev; }
};

// Used only when getdents64 gives DT_UNKNOWN and the type comes from a stat of the entry itself.
// Sockets, FIFOs and devices all map to Other.
EntryType typeOfMode(mode_t m)
{
    if (S_ISDIR(m))
        return EntryType::Directory;
    if (S_ISLNK(m))
        return EntryType::Link;
    if (S_ISREG(m))
        return EntryType::File;
    return EntryType::Other;
}

// The state of one walk. stack_ runs from the start (index 0) down to the directory being walked,
// so a frame's index equals its depth. visited_ only grows for the life of the walk, so a
// directory reached by two ways is walked once.
class Walk {
public:
    // One 64 KiB buffer, reused by every getdents64 call of the walk.
    Walk(const WalkOptions& o, WalkVisitor& v) : o_(o), v_(v) { buf_.resize(64 * 1024); }

    // Child frames are popped and closed by descend, but the start's frame stays on the stack
    // after runOpen returns, so its descriptor is closed here.
    ~Walk()
    {
        for (const Frame& f : stack_)
            if (f.fd >= 0)
                ::close(f.fd);
    }

    WalkResult run(const QByteArray& start)
    {
        QByteArray path = start;
        // Trailing slashes are dropped so child paths get exactly one slash: "/tmp//" becomes
        // "/tmp", while "/" stays "/" because of the size check.
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        return runOpen(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), path);
    }

    WalkResult runAt(int dirfd, const QByteArray& name, const QByteArray& shown)
    {
        QByteArray path = shown;
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        // With O_NOFOLLOW, a link named `name` fails to open rather than being followed.
        return runOpen(::openat(dirfd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), path);
    }

    // Walks from fd (the start, just opened; -1 with errno set when it could not be).
    WalkResult runOpen(int fd, const QByteArray& path)
    {
        WalkResult r;
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            // errno is saved first, because close could change it before the visitor is told.
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            v_.unreadable(path, err);
            // completed only means "not stopped", so a start that cannot be opened still reports
            // true unless a stop was asked.
            r.completed = !stopping();
            return r;
        }
        r.startOpened = true;
        // The start's device, which sameVolume compares each subdirectory against.
        rootDev_ = st.st_dev;
        // The start is marked visited, so a link back to it is reported as a Loop instead of being
        // walked again.
        visited_.insert({st.st_dev, st.st_ino});
        // The start's name stays empty: frame 0 never gives its descriptor up, so it is never
        // reopened by name.
        stack_.push_back({fd, QByteArray(), {st.st_dev, st.st_ino}, false, path});
        walkTop(0);
        r.completed = !stopped_ && !stopping();
        return r;
    }

private:
    struct Frame {
        int fd;              // -1 while given up (deep down)
        QByteArray name;     // the name in its parent
        DirId id;
        bool viaLink;
        QByteArray path;
    };
    struct Item {
        uint32_t offset;     // into names_
        EntryType type;
    };

    bool stopping() const { return stopped_ || (o_.stop && o_.stop->load(std::memory_order_relaxed)); }

    // The descriptor of stack_[k], opened again by walking down from the
    // deepest directory still held when it was given up. -1 when the way
    // down no longer leads to the same directories.
    int ensureOpen(size_t k)
    {
        if (stack_[k].fd >= 0)
            return stack_[k].fd;
        // Finds the deepest frame still holding a descriptor. Descend gives up only frames at
        // index kHeld or deeper, so the search stops at index kHeld-1 at the latest.
        size_t j = k;
        while (stack_[j].fd < 0)
            --j;   // stack_[0] is always held
        int fd = stack_[j].fd;
        // Example: with frames 100 to 104 given up, j is 99, and 100, 101, ... 104 are opened in
        // turn, each relative to the one before. Only the last descriptor is stored; frames 100 to
        // 103 stay at -1.
        for (size_t m = j + 1; m <= k; ++m) {
            const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (stack_[m].viaLink ? 0 : O_NOFOLLOW);
            const int next = ::openat(fd, stack_[m].name.constData(), flags);
            // Only the intermediate descriptors opened by this loop are closed, never stack_[j]'s
            // own.
            if (m - 1 > j)
                ::close(fd);
            if (next < 0)
                return -1;
            struct stat st;
            if (::fstat(next, &st) != 0 || !(DirId{st.st_dev, st.st_ino} == stack_[m].id)) {
                ::close(next);
                // A different device or inode means the path now leads elsewhere. ENOENT is
                // reported so the caller calls the directory unreadable.
                errno = ENOENT;
                return -1;
            }
            fd = next;
        }
        stack_[k].fd = fd;
        return fd;
    }

    // Reads the directory open as fd into `items` (names in `names`).
    bool read(int fd, std::string& names, std::vector<Item>& items)
    {
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buf_.data(), buf_.size());
            if (n == 0)
                return true;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            for (long off = 0; off < n;) {
                const auto* de = reinterpret_cast<const linux_dirent64*>(buf_.data() + off);
                off += de->d_reclen;
                const char* name = de->d_name;
                // Skips "." and "..".
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                EntryType type;
                switch (de->d_type) {
                case DT_DIR: type = EntryType::Directory; break;
                case DT_REG: type = EntryType::File; break;
                case DT_LNK: type = EntryType::Link; break;
                case DT_UNKNOWN: {
                    struct stat st;
                    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;   // gone while being read
                    type = typeOfMode(st.st_mode);
                    break;
                }
                default: type = EntryType::Other; break;
                }
                // All names go into one string, each ending with a NUL, and items keep offsets
                // rather than pointers. Offsets stay valid when the string grows and reallocates.
                items.push_back({uint32_t(names.size()), type});
                names.append(name);
                names.push_back('\0');
            }
        }
    }

    // Walks the directory on top of the stack (depth = its index).
    void walkTop(int depth)
    {
        const size_t k = stack_.size() - 1;
        const QByteArray path = stack_[k].path;
        v_.beforeRead(path, depth);
        std::string names;
        std::vector<Item> items;
        // On a read error the directory is reported, but the entries read before the error are
        // still visited.
        if (!read(stack_[k].fd, names, items))
            v_.unreadable(path, errno);
        if (o_.sortNames)
            std::sort(items.begin(), items.end(), [&names](const Item& a, const Item& b) {
                return std::strcmp(names.data() + a.offset, names.data() + b.offset) < 0;
            });
        v_.afterRead(path, depth);
        std::vector<size_t> later;
        for (size_t i = 0; i < items.size(); ++i) {
            if (stopping())
                return;
            // Asked again for every entry, because descending into the previous entry may have
            // made this frame give its descriptor up.
            const int fd = ensureOpen(k);
            if (fd < 0) {
                v_.unreadable(path, errno);
                return;
            }
            WalkEntry e;
            e.dirfd = fd;
            e.dirPath = &path;
            e.name = names.data() + items[i].offset;
            e.type = items[i].type;
            e.depth = depth + 1;
            const WalkStep step = v_.entry(e);
            if (step == WalkStep::Stop) {
                stopped_ = true;
                return;
            }
            if (step != WalkStep::Descend)
                continue;
            // Descend on a file or other entry is ignored. A link is entered only with
            // followLinks, and descend then skips it quietly if it does not lead to a directory.
            const bool viaLink = e.type == EntryType::Link;
            if (e.type != EntryType::Directory && !(viaLink && o_.followLinks))
                continue;
            // Indices are kept rather than names; the names stay alive in `names` until this call
            // returns.
            if (o_.entriesBeforeSubdirectories)
                later.push_back(i);
            else
                descend(k, names.data() + items[i].offset, viaLink, depth);
        }
        v_.afterEntries(path, depth);
        for (size_t i : later) {
            if (stopping())
                return;
            descend(k, names.data() + items[i].offset, items[i].type == EntryType::Link, depth);
        }
        if (stopping())
            return;
        // The descriptor may be -1 when this frame gave it up and the way down no longer matches.
        v_.leave(ensureOpen(k), path, depth);
    }

    void descend(size_t k, const char* name, bool viaLink, int depth)
    {
        QByteArray childPath = stack_[k].path;
        if (!childPath.endsWith('/'))
            childPath += '/';
        childPath += name;
        const int pfd = ensureOpen(k);
        if (pfd < 0) {
            v_.unreadable(childPath, errno);
            return;
        }
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (viaLink ? 0 : O_NOFOLLOW);
        const int child = ::openat(pfd, name, flags);
        if (child < 0) {
            // A link that leads to no directory is simply not entered.
            if (!(viaLink && (errno == ENOTDIR || errno == ENOENT || errno == ELOOP)))
                v_.unreadable(childPath, errno);
            return;
        }
        struct stat st;
        if (::fstat(child, &st) != 0) {
            v_.unreadable(childPath, errno);
            ::close(child);
            return;
        }
        // Other-volume directories are refused before they reach visited_, so they are never
        // recorded.
        if (o_.sameVolume && st.st_dev != rootDev_) {
            ::close(child);
            v_.skipped(childPath, SkipReason::OtherVolume);
            return;
        }
        // insert fails when this device and inode pair was seen before, anywhere in the walk.
        if (!visited_.insert({st.st_dev, st.st_ino}).second) {
            ::close(child);
            v_.skipped(childPath, SkipReason::Loop);
            return;
        }
        // At depth kHeld and below, the parent closes its descriptor before its child is pushed,
        // so frames 0 to kHeld-1 stay the only ones held for long.
        if (k >= size_t(kHeld) && stack_[k].fd >= 0) {
            ::close(stack_[k].fd);
            stack_[k].fd = -1;
        }
        stack_.push_back({child, QByteArray(name), {st.st_dev, st.st_ino}, viaLink, childPath});
        walkTop(depth + 1);
        // The frame being popped may hold -1 when it gave its descriptor up and was not reopened,
        // for example after a stop.
        if (stack_.back().fd >= 0)
            ::close(stack_.back().fd);
        stack_.pop_back();
    }

    const WalkOptions& o_;
    WalkVisitor& v_;
    std::vector<char> buf_;
    std::vector<Frame> stack_;
    std::unordered_set<DirId, DirIdHash> visited_;
    dev_t rootDev_ = 0;
    bool stopped_ = false;
};

}  // namespace

const struct stat* WalkEntry::status() const
{
    // Three states, so a failed stat is not retried on later calls.
    if (statState_ == 0)
        statState_ = ::fstatat(dirfd, name, &st_, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : -1;
    return statState_ > 0 ? &st_ : nullptr;
}

bool WalkEntry::linkToDirectory() const
{
    // Flags 0 follows the link, unlike status(). The result is not cached.
    struct stat t;
    return type == EntryType::Link && ::fstatat(dirfd, name, &t, 0) == 0 && S_ISDIR(t.st_mode);
}

// For dirPath "/" and name "a" this gives "/a", with no doubled slash.
QByteArray WalkEntry::path() const
{
    QByteArray p = *dirPath;
    if (!p.endsWith('/'))
        p += '/';
    p += name;
    return p;
}

WalkResult walkTree(const QByteArray& start, const WalkOptions& options, WalkVisitor& visitor)
{
    Walk w(options, visitor);
    return w.run(start);
}

WalkResult walkTree(int dirfd, const QByteArray& name, const QByteArray& startPath, const WalkOptions& options,
                    WalkVisitor& visitor)
{
    Walk w(options, visitor);
    return w.runAt(dirfd, name, startPath);
}

// The kHeld frames 0 to kHeld-1, plus the parent open and the child just opened during descend (or
// ensureOpen): 100 + 2 = 102.
int walkHeldDescriptors()
{
    return kHeld + 2;
}

}  // namespace zx::platform

// The directory walk of the properties window (see dirwalk.h).
#include "fileops/dirwalk.h"

#include "fileops/fileio.h"
#include "platform/filenames.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace zx {

WalkTotals WalkCounters::totals() const
{
    WalkTotals t;
    t.bytes = bytes.load(std::memory_order_relaxed);
    t.files = files.load(std::memory_order_relaxed);
    t.folders = folders.load(std::memory_order_relaxed);
    t.unreadable = unreadable.load(std::memory_order_relaxed);
    t.finished = finished.load(std::memory_order_acquire);
    return t;
}

namespace {

// Beyond this depth a directory gives up its descriptor while its
// subdirectories are walked and opens itself again afterwards, so that a
// very deep tree cannot use up the process's descriptors.
constexpr int kHeldDescriptors = 200;

struct linux_dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

struct DirId {
    dev_t dev;
    ino_t ino;
    bool operator==(const DirId& o) const { return dev == o.dev && ino == o.ino; }
};

struct DirIdHash {
    size_t operator()(const DirId& d) const noexcept { return std::hash<ino_t>()(d.ino) * 31 + d.dev; }
};

class Walker {
public:
    Walker(WalkCounters& c, const std::function<void(const QString&)>& after, const WalkVisitor* visitor = nullptr)
        : c_(c), after_(after), visit_(visitor)
    {
        buf_.resize(64 * 1024);
    }

    void walkRoot(const QByteArray& path)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            c_.unreadable.fetch_add(1, std::memory_order_relaxed);
            if (visit_ && visit_->unreadable)
                visit_->unreadable(path, err);
            return;
        }
        rootDev_ = st.st_dev;
        visited_.insert({st.st_dev, st.st_ino});
        walk(fd, path, {st.st_dev, st.st_ino}, 0);
    }

private:
    struct Subdir {
        QByteArray name;
        bool viaLink;
    };

    bool stopping() const { return c_.stop.load(std::memory_order_relaxed); }

    void addFile(qint64 size)
    {
        c_.files.fetch_add(1, std::memory_order_relaxed);
        c_.bytes.fetch_add(size, std::memory_order_relaxed);
    }

    static QByteArray joined(const QByteArray& dir, const char* name)
    {
        QByteArray p = dir;
        if (!p.endsWith('/'))
            p += '/';
        p += name;
        return p;
    }

    // Lists one directory; returns its subdirectories.
    bool list(int fd, const QByteArray& path, std::vector<Subdir>& subdirs)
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
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                if (stopping())
                    return true;
                if (de->d_type == DT_DIR) {
                    c_.folders.fetch_add(1, std::memory_order_relaxed);
                    subdirs.push_back({QByteArray(name), false});
                    continue;
                }
                struct stat st;
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;   // gone while being read
                if (S_ISDIR(st.st_mode)) {
                    c_.folders.fetch_add(1, std::memory_order_relaxed);
                    subdirs.push_back({QByteArray(name), false});
                } else if (visit_) {
                    // Acting on entries: no link is followed.
                    addFile(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? st.st_size : 0);
                    if (visit_->entry)
                        visit_->entry(fd, name, st, joined(path, name));
                } else if (S_ISLNK(st.st_mode)) {
                    struct stat target;
                    if (::fstatat(fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
                        c_.folders.fetch_add(1, std::memory_order_relaxed);
                        subdirs.push_back({QByteArray(name), true});
                    } else {
                        addFile(st.st_size);
                    }
                } else {
                    addFile(S_ISREG(st.st_mode) ? st.st_size : 0);
                }
            }
        }
    }

    // Walks the directory open as fd (and closes fd).
    void walk(int fd, const QByteArray& path, DirId self, int depth)
    {
        std::vector<Subdir> subdirs;
        if (!list(fd, path, subdirs)) {
            const int err = errno;
            c_.unreadable.fetch_add(1, std::memory_order_relaxed);
            if (visit_ && visit_->unreadable)
                visit_->unreadable(path, err);
        }
        if (after_)
            after_(platform::decodeFileName(path));
        for (const Subdir& s : subdirs) {
            if (stopping())
                break;
            const QByteArray childPath0 = joined(path, s.name.constData());
            if (visit_) {
                // Looked at before it is opened: a directory of another
                // volume or one already walked is neither entered nor
                // acted on.
                struct stat pre;
                if (::fstatat(fd, s.name.constData(), &pre, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(pre.st_mode) ||
                    pre.st_dev != rootDev_ || visited_.count({pre.st_dev, pre.st_ino}))
                    continue;
                if (visit_->enterDirectory)
                    visit_->enterDirectory(fd, s.name.constData(), childPath0);
            }
            const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (s.viaLink ? 0 : O_NOFOLLOW);
            const int child = ::openat(fd, s.name.constData(), flags);
            if (child < 0) {
                const int err = errno;
                c_.unreadable.fetch_add(1, std::memory_order_relaxed);
                if (visit_ && visit_->unreadable)
                    visit_->unreadable(childPath0, err);
                if (visit_ && visit_->leaveDirectory)
                    visit_->leaveDirectory(fd, s.name.constData(), childPath0);
                continue;
            }
            struct stat st;
            if (::fstat(child, &st) != 0) {
                ::close(child);
                c_.unreadable.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            // Another volume (a mount point, or a link leading off this
            // volume), or a directory already walked: not entered.
            if (st.st_dev != rootDev_ || !visited_.insert({st.st_dev, st.st_ino}).second) {
                ::close(child);
                continue;
            }
            const QByteArray& childPath = childPath0;
            if (depth + 1 < kHeldDescriptors) {
                walk(child, childPath, {st.st_dev, st.st_ino}, depth + 1);
                if (visit_ && visit_->leaveDirectory)
                    visit_->leaveDirectory(fd, s.name.constData(), childPath);
                continue;
            }
            ::close(fd);
            walk(child, childPath, {st.st_dev, st.st_ino}, depth + 1);
            fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat again;
            if (fd < 0 || ::fstat(fd, &again) != 0 || !(DirId{again.st_dev, again.st_ino} == self)) {
                // This directory was moved away meanwhile: its remaining
                // subdirectories cannot be reached safely.
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            if (visit_ && visit_->leaveDirectory)
                visit_->leaveDirectory(fd, s.name.constData(), childPath);
        }
        ::close(fd);
    }

    WalkCounters& c_;
    const std::function<void(const QString&)>& after_;
    const WalkVisitor* visit_ = nullptr;
    std::vector<char> buf_;
    std::unordered_set<DirId, DirIdHash> visited_;
    dev_t rootDev_ = 0;
};

}  // namespace

void walkDirectory(const QString& dir, WalkCounters& c, const std::function<void(const QString&)>& afterDirectory)
{
    Walker w(c, afterDirectory);
    w.walkRoot(fsPath(dir));
    if (!c.stop.load(std::memory_order_relaxed))
        c.finished.store(true, std::memory_order_release);
}

void walkTree(const QString& dir, WalkCounters& c, const WalkVisitor& visitor)
{
    const std::function<void(const QString&)> none;
    Walker w(c, none, &visitor);
    w.walkRoot(fsPath(dir));
    if (!c.stop.load(std::memory_order_relaxed))
        c.finished.store(true, std::memory_order_release);
}

DirectoryWalk::DirectoryWalk(QString dir) : dir_(std::move(dir)), c_(std::make_shared<WalkCounters>()) {}

DirectoryWalk::~DirectoryWalk()
{
    stop();
}

void DirectoryWalk::start()
{
    if (started_)
        return;
    started_ = true;
    try {
        std::thread([c = c_, dir = dir_, after = afterDirectory] {
            walkDirectory(dir, *c, after);
            c->ended.store(true, std::memory_order_release);
        }).detach();
    } catch (const std::system_error&) {
        c_->unreadable.fetch_add(1);
        c_->ended.store(true);
    }
}

void DirectoryWalk::stop()
{
    c_->stop.store(true, std::memory_order_relaxed);
}

WalkTotals DirectoryWalk::totals() const
{
    return c_->totals();
}

bool DirectoryWalk::ended() const
{
    return c_->ended.load(std::memory_order_acquire);
}

bool DirectoryWalk::waitEnded(int ms) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace zx

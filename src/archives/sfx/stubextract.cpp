// Extraction by the self-extractor stub.
#include "archives/sfx/stubextract.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zxsfx {

namespace {

// The temporary file being written, for removeTemporaryFile().
volatile int g_tmpDir = -1;
char g_tmpName[64];

// Splits on every '/', keeping empty parts, so "a//b/" gives "a", "", "b", "" and an empty string
// gives one empty part; callers drop empty parts themselves.
std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string::npos)
            end = s.size();
        parts.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string errnoText(int e) { return std::strerror(e); }

// Builds a hidden name from 8 random bytes in hex, 29 characters in all, so it fits both buf and
// g_tmpName; uniqueness is finally enforced by O_EXCL or symlinkat failing on an existing name,
// not by the name itself.
std::string tempName()
{
    static unsigned counter = 0;
    unsigned char r[8] = {};
    // GRND_NONBLOCK makes this fail at once instead of blocking; a short or failed read switches
    // to the pid-and-counter bytes.
    if (getrandom(r, sizeof r, GRND_NONBLOCK) != sizeof r) {
        // No entropy yet (early boot): the process and a counter are unique enough with O_EXCL.
        const uint64_t v = uint64_t(getpid()) << 32 | ++counter;
        std::memcpy(r, &v, sizeof r);
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, ".zx-sfx-%02x%02x%02x%02x%02x%02x%02x%02x.part", r[0], r[1], r[2], r[3], r[4], r[5],
                  r[6], r[7]);
    return buf;
}

// Directories below the target, opened without following links.
class Dirs {
public:
    // root_ is borrowed, not closed here; the caller closes it after the Dirs object is gone.
    explicit Dirs(int root) : root_(root) {}
    ~Dirs()
    {
        // Each cached descriptor belongs to this object, which is why copying is deleted: two
        // copies would close the same descriptors twice.
        for (const auto& [k, fd] : cache_)
            ::close(fd);
    }
    Dirs(const Dirs&) = delete;
    Dirs& operator=(const Dirs&) = delete;

    // Returns the descriptor of the directory holding path, creating it if needed; a path without
    // '/' lives directly in the root.
    int parentOf(const std::string& path, std::string* why)
    {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? root_ : open(path.substr(0, slash), why);
    }
    // Opens dir one component at a time from the root, recursing on the parent first, so every
    // step is an openat relative to an already opened directory and no component is followed as a
    // link; results are cached by path, so "a/b" and "a/b/c" share the work for "a".
    int open(const std::string& dir, std::string* why)
    {
        if (dir.empty())
            return root_;
        const auto it = cache_.find(dir);
        if (it != cache_.end())
            return it->second;
        const size_t slash = dir.rfind('/');
        const int parent = slash == std::string::npos ? root_ : open(dir.substr(0, slash), why);
        if (parent < 0)
            return -1;
        const std::string last = slash == std::string::npos ? dir : dir.substr(slash + 1);
        // EEXIST is tolerated because the name may already be a directory; whether it really is
        // one is settled by the openat below.
        if (::mkdirat(parent, last.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = "cannot make directory: " + errnoText(errno);
            return -1;
        }
        // O_NOFOLLOW with O_DIRECTORY rejects a symlink (ELOOP) or a plain file (ENOTDIR) sitting
        // where a directory is expected, which is what stops an earlier extracted link from
        // redirecting later entries.
        const int fd = ::openat(parent, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *why = (errno == ELOOP || errno == ENOTDIR) ? "a part of its path is a link or a file"
                                                         : "cannot open directory: " + errnoText(errno);
            return -1;
        }
        cache_[dir] = fd;
        return fd;
    }

private:
    int root_;
    std::map<std::string, int> cache_;
};

// Done: the file now has its name; Kept: the name was taken and the temporary file was removed;
// Failed: the reason is in *why and the temporary file was removed.
enum class Placed { Done, Kept, Failed };

// Moves the finished temporary file to its name: over the old file only when
// replacing was agreed, else only while the name is free.
Placed place(int dfd, const std::string& tmp, const std::string& base, bool replace, std::string* why)
{
    if (replace) {
        if (::renameat(dfd, tmp.c_str(), dfd, base.c_str()) == 0)
            return Placed::Done;
        *why = errnoText(errno);
    } else if (::renameat2(dfd, tmp.c_str(), dfd, base.c_str(), RENAME_NOREPLACE) == 0) {
        return Placed::Done;
    } else if (errno == EEXIST) {
        ::unlinkat(dfd, tmp.c_str(), 0);
        return Placed::Kept;
    } else if (::linkat(dfd, tmp.c_str(), dfd, base.c_str(), 0) == 0) {
        // File systems without the no-replace rename: a hard link never replaces.
        ::unlinkat(dfd, tmp.c_str(), 0);
        return Placed::Done;
    } else if (errno == EEXIST) {
        ::unlinkat(dfd, tmp.c_str(), 0);
        return Placed::Kept;
    } else {
        // Neither (a FAT stick): look, then rename.
        struct stat st;
        // This check and the rename below are two steps, so a file created between them would
        // still be replaced.
        if (::fstatat(dfd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            ::unlinkat(dfd, tmp.c_str(), 0);
            return Placed::Kept;
        }
        if (::renameat(dfd, tmp.c_str(), dfd, base.c_str()) == 0)
            return Placed::Done;
        *why = errnoText(errno);
    }
    ::unlinkat(dfd, tmp.c_str(), 0);
    return Placed::Failed;
}

struct Item {
    const ZipEntry* entry;
    std::string path;
    // Set only by the overwrite phase of extractArchive, after the user or the mode agreed to
    // replace.
    bool replace = false;   // an existing file is to be replaced
};

}  // namespace

// Reads the directory once into a local and makes only one unlinkat call; while no file is being
// written g_tmpDir is -1 and nothing happens.
void removeTemporaryFile()
{
    const int d = g_tmpDir;
    if (d >= 0)
        ::unlinkat(d, g_tmpName, 0);
}

// Checks every raw byte, then normalises separators, then rebuilds the path from its parts; e.g.
// "a\\.\\b//c" becomes "a/b/c", while "x/../y", "/etc" and "C:x" are refused, and a name made only
// of "/" or "." parts is refused as empty.
std::string safeEntryPath(const std::string& name, std::string* why)
{
    auto refuse = [why](const char* reason) {
        if (why)
            *why = reason;
        return std::string();
    };
    for (const char c : name)
        if (uint8_t(c) < 0x20 || c == 0x7f)
            return refuse("the name holds control characters");
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    if (!n.empty() && n[0] == '/')
        return refuse("the name is an absolute path");
    if (n.size() >= 2 && n[1] == ':' && ((n[0] >= 'a' && n[0] <= 'z') || (n[0] >= 'A' && n[0] <= 'Z')))
        return refuse("the name starts with a drive");
    std::string out;
    for (const std::string& p : split(n)) {
        if (p.empty() || p == ".")
            continue;
        if (p == "..")
            return refuse("the name leads out of the target directory");
        if (!out.empty())
            out += '/';
        out += p;
    }
    if (out.empty())
        return refuse("the name is empty");
    return out;
}

// Simulates the link's resolution on a stack of directory names starting from the link's own
// directory; e.g. link "a/b/l" with target "../../x" goes [a,b] to [a] to [] to [x] and passes,
// but "../../../x" pops an empty stack and fails.
bool linkStaysInside(const std::string& linkPath, const std::string& target)
{
    if (target.empty() || target[0] == '/' || target.size() > 4096)
        return false;
    for (const char c : target)
        if (uint8_t(c) < 0x20)
            return false;
    std::vector<std::string> stack;
    for (const std::string& p : split(linkPath))
        if (!p.empty())
            stack.push_back(p);
    if (!stack.empty())
        stack.pop_back();   // the link itself
    for (const std::string& p : split(target)) {
        if (p.empty() || p == ".")
            continue;
        if (p == "..") {
            if (stack.empty())
                return false;
            stack.pop_back();
        } else {
            stack.push_back(p);
        }
    }
    return true;
}

// Unlike checkPassword, directories count here too.
bool needsPassword(const ZipReader& zip, const std::vector<size_t>& chosen)
{
    for (const ZipEntry& e : zip.entries())
        if (e.encrypted && (chosen.empty() || std::find(chosen.begin(), chosen.end(), e.index) != chosen.end()))
            return true;
    return false;
}

// Directories are left out since there is nothing to decrypt; sorting by packed size makes the
// first attempt the cheapest to read in full.
ReadResult checkPassword(const ZipReader& zip, const std::vector<size_t>& chosen, const std::string& password)
{
    std::vector<const ZipEntry*> enc;
    for (const ZipEntry& e : zip.entries())
        if (e.encrypted && !e.isDir &&
            (chosen.empty() || std::find(chosen.begin(), chosen.end(), e.index) != chosen.end()))
            enc.push_back(&e);
    std::sort(enc.begin(), enc.end(), [](const ZipEntry* a, const ZipEntry* b) { return a->packed < b->packed; });
    for (const ZipEntry* e : enc) {
        std::string why;
        // The sink discards every byte; only the outcome matters, and results other than Ok or
        // WrongPassword move on to the next entry.
        const ReadResult r = zip.read(*e, password, [](const char*, size_t) { return true; }, &why);
        if (r == ReadResult::Ok || r == ReadResult::WrongPassword)
            return r;
    }
    return ReadResult::Ok;
}

// Runs in three passes: filter and sanitise names, check room and ask about existing files before
// writing anything, then write each item through a temporary name and place().
Report extractArchive(const Job& job)
{
    Report report;
    const ZipReader& zip = *job.zip;
    std::vector<Item> items;
    for (const ZipEntry& e : zip.entries()) {
        if (!job.indices.empty() && std::find(job.indices.begin(), job.indices.end(), e.index) == job.indices.end())
            continue;
        // expected counts files and links, but counts refused names too since it is bumped before
        // the name check.
        if (!e.isDir || e.isLink)
            ++report.expected;
        std::string why;
        const std::string path = safeEntryPath(e.name, &why);
        if (path.empty()) {
            report.refused.push_back(e.name);
            continue;
        }
        items.push_back({&e, path});
    }

    const int root = ::open(job.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        report.error = "Cannot open the directory " + job.target + ": " + errnoText(errno);
        return report;
    }
    // Room: the whole expanded size must fit before the first byte is written.
    uint64_t needed = 0;
    for (const Item& it : items)
        if (!it.entry->isDir)
            needed += it.entry->size;
    struct statvfs vfs;
    // If fstatvfs fails the room check is skipped and extraction goes ahead.
    if (::fstatvfs(root, &vfs) == 0) {
        const uint64_t room = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
        if (needed > room) {
            report.error = "The archive expands to " + std::to_string(needed) + " bytes, but only " +
                           std::to_string(room) + " bytes are free in " + job.target + ".";
            ::close(root);
            return report;
        }
    }

    // Existing files, in order, before anything is written.
    bool all = false, none = false;
    std::vector<Item> todo;
    for (Item& it : items) {
        struct stat st;
        // Links are treated as files here; an existing directory of the same name is not asked
        // about and fails later instead.
        const bool file = !it.entry->isDir || it.entry->isLink;
        if (file && ::fstatat(root, it.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
            // With Never and no YesToAll, replace stays false and the file is skipped; with
            // Confirm but no ask callback the same happens.
            bool replace = job.overwrite == Options::Always || all;
            if (job.overwrite == Options::Confirm && !all && !none && job.ask) {
                const Answer a = job.ask(it.entry->name);
                all = a == Answer::YesToAll;
                none = a == Answer::NoToAll;
                replace = a == Answer::Yes || all;
            }
            if (!replace) {
                report.skipped.push_back(it.entry->name);
                continue;
            }
            it.replace = true;
        }
        todo.push_back(it);
    }

    uint64_t total = 0, done = 0;
    // Links are left out of the total because their target bytes are not passed to progress.
    for (const Item& it : todo)
        if (!it.entry->isDir && !it.entry->isLink)
            total += it.entry->size;
    Dirs dirs(root);
    for (const Item& it : todo) {
        if (report.cancelled)
            break;
        const ZipEntry& e = *it.entry;
        std::string why;
        if (e.isDir && !e.isLink) {
            if (dirs.open(it.path, &why) < 0)
                report.failed.push_back(e.name + ": " + why);
            continue;
        }
        const int dfd = dirs.parentOf(it.path, &why);
        if (dfd < 0) {
            (e.isLink ? report.refused : report.failed).push_back(e.isLink ? e.name : e.name + ": " + why);
            continue;
        }
        const size_t slash = it.path.rfind('/');
        const std::string base = slash == std::string::npos ? it.path : it.path.substr(slash + 1);
        struct stat st;
        if (::fstatat(dfd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            report.failed.push_back(e.name + ": a directory of that name exists");
            continue;
        }
        const std::string tmp = tempName();

        if (e.isLink) {
            std::string target;
            const ReadResult r = zip.read(
                e, job.password,
                [&target](const char* p, size_t n) {
                    target.append(p, n);
                    return target.size() <= 4096;
                },
                &why);
            if (r == ReadResult::WrongPassword) {
                report.wrongPassword.push_back(e.name);
                continue;
            }
            if (r != ReadResult::Ok && r != ReadResult::Stopped) {
                report.damaged.push_back(e.name + ": " + why);
                continue;
            }
            // The sink returns false only once the target exceeds 4096 bytes, so Stopped here
            // means an over-long target.
            if (r == ReadResult::Stopped || !linkStaysInside(it.path, target)) {
                report.refused.push_back(e.name);
                continue;
            }
            if (::symlinkat(target.c_str(), dfd, tmp.c_str()) != 0) {
                report.failed.push_back(e.name + ": " + errnoText(errno));
                continue;
            }
            const Placed p = place(dfd, tmp, base, it.replace, &why);
            if (p == Placed::Done)
                ++report.extracted;
            else if (p == Placed::Kept)
                report.skipped.push_back(e.name);
            else
                report.failed.push_back(e.name + ": " + why);
            continue;
        }

        // A zero mode falls back to 0666; e.g. a stored 0444 is created as 0644 so the file can be
        // written, then restored to 0444 by the fchmod below.
        const mode_t mode = e.mode ? (e.mode & 0777) : 0666;
        // The name and directory are published before openat so a signal arriving during creation
        // can still remove the file.
        std::snprintf(g_tmpName, sizeof g_tmpName, "%s", tmp.c_str());
        g_tmpDir = dfd;
        const int fd = ::openat(dfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | 0200);
        if (fd < 0) {
            g_tmpDir = -1;
            report.failed.push_back(e.name + ": " + errnoText(errno));
            continue;
        }
        int writeErr = 0;
        const ReadResult r = zip.read(
            e, job.password,
            [&](const char* p, size_t n) {
                // done runs across all files, so progress sees bytes written for the whole job
                // against total.
                done += n;
                if (job.progress && !job.progress(done, total)) {
                    report.cancelled = true;
                    return false;
                }
                // write may write fewer bytes than asked; the loop resumes after partial writes
                // and retries EINTR.
                while (n > 0) {
                    const ssize_t w = ::write(fd, p, n);
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w < 0) {
                        writeErr = errno;
                        return false;
                    }
                    p += w;
                    n -= size_t(w);
                }
                return true;
            },
            &why);
        // Closes, removes the temporary file and clears g_tmpDir so the signal handler no longer
        // points at a removed name.
        auto abandon = [&] {
            ::close(fd);
            ::unlinkat(dfd, tmp.c_str(), 0);
            g_tmpDir = -1;
        };
        if (r != ReadResult::Ok) {
            abandon();
            // A cancel stops the whole loop; the partial file is already gone.
            if (report.cancelled)
                break;
            if (r == ReadResult::WrongPassword)
                report.wrongPassword.push_back(e.name);
            else if (r == ReadResult::Stopped)
                report.failed.push_back(e.name + ": " + errnoText(writeErr));
            else if (r == ReadResult::Unsupported)
                report.failed.push_back(e.name + ": " + why);
            else
                report.damaged.push_back(e.name + ": " + why);
            continue;
        }
        if (!(mode & 0200))
            ::fchmod(fd, mode & ~mode_t(0022));   // read-only entries stay read-only
        if (e.mtime >= 0) {
            struct timespec ts[2];
            // Access and modification times both take the entry's time, in whole seconds.
            ts[0].tv_sec = ts[1].tv_sec = time_t(e.mtime);
            ts[0].tv_nsec = ts[1].tv_nsec = 0;
            ::futimens(fd, ts);
        }
        // A file that replaces another is on disk before the old one goes.
        if (it.replace && ::fsync(fd) != 0) {
            report.failed.push_back(e.name + ": " + errnoText(errno));
            abandon();
            continue;
        }
        if (::close(fd) != 0) {
            report.failed.push_back(e.name + ": " + errnoText(errno));
            ::unlinkat(dfd, tmp.c_str(), 0);
            g_tmpDir = -1;
            continue;
        }
        const Placed p = place(dfd, tmp, base, it.replace, &why);
        // After place() the temporary name no longer exists, renamed or removed, so the handler
        // must not act on it.
        g_tmpDir = -1;
        if (p == Placed::Done)
            ++report.extracted;
        else if (p == Placed::Kept)
            report.skipped.push_back(e.name);
        else
            report.failed.push_back(e.name + ": " + why);
    }
    ::close(root);
    return report;
}

}  // namespace zxsfx

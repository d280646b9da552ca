// Extraction and testing: planning (safe names, room, overwrite questions),
// then the writers, one per thread for Zip and one pass for RAR.
#include "archives/extract.h"

#include "archives/streamread.h"
#include "platform/filenames.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QMutex>
#include <QRandomGenerator>
#include <archive.h>
#include <archive_entry.h>
#include <zip.h>
#include <libdeflate.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zx::archives {

// Turns an entry name into a relative path below the target, or returns an empty string with the
// reason in *why when why is given. Control characters are refused first, and backslashes count as
// separators. Empty and "." parts are dropped, and any ".." is refused outright, never resolved.
// Example: "a\./b//c" gives "a/b/c", "x/../y" is refused, and "./" leaves no parts, so it is
// refused as empty.
QString safeEntryPath(const QString& name, QString* why)
{
    auto refuse = [&](const char* reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return QString();
    };
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return refuse("the name holds control characters");
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')))
        return refuse("the name is an absolute path");
    // A letter followed by a colon, as in "C:x", is refused as a drive prefix even without a slash
    // after it.
    if (n.size() >= 2 && n[1] == QLatin1Char(':') && n[0].isLetter())
        return refuse("the name starts with a drive");
    QStringList parts;
    for (const QString& p : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String(".."))
            return refuse("the name leads out of the target directory");
        parts << p;
    }
    if (parts.isEmpty())
        return refuse("the name is empty");
    return parts.join(QLatin1Char('/'));
}

// True for names made only of "." parts and separators, such as "./" or ".", that do not start
// with "/"; an empty name also gives true. streamPass uses it to drop a tarball's top directory
// silently instead of listing it as refused.
bool isTopDirectory(const QString& name)
{
    for (const QString& p : QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (p != QLatin1String("."))
            return false;
    return !name.startsWith(QLatin1Char('/'));
}

// Resolves target lexically from the directory that holds the link. The stack starts as the link's
// parent parts; "." is skipped, ".." pops, and a pop on an empty stack means the target leaves the
// tree. Example: for link "a/b/l" the stack is [a, b]. "../../x" pops to [] and pushes x, so it is
// allowed. "../../../x" needs a third pop, so it is refused. Absolute, empty and control-character
// targets are refused first.
bool linkStaysInside(const QString& linkPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : target)
        if (c.unicode() < 0x20)
            return false;
    QStringList stack = linkPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!stack.isEmpty())
        stack.removeLast();   // the link itself
    for (const QString& p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (stack.isEmpty())
                return false;
            stack.removeLast();
        } else {
            stack << p;
        }
    }
    return true;
}

namespace {

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

// What is done with one entry.
struct PlanItem {
    ArchiveEntry entry;
    QString path;        // safe relative path ("" for entries that are skipped)
    bool write = true;   // false: kept (the user said No) or a directory in flat mode
};

// Directories under the target, opened without following links. A few stay
// open for the thread's later entries (the most recently used ones); the
// rest are closed and opened again, by walking down from the target or from
// the nearest directory still open, when an entry needs them. So an archive
// with any number of directories never runs out of descriptors.
class TargetDirs {
public:
    // Each TargetDirs holds at most 24 directory descriptors. Every zip thread has its own Writer,
    // so each thread has its own set.
    static constexpr int kMaxOpen = 24;

    // root_ is borrowed: the destructor closes only cached directories, and the caller closes the
    // target's descriptor.
    explicit TargetDirs(int rootfd) : root_(rootfd) {}
    ~TargetDirs()
    {
        for (const Slot& s : std::as_const(cache_))
            ::close(s.fd);
    }
    TargetDirs(const TargetDirs&) = delete;
    TargetDirs& operator=(const TargetDirs&) = delete;

    // The directory that holds `path`'s last part (created as needed); -1
    // with *why when it cannot be made or a part is not a real directory.
    // Valid until the next call.
    int parentOf(const QString& path, QString* why)
    {
        // Example: "a/b/c.txt" opens "a/b", while a name without a slash lives directly in the
        // target.
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return root_;
        return open(path.left(slash), why);
    }

    // The directory `dir` below the target (made as needed). Valid until the next call.
    int open(const QString& dir, QString* why)
    {
        if (dir.isEmpty())
            return root_;
        // A cache hit takes a new clock value, which moves it to the most recently used end for
        // eviction.
        if (const auto it = cache_.find(dir); it != cache_.end()) {
            it->used = ++clock_;
            return it->fd;
        }
        // Start from the nearest directory above that is still open.
        int from = root_;
        int start = 0;
        // Tries prefixes from the longest down: for "a/b/c" it tries "a/b", then "a". On a hit,
        // the walk resumes after that slash; otherwise it starts from the target at position 0.
        for (int slash = dir.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = dir.lastIndexOf(QLatin1Char('/'), slash - 1)) {
            if (const auto it = cache_.find(dir.left(slash)); it != cache_.end()) {
                it->used = ++clock_;
                from = it->fd;
                start = slash + 1;
                break;
            }
        }
        int cur = from;
        int pos = start;
        while (true) {
            const int slash = dir.indexOf(QLatin1Char('/'), pos);
            const int end = slash < 0 ? int(dir.size()) : slash;
            const QByteArray part = platform::encodeFileName(dir.mid(pos, end - pos));
            // EEXIST from mkdirat is accepted. openat with O_NOFOLLOW and O_DIRECTORY then fails
            // with ELOOP or ENOTDIR on a part that is a symlink or a file. So no entry is written
            // through a link in the tree, even a link an earlier entry made.
            if (::mkdirat(cur, part.constData(), 0777) != 0 && errno != EEXIST) {
                *why = QStringLiteral("cannot make directory: ") + errnoText(errno);
                return -1;
            }
            const int fd = ::openat(cur, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                *why = (errno == ELOOP || errno == ENOTDIR)
                           ? QStringLiteral("a part of its path is a link or a file")
                           : QStringLiteral("cannot open directory: ") + errnoText(errno);
                return -1;
            }
            // Each directory on the way is kept (the least used ones make room).
            keep(dir.left(end), fd);
            cur = fd;
            if (slash < 0)
                return cur;
            pos = slash + 1;
        }
    }

    int openCount() const { return int(cache_.size()); }

private:
    struct Slot {
        int fd = -1;
        quint64 used = 0;
    };

    // When the cache is full, a linear scan over at most kMaxOpen slots finds the smallest used
    // value and closes that descriptor. This is why returned descriptors stay valid only until the
    // next call.
    void keep(const QString& dir, int fd)
    {
        if (cache_.size() >= kMaxOpen) {
            auto oldest = cache_.begin();
            for (auto it = cache_.begin(); it != cache_.end(); ++it)
                if (it->used < oldest->used)
                    oldest = it;
            ::close(oldest->fd);
            cache_.erase(oldest);
        }
        cache_.insert(dir, Slot{fd, ++clock_});
    }

    int root_;
    quint64 clock_ = 0;
    QHash<QString, Slot> cache_;
};

// Builds a hidden temporary name beside the final one: ".zx-", the hex of the name's first eight
// bytes, a random 64-bit number in base 36, and ".part". Example: "report.txt" gives
// ".zx-7265706f72742e74-<random>.part".
QByteArray tempName(const QByteArray& base)
{
    return ".zx-" + base.left(40).toHex().left(16) + '-' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
}

// The outcome of one entry.
enum class Outcome { Done, Damaged, WrongPassword, CannotDecrypt, Failed, Refused, Cancelled, NoRoom };

// Hands over an entry's data piece by piece: points *data at the next piece
// and returns its length, 0 at the end, -1 on error.
using ReadFn = std::function<qint64(const char** data)>;

// The data of the entry a libarchive reader stands at, in libarchive's own
// buffers (no copy): the next piece's length, 0 at its end, -1 when damaged.
ReadFn dataBlocksOf(archive* a)
{
    // Blocks of size zero are passed over. ARCHIVE_WARN still yields data; any code below it is
    // reported as damage.
    return [a](const char** data) -> qint64 {
        while (true) {
            const void* buf = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(a, &buf, &size, &offset);
            if (r == ARCHIVE_EOF)
                return 0;
            if (r < ARCHIVE_WARN)
                return -1;
            if (size > 0) {
                *data = static_cast<const char*>(buf);
                return qint64(size);
            }
        }
    };
}

// Writes entries below the target descriptor. Each file goes under a temporary name and is renamed
// into place only after its size and CRC check out. Each Writer holds its own unlocked TargetDirs,
// so every thread needs its own Writer.
class Writer {
public:
    Writer(int rootfd, ArchiveProgress* progress) : dirs_(rootfd), progress_(progress), umask_(currentUmask()) {}

    // Bytes that may still be written (the free room); null: not watched.
    // A file that would pass it is abandoned with Outcome::NoRoom.
    void setBudget(qint64* left) { budget_ = left; }
    // Whether written bytes count as progress (else the caller counts).
    void setCountBytes(bool on) { countBytes_ = on; }

    // Writes one file (or link) from read(); the name appears only when complete.
    Outcome writeFile(const PlanItem& it, const ReadFn& read, const std::function<Outcome()>& readError,
                      QString* why)
    {
        const int dfd = dirs_.parentOf(it.path, why);
        if (dfd < 0)
            return it.entry.isLink ? Outcome::Refused : Outcome::Failed;
        const QByteArray base = platform::encodeFileName(it.path.mid(it.path.lastIndexOf(QLatin1Char('/')) + 1));
        struct stat st;
        // The name is examined without following links. An existing symlink of that name is later
        // replaced by the rename, not written through; only a directory stops the write.
        const bool exists = ::fstatat(dfd, base.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISDIR(st.st_mode)) {
            *why = QStringLiteral("a directory of that name exists");
            return Outcome::Failed;
        }
        const QByteArray tmp = tempName(base);
        if (it.entry.isLink)
            return writeLink(it, read, readError, dfd, base, tmp, why);

        // A mode of 0 in the entry becomes 0666, reduced by the umask at creation. Owner write
        // (0200) is added so the file can be filled even when the entry is read-only. O_EXCL makes
        // a clash with an existing temporary name fail rather than reuse that file.
        const mode_t mode = it.entry.mode ? (it.entry.mode & 0777) : 0666;
        const int fd = ::openat(dfd, tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | 0200);
        if (fd < 0) {
            *why = errnoText(errno);
            return Outcome::Failed;
        }
        auto abandon = [&](Outcome o) {
            ::close(fd);
            ::unlinkat(dfd, tmp.constData(), 0);
            return o;
        };
        qint64 total = 0;
        quint32 crc = 0;
        // For each piece: check for a cancel, read, then run the CRC, size and budget checks
        // before writing. A piece that passes the declared size or the budget is never written.
        while (true) {
            if (progress_ && progress_->cancel.load(std::memory_order_relaxed))
                return abandon(Outcome::Cancelled);
            const char* data = nullptr;
            const qint64 n = read(&data);
            if (n < 0)
                return abandon(readError());
            if (n == 0)
                break;
            total += n;
            if (it.entry.hasCrc)
                crc = libdeflate_crc32(crc, data, size_t(n));
            if (it.entry.size >= 0 && total > it.entry.size) {
                *why = QStringLiteral("more data than the archive declares");
                return abandon(Outcome::Damaged);
            }
            // The budget is compared with this file's running total. It is reduced only after a
            // file completes, so each file is measured against the room the earlier ones left.
            if (budget_ && total > *budget_) {
                *why = QStringLiteral("the disk is full");
                return abandon(Outcome::NoRoom);
            }
            const char* p = data;
            qint64 left = n;
            // write may take less than asked. The loop continues from where it stopped and retries
            // on EINTR.
            while (left > 0) {
                const ssize_t w = ::write(fd, p, size_t(left));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    *why = errnoText(errno);
                    return abandon(Outcome::Failed);
                }
                p += w;
                left -= w;
            }
            if (progress_ && countBytes_)
                progress_->done.fetch_add(n, std::memory_order_relaxed);
        }
        if (it.entry.size >= 0 && total != it.entry.size) {
            *why = QStringLiteral("less data than the archive declares");
            return abandon(Outcome::Damaged);
        }
        if (it.entry.hasCrc && quint32(crc) != it.entry.crc) {
            *why = QStringLiteral("CRC error");
            return abandon(Outcome::Damaged);
        }
        // The file was created with 0200 added, so a read-only entry gets its own mode back here,
        // masked by the saved umask as at creation. Example: 0444 with umask 022 is created as
        // 0644, then set to 0444.
        if (!(mode & 0200))
            ::fchmod(fd, mode & ~umask_);   // read-only entries stay read-only
        // Access and modification times both become the entry's mtime, in whole seconds. A
        // negative mtime leaves the times of the write.
        if (it.entry.mtime >= 0) {
            struct timespec ts[2];
            ts[0].tv_sec = ts[1].tv_sec = time_t(it.entry.mtime);
            ts[0].tv_nsec = ts[1].tv_nsec = 0;
            ::futimens(fd, ts);
        }
        // A file that replaces another is on disk before the old one goes.
        if (exists && ::fsync(fd) != 0) {
            *why = errnoText(errno);
            return abandon(Outcome::Failed);
        }
        // Some write errors surface only at close. On an error the temporary file is removed
        // rather than renamed.
        if (::close(fd) != 0) {
            *why = errnoText(errno);
            ::unlinkat(dfd, tmp.constData(), 0);
            return Outcome::Failed;
        }
        // renameat replaces any existing file of that name in one step, so the name shows either
        // the old file or the complete new one.
        if (::renameat(dfd, tmp.constData(), dfd, base.constData()) != 0) {
            *why = errnoText(errno);
            ::unlinkat(dfd, tmp.constData(), 0);
            return Outcome::Failed;
        }
        if (budget_)
            *budget_ -= total;
        return Outcome::Done;
    }

    // A hard link at it.path to the file at target (a safe path below the
    // target directory, written earlier): only to a regular file, and made
    // under a temporary name first like every file.
    Outcome writeHardLink(const PlanItem& it, const QString& target, QString* why)
    {
        // The target's directory descriptor is duplicated because the next parentOf call may evict
        // and close it.
        const int tdir = dirs_.parentOf(target, why);
        if (tdir < 0)
            return Outcome::Failed;
        const int tfd = ::fcntl(tdir, F_DUPFD_CLOEXEC, 0);
        if (tfd < 0) {
            *why = errnoText(errno);
            return Outcome::Failed;
        }
        const QByteArray tbase = platform::encodeFileName(target.mid(target.lastIndexOf(QLatin1Char('/')) + 1));
        struct stat st;
        // Only an existing regular file at target is linked to. Anything else, including a
        // symlink, is Refused.
        if (::fstatat(tfd, tbase.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            ::close(tfd);
            *why = QStringLiteral("the link's target is not a file of the archive");
            return Outcome::Refused;
        }
        const int dfd = dirs_.parentOf(it.path, why);
        if (dfd < 0) {
            ::close(tfd);
            return Outcome::Failed;
        }
        const QByteArray base = platform::encodeFileName(it.path.mid(it.path.lastIndexOf(QLatin1Char('/')) + 1));
        struct stat old;
        if (::fstatat(dfd, base.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
            ::close(tfd);
            *why = QStringLiteral("a directory of that name exists");
            return Outcome::Failed;
        }
        const QByteArray tmp = tempName(base);
        // errno is saved before close can overwrite it.
        const bool linked = ::linkat(tfd, tbase.constData(), dfd, tmp.constData(), 0) == 0;
        const int e = errno;
        ::close(tfd);
        if (!linked) {
            *why = errnoText(e);
            return Outcome::Failed;
        }
        if (::renameat(dfd, tmp.constData(), dfd, base.constData()) != 0) {
            *why = errnoText(errno);
            ::unlinkat(dfd, tmp.constData(), 0);
            return Outcome::Failed;
        }
        return Outcome::Done;
    }

    // Whether a file (not a directory) of that path exists below the target.
    bool fileExists(const QString& path)
    {
        // parentOf makes missing parent directories, so asking about a path also creates its
        // directories. A parent that cannot be opened counts as no file.
        QString why;
        const int dfd = dirs_.parentOf(path, &why);
        if (dfd < 0)
            return false;
        const QByteArray base = platform::encodeFileName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
        struct stat st;
        return ::fstatat(dfd, base.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode);
    }

    Outcome makeDir(const PlanItem& it, QString* why)
    {
        return dirs_.open(it.path, why) < 0 ? Outcome::Failed : Outcome::Done;
    }

private:
    Outcome writeLink(const PlanItem& it, const ReadFn& read, const std::function<Outcome()>& readError, int dfd,
                      const QByteArray& base, const QByteArray& tmp, QString* why)
    {
        // The link's target arrives as data, at most 8192 bytes a piece. Reading stops once the
        // target passes 4096 bytes, and such a target is refused whole.
        QByteArray target;
        while (target.size() <= 4096) {
            const char* data = nullptr;
            const qint64 n = read(&data);
            if (n < 0)
                return readError();
            if (n == 0)
                break;
            target.append(data, int(std::min<qint64>(n, 8192)));
        }
        if (target.size() > 4096 || !linkStaysInside(it.path, QFile::decodeName(target))) {
            *why = QStringLiteral("the link points out of the target directory");
            return Outcome::Refused;
        }
        // The symlink is also made under the temporary name, then renamed over any file already
        // there.
        if (::symlinkat(target.constData(), dfd, tmp.constData()) != 0) {
            *why = errnoText(errno);
            return Outcome::Failed;
        }
        if (::renameat(dfd, tmp.constData(), dfd, base.constData()) != 0) {
            *why = errnoText(errno);
            ::unlinkat(dfd, tmp.constData(), 0);
            return Outcome::Failed;
        }
        return Outcome::Done;
    }

    TargetDirs dirs_;
    ArchiveProgress* progress_;
    mode_t umask_;
    qint64* budget_ = nullptr;
    bool countBytes_ = true;
};

// Collects outcomes from several threads.
class Tally {
public:
    explicit Tally(ExtractReport& r) : r_(r) {}
    // All outcomes pass through add under one mutex, so the zip threads can share one report.
    // Failed entries carry their reason; Cancelled and NoRoom only set flags.
    void add(const PlanItem& it, Outcome o, const QString& why)
    {
        QMutexLocker l(&m_);
        const bool dir = it.entry.isDir && !it.entry.isLink;
        switch (o) {
        case Outcome::Done:
            if (!dir)   // directories are not counted as extracted files
                ++r_.extracted;
            break;
        case Outcome::Damaged: r_.damaged << it.entry.name; break;
        case Outcome::WrongPassword: r_.wrongPassword << it.entry.name; break;
        case Outcome::CannotDecrypt: r_.cannotDecrypt << it.entry.name; break;
        case Outcome::Refused: r_.refused << it.entry.name; break;
        case Outcome::Failed: r_.failed << it.entry.name + QStringLiteral(": ") + why; break;
        case Outcome::Cancelled: r_.cancelled = true; break;
        case Outcome::NoRoom: r_.noRoom = true; break;
        }
    }

private:
    QMutex m_;
    ExtractReport& r_;
};

// ---- Zip -----------------------------------------------------------------

Outcome zipErrorOutcome(zip_error_t* e)
{
    // Password errors become WrongPassword and write errors become Failed; libzip's other errors
    // count as damage.
    switch (zip_error_code_zip(e)) {
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        return Outcome::WrongPassword;
    case ZIP_ER_WRITE:
        return Outcome::Failed;
    default:
        return Outcome::Damaged;
    }
}

// Each call opens its own zip_t and Writer and claims items one at a time with next.fetch_add.
// Threads therefore share only the item list, the counter and the tally, and a thread stops once
// the counter passes the list. If the archive cannot be opened, every unclaimed item is claimed
// and reported Damaged, so none goes untallied.
void zipWorker(const ExtractRequest& req, const std::vector<const PlanItem*>& items, std::atomic<size_t>& next,
               int rootfd, Tally& tally, ArchiveProgress* progress)
{
    int err = 0;
    zip_t* za = zip_open(platform::encodeFileName(req.archive).constData(), ZIP_RDONLY, &err);
    if (!za) {
        for (size_t i = next.fetch_add(1); i < items.size(); i = next.fetch_add(1))
            tally.add(*items[i], Outcome::Damaged, QString());
        return;
    }
    Writer writer(rootfd, progress);
    // zip_fread decompresses into this 256 KiB buffer, reused for every entry this thread handles.
    std::vector<char> sink(1 << 18);
    for (size_t i = next.fetch_add(1); i < items.size(); i = next.fetch_add(1)) {
        const PlanItem& it = *items[i];
        // A cancel is tallied once and ends this thread's loop. Unclaimed items stay unreported;
        // report.cancelled carries the cancel to the caller.
        if (progress && progress->cancel.load()) {
            tally.add(it, Outcome::Cancelled, QString());
            break;
        }
        QString why;
        if (it.entry.isDir && !it.entry.isLink) {
            tally.add(it, req.testOnly ? Outcome::Done : writer.makeDir(it, &why), why);
            continue;
        }
        // Methods libzip cannot read are reported before it is asked to open them.
        zip_stat_t st;
        zip_stat_init(&st);
        // When stat fails these checks are skipped, and the open below reports the problem
        // instead.
        if (zip_stat_index(za, zip_uint64_t(it.entry.index), 0, &st) == 0) {
            if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
                tally.add(it, Outcome::Failed, QStringLiteral("compression method %1 is not supported").arg(st.comp_method));
                continue;
            }
            if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE &&
                !zip_encryption_method_supported(st.encryption_method, 0)) {
                tally.add(it, Outcome::Failed,
                          QStringLiteral("encryption method %1 is not supported").arg(st.encryption_method));
                continue;
            }
        }
        const QByteArray pw = req.password;
        // An empty password is passed as null. An encrypted entry opened without a password that
        // fails as damage is reported as a wrong password instead.
        zip_file_t* zf = it.entry.encrypted
                             ? zip_fopen_index_encrypted(za, zip_uint64_t(it.entry.index), 0,
                                                         pw.isEmpty() ? nullptr : pw.constData())
                             : zip_fopen_index(za, zip_uint64_t(it.entry.index), 0);
        if (!zf) {
            Outcome o = zipErrorOutcome(zip_get_error(za));
            if (it.entry.encrypted && o == Outcome::Damaged && pw.isEmpty())
                o = Outcome::WrongPassword;
            tally.add(it, o, QString());
            // Clearing the error keeps this failed open from showing up as the next entry's error.
            zip_error_clear(za);
            continue;
        }
        // Every piece is returned in sink and overwritten by the next read, so the caller must
        // consume it before asking again.
        ReadFn read = [zf, &sink](const char** data) {
            *data = sink.data();
            return qint64(zip_fread(zf, sink.data(), zip_uint64_t(sink.size())));
        };
        auto readError = [&]() {
            Outcome o = zipErrorOutcome(zip_file_get_error(zf));
            // Traditional encryption checks only one byte of the password: a
            // wrong password that passes it (1 in 256) shows as a CRC or
            // decompression error of the garbage it decrypts.
            if (o == Outcome::Damaged && it.entry.encrypted)
                o = Outcome::WrongPassword;
            return o;
        };
        Outcome o;
        // Testing decompresses into sink only and counts the bytes as progress. A total other than
        // the listed size means damage; no CRC is summed here.
        if (req.testOnly) {
            o = Outcome::Done;
            qint64 total = 0;
            while (true) {
                if (progress && progress->cancel.load()) {
                    o = Outcome::Cancelled;
                    break;
                }
                const char* data = nullptr;
                const qint64 n = read(&data);
                if (n < 0) {
                    o = readError();
                    break;
                }
                if (n == 0)
                    break;
                total += n;
                if (progress)
                    progress->done.fetch_add(n, std::memory_order_relaxed);
            }
            if (o == Outcome::Done && total != it.entry.size)
                o = Outcome::Damaged;
        } else {
            o = writer.writeFile(it, read, readError, &why);
        }
        // The entry is closed whatever the outcome. zip_discard below closes the read-only archive
        // without writing anything.
        zip_fclose(zf);
        tally.add(it, o, why);
    }
    zip_discard(za);
}

// ---- RAR -----------------------------------------------------------------

void rarPass(const ExtractRequest& req, const QHash<qint64, const PlanItem*>& wanted, int rootfd, Tally& tally,
             ArchiveProgress* progress, ExtractReport& report)
{
    // RAR is read in one sequential pass, in header order. wanted maps a header's position to its
    // plan item, and index counts headers as they come.
    archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    if (archive_read_open_filename(a, platform::encodeFileName(req.archive).constData(), 1 << 20) != ARCHIVE_OK) {
        report.error = QString::fromUtf8(archive_error_string(a));
        archive_read_free(a);
        return;
    }
    Writer writer(rootfd, progress);
    archive_entry* ae = nullptr;
    qint64 index = 0;
    // left counts the wanted entries not yet met, so reading stops after the last one without
    // walking the rest of the archive.
    int left = wanted.size();
    while (left > 0) {
        const int r = archive_read_next_header(a, &ae);
        if (r == ARCHIVE_EOF)
            break;
        // index still names the header that failed, so entries already handled, which have smaller
        // indices, are not tallied twice.
        if (r < ARCHIVE_WARN) {
            // The rest cannot be reached: every entry still wanted is damaged.
            for (const PlanItem* it : wanted)
                if (it->entry.index >= index)
                    tally.add(*it, Outcome::Damaged, QString());
            break;
        }
        // index advances for every header, wanted or not, to stay in step with the listing's
        // indices.
        const PlanItem* it = wanted.value(index++);
        if (!it)
            continue;
        --left;
        if (progress && progress->cancel.load()) {
            tally.add(*it, Outcome::Cancelled, QString());
            break;
        }
        QString why;
        if (it->entry.isDir && !it->entry.isLink) {
            tally.add(*it, req.testOnly ? Outcome::Done : writer.makeDir(*it, &why), why);
            continue;
        }
        // An entry that the listing or libarchive marks as encrypted is reported CannotDecrypt and
        // never read.
        if (it->entry.encrypted || archive_entry_is_data_encrypted(ae) || archive_entry_is_encrypted(ae)) {
            tally.add(*it, Outcome::CannotDecrypt, QString());
            continue;
        }
        // read pulls the current entry's data blocks from a; it is good only until the next header
        // is read.
        ReadFn read = dataBlocksOf(a);
        auto readError = [] { return Outcome::Damaged; };
        Outcome o;
        if (it->entry.isLink) {
            // libarchive hands a link's target over in the header, not as data.
            const char* t = archive_entry_symlink_utf8(ae);
            const QByteArray target = t ? QByteArray(t) : QByteArray(archive_entry_symlink(ae));
            bool given = false;
            // Hands the header's target over once, then returns 0, so writeFile treats it like
            // link data.
            ReadFn linkRead = [&](const char** data) -> qint64 {
                if (given)
                    return 0;
                given = true;
                *data = target.constData();
                return target.size();
            };
            o = req.testOnly ? Outcome::Done : writer.writeFile(*it, linkRead, readError, &why);
        } else if (req.testOnly) {
            // Testing sums its own CRC, then checks both it and the size. A read error counts as
            // damage.
            o = Outcome::Done;
            qint64 total = 0;
            quint32 crc = 0;
            while (true) {
                const char* data = nullptr;
                const qint64 n = read(&data);
                if (n < 0) {
                    o = Outcome::Damaged;
                    break;
                }
                if (n == 0)
                    break;
                total += n;
                crc = libdeflate_crc32(crc, data, size_t(n));
                if (progress)
                    progress->done.fetch_add(n, std::memory_order_relaxed);
            }
            if (o == Outcome::Done && (total != it->entry.size || (it->entry.hasCrc && quint32(crc) != it->entry.crc)))
                o = Outcome::Damaged;
        } else {
            o = writer.writeFile(*it, read, readError, &why);
        }
        tally.add(*it, o, why);
    }
    archive_read_free(a);
}

// ---- Kinds read in one pass ------------------------------------------------

void streamPass(const ExtractRequest& req, ArchiveProgress* progress, ExtractReport& report)
{
    // One-pass kinds are not listed first, so names, room and overwrite questions are settled
    // entry by entry as the stream passes.
    archive* a = openStreamReader(req.kind, req.archive, &report.error);
    if (!a)
        return;
    const QString fileName = req.archive.section(QLatin1Char('/'), -1);
    int rootfd = -1;
    qint64 budget = -1;
    if (!req.testOnly) {
        rootfd = ::open(platform::encodeFileName(req.targetDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootfd < 0) {
            report.error = QStringLiteral("Cannot open the directory ") + req.targetDir + QStringLiteral(": ") +
                           errnoText(errno);
            archive_read_free(a);
            return;
        }
        // budget is the free room from freeRoom() when given, else from statvfs (available blocks
        // times fragment size). It stays -1 when neither works, and then no room is watched.
        struct statvfs vfs;
        if (req.freeRoom)
            budget = req.freeRoom();
        else if (::fstatvfs(rootfd, &vfs) == 0)
            budget = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
        report.available = budget;
    }
    // Progress counts bytes of the archive file read (streamPosition), not bytes written, which is
    // why the Writer's own counting is turned off.
    if (progress) {
        struct stat st;
        progress->total = ::stat(platform::encodeFileName(req.archive).constData(), &st) == 0 ? st.st_size : 0;
        progress->done = 0;
    }
    Writer writer(rootfd, progress);
    writer.setCountBytes(false);   // progress: the archive's bytes read
    if (budget >= 0)
        writer.setBudget(&budget);
    Tally tally(report);
    // An empty chosen means every entry. Duplicates in req.indices collapse in the set, so found
    // is compared with the number of distinct indices.
    QSet<qint64> chosen(req.indices.cbegin(), req.indices.cend());
    QSet<QString> written;   // paths written by this extraction
    QHash<QString, QString> placed;   // entry path -> where it was written (hard links follow it)
    qint64 index = 0;
    qsizetype found = 0;
    bool lastWanted = false;
    auto readError = [] { return Outcome::Damaged; };
    ReadFn read = dataBlocksOf(a);
    while (!lastWanted) {
        if (progress && progress->cancel.load()) {
            report.cancelled = true;
            break;
        }
        archive_entry* ae = nullptr;
        const int r = archive_read_next_header(a, &ae);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            const char* s = archive_error_string(a);
            report.damaged << (s ? QString::fromUtf8(s) : QStringLiteral("the rest of the archive"));
            break;
        }
        const qint64 idx = index++;
        if (progress)
            progress->done = streamPosition(a);
        // Example: with indices {2, 5}, entry 2 sets found to 1 and entry 5 sets it to 2.
        // lastWanted then ends the loop once entry 5 is handled.
        if (!chosen.isEmpty()) {
            if (!chosen.contains(idx))
                continue;
            // The last entry asked for: the rest need not be read.
            if (++found == chosen.size())
                lastWanted = true;
        }
        PlanItem it;
        it.entry = streamEntry(ae, req.kind, fileName, idx);
        const ArchiveEntry& e = it.entry;
        const bool dir = e.isDir && !e.isLink;
        // Every non-directory that reaches this point counts as expected, even if it is later
        // refused or skipped.
        if (!dir)
            ++report.expected;
        QString why;
        const QString safe = safeEntryPath(e.name, &why);
        if (safe.isEmpty()) {
            if (dir && isTopDirectory(e.name))
                continue;   // "./" of a tarball made with "tar -c ."
            report.refused << e.name;
            continue;
        }
        // Entries marked isSpecial are listed in report.special and never written.
        if (e.isSpecial) {
            report.special << e.name;
            continue;
        }
        // Directories are made only when recreating them, and never in test mode; in flat mode
        // they are dropped.
        if (dir) {
            if (req.recreateDirs && !req.testOnly)
                tally.add(it, writer.makeDir(it, &why), why);
            continue;
        }
        // Flat mode takes entryFileName of the path from safeEntryPath; with directories, that
        // path is used as it is.
        it.path = req.recreateDirs ? safe : entryFileName(safe);
        if (e.encrypted) {
            tally.add(it, Outcome::CannotDecrypt, QString());
            continue;
        }
        if (req.testOnly) {
            Outcome o = Outcome::Done;
            qint64 total = 0;
            while (true) {
                const char* data = nullptr;
                const qint64 n = read(&data);
                if (n < 0) {
                    o = Outcome::Damaged;
                    break;
                }
                if (n == 0)
                    break;
                total += n;
                // The cancel check runs per piece, so testing a large entry can stop partway.
                if (progress && progress->cancel.load()) {
                    o = Outcome::Cancelled;
                    break;
                }
            }
            // Only entries with a known size (>= 0) are compared, and symlinks and hard links are
            // left out.
            if (o == Outcome::Done && e.size >= 0 && !e.isLink && !e.isHardLink && total != e.size)
                o = Outcome::Damaged;
            tally.add(it, o, QString());
            continue;
        }
        // One name, several entries: the first is kept unless the user is asked and says otherwise.
        if (written.contains(it.path) && !req.ask) {
            report.sameName << e.name;
            continue;
        }
        // With a question, an existing file is asked about, whether it was there before or an
        // earlier entry wrote it; No skips the entry.
        if (req.ask && writer.fileExists(it.path) && !req.ask(e.name)) {
            report.skipped << e.name;
            continue;
        }
        // Sizes stored up front are checked before the entry is written.
        if (budget >= 0 && e.size > budget) {
            // An entry larger than the room left stops the whole extraction, not just this entry.
            // Entries of unknown size are caught by writeFile's own budget check.
            report.noRoom = true;
            break;
        }
        Outcome o;
        if (e.isHardLink) {
            QString twhy;
            // Hard links resolve through placed, which maps the target's path from safeEntryPath
            // to where that entry was written; in flat mode the two differ. Example: "a/f" written
            // flat as "f" gives placed["a/f"] = "f", so a link "b/h" to "a/f" becomes "h" linked
            // to "f". A target not written earlier in this pass is refused.
            const QString target = safeEntryPath(e.linkTarget, &twhy);
            const QString at = placed.value(target);
            if (target.isEmpty() || at.isEmpty()) {
                why = QStringLiteral("the link's target is not a file of the archive");
                o = Outcome::Refused;
            } else {
                o = writer.writeHardLink(it, at, &why);
            }
        } else if (e.isLink) {
            // The symlink target comes from the header and is checked by writeLink like any other
            // link data.
            const char* t = archive_entry_symlink(ae);
            const QByteArray target = t ? QByteArray(t) : QByteArray();
            bool given = false;
            ReadFn linkRead = [&](const char** data) -> qint64 {
                if (given)
                    return 0;
                given = true;
                *data = target.constData();
                return target.size();
            };
            o = writer.writeFile(it, linkRead, readError, &why);
        } else {
            // Set-user-id, set-group-id and sticky bits (07000) are listed as defused. writeFile
            // keeps only the 0777 bits, so these bits never reach the file.
            if (e.mode & 07000)
                report.defused << e.name;
            o = writer.writeFile(it, read, readError, &why);
        }
        // Only completed writes are remembered: in written, for later name clashes, and in placed,
        // as hard-link targets. Symlinks are never hard-link targets.
        if (o == Outcome::Done) {
            written.insert(it.path);
            if (!e.isLink)
                placed.insert(safe, it.path);
        }
        tally.add(it, o, why);
        // Running out of room or a cancel ends the pass; any other failure moves on to the next
        // entry.
        if (o == Outcome::NoRoom || o == Outcome::Cancelled)
            break;
    }
    if (report.noRoom)
        report.error = QStringLiteral("Extraction stopped: the files would need more than the %1 bytes free in %2.")
                           .arg(report.available)
                           .arg(req.targetDir);
    if (rootfd >= 0)
        ::close(rootfd);
    archive_read_free(a);
}

}  // namespace

// Streamed kinds go straight to streamPass. The others are listed first, then planned, checked for
// room and asked about. After that, Zip is written by a pool of threads and the rest by rarPass in
// one sequential read.
ExtractReport extract(const ExtractRequest& req, ArchiveProgress* progress)
{
    ExtractReport report;
    report.kind = req.kind;
    if (isStreamKind(req.kind)) {
        streamPass(req, progress, report);
        if (progress && progress->cancel.load())
            report.cancelled = true;
        return report;
    }
    const ArchiveListing listing = listArchive(req.kind, req.archive, progress);
    // A listing error is fatal only when no entry was listed; a partial listing is extracted as
    // far as it goes.
    if (!listing.error.isEmpty() && listing.entries.isEmpty()) {
        report.error = listing.error;
        return report;
    }
    // The listing may have used progress, so it is reset here; the bytes to extract become the
    // total below.
    if (progress) {
        progress->done = 0;
        progress->total = 0;
    }

    // The archive's own sizes: entries that claim more packed data than the
    // archive holds overlap one another (a known kind of zip bomb).
    if (req.kind == ArchiveKind::Zip) {
        // Example: three entries of 600 packed bytes each in a 1000-byte file sum to 1800 > 1000,
        // so the extraction is refused before anything is written.
        qint64 packed = 0;
        for (const ArchiveEntry& e : listing.entries)
            packed += e.packed;
        if (packed > QFileInfo(req.archive).size()) {
            report.error = QStringLiteral("The archive is damaged: its entries overlap one another.");
            return report;
        }
    }

    // Plan: safe names, flat or with directories, the entries asked for.
    QHash<qint64, int> chosen;
    // chosen serves only as a set of indices; an empty req.indices means every entry.
    for (int i = 0; i < req.indices.size(); ++i)
        chosen.insert(req.indices[i], i);
    std::vector<PlanItem> plan;
    plan.reserve(size_t(listing.entries.size()));
    for (const ArchiveEntry& e : listing.entries) {
        if (!req.indices.isEmpty() && !chosen.contains(e.index))
            continue;
        PlanItem it;
        it.entry = e;
        QString why;
        const QString safe = safeEntryPath(e.name, &why);
        // expected is counted before the name check, so refused files and links still count as
        // expected.
        if (!e.isDir || e.isLink)
            ++report.expected;
        if (safe.isEmpty()) {
            report.refused << e.name;
            continue;
        }
        if (e.isDir && !e.isLink && !req.recreateDirs)
            continue;
        it.path = req.recreateDirs ? safe : entryFileName(safe);
        plan.push_back(it);
    }

    int rootfd = -1;
    if (!req.testOnly) {
        rootfd = ::open(platform::encodeFileName(req.targetDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootfd < 0) {
            report.error = QStringLiteral("Cannot open the directory ") + req.targetDir + QStringLiteral(": ") +
                           errnoText(errno);
            return report;
        }
        // Room: the whole expanded size must fit before the first byte is written.
        for (const PlanItem& it : plan)
            if (!it.entry.isDir)
                report.needed += it.entry.size;
        struct statvfs vfs;
        if (req.freeRoom)
            report.available = req.freeRoom();
        else if (::fstatvfs(rootfd, &vfs) == 0)
            report.available = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
        // A negative available means the room is unknown, and nothing is checked. needed also
        // counts entries that the questions below may later skip.
        if (report.available >= 0) {
            if (report.needed > report.available) {
                report.noRoom = true;
                report.error = QStringLiteral("The archive expands to %1 bytes, but only %2 bytes are free in %3.")
                                   .arg(report.needed)
                                   .arg(report.available)
                                   .arg(req.targetDir);
                ::close(rootfd);
                return report;
            }
        }
        // Overwrite questions, in order, before any writing. Entries that
        // land on one name (flat extraction, or a name stored twice) are
        // decided here too, so the outcome never depends on which thread is
        // first: with the question, each later one is asked about as an
        // existing file; without it, the first one is kept.
        QHash<QString, PlanItem*> writerOf;
        // Example, flat: "a/x" and then "b/x" both become "x". Without a question, b/x is listed
        // in sameName and not written. With one, the user is asked about b/x, and Yes passes the
        // write from a/x to b/x. Only the first claimant of a path is checked against the disk.
        for (PlanItem& it : plan) {
            if (it.entry.isDir && !it.entry.isLink)
                continue;
            // A cancel stops the questions. The remaining items keep write = true, and the
            // workers' own cancel checks stop them.
            if (progress && progress->cancel.load())
                break;
            PlanItem* earlier = writerOf.value(it.path);
            if (earlier) {
                if (!req.ask) {
                    it.write = false;
                    report.sameName << it.entry.name;
                } else if (req.ask(it.entry.name)) {
                    earlier->write = false;
                    writerOf.insert(it.path, &it);
                } else {
                    it.write = false;
                    report.skipped << it.entry.name;
                }
                continue;
            }
            writerOf.insert(it.path, &it);
            if (!req.ask)
                continue;
            struct stat st;
            // The relative path is examined from the target descriptor. A missing file, or a
            // directory, is not asked about.
            if (::fstatat(rootfd, platform::encodeFileName(it.path).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISDIR(st.st_mode) && !req.ask(it.entry.name)) {
                it.write = false;
                report.skipped << it.entry.name;
            }
        }
    }

    std::vector<const PlanItem*> todo;
    qint64 bytes = 0;
    for (const PlanItem& it : plan)
        if (it.write) {
            todo.push_back(&it);
            bytes += it.entry.isDir ? 0 : it.entry.size;
        }
    if (progress)
        progress->total = bytes;

    Tally tally(report);
    if (req.kind == ArchiveKind::Zip) {
        // Directories first, so that threads never race to make them.
        std::vector<const PlanItem*> dirs, files;
        for (const PlanItem* it : todo)
            (it->entry.isDir && !it->entry.isLink ? dirs : files).push_back(it);
        std::atomic<size_t> nextDir{0};
        // Directories are made by the calling thread alone, with a counter of their own, before
        // any file thread starts.
        zipWorker(req, dirs, nextDir, rootfd, tally, progress);
        int threads = req.threads > 0 ? req.threads : workerCount();
        // At most one thread per 8 files, and never fewer than one. Example: 20 files with 16
        // threads asked give 20 / 8 = 2 threads, while 5 files give max(1, 0) = 1.
        threads = int(std::min<size_t>(size_t(threads), std::max<size_t>(1, files.size() / 8)));
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        // Starts threads - 1 extra threads. The calling thread works as the last one, and all are
        // joined before the report is returned.
        for (int t = 1; t < threads; ++t)
            pool.emplace_back([&] { zipWorker(req, files, next, rootfd, tally, progress); });
        zipWorker(req, files, next, rootfd, tally, progress);
        for (std::thread& t : pool)
            t.join();
    } else {
        // rarPass looks items up by archive index as it meets headers in order.
        QHash<qint64, const PlanItem*> wanted;
        for (const PlanItem* it : todo)
            wanted.insert(it->entry.index, it);
        rarPass(req, wanted, rootfd, tally, progress, report);
    }
    if (rootfd >= 0)
        ::close(rootfd);
    if (progress && progress->cancel.load())
        report.cancelled = true;
    return report;
}

}  // namespace zx::archives

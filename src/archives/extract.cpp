// Extraction and testing: planning (safe names, room, overwrite questions),
// then the writers, one per thread for Zip and one pass for RAR.
#include "archives/extract.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <archive.h>
#include <archive_entry.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zx::archives {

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

// Directories under the target, opened without following links and kept
// open for the thread's later entries.
class TargetDirs {
public:
    explicit TargetDirs(int rootfd) : root_(rootfd) {}
    ~TargetDirs()
    {
        for (int fd : std::as_const(cache_))
            ::close(fd);
    }
    TargetDirs(const TargetDirs&) = delete;
    TargetDirs& operator=(const TargetDirs&) = delete;

    // The directory that holds `path`'s last part (created as needed); -1
    // with *why when it cannot be made or a part is not a real directory.
    int parentOf(const QString& path, QString* why)
    {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return root_;
        return open(path.left(slash), why);
    }

    int open(const QString& dir, QString* why)
    {
        if (dir.isEmpty())
            return root_;
        const auto it = cache_.constFind(dir);
        if (it != cache_.constEnd())
            return *it;
        const int slash = dir.lastIndexOf(QLatin1Char('/'));
        const int parent = slash < 0 ? root_ : open(dir.left(slash), why);
        if (parent < 0)
            return -1;
        const QByteArray last = QFile::encodeName(dir.mid(slash + 1));
        if (::mkdirat(parent, last.constData(), 0777) != 0 && errno != EEXIST) {
            *why = QStringLiteral("cannot make directory: ") + errnoText(errno);
            return -1;
        }
        const int fd = ::openat(parent, last.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *why = (errno == ELOOP || errno == ENOTDIR)
                       ? QStringLiteral("a part of its path is a link or a file")
                       : QStringLiteral("cannot open directory: ") + errnoText(errno);
            return -1;
        }
        cache_.insert(dir, fd);
        return fd;
    }

private:
    int root_;
    QHash<QString, int> cache_;
};

QByteArray tempName(const QByteArray& base)
{
    return ".zx-" + base.left(40).toHex().left(16) + '-' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
}

// The outcome of one entry.
enum class Outcome { Done, Damaged, WrongPassword, CannotDecrypt, Failed, Refused, Cancelled };

// Hands over an entry's data piece by piece: points *data at the next piece
// and returns its length, 0 at the end, -1 on error.
using ReadFn = std::function<qint64(const char** data)>;

class Writer {
public:
    Writer(int rootfd, ArchiveProgress* progress) : dirs_(rootfd), progress_(progress) {}

    // Writes one file (or link) from read(); the name appears only when complete.
    Outcome writeFile(const PlanItem& it, const ReadFn& read, const std::function<Outcome()>& readError,
                      QString* why)
    {
        const int dfd = dirs_.parentOf(it.path, why);
        if (dfd < 0)
            return it.entry.isLink ? Outcome::Refused : Outcome::Failed;
        const QByteArray base = QFile::encodeName(it.path.mid(it.path.lastIndexOf(QLatin1Char('/')) + 1));
        struct stat st;
        const bool exists = ::fstatat(dfd, base.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISDIR(st.st_mode)) {
            *why = QStringLiteral("a directory of that name exists");
            return Outcome::Failed;
        }
        const QByteArray tmp = tempName(base);
        if (it.entry.isLink)
            return writeLink(it, read, readError, dfd, base, tmp, why);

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
        uLong crc = crc32(0, nullptr, 0);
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
                crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
            if (it.entry.size >= 0 && total > it.entry.size) {
                *why = QStringLiteral("more data than the archive declares");
                return abandon(Outcome::Damaged);
            }
            const char* p = data;
            qint64 left = n;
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
            if (progress_)
                progress_->done.fetch_add(n, std::memory_order_relaxed);
        }
        if (total != it.entry.size) {
            *why = QStringLiteral("less data than the archive declares");
            return abandon(Outcome::Damaged);
        }
        if (it.entry.hasCrc && quint32(crc) != it.entry.crc) {
            *why = QStringLiteral("CRC error");
            return abandon(Outcome::Damaged);
        }
        if (!(mode & 0200))
            ::fchmod(fd, mode & ~mode_t(0022));   // read-only entries stay read-only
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
        if (::close(fd) != 0) {
            *why = errnoText(errno);
            ::unlinkat(dfd, tmp.constData(), 0);
            return Outcome::Failed;
        }
        if (::renameat(dfd, tmp.constData(), dfd, base.constData()) != 0) {
            *why = errnoText(errno);
            ::unlinkat(dfd, tmp.constData(), 0);
            return Outcome::Failed;
        }
        return Outcome::Done;
    }

    Outcome makeDir(const PlanItem& it, QString* why)
    {
        return dirs_.open(it.path, why) < 0 ? Outcome::Failed : Outcome::Done;
    }

private:
    Outcome writeLink(const PlanItem& it, const ReadFn& read, const std::function<Outcome()>& readError, int dfd,
                      const QByteArray& base, const QByteArray& tmp, QString* why)
    {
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
};

// Collects outcomes from several threads.
class Tally {
public:
    explicit Tally(ExtractReport& r) : r_(r) {}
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
        }
    }

private:
    QMutex m_;
    ExtractReport& r_;
};

// ---- Zip -----------------------------------------------------------------

Outcome zipErrorOutcome(zip_error_t* e)
{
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

void zipWorker(const ExtractRequest& req, const std::vector<const PlanItem*>& items, std::atomic<size_t>& next,
               int rootfd, Tally& tally, ArchiveProgress* progress)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(req.archive).constData(), ZIP_RDONLY, &err);
    if (!za) {
        for (size_t i = next.fetch_add(1); i < items.size(); i = next.fetch_add(1))
            tally.add(*items[i], Outcome::Damaged, QString());
        return;
    }
    Writer writer(rootfd, progress);
    std::vector<char> sink(1 << 18);
    for (size_t i = next.fetch_add(1); i < items.size(); i = next.fetch_add(1)) {
        const PlanItem& it = *items[i];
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
        zip_file_t* zf = it.entry.encrypted
                             ? zip_fopen_index_encrypted(za, zip_uint64_t(it.entry.index), 0,
                                                         pw.isEmpty() ? nullptr : pw.constData())
                             : zip_fopen_index(za, zip_uint64_t(it.entry.index), 0);
        if (!zf) {
            Outcome o = zipErrorOutcome(zip_get_error(za));
            if (it.entry.encrypted && o == Outcome::Damaged && pw.isEmpty())
                o = Outcome::WrongPassword;
            tally.add(it, o, QString());
            zip_error_clear(za);
            continue;
        }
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
        zip_fclose(zf);
        tally.add(it, o, why);
    }
    zip_discard(za);
}

// ---- RAR -----------------------------------------------------------------

void rarPass(const ExtractRequest& req, const QHash<qint64, const PlanItem*>& wanted, int rootfd, Tally& tally,
             ArchiveProgress* progress, ExtractReport& report)
{
    archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    if (archive_read_open_filename(a, QFile::encodeName(req.archive).constData(), 1 << 16) != ARCHIVE_OK) {
        report.error = QString::fromUtf8(archive_error_string(a));
        archive_read_free(a);
        return;
    }
    Writer writer(rootfd, progress);
    archive_entry* ae = nullptr;
    qint64 index = 0;
    int left = wanted.size();
    while (left > 0) {
        const int r = archive_read_next_header(a, &ae);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            // The rest cannot be reached: every entry still wanted is damaged.
            for (const PlanItem* it : wanted)
                if (it->entry.index >= index)
                    tally.add(*it, Outcome::Damaged, QString());
            break;
        }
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
        if (it->entry.encrypted || archive_entry_is_data_encrypted(ae) || archive_entry_is_encrypted(ae)) {
            tally.add(*it, Outcome::CannotDecrypt, QString());
            continue;
        }
        ReadFn read = [a](const char** data) -> qint64 {
            // libarchive's own buffers, without a copy.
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
        auto readError = [] { return Outcome::Damaged; };
        Outcome o;
        if (it->entry.isLink) {
            // libarchive hands a link's target over in the header, not as data.
            const char* t = archive_entry_symlink_utf8(ae);
            const QByteArray target = t ? QByteArray(t) : QByteArray(archive_entry_symlink(ae));
            bool given = false;
            ReadFn linkRead = [&](const char** data) -> qint64 {
                if (given)
                    return 0;
                given = true;
                *data = target.constData();
                return target.size();
            };
            o = req.testOnly ? Outcome::Done : writer.writeFile(*it, linkRead, readError, &why);
        } else if (req.testOnly) {
            o = Outcome::Done;
            qint64 total = 0;
            uLong crc = crc32(0, nullptr, 0);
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
                crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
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

}  // namespace

ExtractReport extract(const ExtractRequest& req, ArchiveProgress* progress)
{
    ExtractReport report;
    const ArchiveListing listing = listArchive(req.kind, req.archive, progress);
    if (!listing.error.isEmpty() && listing.entries.isEmpty()) {
        report.error = listing.error;
        return report;
    }
    if (progress) {
        progress->done = 0;
        progress->total = 0;
    }

    // The archive's own sizes: entries that claim more packed data than the
    // archive holds overlap one another (a known kind of zip bomb).
    if (req.kind == ArchiveKind::Zip) {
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
        rootfd = ::open(QFile::encodeName(req.targetDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        // Overwrite questions, in order, before any writing.
        if (req.ask) {
            for (PlanItem& it : plan) {
                if (it.entry.isDir && !it.entry.isLink)
                    continue;
                if (progress && progress->cancel.load())
                    break;
                struct stat st;
                if (::fstatat(rootfd, QFile::encodeName(it.path).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    !S_ISDIR(st.st_mode) && !req.ask(it.entry.name)) {
                    it.write = false;
                    report.skipped << it.entry.name;
                }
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
        zipWorker(req, dirs, nextDir, rootfd, tally, progress);
        int threads = req.threads > 0 ? req.threads : workerCount();
        threads = int(std::min<size_t>(size_t(threads), std::max<size_t>(1, files.size() / 8)));
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t)
            pool.emplace_back([&] { zipWorker(req, files, next, rootfd, tally, progress); });
        zipWorker(req, files, next, rootfd, tally, progress);
        for (std::thread& t : pool)
            t.join();
    } else {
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

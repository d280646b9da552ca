// Adding files to a Zip archive with libzip.
#include "archives/create.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

#include "platform/filenames.h"
#include "platform/treewalk.h"
#include "archives/streamread.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <libdeflate.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx::archives {

QString proposeZipName(const QString& dir, bool tagged, const QString& selectedName)
{
    if (!tagged) {
        const int dot = selectedName.indexOf(QLatin1Char('.'));
        return (dot < 0 ? selectedName : selectedName.left(dot)) + QStringLiteral(".zip");
    }
    QString name = QStringLiteral("untitled.zip");
    for (int n = 2; QFileInfo::exists(QDir(dir).filePath(name)); ++n)
        name = QStringLiteral("untitled [%1].zip").arg(n);
    return name;
}

namespace {

struct FileToAdd {
    QByteArray path;     // full path on disk, as bytes
    QByteArray stored;   // name in the archive, as bytes
    qint64 mtime = 0;
};

QByteArray lastPart(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray storedName(const ZipAddRequest& req, const QByteArray& root, const QByteArray& full)
{
    if (!req.savePaths)
        return lastPart(full);
    if (req.absolutePaths) {
        QByteArray s = full;
        while (s.startsWith('/'))
            s.remove(0, 1);
        return s;
    }
    if (full.startsWith(QByteArray(root + '/')))
        return full.mid(root.size() + 1);
    return lastPart(full);
}

// What a directory entry is that cannot go into the archive, in words.
QString kindText(mode_t m)
{
    if (S_ISFIFO(m))
        return QStringLiteral("a FIFO (named pipe)");
    if (S_ISSOCK(m))
        return QStringLiteral("a socket");
    if (S_ISCHR(m) || S_ISBLK(m))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

QString shown(const QByteArray& path)
{
    return platform::displayFileName(platform::decodeFileName(path));
}

// The files below a directory, through the program's one walk; names are
// bytes. Links to files count as the files, links to directories are not
// entered. What is not a regular file is named in notAdded.
class CollectFiles : public platform::WalkVisitor {
public:
    CollectFiles(bool recurse, QList<QByteArray>& files, QStringList& notAdded)
        : recurse_(recurse), files_(files), notAdded_(notAdded)
    {
    }
    platform::WalkStep entry(const platform::WalkEntry& e) override
    {
        using platform::EntryType;
        switch (e.type) {
        case EntryType::Directory:
            return recurse_ ? platform::WalkStep::Descend : platform::WalkStep::Continue;
        case EntryType::File:
            files_ << e.path();
            break;
        case EntryType::Link: {
            struct stat target;
            if (::fstatat(e.dirfd, e.name, &target, 0) != 0)
                notAdded_ << shown(e.path()) + QStringLiteral(": a link that points nowhere");
            else if (S_ISREG(target.st_mode))
                files_ << e.path();
            else if (!S_ISDIR(target.st_mode))
                notAdded_ << shown(e.path()) + QStringLiteral(": ") + kindText(target.st_mode);
            break;
        }
        case EntryType::Other: {
            const struct stat* st = e.status();
            notAdded_ << shown(e.path()) + QStringLiteral(": ") + kindText(st ? st->st_mode : 0);
            break;
        }
        }
        return platform::WalkStep::Continue;
    }
    void unreadable(const QByteArray& path, int) override
    {
        notAdded_ << shown(path) + QStringLiteral(": cannot be read");
    }
    void skipped(const QByteArray& path, platform::SkipReason why) override
    {
        notAdded_ << shown(path) + (why == platform::SkipReason::Loop
                                        ? QStringLiteral(": a folder met twice (a link or mount loop)")
                                        : QStringLiteral(": on another file system"));
    }

private:
    bool recurse_;
    QList<QByteArray>& files_;
    QStringList& notAdded_;
};

int progressCancel(zip_t*, void* ud)
{
    auto* p = static_cast<ArchiveProgress*>(ud);
    return p && p->cancel.load() ? 1 : 0;
}

void progressUpdate(zip_t*, double fraction, void* ud)
{
    if (auto* p = static_cast<ArchiveProgress*>(ud)) {
        p->total = 1000;
        p->done = qint64(fraction * 1000);
    }
}

// ---- Deflating on every core -------------------------------------------------
//
// libzip writes the archive one entry after another and, left to itself,
// compresses each entry as it writes it: one core. Entries are independent,
// so the files are deflated ahead on worker threads, each into memory, and
// libzip is handed every entry already compressed (a source whose status
// says "deflated, this CRC, these sizes"): it copies the bytes into the
// archive as they are. Only files up to kPooledFileMax go this way, and only
// kPooledBytesMax bytes of files are held at once; larger files are
// compressed by libzip itself as they are written.

constexpr qint64 kPooledFileMax = 16 << 20;
constexpr qint64 kPooledBytesMax = 96 << 20;

struct Deflated {
    std::vector<unsigned char> data;   // raw deflate stream (emptied once written)
    qint64 packed = 0;                 // its length
    quint32 crc = 0;
    qint64 size = 0;                   // bytes read from the file
    time_t mtime = 0;
    int error = 0;                     // errno of a failed read; ECANCELED when cancelled
    bool done = false;
    bool released = false;
};

class DeflatePool {
public:
    // paths[i] is deflated as job i; sizes[i] its expected size (for the
    // memory bound). Jobs are taken in order, so the one waited for next is
    // never kept back by the bound.
    DeflatePool(std::vector<QByteArray> paths, std::vector<qint64> sizes, int threads, ArchiveProgress* progress)
        : paths_(std::move(paths)), sizes_(std::move(sizes)), results_(paths_.size()), progress_(progress)
    {
        const int n = std::max(1, std::min<int>(threads, int(paths_.size())));
        for (int i = 0; i < n && !paths_.empty(); ++i)
            threads_.emplace_back([this] { work(); });
    }

    ~DeflatePool()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // Waits for job i to be ready.
    const Deflated& wait(size_t i)
    {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return results_[i].done; });
        return results_[i];
    }

    // The job's bytes are no longer needed.
    void release(size_t i)
    {
        {
            std::lock_guard<std::mutex> l(m_);
            Deflated& r = results_[i];
            if (!r.done || r.released)
                return;
            std::vector<unsigned char>().swap(r.data);
            r.released = true;
            held_ -= sizes_[i];
        }
        cv_.notify_all();
    }

private:
    void work()
    {
        // Level 6, the common tools' default.
        libdeflate_compressor* c = libdeflate_alloc_compressor(6);
        std::vector<unsigned char> in;
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> l(m_);
                cv_.wait(l, [&] {
                    return stop_ || next_ >= paths_.size() || held_ == 0 || held_ + sizes_[next_] <= kPooledBytesMax;
                });
                if (stop_ || next_ >= paths_.size())
                    break;
                i = next_++;
                held_ += sizes_[i];
            }
            Deflated r;
            if (!c)
                r.error = ENOMEM;
            else if (progress_ && progress_->cancel.load())
                r.error = ECANCELED;
            else
                deflateFile(c, paths_[i], in, r);
            {
                std::lock_guard<std::mutex> l(m_);
                r.done = true;
                results_[i] = std::move(r);
            }
            cv_.notify_all();
        }
        if (c)
            libdeflate_free_compressor(c);
    }

    static void deflateFile(libdeflate_compressor* c, const QByteArray& path, std::vector<unsigned char>& in,
                            Deflated& r)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            r.error = errno;
            if (fd >= 0)
                ::close(fd);
            return;
        }
        r.mtime = st.st_mtime;
        // The whole file, however long it is by now.
        in.resize(size_t(std::max<qint64>(st.st_size, 0)) + 1);
        size_t have = 0;
        for (;;) {
            if (have == in.size())
                in.resize(in.size() * 2);
            const ssize_t n = ::read(fd, in.data() + have, in.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                r.error = errno;
                ::close(fd);
                return;
            }
            if (n == 0)
                break;
            have += size_t(n);
        }
        ::close(fd);
        r.size = qint64(have);
        r.crc = libdeflate_crc32(0, in.data(), have);
        if (have == 0) {
            r.data = {0x03, 0x00};   // one final block, empty
            r.packed = 2;
            return;
        }
        r.data.resize(libdeflate_deflate_compress_bound(c, have));
        const size_t packed = libdeflate_deflate_compress(c, in.data(), have, r.data.data(), r.data.size());
        if (packed == 0) {
            r.error = EIO;
            r.data.clear();
            return;
        }
        r.data.resize(packed);
        r.packed = qint64(packed);
    }

    std::vector<QByteArray> paths_;
    std::vector<qint64> sizes_;
    std::vector<Deflated> results_;
    ArchiveProgress* progress_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable cv_;
    size_t next_ = 0;
    qint64 held_ = 0;
    bool stop_ = false;
};

// A libzip source that hands over one entry deflated by the pool.
// Owned by addToZip, which outlives libzip's use of it.
struct PooledSource {
    QByteArray path;
    qint64 size = 0;
    DeflatePool* pool = nullptr;
    size_t job = 0;
    bool freed = false;   // libzip let go of it (an entry replaced, or the archive written)
    PooledSource() { zip_error_init(&error); }
    ~PooledSource() { zip_error_fini(&error); }
    const Deflated* r = nullptr;
    size_t pos = 0;
    zip_error_t error;
};

zip_int64_t pooledSourceCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* s = static_cast<PooledSource*>(ud);
    const auto ready = [s]() -> bool {
        if (!s->r)
            s->r = &s->pool->wait(s->job);
        if (s->r->error) {
            zip_error_set(&s->error, s->r->error == ECANCELED ? ZIP_ER_CANCELLED : ZIP_ER_READ, s->r->error);
            return false;
        }
        return true;
    };
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        if (!ready())
            return -1;
        s->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        if (!ready())
            return -1;
        if (s->r->released) {
            zip_error_set(&s->error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
        const size_t n = std::min<size_t>(size_t(len), s->r->data.size() - s->pos);
        std::memcpy(data, s->r->data.data() + s->pos, n);
        s->pos += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        // Written: libzip asks for the status once more, never for the bytes.
        s->pool->release(s->job);
        return 0;
    case ZIP_SOURCE_STAT: {
        if (!ready())
            return -1;
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
        st->size = zip_uint64_t(s->r->size);
        st->comp_size = zip_uint64_t(s->r->packed);
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = s->r->crc;
        st->mtime = s->r->mtime;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        if (s->pool)
            s->pool->release(s->job);   // given up before it was written
        s->freed = true;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The files of a request, in the order given; directories are walked
// (recursively when asked). Names are bytes from start to end: a name that
// is not UTF-8 is stored as it is on disk. False when cancelled.
bool filesToAdd(const ZipAddRequest& req, QList<FileToAdd>& files, ZipAddReport& report, ArchiveProgress* progress)
{
    const QString archiveCanon = QFileInfo(req.archive).absoluteFilePath();
    const QByteArray root = platform::encodeFileName(QDir::cleanPath(req.rootDir));
    auto consider = [&](const QByteArray& full) {
        struct stat st;
        if (::stat(full.constData(), &st) != 0) {
            report.failed << shown(full) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            report.failed << shown(full) + QStringLiteral(": ") + kindText(st.st_mode);
            return;
        }
        if (platform::decodeFileName(full) == archiveCanon)
            return;   // never the archive into itself
        if (::access(full.constData(), R_OK) != 0) {
            report.failed << shown(full) + QStringLiteral(": cannot be read");
            return;
        }
        files << FileToAdd{full, storedName(req, root, full), qint64(st.st_mtime)};
    };
    for (const ZipSource& s : req.sources) {
        const QByteArray name = platform::encodeFileName(s.name);
        const QByteArray full = name.startsWith('/') ? name : root + '/' + name;
        if (!s.isDir) {
            consider(full);
            continue;
        }
        QList<QByteArray> found;
        QStringList notAdded;
        CollectFiles visitor(req.recurse, found, notAdded);
        platform::WalkOptions options;
        options.sameVolume = false;   // as zip -r: folders mounted below are added too
        options.stop = progress ? &progress->cancel : nullptr;
        if (!platform::walkTree(full, options, visitor).startOpened)
            notAdded << shown(full) + QStringLiteral(": cannot be read");
        std::sort(found.begin(), found.end());
        report.failed << notAdded;
        for (const QByteArray& f : std::as_const(found))
            consider(f);
        if (progress && progress->cancel.load()) {
            report.cancelled = true;
            return false;
        }
    }
    return true;
}

}  // namespace

ZipAddReport addToZip(const ZipAddRequest& req, ArchiveProgress* progress)
{
    ZipAddReport report;
    QList<FileToAdd> files;
    if (!filesToAdd(req, files, report, progress))
        return report;

    int err = 0;
    zip_t* za = zip_open(platform::encodeFileName(req.archive).constData(), ZIP_CREATE, &err);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        report.error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return report;
    }
    if (progress) {
        zip_register_progress_callback_with_state(za, 0.001, progressUpdate, nullptr, progress);
        zip_register_cancel_callback_with_state(za, progressCancel, nullptr, progress);
    }
    // Files deflated ahead on the worker threads (not when encrypting:
    // libzip encrypts as it compresses).
    const bool pooled = req.password.isEmpty();
    std::vector<std::unique_ptr<PooledSource>> pooledSources;
    std::vector<std::pair<zip_uint64_t, PooledSource*>> pooledEntries;
    int added = 0;
    for (const FileToAdd& f : files) {
        // Names that are UTF-8 are marked so; others are stored as their bytes.
        const QByteArray& name = f.stored;
        const zip_int64_t existing = zip_name_locate(za, name.constData(), ZIP_FL_ENC_RAW);
        if (req.update && existing >= 0) {
            zip_stat_t st;
            if (zip_stat_index(za, zip_uint64_t(existing), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME) &&
                f.mtime <= qint64(st.mtime) + 1)
                continue;   // the entry is as new as the file (DOS times have 2 s steps)
        }
        struct stat st;
        const bool statOk = ::stat(f.path.constData(), &st) == 0;
        const bool ahead = pooled && statOk && st.st_size <= kPooledFileMax;
        PooledSource* ps = nullptr;
        zip_source_t* src;
        if (ahead) {
            pooledSources.push_back(std::make_unique<PooledSource>());
            ps = pooledSources.back().get();
            ps->path = f.path;
            ps->size = st.st_size;
            src = zip_source_function(za, pooledSourceCallback, ps);
        } else {
            src = zip_source_file(za, f.path.constData(), 0, -1);
        }
        if (!src) {
            report.failed << shown(f.path) + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za));
            continue;
        }
        const zip_int64_t idx = zip_file_add(za, name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
        if (idx < 0) {
            zip_source_free(src);
            report.failed << shown(f.path) + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za));
            continue;
        }
        // Deflate at level 6, the common tools' default (libzip's own is 9: much slower, little smaller).
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6);
        if (ps)
            pooledEntries.emplace_back(zip_uint64_t(idx), ps);
        if (statOk)
            zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, zip_uint32_t(st.st_mode) << 16);
        if (!req.password.isEmpty() &&
            zip_file_set_encryption(za, zip_uint64_t(idx), ZIP_EM_AES_256, req.password.constData()) != 0) {
            report.failed << shown(f.path) + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za));
            zip_delete(za, zip_uint64_t(idx));
            continue;
        }
        ++added;
    }
    // The jobs in the order libzip writes the entries (by index), so that
    // the entry it waits for is always among those being deflated. An
    // entry given twice keeps the last source.
    pooledEntries.erase(std::remove_if(pooledEntries.begin(), pooledEntries.end(),
                                       [](const auto& e) { return e.second->freed; }),
                        pooledEntries.end());
    std::sort(pooledEntries.begin(), pooledEntries.end());
    std::vector<QByteArray> jobPaths;
    std::vector<qint64> jobSizes;
    std::unique_ptr<DeflatePool> pool;
    if (!pooledEntries.empty()) {
        jobPaths.reserve(pooledEntries.size());
        jobSizes.reserve(pooledEntries.size());
        for (size_t j = 0; j < pooledEntries.size(); ++j) {
            pooledEntries[j].second->job = j;
            jobPaths.push_back(pooledEntries[j].second->path);
            jobSizes.push_back(pooledEntries[j].second->size);
        }
        pool = std::make_unique<DeflatePool>(std::move(jobPaths), std::move(jobSizes), workerCount(), progress);
        for (auto& e : pooledEntries)
            e.second->pool = pool.get();
    }
    if (zip_close(za) != 0) {
        if (progress && progress->cancel.load())
            report.cancelled = true;
        else
            report.error = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        return report;
    }
    report.added = added;
    return report;
}

std::optional<CreateKind> createKindOfName(const QString& name)
{
    static const struct {
        const char* ending;
        CreateKind kind;
    } endings[] = {{".tar.gz", CreateKind::TarGz}, {".tgz", CreateKind::TarGz},   {".tar.xz", CreateKind::TarXz},
                   {".txz", CreateKind::TarXz},    {".tar.zst", CreateKind::TarZst}, {".tzst", CreateKind::TarZst},
                   {".7z", CreateKind::SevenZip}};
    for (const auto& e : endings)
        if (name.endsWith(QLatin1String(e.ending), Qt::CaseInsensitive))
            return e.kind;
    return std::nullopt;
}

QString createKindName(CreateKind kind)
{
    switch (kind) {
    case CreateKind::TarGz: return QStringLiteral(".tar.gz");
    case CreateKind::TarXz: return QStringLiteral(".tar.xz");
    case CreateKind::TarZst: return QStringLiteral(".tar.zst");
    case CreateKind::SevenZip: return QStringLiteral(".7z");
    }
    return QString();
}

ZipAddReport createArchive(const ZipAddRequest& req, CreateKind kind, ArchiveProgress* progress)
{
    ZipAddReport report;
    const QByteArray target = platform::encodeFileName(req.archive);
    struct stat existing;
    if (::lstat(target.constData(), &existing) == 0) {
        report.error = QStringLiteral("%1 exists: files can be added only to a Zip archive. Choose a new name.")
                           .arg(req.archive.section(QLatin1Char('/'), -1));
        return report;
    }
    QList<FileToAdd> files;
    if (!filesToAdd(req, files, report, progress))
        return report;
    qint64 totalBytes = 0;
    for (const FileToAdd& f : std::as_const(files)) {
        struct stat st;
        if (::stat(f.path.constData(), &st) == 0)
            totalBytes += st.st_size;
    }
    if (progress) {
        progress->total = totalBytes;
        progress->done = 0;
    }

    // Written under a temporary name beside the target, renamed when complete.
    const int slash = target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : target.left(slash + 1);
    QByteArray temp = dir + ".zx-new-XXXXXX";
    const int out = ::mkstemp(temp.data());
    if (out < 0) {
        report.error = QString::fromLocal8Bit(std::strerror(errno));
        return report;
    }
    ::fchmod(out, 0666 & ~currentUmask());
    archive* a = archive_write_new();
    const QByteArray threads = QByteArray::number(std::max(1, workerCount()));
    switch (kind) {
    case CreateKind::TarGz:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
        archive_write_set_filter_option(a, "gzip", "compression-level", "6");
        break;
    case CreateKind::TarXz:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_xz(a);
        archive_write_set_filter_option(a, "xz", "compression-level", "6");
        archive_write_set_filter_option(a, "xz", "threads", threads.constData());
        break;
    case CreateKind::TarZst:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_zstd(a);
        archive_write_set_filter_option(a, "zstd", "compression-level", "3");
        archive_write_set_filter_option(a, "zstd", "threads", threads.constData());
        break;
    case CreateKind::SevenZip:
        archive_write_set_format_7zip(a);
        break;
    }
    // The whole block of a compressor at a time (libarchive pads the last one otherwise).
    archive_write_set_bytes_in_last_block(a, 1);
    auto fail = [&](const QString& why) {
        report.error = why;
        archive_write_free(a);
        ::close(out);
        ::unlink(temp.constData());
        return report;
    };
    if (archive_write_open_fd(a, out) != ARCHIVE_OK)
        return fail(QString::fromUtf8(archive_error_string(a)));
    std::vector<char> buf(1 << 20);
    int added = 0;
    for (const FileToAdd& f : std::as_const(files)) {
        if (progress && progress->cancel.load()) {
            report.cancelled = true;
            archive_write_free(a);
            ::close(out);
            ::unlink(temp.constData());
            return report;
        }
        const int fd = ::open(f.path.constData(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            report.failed << shown(f.path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        archive_entry* e = archive_entry_new();
        archive_entry_copy_stat(e, &st);
        archive_entry_copy_pathname(e, f.stored.constData());
        archive_entry_set_perm(e, st.st_mode & 0777);
        if (archive_write_header(a, e) != ARCHIVE_OK) {
            const QString why = QString::fromUtf8(archive_error_string(a));
            archive_entry_free(e);
            ::close(fd);
            return fail(why);
        }
        archive_entry_free(e);
        qint64 left = st.st_size;
        bool ok = true;
        while (left > 0) {
            const ssize_t n = ::read(fd, buf.data(), size_t(std::min<qint64>(left, qint64(buf.size()))));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            if (archive_write_data(a, buf.data(), size_t(n)) < 0) {
                const QString why = QString::fromUtf8(archive_error_string(a));
                ::close(fd);
                return fail(why);
            }
            left -= n;
            if (progress)
                progress->done += n;
        }
        ::close(fd);
        if (!ok) {
            // The size in the header is already written: the archive would be wrong.
            return fail(shown(f.path) + QStringLiteral(": the file changed while it was read"));
        }
        ++added;
    }
    if (archive_write_close(a) != ARCHIVE_OK)
        return fail(QString::fromUtf8(archive_error_string(a)));
    archive_write_free(a);
    if (::fsync(out) != 0 || ::close(out) != 0) {
        report.error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temp.constData());
        return report;
    }
    // Never over a file that appeared meanwhile.
    if (::link(temp.constData(), target.constData()) != 0) {
        report.error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temp.constData());
        return report;
    }
    ::unlink(temp.constData());
    report.added = added;
    return report;
}

}  // namespace zx::archives

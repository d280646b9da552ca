// The file search worker (see filesearch.h).
#include "search/filesearch.h"

#include "platform/threadpriority.h"
#include "platform/treewalk.h"

#include <QFile>
#include <algorithm>
#include <memory>
#include <mutex>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace zx {

namespace {

inline unsigned char asciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline unsigned char asciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Length of the UTF-8 sequence that starts with c (1 for stray bytes).
inline size_t utf8Len(unsigned char c)
{
    if (c < 0xC0)
        return 1;
    if (c < 0xE0)
        return 2;
    if (c < 0xF0)
        return 3;
    return 4;
}

// Glob with * and ? over two sequences; eq compares one unit, step gives the
// length of the name unit that ? consumes.
template <typename P, typename N, typename Eq, typename Step>
bool globMatch(const P* p, size_t pn, const N* n, size_t nn, Eq eq, Step step)
{
    size_t pi = 0, ni = 0;
    size_t starP = size_t(-1), starN = 0;
    while (ni < nn) {
        if (pi < pn && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (pi < pn && p[pi] == '?') {
            ++pi;
            ni += step(n, ni, nn);
        } else if (pi < pn && eq(p[pi], n[ni])) {
            ++pi;
            ++ni;
        } else if (starP != size_t(-1)) {
            pi = starP + 1;
            starN += step(n, starN, nn);
            ni = starN;
        } else {
            return false;
        }
    }
    while (pi < pn && p[pi] == '*')
        ++pi;
    return pi == pn;
}

// The directory-read hook; hookSet keeps the lock off the path of a search
// that has none.
std::atomic<bool> hookSet{false};
std::mutex hookMutex;
std::shared_ptr<DirectoryReadHook> hookFn;

void beforeDirectoryRead(const QByteArray& dirPath)
{
    if (!hookSet.load(std::memory_order_acquire))
        return;
    std::shared_ptr<DirectoryReadHook> fn;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        fn = hookFn;
    }
    if (fn && *fn)
        (*fn)(dirPath);
}

qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int roundHalfEvenPercent(qint64 pos, qint64 size)
{
    const qint64 num = pos * 100;
    qint64 q = num / size;
    const qint64 r = num % size;
    if (2 * r > size || (2 * r == size && (q & 1)))
        ++q;
    return int(q);
}

// buf and folded are the caller's chunk buffers (kept from file to file: a
// fresh 80 KB allocation per file costs more than reading a small file).
bool fileContainsFd(int fd, qint64 size, const QByteArray& text, bool caseSensitive,
                    const std::atomic<bool>* stop, const std::function<void(int)>& progress,
                    std::vector<unsigned char>& buf, std::vector<unsigned char>& folded)
{
    if (text.isEmpty())
        return true;
    const size_t tn = size_t(text.size());
    QByteArray needle = text;
    if (!caseSensitive)
        for (char& c : needle)
            c = char(asciiUpper(static_cast<unsigned char>(c)));
    // A text longer than a chunk is searched in chunks twice its length, so
    // that stepping back for the border still moves forward.
    const qint64 chunk = std::max<qint64>(kSearchChunk, 2 * qint64(tn));
    buf.resize(size_t(chunk));
    if (!caseSensitive)
        folded.resize(size_t(chunk));
    qint64 pos = 0;
    for (;;) {
        ssize_t got;
        do {
            got = pread(fd, buf.data(), size_t(chunk), pos);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return false;
        pos += got;
        if (size > 0 && progress)
            progress(roundHalfEvenPercent(std::min(pos, size), size));
        // The chunk's text ends at its first zero byte.
        const void* zero = memchr(buf.data(), 0, size_t(got));
        const size_t len = zero ? size_t(static_cast<const unsigned char*>(zero) - buf.data()) : size_t(got);
        const unsigned char* hay = buf.data();
        if (!caseSensitive) {
            for (size_t i = 0; i < len; ++i)
                folded[i] = asciiUpper(buf[i]);
            hay = folded.data();
        }
        if (len >= tn && memmem(hay, len, needle.constData(), tn))
            return true;
        if (got < chunk)
            return false;   // end of the file
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        // Step back so that a text across the chunk border is still found.
        pos -= qint64(tn) - 1;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Name patterns

NamePattern::NamePattern(const QString& pattern)
{
    const QString p = pattern.isEmpty() ? QStringLiteral("*") : pattern;
    all_ = p == QLatin1String("*.*") || p == QLatin1String("*");
    for (QChar c : p)
        if (c.unicode() >= 0x80)
            ascii_ = false;
    if (ascii_) {
        folded_ = p.toLatin1();
        for (char& c : folded_)
            c = char(asciiLower(static_cast<unsigned char>(c)));
    } else {
        wide_ = p.toCaseFolded().toUcs4();
    }
}

bool NamePattern::matches(const char* name, size_t len) const
{
    if (all_)
        return true;
    if (ascii_) {
        return globMatch(
            folded_.constData(), size_t(folded_.size()), name, len,
            [](char pc, char nc) { return pc == char(asciiLower(static_cast<unsigned char>(nc))); },
            [](const char* n, size_t i, size_t nn) {
                return std::min(utf8Len(static_cast<unsigned char>(n[i])), nn - i);
            });
    }
    return matches(QString::fromUtf8(name, qsizetype(len)));
}

bool NamePattern::matches(const QString& name) const
{
    if (all_)
        return true;
    if (ascii_) {
        const QByteArray u = name.toUtf8();
        return matches(u.constData(), size_t(u.size()));
    }
    const QList<uint> n = name.toCaseFolded().toUcs4();
    return globMatch(
        wide_.constData(), size_t(wide_.size()), n.constData(), size_t(n.size()),
        [](uint a, uint b) { return a == b; }, [](const uint*, size_t, size_t) { return size_t(1); });
}

bool filecontains(const QByteArray& text, const QString& path, bool caseSensitive,
                  const std::atomic<bool>* stop, const std::function<void(int)>& progress)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool found = false;
    std::vector<unsigned char> buf, folded;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        found = fileContainsFd(fd, st.st_size, text, caseSensitive, stop, progress, buf, folded);
    close(fd);
    return found;
}

void setDirectoryReadHook(DirectoryReadHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    hookFn = hook ? std::make_shared<DirectoryReadHook>(std::move(hook)) : nullptr;
    hookSet.store(hookFn != nullptr, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// The search

FileSearch::FileSearch(const tfilesearchsettings& settings, ReportFn report)
    : s_(settings), report_(std::move(report)), text_(settings.text.toUtf8())
{
}

void FileSearch::status(const QByteArray& dirPath, const QString& name, int progress)
{
    if (statusIntervalMs_ > 0) {
        const qint64 now = nowNs();
        if (now - lastStatusNs_ < qint64(statusIntervalMs_) * 1000000)
            return;
        lastStatusNs_ = now;
    }
    tupdateinfo info;
    info.progress = progress;
    info.directory = QFile::decodeName(dirPath);
    info.name = name;
    info.size = -1;
    report_(info);
}

void FileSearch::hit(const QByteArray& dirPath, const QByteArray& name, qint64 size, qint64 mtimeMs)
{
    tupdateinfo info;
    info.directory = QFile::decodeName(dirPath);
    info.name = QFile::decodeName(name);
    info.modified = QDateTime::fromMSecsSinceEpoch(mtimeMs);
    info.size = size;
    report_(info);
}

// The walk through the start directory's tree: each directory's matching
// entries are examined, then its subdirectories walked.
class FileSearch::Walker : public platform::WalkVisitor {
public:
    explicit Walker(FileSearch& f) : f_(f) {}

    void beforeRead(const QByteArray& dirPath, int) override
    {
        dir_ = dirPath;
        if (!dir_.endsWith('/'))
            dir_ += '/';
        ++f_.dirCount_;
        if (f_.dirCount_ % 10 == 0)
            f_.status(dir_, QString(), 0);
        beforeDirectoryRead(dir_);
    }

    platform::WalkStep entry(const platform::WalkEntry& e) override
    {
        using platform::EntryType;
        if (f_.stopRequested())
            return platform::WalkStep::Stop;
        const char* name = e.name;
        const size_t len = strlen(name);
        const bool isDir = e.type == EntryType::Directory;
        const bool hidden = name[0] == '.';
        if (f_.s_.foldersOnly) {
            const bool dirLike = isDir || e.linkToDirectory();
            if (dirLike && !hidden && f_.pattern_.matches(name, len))
                f_.examine(e.dirfd, dir_, QByteArray(name, qsizetype(len)));
        } else if (!isDir && f_.pattern_.matches(name, len)) {
            f_.examine(e.dirfd, dir_, QByteArray(name, qsizetype(len)));
        }
        // Real directories are entered (not hidden ones).
        return isDir && !hidden && f_.s_.subfolders ? platform::WalkStep::Descend : platform::WalkStep::Continue;
    }

private:
    FileSearch& f_;
    QByteArray dir_;   // the directory being read, ending in "/"
};

void FileSearch::run()
{
    // The stop flag starts clear with the search object; a stop requested
    // before the thread got going still counts.
    dirCount_ = 0;
    lastStatusNs_ = 0;
    QByteArray start = QFile::encodeName(s_.startDir);
    if (start.isEmpty())
        return;
    if (!start.endsWith('/'))
        start.append('/');

    // A pattern with a path: when it names an existing file (absolute, or
    // below the start directory) that one file is searched; otherwise only
    // its last component is the pattern. Decided here, on the worker, as it
    // asks the file system.
    QString pattern = s_.pattern;
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const QByteArray named =
            pattern.startsWith(QLatin1Char('/')) ? QFile::encodeName(pattern) : start + QFile::encodeName(pattern);
        struct stat st;
        if (slash + 1 < pattern.size() && stat(named.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            searchOneFile(named);
            return;
        }
        pattern = pattern.mid(slash + 1);
    }
    pattern_ = NamePattern(pattern.isEmpty() ? QStringLiteral("*.*") : pattern);
    // The start directory's volume is searched; hidden directories are not
    // entered and links never followed.
    Walker walker(*this);
    platform::WalkOptions o;
    o.entriesBeforeSubdirectories = true;
    o.stop = &stop_;
    if (!platform::walkTree(start, o, walker).startOpened)
        ++dirCount_;
}

// One matched entry of the directory open as dfd: reported when it is a hit.
void FileSearch::examine(int dfd, const QByteArray& dirPath, const QByteArray& entry)
{
    status(dirPath, QFile::decodeName(entry), 0);
    struct stat st;
    // A link is described by what it points to; a broken one by itself.
    if (fstatat(dfd, entry.constData(), &st, 0) != 0 && fstatat(dfd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (s_.foldersOnly != bool(S_ISDIR(st.st_mode)))
        return;   // a link to a directory is not a file, a file no folder
    const qint64 mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    if (s_.foldersOnly) {
        hit(dirPath, entry, 0, mtimeMs);
        return;
    }
    const qint64 size = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    if (!text_.isEmpty()) {
        if (size == 0 || !S_ISREG(st.st_mode))
            return;
        const int fd = openat(dfd, entry.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        const QString name = QFile::decodeName(entry);
        const bool found = fileContainsFd(fd, size, text_, s_.caseSensitive, &stop_,
                                          [&](int pct) { status(dirPath, name, pct); }, buf_, folded_);
        close(fd);
        if (!found)
            return;
    }
    hit(dirPath, entry, size, mtimeMs);
}

// The pattern named this file: it alone is looked at, wherever it lies.
void FileSearch::searchOneFile(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray dirPath = path.left(slash + 1);
    const int dfd = open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ++dirCount_;
    if (dfd < 0)
        return;
    beforeDirectoryRead(dirPath);
    examine(dfd, dirPath, path.mid(slash + 1));
    close(dfd);
}

// ---------------------------------------------------------------------------
// The worker thread

tfsearch::tfsearch(const tfilesearchsettings& settings, QObject* parent)
    : QThread(parent), search_(settings, [this](const tupdateinfo& info) { Q_EMIT report(info); })
{
    search_.setStatusInterval(40);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

tfsearch::~tfsearch()
{
    search_.requestStop();
    wait();
}

void tfsearch::requestStop()
{
    search_.requestStop();
}

void tfsearch::setStatusInterval(int ms)
{
    search_.setStatusInterval(ms);
}

void tfsearch::run()
{
    platform::setCurrentThreadIdlePriority();
    search_.run();
    Q_EMIT searchEnded(quintptr(QThread::currentThreadId()));
}

}  // namespace zx

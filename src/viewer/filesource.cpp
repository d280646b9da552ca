// The viewed file, read in blocks on a thread of its own and watched for changes.
#include "viewer/filesource.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <list>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace zx::viewer {

namespace {

// The strerror text for an errno value, decoded from the local 8-bit encoding.
QString systemError(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// Turns a stat mode that is not a regular file into the sentence given as error(); any other type
// gets the generic one.
QString notRegularText(mode_t m)
{
    if (S_ISDIR(m))
        return QStringLiteral("It is a folder.");
    if (S_ISFIFO(m))
        return QStringLiteral("It is a pipe (FIFO), not a file: the viewer shows only regular files.");
    if (S_ISSOCK(m))
        return QStringLiteral("It is a socket, not a file: the viewer shows only regular files.");
    if (S_ISCHR(m) || S_ISBLK(m))
        return QStringLiteral("It is a device, not a file: the viewer shows only regular files.");
    return QStringLiteral("It is not a regular file.");
}

}  // namespace

// Shared between the window's FileSource and its reader thread; the thread keeps its own
// shared_ptr, so this lives until run() returns even after the FileSource is gone. Fields from fd
// on are read and written under m.
struct FileSource::Shared {
    std::mutex m;
    std::condition_variable cv;
    QByteArray nativePath;
    QString path;
    bool stop = false;

    // Opened, replaced and closed only on the reader thread; others copy it under m.
    int fd = -1;
    State state = State::Opening;
    QString error;
    qint64 size = 0;
    timespec mtime{};
    dev_t dev = 0;
    ino_t ino = 0;
    bool gone = false;
    // Bumped by dropAllLocked; a block read under an older value is thrown away.
    quint64 generation = 0;

    // Block requests, newest at the front; block() caps them at kMaxBlocks / 2.
    std::deque<qint64> wanted;
    std::unordered_map<qint64, QByteArray> cache;
    std::list<qint64> lru;   // most recent first
    int watchMs = 1000;
    bool reloadAsked = false;

    // Delivery to the window's thread: set under m, cleared by the window.
    std::function<void()> post;
    // Keeps at most one deliver() queued: later notifications only set the Due flags, which that
    // one deliver() picks up.
    bool posted = false;
    bool stateDue = false, blocksDue = false, changeDue = false;

    void notifyLocked()
    {
        // post is null once the FileSource is destroyed, so the thread then notifies nobody.
        if (post && !posted) {
            posted = true;
            post();
        }
    }
    // An index already cached is overwritten in place and keeps its LRU position; a new one goes
    // to the front, and once more than kMaxBlocks are held the least recent are evicted, so the
    // 129th block pushes out the oldest.
    void putLocked(qint64 index, QByteArray bytes)
    {
        auto it = cache.find(index);
        if (it != cache.end()) {
            it->second = std::move(bytes);
            return;
        }
        cache.emplace(index, std::move(bytes));
        lru.push_front(index);
        while (int(cache.size()) > kMaxBlocks && !lru.empty()) {
            cache.erase(lru.back());
            lru.pop_back();
        }
    }
    // The generation bump makes any read still in flight discard its result.
    void dropAllLocked()
    {
        cache.clear();
        lru.clear();
        ++generation;
    }

    void run();
    bool openFile();
    void check();
    void readBlock(qint64 index);
};

// Runs on the reader thread; any failure sets Failed with a reason and notifies, keeping the
// previous descriptor.
bool FileSource::Shared::openFile()
{
    // Non-blocking, so that opening a pipe or a device does not wait for a writer.
    const int f = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (f < 0) {
        const int e = errno;
        std::lock_guard<std::mutex> l(m);
        state = State::Failed;
        error = systemError(e) + QLatin1Char('.');
        stateDue = true;
        notifyLocked();
        return false;
    }
    struct stat st{};
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno;
        const QString why = S_ISREG(st.st_mode) ? systemError(e) + QLatin1Char('.') : notRegularText(st.st_mode);
        ::close(f);
        std::lock_guard<std::mutex> l(m);
        state = State::Failed;
        error = why;
        stateDue = true;
        notifyLocked();
        return false;
    }
    ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) & ~O_NONBLOCK);
    std::lock_guard<std::mutex> l(m);
    // On a reopen after replacement, the old descriptor is closed only once the new one is in
    // hand.
    if (fd >= 0)
        ::close(fd);
    fd = f;
    state = State::Open;
    size = st.st_size;
    // Size, time and identity are recorded for check() to compare against.
    mtime = st.st_mtim;
    dev = st.st_dev;
    ino = st.st_ino;
    gone = false;
    stateDue = true;
    notifyLocked();
    return true;
}

// Runs every watchMs or on reload, comparing the name on disk and the open descriptor with what
// was recorded.
void FileSource::Shared::check()
{
    int f;
    {
        std::lock_guard<std::mutex> l(m);
        f = fd;
    }
    struct stat byName{};
    // stat on the name follows symbolic links.
    const bool named = ::stat(nativePath.constData(), &byName) == 0;
    dev_t d0;
    ino_t i0;
    {
        std::lock_guard<std::mutex> l(m);
        d0 = dev;
        i0 = ino;
    }
    // Replaced under its name (an editor saves that way): show the new file.
    if (named && S_ISREG(byName.st_mode) && (byName.st_dev != d0 || byName.st_ino != i0)) {
        // A failed reopen leaves dev and ino as they were, so the next check tries again.
        if (openFile()) {
            std::lock_guard<std::mutex> l(m);
            reloadAsked = false;
            dropAllLocked();
            changeDue = true;
            notifyLocked();
        }
        return;
    }
    struct stat st{};
    // When fstat fails, nothing is updated and reloadAsked stays set.
    if (::fstat(f, &st) != 0)
        return;
    std::lock_guard<std::mutex> l(m);
    const bool wasGone = gone;
    // gone when the name is missing or leads to something else; a regular replacement was already
    // reopened above.
    gone = !named || byName.st_dev != dev || byName.st_ino != ino;
    const bool changed = st.st_size != size || st.st_mtim.tv_sec != mtime.tv_sec ||
                         st.st_mtim.tv_nsec != mtime.tv_nsec;
    // A reload drops every block even when neither size nor time changed.
    if (changed || reloadAsked) {
        size = st.st_size;
        mtime = st.st_mtim;
        dropAllLocked();
        changeDue = true;
    } else if (gone != wasGone) {
        changeDue = true;
    }
    reloadAsked = false;
    if (changeDue)
        notifyLocked();
}

// Reads outside the lock, so block() and the window never wait on the disk.
void FileSource::Shared::readBlock(qint64 index)
{
    int f;
    quint64 gen;
    {
        std::lock_guard<std::mutex> l(m);
        f = fd;
        gen = generation;
    }
    QByteArray buf(kBlockSize, Qt::Uninitialized);
    qint64 got = 0;
    int err = 0;
    // pread may return less than asked: the loop fills the block until it is full, the file ends
    // (0) or an error other than EINTR.
    while (got < kBlockSize) {
        const ssize_t n = ::pread(f, buf.data() + got, size_t(kBlockSize - got), off_t(index * kBlockSize + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    buf.truncate(got);
    std::lock_guard<std::mutex> l(m);
    if (gen != generation)
        return;   // the file changed meanwhile: this block is asked for again
    // A read error is kept in error and reported through stateChanged, but the state stays Open
    // and the short block is still cached.
    if (err) {
        error = QStringLiteral("Cannot read at offset %1: %2").arg(index * kBlockSize).arg(systemError(err));
        stateDue = true;
    }
    // A block that ends early inside the known size: the file shrank.
    if (got < kBlockSize && index * kBlockSize + got < size && !err) {
        // For example, size 200000 and block 3 (offset 196608) returning 1000 bytes: size becomes
        // 197608, all blocks are dropped and this block is stored under the new generation.
        size = index * kBlockSize + got;
        dropAllLocked();
        changeDue = true;
    }
    putLocked(index, std::move(buf));
    blocksDue = true;
    notifyLocked();
}

void FileSource::Shared::run()
{
    if (!openFile())
        return;
    // The first block decides the mode and fills the first screen: read it before it is asked for.
    readBlock(0);
    auto lastCheck = std::chrono::steady_clock::now();
    for (;;) {
        qint64 index = -1;
        bool doCheck = false;
        {
            std::unique_lock<std::mutex> l(m);
            const auto due = lastCheck + std::chrono::milliseconds(watchMs);
            // The lock is released while waiting; it wakes for stop, a request or a reload, or
            // when the next check falls due.
            cv.wait_until(l, due, [&] { return stop || !wanted.empty() || reloadAsked; });
            if (stop)
                break;
            // A due check goes before pending reads, so a change is seen before more blocks are
            // read.
            if (reloadAsked || std::chrono::steady_clock::now() >= lastCheck + std::chrono::milliseconds(watchMs))
                doCheck = true;
            else if (!wanted.empty()) {
                index = wanted.front();
                wanted.pop_front();
                // A block cached meanwhile is not read again.
                if (cache.count(index))
                    index = -1;
            }
        }
        if (doCheck) {
            check();
            lastCheck = std::chrono::steady_clock::now();
        } else if (index >= 0) {
            readBlock(index);
        }
    }
    // Runs only after stop; descriptors handed out by duplicateDescriptor stay open.
    std::lock_guard<std::mutex> l(m);
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

FileSource::FileSource(const QString& path, QObject* parent) : QObject(parent), d(std::make_shared<Shared>())
{
    d->path = path;
    d->nativePath = QFile::encodeName(path);
    // post is called only under m and cleared under m by the destructor, so it never runs after
    // this object is gone.
    d->post = [this] { QMetaObject::invokeMethod(this, &FileSource::deliver, Qt::QueuedConnection); };
    std::thread([s = d] { s->run(); }).detach();
}

FileSource::~FileSource()
{
    // The thread is not joined: it sees stop the next time it takes the lock and then closes the
    // descriptor itself.
    std::lock_guard<std::mutex> l(d->m);
    d->stop = true;
    d->post = nullptr;
    d->cv.notify_all();
}

void FileSource::deliver()
{
    bool st, bl, ch;
    {
        std::lock_guard<std::mutex> l(d->m);
        // posted is cleared first, so a notification during the emits below queues a fresh
        // deliver().
        d->posted = false;
        st = d->stateDue;
        bl = d->blocksDue;
        ch = d->changeDue;
        d->stateDue = d->blocksDue = d->changeDue = false;
    }
    // fileChanged is emitted before blocksArrived, so receivers drop old blocks before taking new
    // ones.
    if (st)
        Q_EMIT stateChanged();
    if (ch)
        Q_EMIT fileChanged();
    if (bl)
        Q_EMIT blocksArrived();
}

QString FileSource::path() const { return d->path; }

FileSource::State FileSource::state() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->state;
}

QString FileSource::error() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->error;
}

qint64 FileSource::size() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->size;
}

bool FileSource::gone() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->gone;
}

quint64 FileSource::generation() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->generation;
}

bool FileSource::block(qint64 index, QByteArray* out)
{
    std::lock_guard<std::mutex> l(d->m);
    if (d->state != State::Open)
        return false;
    // Any index at or past the end gets an empty block and true, index 0 of an empty file
    // included.
    if (index * kBlockSize >= d->size) {
        out->clear();
        return true;
    }
    auto it = d->cache.find(index);
    if (it != d->cache.end()) {
        *out = it->second;
        // Keep recently used blocks longest.
        if (d->lru.front() != index) {
            // list::remove walks all of the up to kMaxBlocks cached indexes.
            d->lru.remove(index);
            d->lru.push_front(index);
        }
        return true;
    }
    // A request already waiting is neither queued twice nor moved forward.
    for (qint64 w : d->wanted)
        if (w == index)
            return false;
    // The newest request first: the screen the user now looks at.
    d->wanted.push_front(index);
    // The oldest request falls off when more than 64 are waiting; it is read only if block() asks
    // for it again.
    if (d->wanted.size() > size_t(kMaxBlocks / 2))
        d->wanted.pop_back();
    d->cv.notify_all();
    return false;
}

void FileSource::setWatchInterval(int ms)
{
    std::lock_guard<std::mutex> l(d->m);
    // Floored at 50 ms: setWatchInterval(0) checks every 50 ms.
    d->watchMs = std::max(50, ms);
    d->cv.notify_all();
}

void FileSource::reload()
{
    std::lock_guard<std::mutex> l(d->m);
    d->reloadAsked = true;
    d->cv.notify_all();
}

int FileSource::duplicateDescriptor() const
{
    std::lock_guard<std::mutex> l(d->m);
    if (d->fd < 0)
        return -1;
    // The duplicate has close-on-exec set and belongs to the caller; fcntl returns -1 when it
    // fails.
    return ::fcntl(d->fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace zx::viewer

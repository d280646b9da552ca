// The copy and move engine, run on a worker thread (see copyengine.h).
#include "fileops/copyengine.h"

#include "ui/offthread.h"
#include "platform/filesync.h"
#include "platform/paths.h"
#include "platform/treewalk.h"
#include "mainform/format.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zx {

namespace {

// Renames without replacing, through the seam in front of the file system.
int renameNoReplace(FileIO* io, int fromDir, const char* from, int toDir, const char* to)
{
    return platform::renameNoReplaceWith(
        [io](int fd, const char* f, int td, const char* t, unsigned flags) { return io->renameAt(fd, f, td, t, flags); },
        [io](int dir, const char* name, struct stat* st) { return io->statAt(dir, name, st); }, fromDir, from, toDir,
        to);
}

QString baseName(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString dirName(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const int slash = int(p.lastIndexOf(QLatin1Char('/')));
    return slash <= 0 ? QStringLiteral("/") : p.left(slash);
}

// An open descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// A free name beside `name` for the copy being made: hidden, and saying
// what it is should it ever be left behind.
QByteArray tempName(const QByteArray& name)
{
    const quint32 r = QRandomGenerator::global()->generate();
    return '.' + name.left(200) + ".zxpart-" + QByteArray::number(r & 0xffffff, 16);
}

QString canonicalDir(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}

// True when the file named dname in ddir was last written strictly before
// sname in sdir, at the 2-second resolution of the MS-DOS form.
bool olderAt(int sdir, const char* sname, int ddir, const char* dname)
{
    // Both must be readable, as the comparison opens them.
    const int a = ::openat(sdir, sname, O_RDONLY | O_CLOEXEC);
    if (a < 0)
        return false;
    const int b = ::openat(ddir, dname, O_RDONLY | O_CLOEXEC);
    if (b < 0) {
        ::close(a);
        return false;
    }
    struct stat sa, sb;
    const bool ok = ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0;
    ::close(a);
    ::close(b);
    if (!ok)
        return false;
    const auto when = [](const struct stat& s) {
        return QDateTime::fromMSecsSinceEpoch(qint64(s.st_mtim.tv_sec) * 1000 + s.st_mtim.tv_nsec / 1000000,
                                              Qt::UTC);
    };
    // Compared unsigned, so that dates from 2044 on still compare in order.
    return dosDateTime(when(sb)) < dosDateTime(when(sa));
}

}  // namespace

quint32 dosDateTime(const QDateTime& t)
{
    const QDateTime l = t.toLocalTime();
    const QDate d = l.date();
    const QTime tm = l.time();
    if (d.year() < 1980)
        return (0u << 25) | (1u << 21) | (1u << 16);
    return (quint32(d.year() - 1980) << 25) | (quint32(d.month()) << 21) | (quint32(d.day()) << 16) |
           (quint32(tm.hour()) << 11) | (quint32(tm.minute()) << 5) | quint32(tm.second() / 2);
}

QString fileFactsText(qint64 size, qint64 mtimeMs)
{
    return commas(size) + (size == 1 ? QStringLiteral(" byte, ") : QStringLiteral(" bytes, ")) +
           getdatetimestring(mtimeMs);
}

QString newerText(qint64 sourceMtimeMs, qint64 existingMtimeMs)
{
    const auto dos = [](qint64 ms) { return dosDateTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)); };
    const quint32 s = dos(sourceMtimeMs), e = dos(existingMtimeMs);
    if (e < s)
        return QStringLiteral("The source file is newer");
    if (s < e)
        return QStringLiteral("The existing file is newer");
    return QStringLiteral("Both files have the same modification time");
}

bool destisolder(const QString& src, const QString& dest)
{
    return olderAt(AT_FDCWD, fsPath(src).constData(), AT_FDCWD, fsPath(dest).constData());
}

namespace {

// The process's umask, read without changing it (umask(2) would, for a
// moment, for every thread); all bits when it cannot be read.
mode_t processUmask()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(m);
            }
    }
    return 07777;
}

}  // namespace

namespace {
// Set by copyFileTo on the thread that ran it: a file took the destination's
// name meanwhile, so the copy was not given it (the caller asks first).
thread_local bool tlsCreateClash = false;
}  // namespace

void Transfer::countFailure()
{
    std::lock_guard<std::mutex> l(resultLock_);
    ++result_.failures;
}

void Transfer::countDone()
{
    std::lock_guard<std::mutex> l(resultLock_);
    ++result_.filesDone;
}

// Several files in flight: inside a tree, once the walk (on its own thread,
// in name order) has made every decision about a file (the overwrite
// question included), the copying itself goes to a few threads, so that
// the disk is kept busy while the next file is opened, looked up and
// created. Every file of a directory is done before the walk goes into a
// subdirectory or leaves it (its descriptors must stay open, and a folder's
// times are set once it is filled). A file whose name was taken meanwhile is
// handed back to the walk, which asks about it as usual.
struct Transfer::FileJob {
    Place src, dest;
    bool exists = false;
    struct stat st {};
    bool move = false;
};

struct Transfer::FilePool {
    std::mutex m;
    std::condition_variable work, idle;
    std::deque<FileJob> queue;
    int busy = 0;
    bool quit = false;
    std::vector<FileJob> clashed;
    std::vector<std::thread> threads;
};

void Transfer::runFileJob(const FileJob& j)
{
    if (stopping())
        return;
    progress_.waitWhilePaused();
    if (stopping())
        return;
    tlsCreateClash = false;
    bool ok = false;
    if (!copyFileTo(j.src, j.dest, j.exists, j.st.st_size, &ok, !j.exists))
        stop_ = true;
    if (tlsCreateClash) {
        std::lock_guard<std::mutex> l(pool_->m);
        pool_->clashed.push_back(j);
        return;
    }
    if (ok && j.move)
        removeSource(j.src);
}

void Transfer::startPool()
{
    pool_ = new FilePool;
    const int n = std::clamp(QThread::idealThreadCount(), 2, 4);
    for (int i = 0; i < n; ++i)
        pool_->threads.emplace_back([this] {
            FilePool& p = *pool_;
            std::unique_lock<std::mutex> l(p.m);
            for (;;) {
                p.work.wait(l, [&] { return p.quit || !p.queue.empty(); });
                if (p.queue.empty())
                    return;   // quit
                FileJob j = std::move(p.queue.front());
                p.queue.pop_front();
                ++p.busy;
                l.unlock();
                runFileJob(j);
                l.lock();
                --p.busy;
                if (p.queue.empty() && p.busy == 0)
                    p.idle.notify_all();
            }
        });
}

void Transfer::submitFile(FileJob j)
{
    FilePool& p = *pool_;
    std::unique_lock<std::mutex> l(p.m);
    // Not too far ahead: with enough waiting, the walk copies one itself.
    while (p.queue.size() >= 32) {
        FileJob own = std::move(p.queue.front());
        p.queue.pop_front();
        ++p.busy;
        l.unlock();
        runFileJob(own);
        l.lock();
        --p.busy;
    }
    p.queue.push_back(std::move(j));
    p.work.notify_one();
}

void Transfer::drainFiles()
{
    if (!pool_)
        return;
    FilePool& p = *pool_;
    std::vector<FileJob> clashed;
    {
        std::unique_lock<std::mutex> l(p.m);
        p.idle.wait(l, [&] { return p.queue.empty() && p.busy == 0; });
        clashed.swap(p.clashed);
    }
    // Names taken meanwhile: asked about in order, one by one.
    FilePool* pool = pool_;
    pool_ = nullptr;
    const bool wasFresh = freshDest_, wasMove = move_;
    for (const FileJob& j : clashed) {
        if (stopping())
            break;
        freshDest_ = false;
        move_ = j.move;
        copyEntry(j.src, j.dest, j.st);
    }
    freshDest_ = wasFresh;
    move_ = wasMove;
    pool_ = pool;
}

void Transfer::stopPool()
{
    drainFiles();
    {
        std::lock_guard<std::mutex> l(pool_->m);
        pool_->quit = true;
    }
    pool_->work.notify_all();
    for (std::thread& t : pool_->threads)
        t.join();
    delete pool_;
    pool_ = nullptr;
}

Transfer::Transfer(UserInterface& ui, ProgressState& progress, FileIO* io)
    : ui_(ui), progress_(progress), io_(io ? io : defaultFileIO()), umask_(processUmask())
{
}

void Transfer::message(const QString& text, MsgKind kind)
{
    if (abandoned_.load())
        return;
    runOnUiThread([&] { ui_.message(text, kind, QString()); });
}

bool Transfer::confirmUi(const QString& title, const QString& instruction, const QString& content)
{
    if (abandoned_.load())
        return false;
    bool r = false;
    runOnUiThread([&] { r = ui_.confirm(title, instruction, content); });
    return r;
}

int Transfer::askUi(Question& q)
{
    if (abandoned_.load())
        return q.cancelButton;
    int r = -1;
    runOnUiThread([&] { r = ui_.ask(q); });
    return r;
}

bool Transfer::okCancel(const QString& id, const QString& text, MsgKind kind)
{
    Question q;
    q.id = id;
    q.title = kind == MsgKind::Warning ? QStringLiteral("Warning") : QStringLiteral("Error");
    q.text = text;
    q.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    q.defaultButton = 0;
    q.cancelButton = 1;
    return askUi(q) == 1;
}

bool Transfer::stopping() const
{
    return stop_ || progress_.cancelled();
}

// The sizes of the regular files below a directory, through the program's
// one walk (links are not followed, every volume counts).
class Transfer::SizeWalker : public platform::WalkVisitor {
public:
    explicit SizeWalker(Transfer& t) : t_(t) {}
    platform::WalkStep entry(const platform::WalkEntry& e) override
    {
        if (t_.stopping())
            return platform::WalkStep::Stop;
        if (e.type == platform::EntryType::Directory)
            return platform::WalkStep::Descend;
        struct stat st;
        if (e.type == platform::EntryType::File && t_.io_->statAt(e.dirfd, e.name, &st) == 0 && S_ISREG(st.st_mode))
            total += st.st_size;
        return platform::WalkStep::Continue;
    }
    qint64 total = 0;

private:
    Transfer& t_;
};

qint64 Transfer::treeSize(int dir, const QByteArray& name, const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return st.st_size;
    if (!S_ISDIR(st.st_mode))
        return 0;
    SizeWalker w(*this);
    platform::WalkOptions o;
    o.sameVolume = false;
    platform::walkTree(dir, name, name, o, w);
    return w.total;
}

qint64 Transfer::totalSize(const QStringList& paths)
{
    qint64 total = 0;
    for (const QString& p : paths) {
        if (stopping())
            break;
        const QByteArray b = fsPath(p);
        struct stat st;
        if (io_->statAt(AT_FDCWD, b.constData(), &st) == 0)
            total += treeSize(AT_FDCWD, b, st);
    }
    return total;
}

void Transfer::cannotCreate(const QString& path, int err, const QString& why)
{
    const QString reason = why.isEmpty() ? systemReason(err) : why;
    if (okCancel(kAskCannotCreate, QStringLiteral("Cannot create ") + shownPath(path) + QLatin1Char('\r') + reason,
                 MsgKind::Warning))
        stop_ = true;   // the transfer stops after this entry
    countFailure();
}

Transfer::Decision Transfer::askoverwrite(const QString& src, const QString& dest, bool* exists)
{
    return askoverwrite(Place{AT_FDCWD, fsPath(src), src}, Place{AT_FDCWD, fsPath(dest), dest}, exists);
}

Transfer::Decision Transfer::askoverwrite(const Place& src, const Place& dest, bool* exists)
{
    struct stat st;
    *exists = io_->statAt(dest.dir, dest.name.constData(), &st) == 0;
    if (overwrite.replaceAll)
        return Decision::Copy;
    if (!*exists)
        return Decision::Copy;
    if (!overwrite.skipAll && !overwrite.replaceOlder) {
        overwrite.lastAnswer = QChar();
        Question q;
        q.id = kAskCopyOptions;
        q.title = QStringLiteral("Copy Options");
        const QString shownName = shownPath(baseName(dest.path));
        q.text = QStringLiteral("A file of the same name already exists:\r\"") + shownName + QStringLiteral("\"");
        q.fields = {{kFileNameField, shownName}};
        // Both files' size and time, so that the choice is made knowing
        // which one is newer.
        struct stat sst;
        if (io_->statAt(src.dir, src.name.constData(), &sst) == 0) {
            const auto ms = [](const struct stat& s) {
                return qint64(s.st_mtim.tv_sec) * 1000 + s.st_mtim.tv_nsec / 1000000;
            };
            q.fields << Question::Field{kExistingFileField, fileFactsText(st.st_size, ms(st))}
                     << Question::Field{kSourceFileField, fileFactsText(sst.st_size, ms(sst))}
                     << Question::Field{kNewerField, newerText(ms(sst), ms(st))};
            for (qsizetype i = 1; i < q.fields.size(); ++i) {
                const Question::Field& f = q.fields[i];
                q.text += QLatin1Char('\r') + (f.label == kNewerField ? f.value : f.label + QStringLiteral(": ") + f.value);
            }
        }
        q.buttons = {QStringLiteral("&R"), QStringLiteral("&U"), QStringLiteral("&T"), QStringLiteral("&S"),
                     QStringLiteral("&F"), QStringLiteral("&Cancel")};
        q.defaultButton = OwCancel;
        q.cancelButton = OwCancel;
        int b = OwCancel;
        if (!abandoned_.load())
            runOnUiThread([&] {
            if (view)
                view->endProgress(&progress_);
            b = ui_.ask(q);
            if (view)
                view->showProgress(&progress_, &ui_);
        });
        static const char letters[] = "RUTSF";
        if (b >= OwR && b <= OwF)
            overwrite.lastAnswer = QLatin1Char(letters[b]);
        if (b == OwR)
            overwrite.replaceAll = true;
        else if (b == OwU)
            overwrite.replaceOlder = true;
        else if (b == OwS)
            overwrite.skipAll = true;
    }
    const QChar a = overwrite.lastAnswer;
    if (overwrite.skipAll && a != QLatin1Char('R') && a != QLatin1Char('T'))
        return Decision::Skip;
    if (a.isNull())
        return Decision::EndTransfer;
    if (a == QLatin1Char('F') || a == QLatin1Char('S'))
        return Decision::Skip;
    if (a == QLatin1Char('U'))
        return olderAt(src.dir, src.name.constData(), dest.dir, dest.name.constData()) ? Decision::Copy
                                                                                         : Decision::Skip;
    return Decision::Copy;   // R or T
}

void Transfer::reportChunk(qint64 n, qint64 nsecs, bool read)
{
    if (nsecs > 0) {
        const double secs = double(nsecs) / 1e9;
        const int rate = int(double(n) / 1048576.0 / secs);
        (read ? progress_.readRate : progress_.writeRate).store(rate);
    }
    progress_.fileDone.fetch_add(n);
    progress_.totalDone.fetch_add(n);
}

bool Transfer::QCopyFile(const QString& src, const QString& destination, bool destExists, qint64 srcSize,
                         bool* ok)
{
    // 1. A directory as destination gets the source's name.
    QString dest = QDir::isAbsolutePath(destination) ? destination : QDir::current().absoluteFilePath(destination);
    struct stat dst;
    if (::stat(fsPath(dest).constData(), &dst) == 0 && S_ISDIR(dst.st_mode))
        dest = platform::makefullname(dest, baseName(src));
    Fd destDir(io_->openDirPath(fsPath(dirName(dest)).constData()));
    if (!destDir.ok()) {
        if (ok)
            *ok = false;
        cannotCreate(dest, errno);
        return !stop_;
    }
    return copyFileTo(Place{AT_FDCWD, fsPath(src), src},
                      Place{destDir.get(), fsPath(baseName(dest)), dest}, destExists, srcSize, ok, false);
}

bool Transfer::copyFileTo(const Place& src, const Place& dest, bool destExists, qint64 srcSize, bool* ok,
                          bool createNew)
{
    Q_UNUSED(createNew);
    if (ok)
        *ok = false;
    tlsCreateClash = false;
    // 2. A read-only destination is replaced only when the user agrees (the
    // new copy takes its name; the old file is never written to).
    struct stat existing;
    if (destExists && io_->statAt(dest.dir, dest.name.constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        !(existing.st_mode & S_IWUSR) && !(existing.st_dev == agreedDev_ && existing.st_ino == agreedIno_)) {
        const bool yes = confirmUi(QStringLiteral("Verify"), QStringLiteral("Copy over read-only file"),
                                   shownPath(dest.path) +
                                       QStringLiteral(" already exists \rand is marked 'READ ONLY'. \r\r"
                                                      "Are you sure you want to copy over it?"));
        if (!yes)
            return true;
    }

    // 3. Open the source.
    const int in = io_->openRead(src.dir, src.name.constData());
    if (in < 0) {
        message(QStringLiteral("Cannot open ") + shownPath(src.path) + QLatin1Char('\r') + systemReason(errno),
                MsgKind::Information);
        countFailure();
        return true;
    }
    struct stat sst;
    const bool attrsKnown = ::fstat(in, &sst) == 0;
    if (attrsKnown && !S_ISREG(sst.st_mode)) {
        io_->close(in);
        message(QStringLiteral("Cannot open ") + shownPath(src.path) + QStringLiteral("\rIt is not a regular file."),
                MsgKind::Information);
        countFailure();
        return true;
    }
    // Copying a file onto another name of itself is refused.
    struct stat same;
    if (destExists && attrsKnown && io_->statAt(dest.dir, dest.name.constData(), &same) == 0 &&
        same.st_dev == sst.st_dev && same.st_ino == sst.st_ino) {
        io_->close(in);
        message(QStringLiteral("Cannot copy file over itself"), MsgKind::Information);
        stop_ = true;
        return false;
    }

    // Read ahead in large steps (a file of one chunk is read in one go anyway).
    if (attrsKnown && sst.st_size > kCopyBufferSize)
        ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);

    // 4. The copy is made as a file with no name (where the file system
    // has them: nothing shows, and nothing is left should the program be
    // killed), else under a hidden temporary name beside the destination.
    // It is made with the source's permissions where the process's umask
    // leaves them whole (no one can open it before it has its name), else
    // they are set when it is complete.
    mode_t finalMode = 0600;
    if (attrsKnown) {
        finalMode = sst.st_mode & 07777;
        if (sourceIsOptical)
            finalMode |= S_IWUSR;
    }
    const bool modeAtCreation = attrsKnown && !(finalMode & 07000) && !(finalMode & umask_);
    const mode_t createMode = modeAtCreation ? finalMode : 0600;
    QByteArray temp;
    int out = io_->createUnnamed(dest.dir, createMode);
    const bool unnamed = out >= 0;
    for (int tries = 0; tries < 16 && out < 0; ++tries) {
        temp = tempName(dest.name);
        out = io_->createWrite(dest.dir, temp.constData(), createMode, true);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        const int err = errno;
        io_->close(in);
        cannotCreate(dest.path, err);
        return true;
    }

    // A file of more than one chunk gets its room reserved before the first
    // chunk: the file system allocates it in one piece, and the chunks only
    // fill it.
    qint64 reserved = 0;
    if (attrsKnown && sst.st_size > kCopyBufferSize && io_->preallocate(out, sst.st_size) == 0)
        reserved = sst.st_size;

    // 5. File bar.
    progress_.setFileName(shownPath(baseName(src.path)));
    progress_.fileTotal = 2 * std::max<qint64>(srcSize, 0);
    progress_.fileDone = 0;
    progress_.readRate = -1;
    progress_.writeRate = -1;

    const auto writeError = [&](int err) {
        return okCancel(kAskWriteError,
                        QStringLiteral("Cannot write ") + shownPath(dest.path) + QLatin1Char('\r') + systemReason(err),
                        MsgKind::Error);
    };

    // 6. The copy loop.
    // The buffer is needed only when the kernel cannot move the bytes itself.
    std::unique_ptr<char[]> buffer;
    qint64 bytesRead = 0, bytesWritten = 0;
    bool failed = false, result = true;
    bool kernelCopy = io_->useCopyRange();
    QElapsedTimer clock;
    for (;;) {
        progress_.waitWhilePaused();
        if (progress_.cancelled()) {
            failed = true;
            result = false;
            break;
        }
        // One chunk. Bytes the kernel moved (kfill) are already in the
        // destination; bytes read into the buffer (bfill) are written below.
        qint64 kfill = 0, bfill = 0;
        int attempts = 0, readErr = 0;
        bool readFailed = false;
        clock.start();
        while (kfill + bfill < kCopyBufferSize) {
            const size_t want = size_t(kCopyBufferSize - kfill - bfill);
            ssize_t n;
            if (kernelCopy) {
                n = io_->copyRange(in, out, want);
                if (n < 0) {
                    // Not possible here, or a failure: read and write
                    // ourselves from here on, which also tells which side failed.
                    kernelCopy = false;
                    continue;
                }
                kfill += n;
            } else {
                if (!buffer)
                    buffer.reset(new char[kCopyBufferSize]);
                n = io_->read(in, buffer.get() + bfill, want);
                if (n < 0) {
                    readErr = errno;
                    n = 0;
                }
                bfill += n;
            }
            bytesRead += n;
            if (kfill + bfill == kCopyBufferSize || bytesRead >= srcSize)
                break;
            // Fewer bytes than asked while the file should hold more: a failed attempt.
            if (++attempts >= kReadTries) {
                readFailed = failed = true;
                break;
            }
        }
        const qint64 filled = kfill + bfill;
        if (filled > 0) {
            const qint64 readNs = clock.nsecsElapsed();
            reportChunk(filled, readNs, true);
            clock.start();
            qint64 off = 0;
            while (off < bfill) {
                const ssize_t w = io_->write(out, buffer.get() + off, size_t(bfill - off));
                if (w <= 0) {
                    failed = true;
                    if (writeError(w < 0 ? errno : ENOSPC))
                        result = false;
                    break;
                }
                off += w;
            }
            bytesWritten += kfill + off;
            if (off == bfill)
                reportChunk(filled, bfill > 0 ? clock.nsecsElapsed() : readNs, false);
        }
        if (readFailed) {
            QString text = QStringLiteral("File read error after ") + QString::number(kReadTries) +
                           QStringLiteral(" tries.\r") + shownPath(src.path);
            if (readErr)
                text += QLatin1Char('\r') + systemReason(readErr);
            if (okCancel(kAskReadError, text, MsgKind::Error))
                result = false;
        }
        if (failed || filled < kCopyBufferSize)
            break;
    }

    // 7. Times, permissions, and the copy on the disk before it replaces a
    // file (so that a crash cannot leave the name with neither), where the
    // file system does not see to that itself.
    // Room reserved beyond the end of a source that shrank meanwhile is
    // given back.
    if (!failed && reserved > bytesWritten)
        ::ftruncate(out, off_t(bytesWritten));
    if (attrsKnown) {
        const timespec times[2] = {sst.st_atim, sst.st_mtim};
        ::futimens(out, times);
        if (!modeAtCreation)
            ::fchmod(out, finalMode);
    }
    if (!failed && destExists && !platform::renameKeepsDataOrder(out) && io_->sync(out) != 0) {
        failed = true;
        if (writeError(errno))
            result = false;
    }
    struct stat written;
    const qint64 sizeOnDisk = ::fstat(out, &written) == 0 ? qint64(written.st_size) : -1;
    // A named copy is closed before it takes its name (a network file
    // system reports late write errors there); an unnamed one needs its
    // descriptor to be named.
    if (!unnamed) {
        const int closeRc = io_->close(out);
        out = -1;
        if (closeRc != 0 && !failed) {
            failed = true;
            if (writeError(errno))
                result = false;
        }
    }
    io_->close(in);
    const auto discard = [&] {
        if (out >= 0)
            io_->close(out);
        if (!unnamed)
            io_->unlinkAt(dest.dir, temp.constData(), 0);
    };

    // 8. The check: the byte counts and the size of the copy itself.
    const bool sizeDiffers = (srcSize >= 0 && bytesRead != srcSize) || sizeOnDisk != bytesRead;
    if (failed || sizeDiffers || bytesWritten != bytesRead) {
        if (!failed)
            message(shownPath(dest.path) + QStringLiteral(" not correctly copied"), MsgKind::Error);
        discard();
        if (!progress_.cancelled())
            countFailure();
        if (progress_.cancelled())
            result = false;
        return result;
    }

    // 9. The complete copy takes its name: over the old file when replacing
    // (an unnamed copy gets a temporary name for the moment of the rename),
    // otherwise only while the name is still free.
    int rc;
    if (unnamed && !destExists) {
        rc = io_->linkUnnamed(out, dest.dir, dest.name.constData());
    } else {
        rc = 0;
        bool linked = false;
        if (unnamed) {
            for (int tries = 0; tries < 16; ++tries) {
                temp = tempName(dest.name);
                rc = io_->linkUnnamed(out, dest.dir, temp.constData());
                if (rc == 0 || errno != EEXIST)
                    break;
            }
            linked = rc == 0;
        }
        if (rc == 0 && destExists) {
            rc = io_->renameAt(dest.dir, temp.constData(), dest.dir, dest.name.constData(), 0);
        } else if (rc == 0) {
            rc = renameNoReplace(io_, dest.dir, temp.constData(), dest.dir, dest.name.constData());
        }
        if (rc != 0 && linked) {
            const int err = errno;
            io_->unlinkAt(dest.dir, temp.constData(), 0);
            errno = err;
        }
    }
    if (rc != 0) {
        const int err = errno;
        discard();
        if (err == EEXIST && !destExists) {
            tlsCreateClash = true;   // appeared meanwhile: the caller asks first
            return true;
        }
        cannotCreate(dest.path, err);
        return true;
    }
    if (out >= 0)
        io_->close(out);
    if (ok)
        *ok = true;
    countDone();
    return result;
}

bool Transfer::copyLink(const Place& src, const Place& dest, const struct stat& st)
{
    QByteArray target(int(std::max<qint64>(st.st_size, 255) + 1), 0);
    const ssize_t n = ::readlinkat(src.dir, src.name.constData(), target.data(), size_t(target.size()));
    if (n < 0) {
        message(QStringLiteral("Cannot open ") + shownPath(src.path) + QLatin1Char('\r') + systemReason(errno),
                MsgKind::Information);
        countFailure();
        return false;
    }
    target.truncate(int(n));
    bool exists;
    const Decision d = askoverwrite(src, dest, &exists);
    if (d == Decision::EndTransfer) {
        stop_ = true;
        return false;
    }
    if (d == Decision::Skip)
        return false;
    struct stat ds;
    if (exists && io_->statAt(dest.dir, dest.name.constData(), &ds) == 0 && S_ISDIR(ds.st_mode)) {
        cannotCreate(dest.path, 0, QStringLiteral("It is a directory."));
        return false;
    }
    // The new link is made beside the old entry and then takes its name.
    QByteArray temp;
    int rc = -1;
    for (int tries = 0; tries < 16 && rc != 0; ++tries) {
        temp = tempName(dest.name);
        rc = ::symlinkat(target.constData(), dest.dir, temp.constData());
        if (rc != 0 && errno != EEXIST)
            break;
    }
    if (rc != 0) {
        cannotCreate(dest.path, errno);
        return false;
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(dest.dir, temp.constData(), times, AT_SYMLINK_NOFOLLOW);
    const int moved = exists ? io_->renameAt(dest.dir, temp.constData(), dest.dir, dest.name.constData(), 0)
                             : renameNoReplace(io_, dest.dir, temp.constData(), dest.dir, dest.name.constData());
    if (moved != 0) {
        const int err = errno;
        io_->unlinkAt(dest.dir, temp.constData(), 0);
        cannotCreate(dest.path, err);
        return false;
    }
    countDone();
    return true;
}

bool Transfer::copySpecial(const Place& src, const Place& dest, const struct stat& st)
{
    // Pipes, sockets and devices are never read; they are made anew where the
    // system allows it.
    struct stat d;
    if (io_->statAt(dest.dir, dest.name.constData(), &d) == 0) {
        message(QStringLiteral("Cannot create ") + shownPath(dest.path) +
                    QStringLiteral("\rA file of that name already exists."),
                MsgKind::Information);
        countFailure();
        return false;
    }
    if (::mknodat(dest.dir, dest.name.constData(), st.st_mode, st.st_rdev) != 0) {
        message(QStringLiteral("Cannot copy ") + shownPath(src.path) + QStringLiteral("\rIt is not a regular file (") +
                    systemReason(errno) + QStringLiteral(")."),
                MsgKind::Information);
        countFailure();
        return false;
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(dest.dir, dest.name.constData(), times, AT_SYMLINK_NOFOLLOW);
    countDone();
    return true;
}

void Transfer::copyEntry(const Place& src, const Place& dest, const struct stat& st)
{
    if (S_ISDIR(st.st_mode)) {
        copyTree(src, dest, st, move_);
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        if (copyLink(src, dest, st) && move_)
            removeSource(src);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        if (copySpecial(src, dest, st) && move_)
            removeSource(src);
        return;
    }
    progress_.setFileName(shownPath(baseName(src.path)));
    // Inside a directory this transfer made nothing can be in the way, so
    // the question is skipped; should a file take the name meanwhile, the
    // question is asked after all.
    bool ask = !freshDest_;
    for (int round = 0; round < 2; ++round) {
        bool exists = false;
        if (ask) {
            const Decision d = askoverwrite(src, dest, &exists);
            if (d == Decision::EndTransfer) {
                stop_ = true;
                return;
            }
            if (d == Decision::Skip)
                return;
            struct stat ds;
            if (exists && io_->statAt(dest.dir, dest.name.constData(), &ds) == 0 && S_ISDIR(ds.st_mode)) {
                // A destination that is a directory cannot be replaced by a file.
                cannotCreate(dest.path, 0, QStringLiteral("It is a directory."));
                return;
            }
        }
        if (pool_) {
            submitFile(FileJob{src, dest, exists, st, move_});
            return;
        }
        bool ok = false;
        if (!copyFileTo(src, dest, exists, st.st_size, &ok, !ask))
            stop_ = true;
        if (!tlsCreateClash) {
            if (ok && move_)
                removeSource(src);
            return;
        }
        ask = true;
    }
    cannotCreate(dest.path, EEXIST);
}

bool Transfer::removeSource(const Place& src)
{
    if (io_->unlinkAt(src.dir, src.name.constData(), 0) == 0)
        return true;
    message(QStringLiteral("Cannot remove ") + shownPath(src.path) + QLatin1Char('\r') + systemReason(errno) +
                QStringLiteral("\rThe copy at the destination is complete."),
            MsgKind::Error);
    countFailure();
    return false;
}

// A tree is copied (or moved, or merged by a move) through the program's one
// walk, started at the top directory of the tree. Each directory met is made
// at the destination when its entry is visited (beginTree), its entries are
// copied as the walk visits them, and it is finished (its mode and times, and
// after a move the source removed) when the walk leaves it (endTree).
class Transfer::TreeWalker : public platform::WalkVisitor {
public:
    explicit TreeWalker(Transfer& t) : t_(t) {}

    platform::WalkStep entry(const platform::WalkEntry& e) override
    {
        t_.progress_.waitWhilePaused();
        if (t_.stopping())
            return platform::WalkStep::Stop;
        t_.unwindTo(size_t(e.depth));   // directories the walk could not finish (their parent vanished)
        TreeFrame& f = t_.frames_.back();
        const QByteArray n(e.name);
        const Place s{e.dirfd, n, platform::makefullname(f.srcPath, fsName(n))};
        struct stat cst;
        if (t_.io_->statAt(s.dir, e.name, &cst) != 0) {
            // Gone meanwhile is no loss; any other failure is reported.
            if (errno != ENOENT) {
                t_.message(QStringLiteral("Cannot open ") + shownPath(s.path) + QLatin1Char('\r') +
                               systemReason(errno),
                           MsgKind::Information);
                t_.countFailure();
            }
            return platform::WalkStep::Continue;
        }
        const Place d{f.to, n, platform::makefullname(f.destPath, fsName(n))};
        if (S_ISDIR(cst.st_mode))
            t_.drainFiles();   // this directory's files are done before the walk goes down
        t_.freshDest_ = f.fresh;
        const size_t depth = t_.frames_.size();
        if (f.move && f.fresh) {
            // A new directory on the other volume: copy, check, remove.
            const bool wasMove = t_.move_;
            t_.move_ = true;
            t_.copyEntry(s, d, cst);
            t_.move_ = wasMove;
        } else if (f.move) {
            // Inside a tree being merged by a move: each entry is renamed
            // where it can be.
            t_.moveEntry(s, d, cst);
        } else {
            t_.copyEntry(s, d, cst);
        }
        if (t_.frames_.size() == depth)
            return platform::WalkStep::Continue;
        // A directory begun: the walk goes into it (when it is one still).
        if (e.type == platform::EntryType::Directory)
            return platform::WalkStep::Descend;
        t_.frames_.back().entered = true;
        t_.endTree();
        return platform::WalkStep::Continue;
    }

    void beforeRead(const QByteArray&, int) override { t_.frames_.back().entered = true; }

    void leave(int dirfd, const QByteArray&, int depth) override
    {
        t_.drainFiles();
        t_.unwindTo(size_t(depth) + 1);
        // Sources moved out of this directory whole go now that it is done.
        TreeFrame& f = t_.frames_.back();
        if (dirfd >= 0 && !t_.stopping())
            for (const QByteArray& n : std::as_const(f.removeAfter))
                t_.io_->unlinkAt(dirfd, n.constData(), AT_REMOVEDIR);   // fails, as it should, when something was left
        f.removeAfter.clear();
        t_.endTree();
    }

    void unreadable(const QByteArray& path, int error) override
    {
        TreeFrame& f = t_.frames_.back();
        t_.message(QStringLiteral("Cannot open ") + shownPath(f.srcPath) + QLatin1Char('\r') + systemReason(error),
                   MsgKind::Information);
        t_.countFailure();
        Q_UNUSED(path);
        if (!f.entered && t_.frames_.size() > 1) {
            f.entered = true;
            t_.endTree();   // never entered: finished here
        }
    }

    void skipped(const QByteArray&, platform::SkipReason) override
    {
        // A bind mount that leads back into the tree: not copied again.
        TreeFrame& f = t_.frames_.back();
        t_.message(QStringLiteral("Cannot copy ") + shownPath(f.srcPath) +
                       QStringLiteral("\rIt leads back into a folder being copied."),
                   MsgKind::Information);
        t_.countFailure();
        f.entered = true;
        t_.endTree();
    }

private:
    Transfer& t_;
};

bool Transfer::beginTree(const Place& src, const Place& dest, const struct stat& st, bool move)
{
    struct stat ds;
    const bool exists = io_->statAt(dest.dir, dest.name.constData(), &ds) == 0;
    if (exists && !S_ISDIR(ds.st_mode)) {
        cannotCreate(dest.path, 0, QStringLiteral("A file of that name already exists."));
        return false;
    }
    // A new directory is made with its own mode (plus the owner's rights
    // needed to fill it), so that an interruption leaves it as it should be.
    const mode_t mode = st.st_mode & 07777;
    if (!exists && io_->mkdirAt(dest.dir, dest.name.constData(), mode | S_IRWXU) != 0) {
        cannotCreate(dest.path, errno);
        return false;
    }
    const int to = io_->openDir(dest.dir, dest.name.constData());
    if (to < 0) {
        cannotCreate(dest.path, errno);
        return false;
    }
    if (!exists)
        ::fchmod(to, mode | S_IRWXU);
    TreeFrame f;
    f.to = to;
    f.srcDir = src.dir;
    f.srcName = src.name;
    f.srcPath = src.path;
    f.destPath = dest.path;
    f.st = st;
    f.exists = exists;
    f.move = move;
    f.fresh = !exists;
    frames_.push_back(std::move(f));
    return true;
}

void Transfer::endTree()
{
    TreeFrame f = std::move(frames_.back());
    frames_.pop_back();
    // A folder that was there before keeps its own mode and times.
    if (!f.exists) {
        ::fchmod(f.to, f.st.st_mode & 07777);
        const timespec times[2] = {f.st.st_atim, f.st.st_mtim};
        ::futimens(f.to, times);
    }
    io_->close(f.to);
    if (!f.move || stopping())
        return;
    if (frames_.empty())
        io_->unlinkAt(f.srcDir, f.srcName.constData(), AT_REMOVEDIR);   // fails, as it should, when something was left
    else
        frames_.back().removeAfter << f.srcName;   // when the walk has left its parent
}

void Transfer::unwindTo(size_t depth)
{
    if (frames_.size() > std::max<size_t>(depth, 1))
        drainFiles();
    while (frames_.size() > std::max<size_t>(depth, 1)) {
        frames_.back().entered = true;
        endTree();
    }
}

void Transfer::copyTree(const Place& src, const Place& dest, const struct stat& st, bool move)
{
    const size_t outer = frames_.size();
    if (!beginTree(src, dest, st, move))
        return;
    if (outer > 0)
        return;   // inside a walk: the walk goes into it
    // The top of a tree: walk it.
    const bool wasFresh = freshDest_;
    TreeWalker w(*this);
    platform::WalkOptions o;
    o.sameVolume = false;       // a copy takes what is mounted below, as cp -r does
    o.sortNames = true;         // in the order a sequential copy meets them
    o.entriesBeforeSubdirectories = false;
    // Files in flight on threads of their own, where nothing else can be
    // in the way: the real file system (faults are injected one file at a
    // time), and a walk on a thread of its own (the threads bring their
    // questions to the window's thread, which must be free to answer).
    QCoreApplication* app = QCoreApplication::instance();
    const bool inFlight = io_ == defaultFileIO() && app && QThread::currentThread() != app->thread();
    if (inFlight)
        startPool();
    platform::walkTree(src.dir, src.name, fsPath(src.path), o, w);
    if (inFlight)
        stopPool();
    // Stopped or not, every directory begun is finished.
    while (!frames_.empty()) {
        frames_.back().entered = true;
        endTree();
    }
    freshDest_ = wasFresh;
}

bool Transfer::moveEntry(const Place& src, const Place& dest, const struct stat& st)
{
    struct stat ds;
    const bool exists = io_->statAt(dest.dir, dest.name.constData(), &ds) == 0;
    const auto moveFailed = [&](int err) {
        message(QStringLiteral("Cannot move ") + shownPath(src.path) + QLatin1Char('\r') + systemReason(err),
                MsgKind::Error);
        countFailure();
        return false;
    };
    if (!exists) {
        const int rc = renameNoReplace(io_, src.dir, src.name.constData(), dest.dir, dest.name.constData());
        if (rc == 0) {
            countDone();
            return true;
        }
        if (errno != EXDEV)
            return moveFailed(errno);
        const bool wasMove = move_;
        move_ = true;
        copyEntry(src, dest, st);
        move_ = wasMove;
        return true;
    }
    // The destination exists.
    if (S_ISDIR(st.st_mode) && S_ISDIR(ds.st_mode)) {
        copyTree(src, dest, st, true);   // merge, entry by entry
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        cannotCreate(dest.path, 0, QStringLiteral("A file of that name already exists."));
        return false;
    }
    bool exists2;
    const Decision d = askoverwrite(src, dest, &exists2);
    if (d == Decision::EndTransfer) {
        stop_ = true;
        return false;
    }
    if (d == Decision::Skip)
        return false;
    if (S_ISDIR(ds.st_mode)) {
        cannotCreate(dest.path, 0, QStringLiteral("It is a directory."));
        return false;
    }
    if (!S_ISLNK(ds.st_mode) && !(ds.st_mode & S_IWUSR)) {
        const bool yes = confirmUi(QStringLiteral("Verify"), QStringLiteral("Copy over read-only file"),
                                   shownPath(dest.path) +
                                       QStringLiteral(" already exists \rand is marked 'READ ONLY'. \r\r"
                                                      "Are you sure you want to copy over it?"));
        if (!yes)
            return false;
    }
    if (io_->renameAt(src.dir, src.name.constData(), dest.dir, dest.name.constData(), 0) == 0) {
        countDone();
        return true;
    }
    if (errno != EXDEV)
        return moveFailed(errno);
    // Across volumes: the copy replaces the destination (already agreed to)
    // only when it is complete; then the source goes.
    const bool wasMove = move_;
    const OverwriteState saved = overwrite;
    overwrite.replaceAll = true;   // the question has been answered for this file
    if (!S_ISLNK(ds.st_mode) && !(ds.st_mode & S_IWUSR)) {
        agreedDev_ = ds.st_dev;
        agreedIno_ = ds.st_ino;
    }
    move_ = true;
    copyEntry(src, dest, st);
    move_ = wasMove;
    overwrite = saved;
    agreedDev_ = 0;
    agreedIno_ = 0;
    return true;
}

TransferResult Transfer::run(const QStringList& sources, const QString& destDir, Operation op)
{
    result_ = TransferResult();
    stop_ = false;
    freshDest_ = false;
    move_ = false;
    const bool copy = op == Operation::Copy;
    const QString destCanon = canonicalDir(destDir);
    struct stat destSt;
    const bool destKnown = ::stat(fsPath(destDir).constData(), &destSt) == 0;

    // Total: every file that will pass through the copy loop.
    QStringList sized;
    for (const QString& s : sources) {
        if (stopping())
            break;
        progress_.setFileName(shownPath(baseName(s)));
        struct stat st;
        if (io_->statAt(AT_FDCWD, fsPath(s).constData(), &st) != 0)
            continue;
        if (copy || !destKnown || st.st_dev != destSt.st_dev)
            sized << s;
    }
    progress_.totalTotal = 2 * totalSize(sized);
    progress_.totalDone = 0;
    if (view && !abandoned_.load() && !stopping()) {
        runOnUiThread([&] {
            view->showPreparing(false);
            view->showProgress(&progress_, &ui_);
        });
    }

    Fd destFd(io_->openDirPath(fsPath(destDir).constData()));
    if (!destFd.ok()) {
        message(QStringLiteral("Cannot open ") + shownPath(destDir) + QLatin1Char('\r') + systemReason(errno),
                MsgKind::Information);
        countFailure();
        result_.stopped = true;
        return result_;
    }
    Fd parentFd;
    QString parentPath;
    for (const QString& srcPath : sources) {
        progress_.waitWhilePaused();
        if (stopping())
            break;
        const QString parent = dirName(srcPath);
        if (!parentFd.ok() || parent != parentPath) {
            parentFd.reset(io_->openDirPath(fsPath(parent).constData()));
            parentPath = parent;
        }
        const QString name = baseName(srcPath);
        const Place src{parentFd.get(), fsPath(name), srcPath};
        struct stat st;
        if (!parentFd.ok() || io_->statAt(src.dir, src.name.constData(), &st) != 0) {
            message(QStringLiteral("Cannot open ") + shownPath(srcPath) + QLatin1Char('\r') + systemReason(errno),
                    MsgKind::Information);
            countFailure();
            continue;
        }
        const Place dest{destFd.get(), src.name, platform::makefullname(destDir, name)};
        // Over itself: the same name, or another name of the same file.
        struct stat ds;
        const bool destExists = io_->statAt(dest.dir, dest.name.constData(), &ds) == 0;
        if (dest.path == srcPath || (destExists && ds.st_dev == st.st_dev && ds.st_ino == st.st_ino)) {
            message(copy ? QStringLiteral("Cannot copy file over itself") : QStringLiteral("Cannot move file over itself"),
                    MsgKind::Information);
            stop_ = true;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            const QString srcCanon = canonicalDir(srcPath);
            if (destCanon == srcCanon || destCanon.startsWith(srcCanon + QLatin1Char('/'))) {
                message((copy ? QStringLiteral("Cannot copy ") : QStringLiteral("Cannot move ")) + shownPath(srcPath) +
                            QStringLiteral(" into itself"),
                        MsgKind::Information);
                stop_ = true;
                break;
            }
        }
        if (copy)
            copyEntry(src, dest, st);
        else
            moveEntry(src, dest, st);
        if (S_ISDIR(st.st_mode)) {
            struct stat after;
            if (!destExists && io_->statAt(dest.dir, dest.name.constData(), &after) == 0 && S_ISDIR(after.st_mode))
                result_.dirsCreated << dest.path;
            if (!copy && io_->statAt(src.dir, src.name.constData(), &after) != 0)
                result_.dirsRemoved << srcPath;
        }
    }
    result_.cancelled = progress_.cancelled();
    result_.stopped = stopping();
    return result_;
}

TransferResult runTransfer(UserInterface& ui, const QStringList& sources, const QString& destDir, Operation op,
                           ProgressView* view, FileIO* io, bool sourceIsOptical, ProgressState* state)
{
    // The transfer and its progress belong to the job, which its thread
    // keeps alive should the command stop waiting for it.
    struct Job {
        ProgressState own;
        std::unique_ptr<Transfer> transfer;
        TransferResult result;
        std::atomic<bool> done{false};
    };
    auto job = std::make_shared<Job>();
    ProgressState& progress = state ? *state : job->own;
    job->transfer = std::make_unique<Transfer>(ui, progress, io);
    Transfer& t = *job->transfer;
    t.view = view;
    t.sourceIsOptical = sourceIsOptical;
    if (view && sources.size() > 201)
        view->showPreparing(true);   // while the sizes are summed
    std::thread([job, sources, destDir, op] {
        job->result = job->transfer->run(sources, destDir, op);
        job->done.store(true);
    }).detach();

    // The progress window with its Cancel shows after the usual short delay,
    // while the sources are still being looked at and summed.
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock, sinceCancel;
    clock.start();
    bool shown = false, abandoned = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (job->done.load()) {
            loop.quit();
            return;
        }
        if (view && !shown && clock.elapsed() >= kShowProgressAfterMs) {
            shown = true;
            view->showProgress(&progress, &ui);
        }
        if (progress.cancelled()) {
            if (!sinceCancel.isValid()) {
                sinceCancel.start();
            } else if (sinceCancel.elapsed() >= kAbandonAfterCancelMs) {
                abandoned = true;
                loop.quit();
            }
        }
    });
    poll.start(15);
    if (!job->done.load())
        loop.exec();
    poll.stop();
    if (view) {
        view->showPreparing(false);
        view->endProgress(&progress);
    }
    if (abandoned) {
        t.abandon();
        TransferResult r;
        r.cancelled = true;
        r.stopped = true;
        return r;
    }
    return job->result;
}

}  // namespace zx

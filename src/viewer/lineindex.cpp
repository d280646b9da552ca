// The background line count: breaks before each block of the file.
#include "viewer/lineindex.h"

#include <QByteArray>
#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace zx::viewer {

// Count state shared with one counting thread; each start() makes a new one, so a thread from an
// earlier start writes only into its own, stopped copy.
struct LineIndex::Shared {
    std::mutex m;
    // Atomic, so the counting loop reads it without the lock.
    std::atomic<bool> stop{false};
    qint64 size = 0;
    // Bytes counted so far: a multiple of the block size except after the file's last, shorter
    // chunk.
    qint64 counted = 0;
    bool done = false;
    bool lastUnterminated = false;
    // One entry per block counted, never decreasing, which lets blockOfBreak binary-search it.
    std::vector<qint64> before;   // breaks before block i
    qint64 total = 0;
    std::function<void()> post;
    bool posted = false;
};

LineIndex::LineIndex(qint64 blockSize, QObject* parent) : QObject(parent), blockSize_(blockSize) {}

LineIndex::~LineIndex() { stop(); }

// The thread is not joined; clearing post stops it posting to this object, and it closes its
// descriptor itself.
void LineIndex::stop()
{
    if (!d)
        return;
    std::lock_guard<std::mutex> l(d->m);
    d->stop = true;
    d->post = nullptr;
}

// Takes ownership of fd: the counting thread closes it when it finishes or is stopped.
void LineIndex::start(int fd, qint64 size, Encoding e, bool appended)
{
    // What was counted of a file that only grew is kept, up to its last whole block.
    std::vector<qint64> kept;
    if (appended && d) {
        std::lock_guard<std::mutex> l(d->m);
        // For example, blocks of 65536 and a count that ended at 200000 bytes: 3 whole blocks,
        // before holds 4 entries, so k is 3.
        const qint64 k = std::min<qint64>(d->counted / blockSize_, qint64(d->before.size()) - 1);
        // k must be above 0 and the kept blocks must still lie within the new size; otherwise
        // counting starts from the beginning.
        if (k > 0 && k * blockSize_ <= size)
            kept.assign(d->before.begin(), d->before.begin() + k + 1);
    }
    // Stopped before d is replaced, so the old thread, which still holds its own Shared, posts
    // nothing more.
    stop();
    d = std::make_shared<Shared>();
    d->size = size;
    d->post = [this] { QMetaObject::invokeMethod(this, &LineIndex::deliver, Qt::QueuedConnection); };
    qint64 startOff = 0, startTotal = 0;
    if (!kept.empty()) {
        // The entry for block k is both the starting total and the block counting resumes at, so
        // it is popped and that block counted again.
        startTotal = kept.back();
        kept.pop_back();
        startOff = qint64(kept.size()) * blockSize_;
        d->before = kept;
        d->counted = startOff;
        d->total = startTotal;
    }
    const qint64 bs = blockSize_;
    std::thread([s = d, fd, size, e, bs, startOff, startTotal] {
        // Behind everything else on the machine: the count is never urgent.
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 15);
        constexpr qint64 kChunkBlocks = 16;
        // Each read covers 16 blocks, 1 MB with 64 KB blocks.
        QByteArray buf(bs * kChunkBlocks, Qt::Uninitialized);
        qint64 off = startOff, total = startTotal;
        char last = '\n', lastHi = 0;
        auto lastPost = std::chrono::steady_clock::now();
        while (off < size && !s->stop) {
            const qint64 want = std::min<qint64>(buf.size(), size - off);
            qint64 got = 0;
            while (got < want) {
                const ssize_t n = ::pread(fd, buf.data() + got, size_t(want - got), off_t(off + got));
                // EINTR is retried; an error or end of file stops the fill with what was read.
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += n;
            }
            std::vector<qint64> counts;
            for (qint64 b = 0; b < got; b += bs) {
                // Each block's entry is the total before its own breaks are added.
                counts.push_back(total);
                const qint64 len = std::min(bs, got - b);
                total += countBreaks(buf.constData() + b, len, off + b, e);
            }
            if (got > 0) {
                last = buf.at(got - 1);
                // The final two bytes read are kept for the check, below, of whether the last line
                // ends in a break.
                lastHi = got >= 2 ? buf.at(got - 2) : 0;
            }
            off += got;
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard<std::mutex> l(s->m);
            s->before.insert(s->before.end(), counts.begin(), counts.end());
            s->counted = off;
            s->total = total;
            // The counts from this partial chunk were already published above.
            if (got < want)
                break;   // the file ended early (it shrank)
            // Progress is posted at most every 200 ms, and only while none is queued.
            if (s->post && !s->posted && now - lastPost > std::chrono::milliseconds(200)) {
                s->posted = true;
                lastPost = now;
                s->post();
            }
        }
        ::close(fd);
        std::lock_guard<std::mutex> l(s->m);
        // A stopped count is never marked done.
        if (s->stop)
            return;
        s->done = true;
        // size becomes what was actually read, less than asked when the file shrank.
        s->size = off;
        bool ends;
        if (unitSize(e) == 1)
            ends = last == '\n';
        else
            ends = (e == Encoding::Utf16LE ? (lastHi == '\n' && last == 0) : (lastHi == 0 && last == '\n'));
        // An empty file has no lines; a last line without a break adds one to lines().
        s->lastUnterminated = off > 0 && !ends;
        if (s->post && !s->posted) {
            s->posted = true;
            s->post();
        }
    }).detach();
}

void LineIndex::deliver()
{
    if (!d)
        return;
    {
        std::lock_guard<std::mutex> l(d->m);
        // Cleared before the emit, so progress posted during the handlers queues a new delivery.
        d->posted = false;
    }
    Q_EMIT progressed();
}

bool LineIndex::done() const
{
    if (!d)
        return false;
    std::lock_guard<std::mutex> l(d->m);
    return d->done;
}

qint64 LineIndex::counted() const
{
    if (!d)
        return 0;
    std::lock_guard<std::mutex> l(d->m);
    return d->counted;
}

qint64 LineIndex::fileSize() const
{
    if (!d)
        return 0;
    std::lock_guard<std::mutex> l(d->m);
    return d->size;
}

qint64 LineIndex::lines() const
{
    if (!d)
        return 0;
    std::lock_guard<std::mutex> l(d->m);
    return d->total + (d->lastUnterminated ? 1 : 0);
}

bool LineIndex::breaksBefore(qint64 index, qint64* count) const
{
    if (!d || index < 0)
        return false;
    std::lock_guard<std::mutex> l(d->m);
    // Once done, the index just past the last block yields the total, the breaks before the end.
    if (index < qint64(d->before.size())) {
        *count = d->before[size_t(index)];
        return true;
    }
    if (d->done && index == qint64(d->before.size())) {
        *count = d->total;
        return true;
    }
    return false;
}

// Finds the block that holds break n (counted from 1) and the number of breaks before that block.
bool LineIndex::blockOfBreak(qint64 n, qint64* index, qint64* before) const
{
    if (!d || n < 1)
        return false;
    std::lock_guard<std::mutex> l(d->m);
    // Known only when a later block (or the end) shows the break was counted.
    if (n > d->total)
        return false;
    // The last block with fewer than n breaks before it.
    auto it = std::lower_bound(d->before.begin(), d->before.end(), n);
    // lower_bound returns begin when no block has been recorded yet.
    if (it == d->before.begin())
        return false;
    --it;
    *index = it - d->before.begin();
    *before = *it;
    return true;
}

}  // namespace zx::viewer

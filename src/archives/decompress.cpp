// gzip and xz decompressed on a thread of their own (see decompress.h).
#include "archives/decompress.h"

#include "archives/archive.h"

#include <QHash>
#include <QMutex>
#include <archive.h>
#include <lzma.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zx::archives {

namespace {

// Picked by openDecompressed from the file's first bytes; run() uses it to choose between gunzip
// and unxz.
enum class Codec { Gzip, Xz };

// A producer and a consumer share this object. The constructor starts a thread that decodes into
// kChunk-byte buffers queued in ready_. next(), called through libarchive's read callback on the
// reader's thread, takes those buffers in order. Both sides meet under m_ and cv_. free_ recycles
// spent buffers, so steady decoding allocates nothing new. The object owns fd_.
class Decompressor {
public:
    Decompressor(int fd, Codec codec) : fd_(fd), codec_(codec) { thread_ = std::thread([this] { run(); }); }
    // Setting stop_ and notifying has three effects: it wakes a producer blocked in takeBuffer, it
    // makes hand refuse further buffers, and it ends the decode loops at their next stopped()
    // check, so join cannot hang. The descriptor is closed only after join, because the thread may
    // still be reading it.
    ~Decompressor()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
        ::close(fd_);
    }

    // The next piece of decompressed data: its length, 0 at the end, -1 on error.
    la_ssize_t next(const void** buf)
    {
        std::unique_lock<std::mutex> l(m_);
        // libarchive may use the buffer handed out last time until it calls again, so only now
        // does that buffer go back to free_. The notify lets a producer waiting for room go on.
        if (!current_.empty()) {
            free_.push_back(std::move(current_));
            current_.clear();
            cv_.notify_all();
        }
        // Buffers already queued are delivered before the end is reported: only an empty ready_
        // turns done_ into 0, or into -1 when failed_ is set.
        cv_.wait(l, [&] { return !ready_.empty() || done_; });
        if (ready_.empty())
            return failed_ ? -1 : 0;
        current_ = std::move(ready_.front());
        ready_.pop_front();
        // Taking a buffer out of ready_ may bring it below kAhead, which a producer in takeBuffer
        // waits for.
        cv_.notify_all();
        *buf = current_.data();
        return la_ssize_t(current_.size());
    }

    qint64 consumed() const { return consumed_.load(); }

private:
    // Each buffer is 1 MiB (1 << 20). With kAhead = 8, the producer runs at most 8 buffers ahead
    // of the reader, plus the one held in current_ and the one being filled.
    static constexpr size_t kChunk = 1 << 20;
    static constexpr size_t kAhead = 8;

    std::vector<char> takeBuffer()
    {
        std::unique_lock<std::mutex> l(m_);
        // Blocks while kAhead buffers wait unread. Once stop_ is set it still returns a buffer, so
        // the decode loop can reach its stopped() check and end.
        cv_.wait(l, [&] { return ready_.size() < kAhead || stop_; });
        std::vector<char> b;
        if (!free_.empty()) {
            b = std::move(free_.back());
            free_.pop_back();
        }
        b.resize(kChunk);
        return b;
    }
    // Trims b to the bytes actually filled and queues it. It returns false once stop_ is set,
    // which tells the decoder to quit; the buffer is then dropped.
    bool hand(std::vector<char>& b, size_t used)
    {
        b.resize(used);
        std::lock_guard<std::mutex> l(m_);
        if (stop_)
            return false;
        ready_.push_back(std::move(b));
        cv_.notify_all();
        return true;
    }
    void finish(bool failed)
    {
        std::lock_guard<std::mutex> l(m_);
        done_ = true;
        failed_ = failed;
        cv_.notify_all();
    }
    bool stopped()
    {
        std::lock_guard<std::mutex> l(m_);
        return stop_;
    }
    // Reads the next compressed piece; 0 at the end, -1 on error.
    ssize_t readIn(std::vector<unsigned char>& in)
    {
        while (true) {
            const ssize_t n = ::read(fd_, in.data(), in.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0)
                consumed_ += n;
            return n;
        }
    }

    void run()
    {
        const bool ok = codec_ == Codec::Gzip ? gunzip() : unxz();
        finish(!ok);
    }

    bool gunzip()
    {
        z_stream z{};
        // 15 + 32 asks zlib for the largest window with automatic detection of a gzip or zlib
        // header.
        if (inflateInit2(&z, 15 + 32) != Z_OK)
            return false;
        std::vector<unsigned char> in(kChunk);
        // ended records whether the last inflate call closed a member. It decides whether end of
        // input, or trailing bytes, count as a clean end.
        bool ok = true, ended = false;
        std::vector<char> out = takeBuffer();
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        while (ok && !stopped()) {
            if (z.avail_in == 0) {
                const ssize_t n = readIn(in);
                if (n < 0) {
                    ok = false;
                    break;
                }
                if (n == 0) {
                    ok = ended;   // a stream cut short is damaged
                    break;
                }
                z.next_in = in.data();
                z.avail_in = uInt(n);
            }
            // Z_BUF_ERROR only means no progress was possible for lack of input or output room.
            // The loop then reads more input or hands over the full buffer.
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                // Several gzip members may follow one another: go on with the next.
                ended = true;
                inflateReset(&z);
            } else if (r == Z_OK) {
                ended = false;
            } else if (r != Z_BUF_ERROR) {
                // After a complete member, what follows (padding) is ignored, as gzip does.
                ok = ended;
                break;
            }
            if (z.avail_out == 0) {
                if (!hand(out, out.size()))
                    break;
                out = takeBuffer();
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = uInt(out.size());
            }
        }
        // Whatever ended the loop, the partly filled buffer is handed over so the reader gets
        // every decoded byte; after a stop, hand drops it.
        const size_t used = out.size() - z.avail_out;
        if (used > 0)
            hand(out, used);
        inflateEnd(&z);
        return ok;
    }

    bool unxz()
    {
        lzma_stream s = LZMA_STREAM_INIT;
        // Threaded xz decoder. LZMA_CONCATENATED accepts several streams back to back, and the
        // thread count follows workerCount(). memlimit_threading caps memory for threaded decoding
        // at 1 GiB (1 << 30), and memlimit_stop sets no hard limit.
        lzma_mt mt{};
        mt.flags = LZMA_CONCATENATED;
        mt.threads = uint32_t(workerCount());
        mt.memlimit_threading = quint64(1) << 30;
        mt.memlimit_stop = UINT64_MAX;
        if (lzma_stream_decoder_mt(&s, &mt) != LZMA_OK)
            return false;
        std::vector<unsigned char> in(kChunk);
        std::vector<char> out = takeBuffer();
        s.next_out = reinterpret_cast<uint8_t*>(out.data());
        s.avail_out = out.size();
        bool ok = true;
        lzma_action action = LZMA_RUN;
        while (!stopped()) {
            // After end of input, action becomes LZMA_FINISH and no more reads happen. lzma_code
            // then runs on empty input until the stream ends or returns an error, which fails the
            // decode.
            if (s.avail_in == 0 && action == LZMA_RUN) {
                const ssize_t n = readIn(in);
                if (n < 0) {
                    ok = false;
                    break;
                }
                if (n == 0)
                    action = LZMA_FINISH;
                s.next_in = in.data();
                s.avail_in = size_t(n);
            }
            const lzma_ret r = lzma_code(&s, action);
            // A buffer is handed over when it is full or when the stream ends. The loop stops
            // after the final hand, or when hand refuses because a stop was asked.
            if (s.avail_out == 0 || r == LZMA_STREAM_END) {
                if (!hand(out, out.size() - s.avail_out))
                    break;
                if (r == LZMA_STREAM_END)
                    break;
                out = takeBuffer();
                s.next_out = reinterpret_cast<uint8_t*>(out.data());
                s.avail_out = out.size();
            }
            if (r != LZMA_OK && r != LZMA_STREAM_END) {
                ok = false;
                break;
            }
        }
        lzma_end(&s);
        return ok;
    }

    int fd_;
    Codec codec_;
    std::atomic<qint64> consumed_{0};
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::vector<char>> ready_;
    std::vector<std::vector<char>> free_;
    std::vector<char> current_;
    bool stop_ = false, done_ = false, failed_ = false;
    std::thread thread_;
};

// registry maps each libarchive reader to its Decompressor so compressedBytesRead can find it.
// registryLock serialises inserts, removals and lookups made from different threads.
QMutex registryLock;
QHash<archive*, Decompressor*>& registry()
{
    static QHash<archive*, Decompressor*> r;
    return r;
}

// Passes next()'s length through to libarchive. A negative length also records an EIO error whose
// message archive_error_string will return.
la_ssize_t readCallback(archive* a, void* d, const void** buf)
{
    const la_ssize_t n = static_cast<Decompressor*>(d)->next(buf);
    if (n < 0)
        archive_set_error(a, EIO, "The compressed data is damaged");
    return n;
}

// The entry is removed before the delete, so compressedBytesRead never finds a freed Decompressor.
// Deleting stops and joins the thread and closes the file.
int closeCallback(archive* a, void* d)
{
    {
        QMutexLocker l(&registryLock);
        registry().remove(a);
    }
    delete static_cast<Decompressor*>(d);
    return ARCHIVE_OK;
}

}  // namespace

// pread takes the first six bytes without moving the file offset, to choose the codec: the two
// gzip magic bytes or the six-byte xz stream header. Anything else closes the descriptor and
// returns 1, leaving a unopened.
int openDecompressed(archive* a, const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    unsigned char head[6] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    Codec codec;
    if (n >= 2 && head[0] == 0x1f && head[1] == 0x8b)
        codec = Codec::Gzip;
    else if (n == 6 && std::memcmp(head, "\xfd" "7zXZ\0", 6) == 0)
        codec = Codec::Xz;
    else {
        ::close(fd);
        return 1;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The Decompressor takes over fd and starts decoding at once. It is registered before
    // archive_read_open, so compressedBytesRead works as soon as reading starts.
    auto* d = new Decompressor(fd, codec);
    {
        QMutexLocker l(&registryLock);
        registry().insert(a, d);
    }
    return archive_read_open(a, d, nullptr, readCallback, closeCallback);
}

// Returns -1 when a was not opened through openDecompressed, or has already been closed.
qint64 compressedBytesRead(archive* a)
{
    QMutexLocker l(&registryLock);
    Decompressor* d = registry().value(a);
    return d ? d->consumed() : -1;
}

}  // namespace zx::archives

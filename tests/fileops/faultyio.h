#pragma once
// A FileIO that injects faults: failing or short reads, a disk that fills
// up, failing writes, look-ups that fail, and a hook after each write.

#include "fileops/fileio.h"

#include <QFile>
#include <QList>
#include <fcntl.h>
#include <QMap>
#include <sys/stat.h>
#include <cerrno>
#include <functional>

namespace zx::test {

class FaultyIO : public FileIO {
public:
    FaultyIO() { copyRangeEnabled = false; }

    // Reads: once `readFailAt` bytes of a file have been read, the next
    // `readFailures` reads fail (-1 with readErrno, or 0 bytes when
    // shortInsteadOfError). `maxRead` caps every read.
    qint64 readFailAt = -1;
    int readFailures = 0;
    int readErrno = EIO;
    bool shortInsteadOfError = false;
    size_t maxRead = 0;
    // Writes: at most `diskSpace` bytes fit in all; a write beyond fails
    // with ENOSPC after writing what fits. `writeFailAt`: a write reaching
    // that offset of a file fails with writeErrno.
    qint64 diskSpace = -1;
    qint64 writeFailAt = -1;
    int writeErrno = EIO;
    std::function<void(qint64 writtenTotal)> afterWrite;
    // Look-ups: statAt of a name in `statFailNames` fails with statErrno.
    QList<QByteArray> statFailNames;
    int statErrno = EIO;

    int readCalls = 0, failedReads = 0;
    qint64 written = 0;

    int openRead(int dirfd, const char* name) override
    {
        const int fd = FileIO::openRead(dirfd, name);
        if (fd >= 0)
            offsets_[fd] = 0;
        return fd;
    }
    int createUnnamed(int dirfd, mode_t mode) override
    {
        const int fd = FileIO::createUnnamed(dirfd, mode);
        if (fd >= 0) {
            offsets_[fd] = 0;
            unnamed_[fd] = 0;
        }
        return fd;
    }
    int linkUnnamed(int fd, int dirfd, const char* name) override
    {
        const int r = FileIO::linkUnnamed(fd, dirfd, name);
        if (r == 0)
            unnamed_.remove(fd);
        return r;
    }
    int createWrite(int dirfd, const char* name, mode_t mode, bool createNew) override
    {
        const int fd = FileIO::createWrite(dirfd, name, mode, createNew);
        if (fd >= 0)
            offsets_[fd] = 0;
        return fd;
    }
    ssize_t read(int fd, void* buf, size_t n) override
    {
        ++readCalls;
        if (readFailAt >= 0 && offsets_.value(fd) >= readFailAt && readFailures > 0) {
            --readFailures;
            ++failedReads;
            if (shortInsteadOfError)
                return 0;
            errno = readErrno;
            return -1;
        }
        if (maxRead && n > maxRead)
            n = maxRead;
        const ssize_t r = FileIO::read(fd, buf, n);
        if (r > 0)
            offsets_[fd] += r;
        return r;
    }
    ssize_t write(int fd, const void* buf, size_t n) override
    {
        const qint64 off = offsets_.value(fd);
        if (writeFailAt >= 0 && off + qint64(n) > writeFailAt) {
            errno = writeErrno;
            return -1;
        }
        if (diskSpace >= 0 && written + qint64(n) > diskSpace) {
            const qint64 room = diskSpace - written;
            if (room <= 0) {
                errno = ENOSPC;
                return -1;
            }
            n = size_t(room);
        }
        const ssize_t w = FileIO::write(fd, buf, n);
        if (w > 0) {
            offsets_[fd] += w;
            written += w;
            if (unnamed_.contains(fd))
                unnamed_[fd] += w;
        }
        if (afterWrite)
            afterWrite(written);
        return w;
    }
    // Removing a file frees its space on the pretend disk.
    int unlinkAt(int dirfd, const char* name, int flags) override
    {
        struct stat st;
        if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            written -= st.st_size;
        return FileIO::unlinkAt(dirfd, name, flags);
    }
    int statAt(int dirfd, const char* name, struct stat* st) override
    {
        const QByteArray n(name);
        for (const QByteArray& f : statFailNames) {
            if (n == f) {
                errno = statErrno;
                return -1;
            }
        }
        return FileIO::statAt(dirfd, name, st);
    }
    // Closing a file that never got a name frees its space too.
    int close(int fd) override
    {
        written -= unnamed_.take(fd);
        offsets_.remove(fd);
        return FileIO::close(fd);
    }

private:
    QMap<int, qint64> offsets_;
    QMap<int, qint64> unnamed_;   // open files with no name yet: bytes written
};

}  // namespace zx::test

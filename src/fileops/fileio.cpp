// The real file I/O behind the copy engine's seam (see fileio.h).
#include "fileops/fileio.h"

#include "platform/filenames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zx {

// Turns a program path into the bytes the kernel calls take. Engines call it before every FileIO
// call that names a file.
QByteArray fsPath(const QString& path)
{
    return platform::encodeFileName(path);
}

QString fsName(const QByteArray& bytes)
{
    return platform::decodeFileName(bytes);
}

QString shownPath(const QString& path)
{
    return platform::displayFileName(path);
}

// strerror's text for the errno, read in the local 8-bit encoding, for the end of error messages.
QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

namespace {
// Repeats the call while it fails with EINTR, that is, while a signal cut it short. It returns the
// first result that is not such a failure. r takes f's return type, so one helper serves the int
// opens and the ssize_t reads and writes alike.
template <typename F>
auto retry(F f)
{
    decltype(f()) r;
    do
        r = f();
    while (r < 0 && errno == EINTR);
    return r;
}
}  // namespace

int FileIO::openRead(int dirfd, const char* name)
{
    // With O_NOFOLLOW, a name that is a symbolic link fails with ELOOP instead of opening the
    // link's target.
    return retry([&] { return ::openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW); });
}

int FileIO::openDir(int dirfd, const char* name)
{
    return retry([&] { return ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
}

int FileIO::openDirPath(const char* path)
{
    // Unlike openDir, there is no O_NOFOLLOW here, so links anywhere on the full path are
    // followed.
    return retry([&] { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

int FileIO::createWrite(int dirfd, const char* name, mode_t mode, bool createNew)
{
    // createNew chooses O_EXCL, which fails with EEXIST on a taken name; otherwise O_TRUNC empties
    // an existing file.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (createNew ? O_EXCL : O_TRUNC);
    return retry([&] { return ::openat(dirfd, name, flags, mode); });
}

int FileIO::createUnnamed(int dirfd, mode_t mode)
{
    return retry([&] { return ::openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); });
}

int FileIO::linkUnnamed(int fd, int dirfd, const char* name)
{
    // Names the open file through its /proc/self/fd entry. AT_SYMLINK_FOLLOW makes linkat link the
    // file that entry refers to, not the entry itself.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, dirfd, name, AT_SYMLINK_FOLLOW);
}

int FileIO::statAt(int dirfd, const char* name, struct stat* st)
{
    return ::fstatat(dirfd, name, st, AT_SYMLINK_NOFOLLOW);
}

int FileIO::mkdirAt(int dirfd, const char* name, mode_t mode)
{
    return ::mkdirat(dirfd, name, mode);
}

int FileIO::renameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    return ::renameat2(fromDir, from, toDir, to, flags);
}

int FileIO::unlinkAt(int dirfd, const char* name, int flags)
{
    return ::unlinkat(dirfd, name, flags);
}

ssize_t FileIO::read(int fd, void* buf, size_t n)
{
    return retry([&] { return ::read(fd, buf, n); });
}

ssize_t FileIO::write(int fd, const void* buf, size_t n)
{
    return retry([&] { return ::write(fd, buf, n); });
}

ssize_t FileIO::copyRange(int in, int out, size_t n)
{
    return retry([&] { return ::copy_file_range(in, nullptr, out, nullptr, n, 0); });
}

int FileIO::preallocate(int fd, qint64 size)
{
    // FALLOC_FL_KEEP_SIZE reserves blocks from offset 0 to size while the file's length stays as
    // it is.
    return retry([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)); });
}

int FileIO::sync(int fd)
{
    return retry([&] { return ::fdatasync(fd); });
}

int FileIO::close(int fd)
{
    return ::close(fd);
}

FileIO* defaultFileIO()
{
    // A function-local static: built on the first call and shared by every later caller.
    static PosixFileIO io;
    return &io;
}

}  // namespace zx

// File-system facts and durability calls (see filesync.h).
#include "platform/filesync.h"

#include "platform/filenames.h"

#include <QFile>
#include <QFileDevice>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zx::platform {

bool syncFile(QFileDevice& file)
{
    // flush hands Qt's buffered bytes to the kernel first; fsync alone would not cover them.
    if (!file.isOpen() || !file.flush())
        return false;
    const int fd = file.handle();
    return fd >= 0 && ::fsync(fd) == 0;
}

bool syncDirectory(const QString& dir)
{
    // An empty dir stands for the current directory.
    const QByteArray d = encodeFileName(dir.isEmpty() ? QStringLiteral(".") : dir);
    const int fd = ::open(d.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

int allocationUnitSize(const QString& path)
{
    struct statvfs st {};
    if (::statvfs(encodeFileName(path).constData(), &st) != 0)
        return 4096;
    // Some file systems leave f_frsize 0, so the preferred I/O size f_bsize is taken instead.
    const unsigned long unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    // Units above 16 MiB are treated as unusable, like 0.
    if (unit == 0 || unit > (1u << 24))
        return 4096;
    return int(unit);
}

bool renameKeepsDataOrder(int fd)
{
    struct statfs st {};
    if (::fstatfs(fd, &st) != 0)
        return false;
    // f_type is a file-system magic number; it is compared as unsigned long so the constants match
    // whatever width statfs uses.
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53UL:       // ext2/3/4
    case 0x9123683EUL:   // btrfs
    case 0x01021994UL:   // tmpfs
    case 0x858458F6UL:   // ramfs
        return true;
    default:
        return false;
    }
}

int linkCount(const QString& path)
{
    struct stat st {};
    // lstat gives the link count of a symbolic link itself, not of its target.
    if (::lstat(encodeFileName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_nlink);
}

int renameNoReplace(int fromDir, const char* from, int toDir, const char* to)
{
    // The real calls: renameat2 with the given flags, and fstatat with AT_SYMLINK_NOFOLLOW
    // relative to the directory descriptor.
    return renameNoReplaceWith(
        [](int fd, const char* f, int td, const char* t, unsigned flags) { return ::renameat2(fd, f, td, t, flags); },
        [](int dir, const char* name, struct stat* st) { return ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW); },
        fromDir, from, toDir, to);
}

}  // namespace zx::platform

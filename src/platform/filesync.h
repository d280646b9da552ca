#pragma once
// File-system facts and durability calls used by code that rewrites or
// overwrites files in place (encryption, wiping).
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

class QFileDevice;

namespace zx::platform {

// Forces the data of an open file to the disk (fsync). False on failure.
bool syncFile(QFileDevice& file);

// Makes a rename or creation inside dir durable (fsync of the directory).
bool syncDirectory(const QString& dir);

// The allocation unit (fundamental block size) of the file system holding
// path; 4096 when it cannot be found or is not positive.
int allocationUnitSize(const QString& path);

// Whether a file renamed over another on the file system of the open file
// fd reaches the disk before the rename does, without an fsync of its own:
// ext4 (auto_da_alloc) and btrfs order it so, and tmpfs and ramfs keep
// nothing across a crash anyway. Elsewhere a replacement is synced first.
bool renameKeepsDataOrder(int fd);

// Number of hard links of the file at path (not following a final link);
// -1 when it cannot be read.
int linkCount(const QString& path);

// Renames `from` in fromDir to `to` in toDir without replacing an entry of
// that name (renameat2 with RENAME_NOREPLACE). On a file system that cannot
// refuse to replace (EINVAL, ENOSYS) the name is looked at first, and the
// rename made only when it is free. Returns 0, or -1 with errno (EEXIST
// when the name is taken).
//
// renameNoReplaceWith takes the two calls it makes (rename(fromDir, from,
// toDir, to, flags) and lstat(dir, name, st)), so that code with a seam for
// faults in front of the file system keeps it.
template <typename Rename, typename Lstat>
int renameNoReplaceWith(Rename&& rename, Lstat&& lstat, int fromDir, const char* from, int toDir, const char* to)
{
    int rc = rename(fromDir, from, toDir, to, RENAME_NOREPLACE);
    if (rc == 0 || (errno != EINVAL && errno != ENOSYS))
        return rc;
    struct stat taken;
    if (lstat(toDir, to, &taken) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(fromDir, from, toDir, to, 0u);
}

int renameNoReplace(int fromDir, const char* from, int toDir, const char* to);

}  // namespace zx::platform

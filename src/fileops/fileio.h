#pragma once
// The seam around the file-system calls of the copy and delete engines.
//
// The engines read, write, create, look up, rename and remove through a
// FileIO object. The program uses PosixFileIO; tests derive from it to make
// reads fail, the disk fill up, writes break or look-ups fail at a chosen
// point.
//
// Files are named the way the kernel names them: an open directory (or
// AT_FDCWD) and the name's bytes inside it. Working from directory
// descriptors makes the depth of a tree no limit (no path is ever longer
// than one name), and passing bytes keeps names that are not UTF-8 intact.

#include <QByteArray>
#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

namespace zx {

class FileIO {
public:
    virtual ~FileIO() = default;

    // Opens a file for reading without following a link; -1 with errno set
    // on failure.
    virtual int openRead(int dirfd, const char* name);
    // Opens a directory (never through a link) for reading its entries and
    // as the base of further calls.
    virtual int openDir(int dirfd, const char* name);
    // Opens the directory a panel shows, by its full path: links on that
    // path are followed (the folder may be reached through them); inside
    // the tree it is the base of, openDir never follows one.
    virtual int openDirPath(const char* path);
    // Creates for writing with the given permission bits: with createNew the
    // name must be free (EEXIST otherwise), else an existing file is
    // truncated.
    virtual int createWrite(int dirfd, const char* name, mode_t mode, bool createNew);
    // Creates a file with no name yet in the directory (O_TMPFILE); -1 with
    // errno set where the file system cannot. Until it is linked, nothing
    // of it shows, and closing it (or the program's end) frees it.
    virtual int createUnnamed(int dirfd, mode_t mode);
    // Gives the unnamed open file fd the name `name` in dirfd; fails with
    // EEXIST when the name is taken (it never replaces).
    virtual int linkUnnamed(int fd, int dirfd, const char* name);
    // lstat of one name; -1 with errno set on failure.
    virtual int statAt(int dirfd, const char* name, struct stat* st);
    virtual int mkdirAt(int dirfd, const char* name, mode_t mode);
    // renameat2; flags may hold RENAME_NOREPLACE.
    virtual int renameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
    // unlinkat; flags may hold AT_REMOVEDIR.
    virtual int unlinkAt(int dirfd, const char* name, int flags);
    // read(2) / write(2); -1 with errno set on failure.
    virtual ssize_t read(int fd, void* buf, size_t n);
    virtual ssize_t write(int fd, const void* buf, size_t n);
    // Moves up to n bytes from in to out inside the kernel (copy_file_range,
    // which also gives reflinks where the file system has them). Returns -1
    // with errno set when it is not possible; the engine then reads and
    // writes itself.
    virtual ssize_t copyRange(int in, int out, size_t n);
    // Reserves room for size bytes in a new file without changing its
    // length, so that the file system lays the copy out in one go instead of
    // chunk by chunk. Returns -1 with errno set where the file system cannot
    // (the copy goes on without it).
    virtual int preallocate(int fd, qint64 size);
    // Puts the file's data on the disk (fdatasync).
    virtual int sync(int fd);
    virtual int close(int fd);
    // Whether copyRange may be tried at all.
    virtual bool useCopyRange() const { return copyRangeEnabled; }

    bool copyRangeEnabled = true;
};

// The real thing.
class PosixFileIO : public FileIO {};

// The process-wide default used when a caller gives none.
FileIO* defaultFileIO();

// The bytes of a path or name as the kernel keeps them (names that are not
// UTF-8 come back byte for byte, see platform/filenames.h).
QByteArray fsPath(const QString& path);
// A name read from the kernel as the program holds it.
QString fsName(const QByteArray& bytes);
// A path as a message shows it.
QString shownPath(const QString& path);
// The system's description of errno.
QString systemReason(int err);

}  // namespace zx

#pragma once
// The program's one directory walk: every command that goes through a tree
// of directories (the tree scan, file search, encryption, the properties
// totals) walks it with walkTree and states its own options.
//
// The walk is descriptor-based: each directory is opened relative to its
// parent (openat) and its entries are looked at relative to it (fstatat), so
// there is no limit on the length of a path. Only a bounded number of
// directory descriptors is held at once: below that depth a directory gives
// its descriptor up while its subdirectories are walked and opens itself
// again afterwards by walking down from the deepest directory still held,
// checking at every step that it reaches the same directory (device and
// inode) it left.
//
// Each directory is read whole before any of its entries is visited, so a
// visitor may rename or create entries in it without meeting them again.
//
// Rules the walk keeps whatever the visitor says:
// - a directory is entered only when the visitor asks for it (Descend);
// - symbolic links are entered only with followLinks, and then only when
//   they lead to a directory;
// - with sameVolume, a directory on another file system than the start (a
//   mount point below it, or a link leading off the volume) is not entered;
// - no directory is entered twice, so a link or bind mount that leads back
//   into the tree ends instead of looping;
// - `stop`, when set, ends the walk at its next entry.
// What was not entered, and why, is told to the visitor (skipped,
// unreadable), so a command can tell the user.
//
// Runs on the calling thread: callers run it on a worker thread of their own.

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <sys/stat.h>

namespace zx::platform {

struct WalkOptions {
    bool sameVolume = true;    // do not enter directories of other file systems
    bool followLinks = false;  // enter directories reached through symbolic links
    // Pre-order (false): a subdirectory is walked right after its own entry
    // was visited. True: every entry of a directory is visited first, then
    // its chosen subdirectories are walked in the order they were met.
    bool entriesBeforeSubdirectories = false;
    // Visit each directory's entries in the byte order of their names (as
    // a sequential copy meets them), not in the order the disk keeps them.
    bool sortNames = false;
    const std::atomic<bool>* stop = nullptr;
};

enum class EntryType { File, Directory, Link, Other };

// One entry of a directory, valid only during the visitor's call.
class WalkEntry {
public:
    int dirfd = -1;            // the directory holding the entry (open)
    const QByteArray* dirPath; // that directory's path, without a trailing "/" (except "/")
    const char* name;          // the name's bytes, as on disk
    EntryType type;            // what the entry itself is (links not followed)
    int depth;                 // 1 for entries of the start directory

    // The entry's own status (lstat), read on first use; null when the entry
    // is gone.
    const struct stat* status() const;
    // For a link: whether it leads to a directory.
    bool linkToDirectory() const;
    // dirPath + "/" + name.
    QByteArray path() const;

private:
    mutable struct stat st_ {};
    mutable int8_t statState_ = 0;   // 0 not read, 1 read, -1 failed
};

enum class WalkStep {
    Continue,   // go on; a directory is not entered
    Descend,    // enter this directory (or link to one, with followLinks)
    Stop,       // end the whole walk
};

enum class SkipReason {
    OtherVolume,   // another file system is mounted there (sameVolume)
    Loop,          // a directory already walked (a link or bind mount back into the tree)
};

class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    // Every entry of every directory entered, except "." and "..".
    virtual WalkStep entry(const WalkEntry& e) = 0;
    // A directory is about to be read (depth 0 is the start).
    virtual void beforeRead(const QByteArray& dirPath, int depth) { (void)dirPath; (void)depth; }
    // A directory has been read; its entries come next.
    virtual void afterRead(const QByteArray& dirPath, int depth) { (void)dirPath; (void)depth; }
    // Every entry of a directory has been visited; with
    // entriesBeforeSubdirectories its subdirectories come next.
    virtual void afterEntries(const QByteArray& dirPath, int depth) { (void)dirPath; (void)depth; }
    // A directory and everything below it has been walked. dirfd is the
    // directory, open (-1 when it could not be opened again).
    virtual void leave(int dirfd, const QByteArray& dirPath, int depth)
    {
        (void)dirfd;
        (void)dirPath;
        (void)depth;
    }
    // A directory that could not be opened or read (errno value).
    virtual void unreadable(const QByteArray& path, int error) { (void)path; (void)error; }
    // A directory asked for that the walk's rules kept it out of.
    virtual void skipped(const QByteArray& path, SkipReason why) { (void)path; (void)why; }
};

struct WalkResult {
    bool completed = false;   // not stopped (by `stop` or the visitor)
    bool startOpened = false; // the start directory could be opened
};

// Walks the directory `start` (a path; it may itself contain links).
WalkResult walkTree(const QByteArray& start, const WalkOptions& options, WalkVisitor& visitor);
// Walks the directory `name` inside the open directory dirfd (never through
// a link there), so that a walk can start at any depth; startPath is its path
// as the visitor is told it.
WalkResult walkTree(int dirfd, const QByteArray& name, const QByteArray& startPath, const WalkOptions& options,
                    WalkVisitor& visitor);

// How many directory descriptors a walk holds at most (tests).
int walkHeldDescriptors();

}  // namespace zx::platform

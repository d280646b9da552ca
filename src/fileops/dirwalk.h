#pragma once
// The directory walk of the "File properties" window: adds up the bytes,
// files and folders under one directory.
//
// A DirectoryWalk runs on a thread of its own (never a shared pool, so a
// hung volume holds up nothing else) and publishes growing totals that the
// window reads as often as it likes. stop() returns at once; the window never
// waits for the thread, which ends at its next entry (or, on a volume that
// hangs, when the hung call returns) and then frees its state.
//
// What is counted: every entry except "." and ".."; a directory adds one
// folder and is walked; anything else adds one file and its size (a link
// counts with its own size). A link to a directory is walked like one. The
// walk stays on the volume of the directory it started from, as du -x does
// (a mount point inside counts as a folder but is not entered), and walks
// no directory twice, so a link or bind mount that leads back into the tree
// ends neither in a loop nor in counting the same files again. A directory
// that cannot be read adds nothing.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace zx {

struct WalkTotals {
    qint64 bytes = 0;
    qint64 files = 0;
    qint64 folders = 0;
    qint64 unreadable = 0;   // directories that could not be read
    bool finished = false;   // the walk has come to its end (not stopped)
};

// The counters one walk fills; safe to read from any thread while it runs.
struct WalkCounters {
    std::atomic<qint64> bytes{0};
    std::atomic<qint64> files{0};
    std::atomic<qint64> folders{0};
    std::atomic<qint64> unreadable{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> ended{false};   // finished or stopped: the thread is done with the file system

    WalkTotals totals() const;
};

// Walks dir on the calling thread, adding to c, until the end or until
// c.stop is set. afterDirectory (may be empty) runs after each directory's
// listing, with its path; tests use it to hold the walk at a chosen point.
void walkDirectory(const QString& dir, WalkCounters& c,
                   const std::function<void(const QString&)>& afterDirectory = {});

class DirectoryWalk {
public:
    explicit DirectoryWalk(QString dir);
    // Asks the walk to stop; does not wait.
    ~DirectoryWalk();
    DirectoryWalk(const DirectoryWalk&) = delete;
    DirectoryWalk& operator=(const DirectoryWalk&) = delete;

    // Set before start(): runs on the walking thread after each directory.
    std::function<void(const QString&)> afterDirectory;

    // Starts the walk on a new thread.
    void start();
    // Asks the walk to stop at its next entry; returns at once.
    void stop();
    WalkTotals totals() const;
    // True once the thread has stopped touching the file system.
    bool ended() const;
    // Waits up to ms milliseconds for ended() (tests and the benchmark only:
    // the windows never wait).
    bool waitEnded(int ms) const;
    // The counters, which outlive this object while the thread runs.
    std::shared_ptr<const WalkCounters> counters() const { return c_; }

private:
    QString dir_;
    std::shared_ptr<WalkCounters> c_;
    bool started_ = false;
};

}  // namespace zx

// The directory walk of the properties window (see dirwalk.h).
#include "fileops/dirwalk.h"

#include "fileops/fileio.h"
#include "platform/filenames.h"
#include "platform/treewalk.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace zx {

// Each counter is loaded on its own with relaxed order, so while the walk runs the snapshot need
// not match one instant. finished is loaded with acquire to pair with the release store in
// walkDirectory.
WalkTotals WalkCounters::totals() const
{
    WalkTotals t;
    t.bytes = bytes.load(std::memory_order_relaxed);
    t.files = files.load(std::memory_order_relaxed);
    t.folders = folders.load(std::memory_order_relaxed);
    t.unreadable = unreadable.load(std::memory_order_relaxed);
    t.finished = finished.load(std::memory_order_acquire);
    return t;
}

namespace {

class Counter : public platform::WalkVisitor {
public:
    Counter(WalkCounters& c, const std::function<void(const QString&)>& after) : c_(c), after_(after) {}

    platform::WalkStep entry(const platform::WalkEntry& e) override
    {
        using platform::EntryType;
        // A directory, or a link that leads to one, adds one folder and is handed back as Descend.
        // Which of these the walker actually enters is decided by its options.
        if (e.type == EntryType::Directory || (e.type == EntryType::Link && e.linkToDirectory())) {
            c_.folders.fetch_add(1, std::memory_order_relaxed);
            return platform::WalkStep::Descend;
        }
        // A null status means the entry vanished between listing and reading. It is then neither
        // counted nor sized.
        const struct stat* st = e.status();
        if (!st)
            return platform::WalkStep::Continue;   // gone while being read
        c_.files.fetch_add(1, std::memory_order_relaxed);
        // Only regular files and links add bytes; a link adds its own size. Other entries, such as
        // devices or sockets, count as files with no bytes.
        if (S_ISREG(st->st_mode) || S_ISLNK(st->st_mode))
            c_.bytes.fetch_add(st->st_size, std::memory_order_relaxed);
        return platform::WalkStep::Continue;
    }

    void afterEntries(const QByteArray& dirPath, int) override
    {
        if (after_)
            after_(platform::decodeFileName(dirPath));
    }

    void unreadable(const QByteArray&, int) override { c_.unreadable.fetch_add(1, std::memory_order_relaxed); }

private:
    WalkCounters& c_;
    const std::function<void(const QString&)>& after_;
};

}  // namespace

// Pointing o.stop at c.stop lets stop() on another thread halt the walk. finished is stored only
// when stop was never set, so a stopped walk never reports finished.
void walkDirectory(const QString& dir, WalkCounters& c, const std::function<void(const QString&)>& afterDirectory)
{
    Counter counter(c, afterDirectory);
    platform::WalkOptions o;
    o.followLinks = true;   // a link to a directory is walked like one (each directory once)
    o.entriesBeforeSubdirectories = true;
    o.stop = &c.stop;
    platform::walkTree(fsPath(dir), o, counter);
    if (!c.stop.load(std::memory_order_relaxed))
        c.finished.store(true, std::memory_order_release);
}

DirectoryWalk::DirectoryWalk(QString dir) : dir_(std::move(dir)), c_(std::make_shared<WalkCounters>()) {}

DirectoryWalk::~DirectoryWalk()
{
    stop();
}

void DirectoryWalk::start()
{
    if (started_)
        return;
    started_ = true;
    try {
        // The thread takes its own copies of the shared counters, the path and the callback. It
        // can therefore outlive this object, and ended is stored only after the walk has returned.
        std::thread([c = c_, dir = dir_, after = afterDirectory] {
            walkDirectory(dir, *c, after);
            c->ended.store(true, std::memory_order_release);
        }).detach();
    } catch (const std::system_error&) {
        c_->unreadable.fetch_add(1);
        c_->ended.store(true);
    }
}

void DirectoryWalk::stop()
{
    c_->stop.store(true, std::memory_order_relaxed);
}

WalkTotals DirectoryWalk::totals() const
{
    return c_->totals();
}

bool DirectoryWalk::ended() const
{
    return c_->ended.load(std::memory_order_acquire);
}

// Polls every 2 ms until ended() or the deadline. With ms 0 it returns ended() right away, since
// the deadline has already passed.
bool DirectoryWalk::waitEnded(int ms) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace zx

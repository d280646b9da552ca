// The inotify watch of one directory (see dirwatch.h).
#include "platform/dirwatch.h"

#include "platform/filenames.h"

#include <QSocketNotifier>
#include <sys/inotify.h>
#include <unistd.h>

namespace zx::platform {

// The timer is single-shot and is only started when not already running, so the first event of a
// burst starts it and later ones do not push it back; `changed` fires once, 100 ms after that
// first event.
DirWatcher::DirWatcher(QObject* parent) : QObject(parent)
{
    delivery_.setSingleShot(true);
    delivery_.setInterval(100);
    connect(&delivery_, &QTimer::timeout, this, &DirWatcher::changed);
}

DirWatcher::~DirWatcher()
{
    // The current watch is removed while fd_ is still open; closing the inotify descriptor
    // afterwards releases every other watch still added on it.
    stop();
    if (fd_ >= 0)
        ::close(fd_);
}

bool DirWatcher::start(const QString& dir)
{
    const int fd = inotifyFd();
    // When no inotify instance can be made, -1 goes to adopt, which stops the previous watch and
    // returns false.
    return adopt(dir, fd < 0 ? -1 : addWatch(fd, dir));
}

int DirWatcher::inotifyFd()
{
    if (fd_ < 0) {
        // IN_NONBLOCK lets readEvents read in a loop until read returns nothing more instead of
        // blocking the UI thread.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0)
            return -1;
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &DirWatcher::readEvents);
    }
    return fd_;
}

int DirWatcher::addWatch(int fd, const QString& dir)
{
    // Names, sizes, times, attributes, creation; the directory itself going away.
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                          IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    // The path is turned back into its bytes on disk so that escaped names reach the kernel
    // unchanged; adding a watch on an inode already watched through this fd gives back the same
    // watch descriptor.
    return inotify_add_watch(fd, encodeFileName(dir).constData(), mask);
}

bool DirWatcher::adopt(const QString& dir, int wd)
{
    // The same directory gives the same watch back: keep it, and the changes
    // recorded while it was read again.
    if (wd != wd_) {
        stop();
        if (wd >= 0) {
            // A watch with no early record yields an empty one, so the record starts clean;
            // otherwise the changes seen while the directory was being read become the current
            // record.
            const Early seen = early_.take(wd);
            names_ = seen.names;
            relist_ = seen.relist;
        }
    }
    wd_ = wd;
    dir_ = dir;
    // Early records of all other watches are dropped here, but their kernel watches are not
    // removed; only forget does that.
    early_.clear();
    // Nothing recorded is dropped: what came in during the reading is
    // reported again (a change the reading already saw costs one look).
    if (wd_ >= 0 && (relist_ || !names_.isEmpty()) && !delivery_.isActive())
        delivery_.start();
    return wd_ >= 0;
}

void DirWatcher::forget(int wd)
{
    // The watch in use is never removed here; stop does that.
    if (wd < 0 || wd == wd_)
        return;
    early_.remove(wd);
    if (fd_ >= 0)
        inotify_rm_watch(fd_, wd);
}

void DirWatcher::stop()
{
    if (fd_ >= 0 && wd_ >= 0)
        inotify_rm_watch(fd_, wd_);
    wd_ = -1;
    delivery_.stop();
    names_.clear();
    relist_ = false;
}

DirChanges DirWatcher::takeChanges()
{
    DirChanges c;
    c.relist = relist_;
    // With relist set the names are left out, since a full re-listing covers them.
    if (!relist_)
        c.names = QStringList(names_.cbegin(), names_.cend());
    names_.clear();
    relist_ = false;
    return c;
}

DirChanges DirWatcher::peekChanges() const
{
    DirChanges c;
    c.relist = relist_;
    if (!relist_)
        c.names = QStringList(names_.cbegin(), names_.cend());
    return c;
}

void DirWatcher::note(const QStringList& names)
{
    if (wd_ < 0 || names.isEmpty())
        return;
    if (!relist_)
        for (const QString& n : names)
            names_.insert(n);
    // Past kMaxNames the names are given up for a re-listing, which also frees the set.
    if (names_.size() > kMaxNames) {
        relist_ = true;
        names_.clear();
    }
    if (!delivery_.isActive())
        delivery_.start();
}

void DirWatcher::readEvents()
{
    // The alignment makes the cast below valid; one read may return many events, and the loop
    // reads again until the queue is empty.
    alignas(struct inotify_event) char buf[16384];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<struct inotify_event*>(p);
            // Only events on the adopted watch, or a queue overflow, lead to `changed`; events of
            // watches not adopted yet are only recorded.
            if (ev->wd == wd_ || (ev->mask & IN_Q_OVERFLOW))
                any = true;
            if (ev->mask & IN_Q_OVERFLOW) {
                relist_ = true;   // changes were lost
                for (Early& e : early_)
                    e.relist = true;
            } else if (ev->wd != wd_ && ev->wd >= 0 && !(ev->mask & IN_IGNORED)) {
                // A watch added for a directory being read: kept until its
                // listing is adopted or abandoned.
                Early& e = early_[ev->wd];
                // The directory being read going away or unmounted means its listing cannot be
                // patched by names.
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                    e.relist = true;
                else if (ev->len > 0 && !e.relist)
                    e.names.insert(decodeFileName(QByteArray(ev->name)));
                if (e.names.size() > kMaxNames) {
                    e.relist = true;
                    e.names.clear();
                }
            } else if (ev->wd == wd_) {
                // IN_IGNORED on the watch in use means the kernel dropped it (directory deleted or
                // unmounted), so only a re-listing helps.
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                    relist_ = true;
                else if (ev->len > 0 && !relist_)
                    names_.insert(decodeFileName(QByteArray(ev->name)));
                if (names_.size() > kMaxNames) {
                    relist_ = true;
                    names_.clear();
                }
            }
            // After IN_IGNORED the kernel no longer has this watch, so stop() must not remove it;
            // clearing wd_ makes it skip that.
            if (ev->wd == wd_ && (ev->mask & IN_IGNORED))
                wd_ = -1;   // the directory is gone; its panel moves elsewhere on re-listing
            // Each event is its header followed by ev->len bytes of NUL-padded name;
            // QByteArray(ev->name) stops at the first NUL.
            p += sizeof(struct inotify_event) + ev->len;
        }
    }
    if (any && !delivery_.isActive())
        delivery_.start();
}

}  // namespace zx::platform

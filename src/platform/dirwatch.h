#pragma once
// Watches one directory (not its subdirectories) with inotify and reports
// each burst of changes once, shortly after its first change (100 ms unless
// set otherwise), on the user-interface thread. It keeps the names the changes touched until they
// are taken, so that a panel can apply just those.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;

namespace zx::platform {

// What changed in the watched directory since the changes were last taken.
struct DirChanges {
    QStringList names;      // entries created, deleted, written, changed or moved in or out
    bool relist = false;    // the names do not say it all: queue overflow, the directory moved or gone
    bool empty() const { return names.isEmpty() && !relist; }
};

class DirWatcher : public QObject {
    Q_OBJECT
public:
    explicit DirWatcher(QObject* parent = nullptr);
    ~DirWatcher() override;

    QString directory() const { return dir_; }
    // Watches dir from now on (stops watching the previous one). Returns
    // false when the directory cannot be watched; nothing is reported then.
    bool start(const QString& dir);
    // The same in two steps, so that the path lookup (which hangs on a dead
    // mount) happens off the UI thread: inotifyFd() on the UI thread,
    // addWatch() on any thread, adopt() back on the UI thread.
    int inotifyFd();
    static int addWatch(int fd, const QString& dir);
    // Changes seen through a watch before it is adopted (while its
    // directory was being read) are kept and reported once it is.
    bool adopt(const QString& dir, int wd);
    // Removes a watch that was added but will not be adopted (its listing
    // was abandoned), unless it is the one in use.
    void forget(int wd);
    void stop();
    bool watching() const { return wd_ >= 0; }
    // How long after the first change of a burst it is reported: the events
    // of one file operation (create, write, close) within it come as one.
    void setDeliveryMs(int ms) { delivery_.setInterval(ms); }
    // The changes gathered so far; the record starts afresh.
    DirChanges takeChanges();
    // The same, leaving the record as it is.
    DirChanges peekChanges() const;
    // Reads the events waiting now (they are otherwise read when the event
    // loop next runs).
    void poll() { readEvents(); }
    // Records changes learnt elsewhere (another watch of the same
    // directory) and reports them as its own.
    void note(const QStringList& names);
    // More distinct names than this in one record are not kept: it asks for
    // a re-listing instead.
    static constexpr int kMaxNames = 200000;

Q_SIGNALS:
    void changed();

private:
    void readEvents();
    int fd_ = -1;
    int wd_ = -1;
    QString dir_;
    QSet<QString> names_;
    bool relist_ = false;
    // Changes seen through watches not adopted yet, by watch.
    struct Early {
        QSet<QString> names;
        bool relist = false;
    };
    QHash<int, Early> early_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer delivery_;
};

}  // namespace zx::platform

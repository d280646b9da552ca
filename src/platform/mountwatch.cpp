// The mount-table watch (see mountwatch.h).
#include "platform/mountwatch.h"

#include "platform/servers.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

namespace zx::platform {

MountWatcher::MountWatcher(QObject* parent) : QObject(parent)
{
    // A server connection made or ended (by us or by the desktop) changes
    // the volumes without changing the mount table.
    connect(ServerMonitor::instance(), &ServerMonitor::changed, this, &MountWatcher::changed);
    fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // Reading to the end re-arms the notification.
        char buf[4096];
        ::lseek(fd_, 0, SEEK_SET);
        while (::read(fd_, buf, sizeof buf) > 0) {
        }
        Q_EMIT changed();
    });
}

MountWatcher::~MountWatcher()
{
    delete notifier_;
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace zx::platform

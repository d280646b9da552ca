#pragma once
// Reports changes of the mount table (a volume mounted or unmounted) on the
// user-interface thread, through the kernel's notice on /proc/self/mountinfo,
// and of the server connections (see servers.h).

#include <QObject>

class QSocketNotifier;

namespace zx::platform {

class MountWatcher : public QObject {
    Q_OBJECT
public:
    explicit MountWatcher(QObject* parent = nullptr);
    ~MountWatcher() override;

Q_SIGNALS:
    void changed();

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zx::platform

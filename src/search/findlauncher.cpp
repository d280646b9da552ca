// Opening the find files window (see findlauncher.h).
#include "search/findlauncher.h"

#include "platform/searchtool.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <thread>

namespace zx {

FindFilesLauncher::FindFilesLauncher(FindHost& host, UserInterface& ui, FindOptions& options, QWidget* parent)
    : host_(host), ui_(ui), opts_(options), parent_(parent)
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    starter_ = [desktop](const QString& dir) { return platform::startDesktopSearch(dir, desktop); };
}

void FindFilesLauncher::setDesktopSearchStarter(std::function<bool(const QString& dir)> starter)
{
    starter_ = std::move(starter);
}

void FindFilesLauncher::systemSearch(const QString& dir, bool asRoot)
{
    ++pending_;
    std::weak_ptr<int> alive = alive_;
    // PATH may reach a slow or hung volume: the look-up and the start run on
    // a thread of their own, never in a shared pool.
    std::thread([this, alive, starter = starter_, dir, asRoot] {
        const bool started = starter(dir);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;   // the program has ended
        QMetaObject::invokeMethod(app, [this, alive, started, dir, asRoot] {
            if (alive.expired())
                return;   // the launcher is gone
            --pending_;
            if (started)
                return;
            if (asRoot)
                onCtrlF(dir);
            else
                onKeyF(dir);
        }, Qt::QueuedConnection);
    }).detach();
}

Tfilefindform* FindFilesLauncher::create(const QString& dir)
{
    auto* f = new Tfilefindform(host_, ui_, opts_, parent_);
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->setStartDirectory(dir);
    form_ = f;
    return f;
}

Tfilefindform* FindFilesLauncher::onKeyF(const QString& activeDir)
{
    if (!form_)
        create(activeDir);
    form_->show();
    form_->raise();
    form_->activateWindow();
    return form_;
}

Tfilefindform* FindFilesLauncher::onCtrlF(const QString& volumeRoot)
{
    if (!form_) {
        create(volumeRoot);
        form_->sfcb->setChecked(true);
    }
    form_->show();
    form_->raise();
    form_->activateWindow();
    return form_;
}

}  // namespace zx

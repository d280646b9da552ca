// File-system calls of the commands, made on a thread of their own while the window waits with a bounded, visible wait.
#include "fileops/fswait.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

namespace zx {

CommandWait::CommandWait(UserInterface& ui, ProgressView* view, const QString& caption) : ui_(ui), view_(view)
{
    state_.setCaption(caption);
    clock_.start();
}

CommandWait::~CommandWait()
{
    if (shown_ && view_)
        view_->endProgress(&state_);
}

void CommandWait::showIfLong()
{
    if (!shown_ && view_ && clock_.elapsed() >= kShowWaitAfterMs) {
        view_->showProgress(&state_, &ui_);
        shown_ = true;
    }
}

bool CommandWait::run(const QString& what, const std::function<void()>& call)
{
    if (state_.cancelled())
        return false;
    state_.setFileName(what);
    struct Job {
        std::function<void()> call;
        std::atomic<bool> done{false};
    };
    auto job = std::make_shared<Job>();
    job->call = call;
    // The thread keeps the job alive; when the wait is given up it finishes
    // (or hangs) alone.
    std::thread([job] {
        job->call();
        job->done.store(true);
    }).detach();
    // Most calls are over at once: a short spin saves the event loop.
    for (int i = 0; i < 200 && !job->done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(i < 50 ? 10 : 50));
    if (!job->done.load()) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (job->done.load() || state_.cancelled()) {
                loop.quit();
                return;
            }
            showIfLong();
        });
        poll.start(15);
        loop.exec();
    }
    showIfLong();
    if (!job->done.load())
        return false;   // cancelled while the call hangs
    state_.itemsDone.fetch_add(1);
    return true;
}

bool waitForFileSystem(UserInterface& ui, ProgressView* view, const QString& what,
                       const std::function<void()>& call)
{
    CommandWait wait(ui, view, QStringLiteral("Waiting"));
    return wait.run(what, call);
}

}  // namespace zx

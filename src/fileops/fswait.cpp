// Waiting for a file-system call on a worker, with the wait shown and a Cancel (see fswait.h).
#include "fileops/fswait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

namespace zx {

bool waitForFileSystem(UserInterface& ui, ProgressView* view, const QString& what,
                       const std::function<void()>& call)
{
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
    if (job->done.load())
        return true;

    ProgressState state;
    state.setCaption(QStringLiteral("Waiting"));
    state.setFileName(what);
    bool shown = false;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (job->done.load() || state.cancelled()) {
            loop.quit();
            return;
        }
        if (!shown && view && clock.elapsed() >= kShowWaitAfterMs) {
            view->showProgress(&state, &ui);
            shown = true;
        }
    });
    poll.start(15);
    loop.exec();
    poll.stop();
    if (shown)
        view->hideProgress();
    return job->done.load();
}

}  // namespace zx

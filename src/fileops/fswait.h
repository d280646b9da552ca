#pragma once
// File-system calls of the commands, made off the user-interface thread.
//
// A command that needs an answer from the file system before it can go on
// (does the destination exist, is this folder empty, remove this file,
// make this folder, rename this entry) hands the call to a thread of its
// own and waits for it in a local event loop, so the window keeps painting
// and answering. Should the answer take longer than a moment (a network
// volume that has gone away), the progress window shows what is waited for,
// with Cancel; Cancel gives up the wait and leaves the call to finish, or
// hang, on its own thread, which holds nothing of the caller's. No shared
// pool is used, so one hung volume cannot hold up calls to another.

#include "ui/userinterface.h"
#include "fileops/progress.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace zx {

// How long a call may take before the progress window shows the wait.
constexpr int kShowWaitAfterMs = 400;

// Runs call on its own thread and waits for it while events are handled.
// `what` names the path waited for. Returns true when the call finished;
// false when the user cancelled the wait (call must then own all it uses).
bool waitForFileSystem(UserInterface& ui, ProgressView* view, const QString& what,
                       const std::function<void()>& call);

// The same, for a call with a result; `fallback` is returned after Cancel.
template <typename T>
T fsCall(UserInterface& ui, ProgressView* view, const QString& what, std::function<T()> call, T fallback)
{
    auto result = std::make_shared<T>(fallback);
    auto fn = std::make_shared<std::function<T()>>(std::move(call));
    if (!waitForFileSystem(ui, view, what, [result, fn] { *result = (*fn)(); }))
        return fallback;
    return *result;
}

// The waits of one command that makes many calls (a delete of many tagged
// entries): one progress window for the whole command, shown once it has
// lasted a moment, with one Cancel that ends the command. A call the user
// stopped waiting for is left to finish, or hang, on its own thread.
class CommandWait {
public:
    CommandWait(UserInterface& ui, ProgressView* view, const QString& caption);
    ~CommandWait();
    CommandWait(const CommandWait&) = delete;
    CommandWait& operator=(const CommandWait&) = delete;

    // Runs call on its own thread and waits; false when the command was
    // cancelled, before or during the wait (call must then own all it uses).
    bool run(const QString& what, const std::function<void()>& call);
    template <typename T>
    T call(const QString& what, std::function<T()> fn, T fallback)
    {
        auto result = std::make_shared<T>(fallback);
        auto f = std::make_shared<std::function<T()>>(std::move(fn));
        if (!run(what, [result, f] { *result = (*f)(); }))
            return fallback;
        return *result;
    }
    bool cancelled() const { return state_.cancelled(); }
    ProgressState& state() { return state_; }

private:
    void showIfLong();

    UserInterface& ui_;
    ProgressView* view_;
    ProgressState state_;
    QElapsedTimer clock_;
    bool shown_ = false;
};

}  // namespace zx

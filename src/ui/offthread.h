#pragma once
// Work that may wait on a disk, done on a thread of its own while the caller
// waits in a local event loop: windows keep painting, user input waits,
// except Escape, which stops the waiting. The work then goes on alone (a
// call stuck on a dead volume cannot be interrupted) and its result is
// dropped; it must own everything it touches. Never a shared thread pool, so
// one hung volume holds up nothing else.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace zx {

struct WaitOptions {
    int tickMs = 50;                    // how often onTick runs while waiting
    std::function<void()> onTick;
    int stallMs = 3000;                 // after this long, onStall runs once
    std::function<void()> onStall;      // e.g. "Waiting for the disk (Esc stops)"
};

// Runs work on a thread of its own while the caller's events keep flowing
// (windows paint, a progress window's Cancel answers); returns when it is
// done. For work that must finish: it cannot be left behind.
void runWithEventsRunning(const std::function<void()>& work);

// Waits (as above) until done() holds; false when Escape stopped the wait.
bool waitWithEscape(const std::function<bool()>& done, const WaitOptions& options = {});

// The text shown when a wait has lasted long.
QString waitingForDiskText();

// Runs work on a new thread and waits for its result; no value when the user
// stopped the wait with Escape.
template <typename T>
std::optional<T> waitOffThread(std::function<T()> work, const WaitOptions& options = {})
{
    struct State {
        std::atomic<bool> done{false};
        T result{};
    };
    auto state = std::make_shared<State>();
    std::thread([state, work = std::move(work)] {
        state->result = work();
        state->done.store(true, std::memory_order_release);
    }).detach();
    if (!waitWithEscape([state] { return state->done.load(std::memory_order_acquire); }, options))
        return std::nullopt;
    return std::move(state->result);
}

}  // namespace zx

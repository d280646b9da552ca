// The threads of the volumes (see volumethreads.h).
#include "platform/volumethreads.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace zx::platform {

namespace {

// A key's queue of pending work. running is true while one detached thread drains it, so each key
// has at most one thread at a time.
struct Lane {
    std::deque<std::function<void()>> queue;
    bool running = false;
};

// Never destroyed: detached threads may still use it while the program ends.
struct Lanes {
    std::mutex mutex;
    std::map<QString, Lane> byKey;
    std::function<void(const QString&)> gate;
    int threads = 0;
};

Lanes& lanes()
{
    static Lanes* l = new Lanes;
    return *l;
}

void drain(const QString& key)
{
    Lanes& l = lanes();
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(l.mutex);
            Lane& lane = l.byKey[key];
            // The empty check, clearing running and the count drop share one lock with
            // runOnVolume's push. Work queued after this point therefore sees running false and
            // starts a fresh thread.
            if (lane.queue.empty()) {
                lane.running = false;
                --l.threads;
                return;
            }
            work = std::move(lane.queue.front());
            lane.queue.pop_front();
        }
        // Work runs outside the lock, so a hanging call blocks only this key's later work.
        work();
    }
}

}  // namespace

void runOnVolume(const QString& key, std::function<void()> work)
{
    Lanes& l = lanes();
    std::lock_guard<std::mutex> lock(l.mutex);
    Lane& lane = l.byKey[key];
    lane.queue.push_back(std::move(work));
    if (lane.running)
        return;
    lane.running = true;
    ++l.threads;
    // key is captured by value. Nothing joins the thread.
    std::thread([key] { drain(key); }).detach();
}

std::optional<bool> askOnVolume(const QString& key, int timeoutMs, std::function<bool()> fn, int slowMs,
                                const std::function<void()>& onSlow)
{
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        bool result = false;
    };
    // State is shared, so the job can still write to it after the asker has returned on a timeout.
    auto st = std::make_shared<State>();
    runOnVolume(key, [st, fn = std::move(fn)] {
        const bool r = fn();
        std::lock_guard<std::mutex> lock(st->mutex);
        st->result = r;
        st->done = true;
        st->cv.notify_all();
    });
    // The deadline is fixed before the slow wait. With timeoutMs 2000 and slowMs 300, onSlow fires
    // at about 300 ms and the whole wait still ends at about 2000 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(st->mutex);
    if (slowMs >= 0 && slowMs < timeoutMs && onSlow &&
        !st->cv.wait_for(lock, std::chrono::milliseconds(slowMs), [&] { return st->done; })) {
        // The lock is released during onSlow so the job can record its result meanwhile.
        lock.unlock();
        onSlow();
        lock.lock();
    }
    if (!st->cv.wait_until(lock, deadline, [&] { return st->done; }))
        return std::nullopt;
    return st->result;
}

void setDiskCallGate(std::function<void(const QString&)> gate)
{
    std::lock_guard<std::mutex> lock(lanes().mutex);
    lanes().gate = std::move(gate);
}

void diskCallGate(const QString& path)
{
    // The gate is copied under the lock and called outside it, so a blocking gate never holds the
    // shared mutex.
    std::function<void(const QString&)> gate;
    {
        std::lock_guard<std::mutex> lock(lanes().mutex);
        gate = lanes().gate;
    }
    if (gate)
        gate(path);
}

int volumeThreadCount()
{
    std::lock_guard<std::mutex> lock(lanes().mutex);
    return lanes().threads;
}

}  // namespace zx::platform

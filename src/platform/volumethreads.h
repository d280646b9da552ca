#pragma once
// Work that touches a volume (listing a directory, its free space, whether a
// path is a directory) runs on a thread of that volume, never in Qt's global
// pool: a call that hangs on a dead network mount holds up only the later
// work of the same volume, every other volume goes on, and the program can
// still exit (the threads are detached; nothing waits for them).
//
// Tests make the calls of a volume hang through setDiskCallGate.

#include <QString>
#include <functional>
#include <optional>

namespace zx::platform {

// Queues work on the thread of the volume named by key (its mount point);
// work of one volume runs in order, one at a time.
void runOnVolume(const QString& key, std::function<void()> work);

// Runs fn on the volume's thread and waits for it at most timeoutMs; no
// value when it did not finish in time (fn still finishes later, unseen).
// When it takes longer than slowMs, onSlow runs (on the waiting thread) once
// before the rest of the wait.
std::optional<bool> askOnVolume(const QString& key, int timeoutMs, std::function<bool()> fn, int slowMs = -1,
                                const std::function<void()>& onSlow = {});

// Called with the path before each disk call made through these threads;
// a test's gate may block there to stand for a hung volume. Empty: none.
void setDiskCallGate(std::function<void(const QString& path)> gate);
void diskCallGate(const QString& path);

// How many volume threads exist now (tests).
int volumeThreadCount();

}  // namespace zx::platform

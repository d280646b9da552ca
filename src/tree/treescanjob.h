#pragma once
// A scan that rewrites the cache file, run on a thread of its own (never a
// shared pool: a scan stuck on a dead volume must hold up nothing else).
// The tree window polls it: the count as it grows, whether it ended, and
// asks it to stop. A job that was asked to stop while its volume does not
// answer goes on alone and, when it ever returns, keeps the old file.

#include "tree/treescan.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace zx {

// The roots a scan of the letters covers, in the letters' order: each
// letter's volume root, or "X:/" for a letter that has no volume now (it is
// written as a line with nothing below it). Letters outside A-Z are ignored,
// and a root named twice is scanned once.
QStringList treeScanRoots(const QString& letters, const std::function<QString(QChar letter)>& rootOfLetter);

class TreeScanJob {
public:
    using Scanner = std::function<TreeScanResult(const QString& datPath, const QStringList& roots,
                                                 const TreeScanProgress& progress, const std::atomic<bool>* cancel)>;

    // writeTreeFile over the roots, leaving the machine's mount points below
    // them unopened.
    static Scanner machineScanner();

    static std::shared_ptr<TreeScanJob> start(Scanner scanner, const QString& datPath, const QStringList& roots);

    qint64 count() const { return count_.load(std::memory_order_relaxed); }
    bool done() const { return done_.load(std::memory_order_acquire); }
    void cancel() { cancel_.store(true); }
    // What the scan returned; valid once done().
    const TreeScanResult& result() const { return result_; }

private:
    std::atomic<qint64> count_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> cancel_{false};
    TreeScanResult result_;
};

}  // namespace zx

// The cache file's scan on a thread of its own (see treescanjob.h).
#include "tree/treescanjob.h"

#include "platform/volumes.h"

#include <thread>

namespace zx {

// For example, letters "cDc1" with C mapped to "/" and D to nothing give "/" then "D:/": the
// second c is dropped as a duplicate and 1 is skipped.
QStringList treeScanRoots(const QString& letters, const std::function<QString(QChar letter)>& rootOfLetter)
{
    QStringList roots;
    for (QChar c : letters.toUpper()) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            continue;
        QString root = rootOfLetter ? rootOfLetter(c) : QString();
        if (root.isEmpty())
            root = QString(c) + QStringLiteral(":/");
        if (!roots.contains(root))
            roots << root;
    }
    return roots;
}

TreeScanJob::Scanner TreeScanJob::machineScanner()
{
    // The mount points are read once, when the scanner is made, and are captured by value for
    // every scan it runs.
    return [mounts = platform::readMountPoints()](const QString& path, const QStringList& roots,
                                                  const TreeScanProgress& progress, const std::atomic<bool>* cancel) {
        return writeTreeFile(path, roots, progress, cancel, mounts);
    };
}

std::shared_ptr<TreeScanJob> TreeScanJob::start(Scanner scanner, const QString& datPath, const QStringList& roots)
{
    auto job = std::make_shared<TreeScanJob>();
    // The thread holds its own shared_ptr, so the job lives until the scan returns even if the
    // caller drops it.
    std::thread([job, scanner = std::move(scanner), roots, datPath] {
        job->result_ = scanner(
            datPath, roots, [job](qint64 n) { job->count_.store(n, std::memory_order_relaxed); }, &job->cancel_);
        // This release store pairs with the acquire in done(), so result_ is complete once done()
        // reads true.
        job->done_.store(true, std::memory_order_release);
    }).detach();
    return job;
}

}  // namespace zx

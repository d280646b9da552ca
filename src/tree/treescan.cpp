// The full scan that writes zxtree.dat (see treescan.h).
#include "tree/treescan.h"

#include "tree/directorytree.h"
#include "platform/treewalk.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>
#include <string>
#include <unordered_set>

namespace zx {

namespace {

// A walk visitor that appends each root line and each directory line to out and counts the
// directory lines; flush, when set, lets the writer move out into the file during the walk.
class Scanner : public platform::WalkVisitor {
public:
    Scanner(const TreeScanProgress& progress, const std::atomic<bool>* cancel, const QStringList& mountPoints)
        : progress_(progress), cancel_(cancel)
    {
        for (const QString& m : mountPoints)
            mounts_.insert(QFile::encodeName(m).toStdString());
    }

    QByteArray out;
    qint64 count = 0;
    bool cancelled = false;
    // Flushes `out` when it grows large (the file writer sets this).
    std::function<bool()> flush;

    // The root's line is written as given; a walk that does not complete, for example because
    // cancel was set, marks the whole scan cancelled.
    void scanRoot(const QByteArray& root)
    {
        out.append(root);
        out.append("\r\n");
        if (!root.startsWith('/'))
            return;   // a letter with no volume: its line alone
        platform::WalkOptions o;
        o.stop = cancel_;
        const platform::WalkResult r = platform::walkTree(root, o, *this);
        if (!r.completed)
            cancelled = true;
    }

    // The subdirectories, depth first: each one's line, then its own.
    platform::WalkStep entry(const platform::WalkEntry& e) override
    {
        if (e.type != platform::EntryType::Directory)
            return platform::WalkStep::Continue;
        const size_t len = std::strlen(e.name);
        if (!DirectoryTree::isStorableName(e.name, len) || !DirectoryTree::isValidUtf8(e.name, len))
            return platform::WalkStep::Continue;
        // Indentation is one space per depth level, so each leading space in a name is written as
        // '*' to keep it apart from the indentation; for example "  a" at depth 2 becomes "  **a".
        out.append(qsizetype(e.depth), ' ');
        size_t i = 0;
        while (i < len && e.name[i] == ' ') {
            out.append('*');
            ++i;
        }
        out.append(e.name + i, qsizetype(len - i));
        out.append("\r\n");
        ++count;
        // Progress is reported at every tenth directory: 10, 20, 30 and so on.
        if (count % 10 == 0 && progress_)
            progress_(count);
        // Once the buffer passes 1 MiB it is written out; a failed write stops the walk.
        if (flush && out.size() > (1 << 20) && !flush())
            return platform::WalkStep::Stop;
        // Another file system is mounted here: listed, never opened (a dead
        // network mount would hang the open).
        if (!mounts_.empty()) {
            // The entry's full path, with a trailing '/', is compared in encoded bytes with the
            // mount points, so a mount point matches only when it also ends in '/'.
            std::string path = e.dirPath->toStdString();
            if (path.empty() || path.back() != '/')
                path.push_back('/');
            path.append(e.name, len);
            path.push_back('/');
            if (mounts_.count(path) != 0)
                return platform::WalkStep::Continue;
        }
        return platform::WalkStep::Descend;
    }

private:
    const TreeScanProgress& progress_;
    const std::atomic<bool>* cancel_;
    std::unordered_set<std::string> mounts_;
};

}  // namespace

TreeScanResult writeTreeFile(const QString& datPath, const QStringList& roots,
                             const TreeScanProgress& progress, const std::atomic<bool>* cancel,
                             const QStringList& mountPoints)
{
    TreeScanResult r;
    QSaveFile file(datPath);
    if (!file.open(QIODevice::WriteOnly)) {
        r.error = file.errorString();
        return r;
    }
    Scanner s(progress, cancel, mountPoints);
    bool writeFailed = false;
    // The flush writes all of out or records the failure; out is cleared only after a complete
    // write.
    s.flush = [&]() {
        if (file.write(s.out) != s.out.size()) {
            writeFailed = true;
            return false;
        }
        s.out.clear();
        return true;
    };
    for (const QString& root : roots) {
        if (s.cancelled)
            break;
        s.scanRoot(QFile::encodeName(root));
    }
    r.directories = s.count;
    // A cancelled scan discards the temporary file and keeps the old one; a write failure takes
    // the error path even when the walk was also stopped.
    if (s.cancelled && !writeFailed) {
        file.cancelWriting();
        r.cancelled = true;
        return r;
    }
    // This last flush writes whatever is still buffered before commit replaces the old file.
    if (writeFailed || !s.flush() || !file.commit()) {
        r.error = file.errorString();
        return r;
    }
    r.ok = true;
    return r;
}

QByteArray scanTreeBytes(const QStringList& roots, qint64* directories, const QStringList& mountPoints)
{
    // With no progress, cancel or flush, the whole output stays in memory.
    TreeScanProgress none;
    Scanner s(none, nullptr, mountPoints);
    for (const QString& root : roots)
        s.scanRoot(QFile::encodeName(root));
    if (directories)
        *directories = s.count;
    return s.out;
}

}  // namespace zx

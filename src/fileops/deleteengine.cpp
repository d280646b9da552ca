// Removing files and directory trees, and sending them to the trash (see deleteengine.h).
#include "fileops/deleteengine.h"

#include "ui/offthread.h"
#include "fileops/fileio.h"
#include "platform/trash.h"
#include "platform/treewalk.h"

#include <QFile>
#include <vector>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx {

namespace {

// Removes what is inside a directory through the program's one walk: each
// directory's entries are visited before its subdirectories are walked, so
// its files go at once (one open directory per folder), and its
// subdirectories are removed when the walk leaves it, by then empty.
class Remover : public platform::WalkVisitor {
public:
    Remover(ProgressState* progress, QList<DeleteFailure>* failures) : progress_(progress), failures_(failures) {}

    platform::WalkStep entry(const platform::WalkEntry& e) override
    {
        if (progress_ && progress_->cancelled())
            return platform::WalkStep::Stop;
        if (e.type == platform::EntryType::Directory) {
            // Removed when the walk leaves the directory holding it; one
            // that cannot be opened may still be empty and removable.
            subdirs(e.depth).push_back(QByteArray(e.name));
            return platform::WalkStep::Descend;
        }
        if (::unlinkat(e.dirfd, e.name, 0) != 0 && errno != ENOENT)
            fail(e.path(), errno);
        if (progress_ && (++progress_->itemsDone & 63) == 0)
            progress_->setFileName(QFile::decodeName(e.name));
        return platform::WalkStep::Continue;
    }

    void leave(int dirfd, const QByteArray& dirPath, int depth) override
    {
        std::vector<QByteArray>& names = subdirs(depth + 1);
        for (const QByteArray& n : names) {
            QByteArray path = dirPath;
            if (!path.endsWith('/'))
                path += '/';
            path += n;
            if (dirfd < 0) {
                fail(path, ENOENT);
                continue;
            }
            if (::unlinkat(dirfd, n.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
                continue;
            const int err = errno;
            // Not empty because something inside could not go: that was said.
            if (err == ENOTEMPTY && failedBelow(path))
                continue;
            fail(path, err);
        }
        names.clear();
    }

    bool failedBelow(const QByteArray& path) const
    {
        return !failedPaths_.isEmpty() && failedPaths_.last().startsWith(QByteArray(path + '/'));
    }

private:
    std::vector<QByteArray>& subdirs(int depth)
    {
        if (size_t(depth) >= subdirs_.size())
            subdirs_.resize(size_t(depth) + 1);
        return subdirs_[size_t(depth)];
    }
    void fail(const QByteArray& path, int err)
    {
        failedPaths_ << path;
        if (failures_)
            failures_->append({QFile::decodeName(path), err});
    }

    ProgressState* progress_;
    QList<DeleteFailure>* failures_;
    std::vector<std::vector<QByteArray>> subdirs_;   // by depth: the subdirectories met
    QList<QByteArray> failedPaths_;
};

}  // namespace

bool removeTree(const QString& path, ProgressState* progress, QList<DeleteFailure>* failures)
{
    const QByteArray p = fsPath(path);
    struct stat st;
    if (::lstat(p.constData(), &st) != 0) {
        if (failures)
            failures->append({path, errno});
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(p.constData()) != 0) {
            if (failures)
                failures->append({path, errno});
            return false;
        }
        return true;
    }
    Remover remover(progress, failures);
    platform::WalkOptions options;
    options.sameVolume = false;   // as rm -r: what is mounted below is emptied too
    options.entriesBeforeSubdirectories = true;
    if (!platform::walkTree(p, options, remover).completed)
        return false;   // cancelled
    if (::rmdir(p.constData()) != 0) {
        const int err = errno;
        if (!(err == ENOTEMPTY && remover.failedBelow(p)) && failures)
            failures->append({path, err});
        return false;
    }
    return true;
}

bool isNonEmptyDir(const QString& path)
{
    struct stat st;
    if (::lstat(fsPath(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    DIR* d = ::opendir(fsPath(path).constData());
    if (!d)
        return true;   // cannot look inside: treat as holding something
    bool any = false;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        any = true;
        break;
    }
    ::closedir(d);
    return any;
}

QList<DeleteFailure> runDeletion(UserInterface& ui, const QStringList& paths, ProgressView* view)
{
    ProgressState state;
    state.setCaption(QStringLiteral("Deleting"));
    QList<DeleteFailure> failures;
    if (view)
        view->showProgress(&state, &ui);
    runWithEventsRunning([&] {
        for (const QString& p : paths) {
            if (state.cancelled())
                break;
            state.setFileName(shownPath(p));
            removeTree(p, &state, &failures);
        }
    });
    if (view)
        view->endProgress(&state);
    return failures;
}

QStringList runTrashing(UserInterface& ui, const QStringList& paths, ProgressView* view, int* done)
{
    ProgressState state;
    state.setCaption(QStringLiteral("Deleting"));
    QStringList errors;
    int count = 0;
    if (view)
        view->showProgress(&state, &ui);
    runWithEventsRunning([&] {
        for (const QString& p : paths) {
            if (state.cancelled())
                break;
            state.setFileName(shownPath(p));
            QString err;
            if (platform::moveToTrash(p, &err))
                ++count;
            else
                errors << err;
        }
    });
    if (view)
        view->endProgress(&state);
    if (done)
        *done = count;
    return errors;
}

}  // namespace zx

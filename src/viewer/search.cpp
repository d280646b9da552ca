// The search job: the scan on a thread of its own, its result posted back.
#include "viewer/search.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <thread>
#include <unistd.h>

namespace zx::viewer {

SearchJob::SearchJob(int fd, qint64 size, const Matcher& m, qint64 from, bool backward, QObject* parent)
    : QObject(parent), stop_(std::make_shared<std::atomic<bool>>(false)),
      done_(std::make_shared<std::atomic<qint64>>(0))
{
    qRegisterMetaType<SearchResult>();
    // total_ follows searchFile's done count: bytes from 0 to from when backward, and from from to
    // the end when forward.
    total_ = backward ? std::min(from, size) : std::max<qint64>(0, size - from);
    QPointer<SearchJob> self(this);
    // The thread shares stop_ and done_ through shared_ptr, so they outlive a job deleted first,
    // and it captures its own copy of the matcher.
    std::thread([self, stop = stop_, done = done_, fd, size, m, from, backward] {
        SearchResult r = searchFile(fd, size, m, from, backward, *stop, done.get());
        ::close(fd);
        // A stopped search posts no result.
        if (*stop)
            return;
        QMetaObject::invokeMethod(qApp, [self, r] {
            if (self)
                Q_EMIT self->finished(r);
        }, Qt::QueuedConnection);
    }).detach();
}

// Deleting the job stops the search; the thread still closes fd when searchFile returns.
SearchJob::~SearchJob() { stop(); }

void SearchJob::stop() { *stop_ = true; }

}  // namespace zx::viewer

#pragma once
// The search job: one search through the viewed file on a thread of its own,
// reading through its own descriptor, with progress and a stop.

#include "viewer/matcher.h"

#include <QObject>
#include <atomic>
#include <memory>

namespace zx::viewer {

// One search on a thread of its own, reading the file through its own descriptor.
class SearchJob : public QObject {
    Q_OBJECT
public:
    // Searches fd (taken over) of the given size for matches starting in
    // [from, size) (forward) or [0, from) (backward, the last one).
    SearchJob(int fd, qint64 size, const Matcher& m, qint64 from, bool backward, QObject* parent = nullptr);
    ~SearchJob() override;
    void stop();
    // Bytes looked at so far, out of total().
    qint64 done() const { return done_->load(); }
    qint64 total() const { return total_; }

Q_SIGNALS:
    void finished(const zx::viewer::SearchResult& result);

private:
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<std::atomic<qint64>> done_;
    qint64 total_ = 0;
};

}  // namespace zx::viewer

Q_DECLARE_METATYPE(zx::viewer::SearchResult)

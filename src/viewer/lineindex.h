#pragma once
// Line numbers for a file of any size, counted in the background: for every
// block of the file, the number of line breaks before it. The view is used
// while the count runs; a line number is known once the count has passed it.
// One number per 64 KiB block keeps the index small (1.3 MB for 10 GB).

#include "viewer/rows.h"

#include <QObject>
#include <memory>

namespace zx::viewer {

class LineIndex : public QObject {
    Q_OBJECT
public:
    explicit LineIndex(qint64 blockSize, QObject* parent = nullptr);
    ~LineIndex() override;

    // Counts the lines of the open file fd (taken over and closed) of the
    // given size, forgetting an earlier count; `appended`: the file only grew
    // since, and the count goes on from where the earlier one had got.
    void start(int fd, qint64 size, Encoding e, bool appended = false);
    void stop();

    bool done() const;
    // Bytes counted so far.
    qint64 counted() const;
    qint64 fileSize() const;
    // The number of lines (a last line without a break counts); valid when done().
    qint64 lines() const;
    // Line breaks before block `index`; false when not counted yet.
    bool breaksBefore(qint64 index, qint64* count) const;
    // The block holding the n-th line break (n >= 1) and the breaks before
    // that block; false when the count has not reached it (or, when done,
    // there are fewer breaks).
    bool blockOfBreak(qint64 n, qint64* index, qint64* before) const;

Q_SIGNALS:
    // The count went on (at most a few times a second) or ended.
    void progressed();

private:
    struct Shared;
    std::shared_ptr<Shared> d;
    qint64 blockSize_;
    void deliver();
};


}  // namespace zx::viewer

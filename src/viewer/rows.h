#pragma once
// Rows of text over a file of any size, found from any byte offset without
// reading the file from its start. A row is a line of the file, or a piece of
// a line longer than kPiece bytes: such a line is cut at every multiple of
// kPiece in the file (its first piece ends at the first one after the line's
// start), so the row around any offset is found by looking at most a piece
// back. Reads go through a ByteAccess; one that has not got the bytes yet
// throws NeedData, and the caller tries again when they have arrived.

#include "viewer/textcodec.h"

#include <QByteArray>
#include <functional>

namespace zx::viewer {

// Counts the line breaks of the encoding in bytes (base: the file offset of
// the first byte, which sets the parity of UTF-16 units).
qint64 countBreaks(const char* data, qint64 size, qint64 base, Encoding e);

// Thrown when bytes are being read; nothing was changed.
struct NeedData {};

// Bytes of the file in blocks.
class ByteAccess {
public:
    using BlockFn = std::function<bool(qint64 index, QByteArray* out)>;
    ByteAccess(qint64 size, qint64 blockSize, BlockFn fn) : size_(size), blockSize_(blockSize), fn_(std::move(fn)) {}

    qint64 size() const { return size_; }
    // The block holding off; throws NeedData while it is read. A block shorter
    // than expected (the file shrank) gives fewer bytes.
    const QByteArray& blockAt(qint64 off, qint64* blockStart);
    // The bytes of [a, b) (fewer when the file ends first).
    QByteArray range(qint64 a, qint64 b);

private:
    qint64 size_;
    qint64 blockSize_;
    BlockFn fn_;
    // The last blocks looked at.
    struct Slot {
        qint64 index = -1;
        QByteArray bytes;
    };
    Slot slots_[4];
    int next_ = 0;
};

class Rows {
public:
    static constexpr qint64 kPiece = 8192;

    Rows(ByteAccess& bytes, Encoding e) : b_(bytes), enc_(e), unit_(unitSize(e)) {}

    qint64 size() const { return b_.size(); }
    // The start of the row after the one starting at r (size() at the end).
    qint64 next(qint64 r);
    // The start of the row before the one starting at x (0 for x <= 0).
    qint64 previous(qint64 x);
    // The start of the row holding offset h (the last row for h >= size()).
    qint64 containing(qint64 h);
    // Where the row starting at r ends: its text is [r, *textEnd) without the
    // line break (and a CR before it); *nextStart is the next row.
    void extent(qint64 r, qint64* textEnd, qint64* nextStart);

    // The first line break starting in [a, b), or -1.
    qint64 findBreak(qint64 a, qint64 b);
    // The last line break starting in [a, b), or -1.
    qint64 rfindBreak(qint64 a, qint64 b);
    // Whether a line break starts at off.
    bool breakAt(qint64 off);

private:
    ByteAccess& b_;
    Encoding enc_;
    int unit_;
};

}  // namespace zx::viewer

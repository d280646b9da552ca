// Rows over a file of any size: line breaks found near an offset, long lines cut into pieces.
#include "viewer/rows.h"

#include <algorithm>
#include <cstring>

namespace zx::viewer {

qint64 countBreaks(const char* data, qint64 size, qint64 base, Encoding e)
{
    qint64 n = 0;
    if (unitSize(e) == 1) {
        for (qint64 i = 0; i < size; ++i)
            n += data[i] == '\n';
        return n;
    }
    const bool le = e == Encoding::Utf16LE;
    // UTF-16 units start at even file offsets, so an odd base skips the first byte; a trailing odd
    // byte is not counted.
    qint64 i = (base & 1) ? 1 : 0;
    for (; i + 1 < size; i += 2) {
        const char lo = le ? data[i] : data[i + 1];
        const char hi = le ? data[i + 1] : data[i];
        n += (lo == '\n' && hi == 0);
    }
    return n;
}


const QByteArray& ByteAccess::blockAt(qint64 off, qint64* blockStart)
{
    // Blocks are numbered from 0; with 65536 bytes per block, offset 70000 lies in block 1, which
    // starts at 65536.
    const qint64 index = off / blockSize_;
    *blockStart = index * blockSize_;
    // Four slots hold recent blocks and a new block replaces them in turn, so a reference returned
    // here can be overwritten by a later fetch.
    for (Slot& s : slots_)
        if (s.index == index)
            return s.bytes;
    QByteArray bytes;
    // When fn_ has not got the block yet, nothing in the cache has changed when NeedData is
    // thrown.
    if (!fn_(index, &bytes))
        throw NeedData{};
    Slot& s = slots_[next_];
    next_ = (next_ + 1) % 4;
    s.index = index;
    s.bytes = std::move(bytes);
    return s.bytes;
}

QByteArray ByteAccess::range(qint64 a, qint64 b)
{
    QByteArray out;
    b = std::min(b, size_);
    if (a >= b)
        return out;
    out.reserve(b - a);
    // Every block first, so that all missing ones are asked for at once.
    bool missing = false;
    for (qint64 off = (a / blockSize_) * blockSize_; off < b; off += blockSize_) {
        QByteArray tmp;
        if (!fn_(off / blockSize_, &tmp))
            missing = true;
    }
    if (missing)
        throw NeedData{};
    // The bytes are then copied block by block out of the cache.
    for (qint64 off = a; off < b;) {
        qint64 start;
        const QByteArray& blk = blockAt(off, &start);
        const qint64 from = off - start;
        if (from >= blk.size())
            break;   // the file ended early
        const qint64 n = std::min<qint64>(blk.size() - from, b - off);
        out.append(blk.constData() + from, n);
        off += n;
    }
    return out;
}

bool Rows::breakAt(qint64 off)
{
    // In UTF-16 a break starts only at an even offset, and the whole unit must lie before the end.
    if (off < 0 || off + unit_ > b_.size() || (unit_ == 2 && (off & 1)))
        return false;
    qint64 start;
    const QByteArray& blk = b_.blockAt(off, &start);
    const qint64 i = off - start;
    // The block can be shorter than expected when the file has shrunk.
    if (i + unit_ > blk.size())
        return false;
    if (unit_ == 1)
        return blk.at(i) == '\n';
    const char lo = enc_ == Encoding::Utf16LE ? blk.at(i) : blk.at(i + 1);
    const char hi = enc_ == Encoding::Utf16LE ? blk.at(i + 1) : blk.at(i);
    return lo == '\n' && hi == 0;
}

qint64 Rows::findBreak(qint64 a, qint64 b)
{
    b = std::min(b, b_.size());
    // An odd start in UTF-16 moves to the next unit.
    if (unit_ == 2 && (a & 1))
        ++a;
    while (a < b) {
        qint64 start;
        const QByteArray& blk = b_.blockAt(a, &start);
        const qint64 i = a - start;
        if (i >= blk.size())
            return -1;
        const qint64 end = std::min<qint64>(blk.size(), b - start);
        if (unit_ == 1) {
            const void* hit = std::memchr(blk.constData() + i, '\n', size_t(end - i));
            if (hit)
                return start + (static_cast<const char*>(hit) - blk.constData());
        } else {
            const char* p = blk.constData();
            const bool le = enc_ == Encoding::Utf16LE;
            // Blocks have an even size, so units never straddle two of them.
            for (qint64 k = i; k < end && k + 1 < blk.size(); k += 2) {
                const char lo = le ? p[k] : p[k + 1];
                const char hi = le ? p[k + 1] : p[k];
                if (lo == '\n' && hi == 0)
                    return start + k;
            }
        }
        a = start + end;
        // The search stops when b falls inside this block or the block is empty; otherwise it goes
        // on from the next block's start.
        if (end < qint64(blk.size()) || blk.size() == 0)
            return -1;
    }
    return -1;
}

qint64 Rows::rfindBreak(qint64 a, qint64 b)
{
    a = std::max<qint64>(a, 0);
    b = std::min(b, b_.size());
    while (b > a) {
        qint64 start;
        const QByteArray& blk = b_.blockAt(b - 1, &start);
        // Walks back from b one block at a time, looking only at the part of [a, b) inside each
        // block.
        const qint64 from = std::max(a, start) - start;
        const qint64 to = std::min<qint64>(b - start, blk.size());
        if (to > from) {
            if (unit_ == 1) {
                const void* hit = memrchr(blk.constData() + from, '\n', size_t(to - from));
                if (hit)
                    return start + (static_cast<const char*>(hit) - blk.constData());
            } else {
                const char* p = blk.constData();
                const bool le = enc_ == Encoding::Utf16LE;
                // k is the last unit start that fits before to: to 9 gives 7, which is made even
                // as 6.
                qint64 k = to - 2;
                if (k & 1)
                    --k;
                for (; k >= from; k -= 2) {
                    const char lo = le ? p[k] : p[k + 1];
                    const char hi = le ? p[k + 1] : p[k];
                    if (lo == '\n' && hi == 0)
                        return start + k;
                }
            }
        }
        b = start;
    }
    return -1;
}

qint64 Rows::next(qint64 r)
{
    const qint64 size = b_.size();
    if (r >= size)
        return size;
    // A break within a piece and one unit ends the row just after it; in UTF-8 a break at 500
    // gives 501.
    const qint64 n = findBreak(r, std::min(size, r + kPiece + unit_));
    if (n >= 0)
        return n + unit_;
    // When no break is near, the row is a piece ending at the next multiple of kPiece; r 10000
    // gives 16384.
    return std::min((r / kPiece + 1) * kPiece, size);
}

qint64 Rows::previous(qint64 x)
{
    const qint64 size = b_.size();
    if (x <= 0)
        return 0;
    x = std::min(x, size);
    const bool hasBreak = x - unit_ >= 0 && breakAt(x - unit_);
    if (hasBreak || x == size) {
        // The row before ends a line at e: its start, or the last piece of a long one.
        const qint64 e = hasBreak ? x - unit_ : x;
        // The line start is searched for at most a piece and a unit back. If none is found and 0
        // was not reached, the line is longer than a piece.
        const qint64 lo = std::max<qint64>(0, e - kPiece - unit_);
        const qint64 n = rfindBreak(lo, e);
        const qint64 s = n >= 0 ? n + unit_ : (lo == 0 ? 0 : -1);
        if (s >= 0 && e - s <= kPiece)
            return s;
        // Otherwise the row before is the last piece of the line, starting at the multiple of
        // kPiece below e; e 20000 gives 16384.
        return ((e - 1) / kPiece) * kPiece;
    }
    // x cuts a long line: the piece before starts a piece back, or at the line's start.
    const qint64 lo = std::max<qint64>(0, x - kPiece - unit_);
    const qint64 n = rfindBreak(lo, x);
    const qint64 s = n >= 0 ? n + unit_ : (lo == 0 ? 0 : -1);
    // cut is the piece before x: a whole piece back when x is a multiple of kPiece (16384 gives
    // 8192), otherwise the multiple below (10000 gives 8192). A line start after cut wins.
    const qint64 cut = (x % kPiece) == 0 ? x - kPiece : ((x - 1) / kPiece) * kPiece;
    return std::max(s, cut);
}

qint64 Rows::containing(qint64 h)
{
    const qint64 size = b_.size();
    if (size == 0 || h <= 0)
        return 0;
    if (h >= size)
        return previous(size);
    const qint64 lo = std::max<qint64>(0, h - kPiece - unit_);
    const qint64 n = rfindBreak(lo, h);
    // c is a row start at or before h: after the last break within a piece back, 0, or a piece
    // boundary below h. Rows are then walked forward to the one holding h.
    qint64 c = n >= 0 ? n + unit_ : (lo == 0 ? 0 : ((h - unit_) / kPiece) * kPiece);
    for (;;) {
        const qint64 nx = next(c);
        // Stops when the next row starts after h, reaches the end, or does not move forward.
        if (nx > h || nx >= size || nx <= c)
            return c;
        c = nx;
    }
}

void Rows::extent(qint64 r, qint64* textEnd, qint64* nextStart)
{
    const qint64 nx = next(r);
    qint64 e = nx;
    // Only a row ending in a line break loses its break; a piece cut in the middle of a line keeps
    // all its bytes.
    if (nx - unit_ >= r && breakAt(nx - unit_)) {
        e -= unit_;
        // A CR before the break belongs to it.
        if (e - unit_ >= r) {
            qint64 start;
            const QByteArray& blk = b_.blockAt(e - unit_, &start);
            const qint64 i = e - unit_ - start;
            if (i + unit_ <= blk.size()) {
                bool cr;
                if (unit_ == 1)
                    cr = blk.at(i) == '\r';
                else if (enc_ == Encoding::Utf16LE)
                    cr = blk.at(i) == '\r' && blk.at(i + 1) == 0;
                else
                    cr = blk.at(i) == 0 && blk.at(i + 1) == '\r';
                if (cr)
                    e -= unit_;
            }
        }
    }
    *textEnd = e;
    *nextStart = nx;
}

}  // namespace zx::viewer

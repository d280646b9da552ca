// The text and hex view: positions, commands that wait for their bytes, painting, selection.
#include "viewer/textview.h"

#include "viewer/lineindex.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace zx::viewer {

namespace {

// Draws a file either as text rows decoded from its bytes or as lines of 16 bytes in hex, and
// keeps a byte-based position and selection for it. The text top is a row start offset (topRow_)
// plus a wrapped sub-line (topSub_); the hex top is hexTop_, a multiple of 16. Each movement
// command is a closure put on queue_ and run by runQueue. A closure that throws NeedData stays at
// the front, and the queue runs again when the source emits blocksArrived, so each closure works
// from the current fields. rowText decodes a row through decode and makeShowable and caches it in
// rowCache_; a change of encoding, tab width, size or source generation clears that cache.
// paintEvent keeps its layout in shown_, which offsetAt reads for mouse selection.
inline bool isCont(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A half-open byte range [a, b). inRanges needs the list ordered by a, with no overlaps.
struct Range {
    qint64 a, b;
};

bool inRanges(const std::vector<Range>& rs, qint64 off)
{
    // Finds the first range starting after off and steps back to the last one starting at or
    // before it. Example: with [2,5) and [8,9), offset 4 lands in [2,5) and offset 6 lands in
    // none.
    auto it = std::upper_bound(rs.begin(), rs.end(), off, [](qint64 o, const Range& r) { return o < r.a; });
    if (it == rs.begin())
        return false;
    --it;
    return off >= it->a && off < it->b;
}

}  // namespace

TextView::TextView(FileSource& source, LineIndex& index, QWidget* parent)
    : QWidget(parent), src_(source), index_(index)
{
    // Strong focus lets the view receive keyboard commands. Opaque painting fits paintEvent, which
    // fills the whole rect first.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setViewFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Once more blocks are in, commands that stopped for want of bytes are retried and the screen
    // is repainted.
    connect(&src_, &FileSource::blocksArrived, this, [this] {
        runQueue();
        update();
    });
}

void TextView::setViewFont(const QFont& f)
{
    setFont(f);
    const QFontMetrics fm(f);
    // The width comes from 'M' in floating-point metrics, since a monospace font is assumed. Both
    // sizes are kept at least 1 because visibleColumns and visibleLines divide by them.
    charW_ = std::max<qreal>(1, QFontMetricsF(f).horizontalAdvance(QLatin1Char('M')));
    lineH_ = std::max(1, fm.height());
    ascent_ = fm.ascent();
    changed();
}

void TextView::setMode(Mode m)
{
    if (m == mode_)
        return;
    // Keep the place: the byte at the top stays at the top.
    const qint64 top = topOffset();
    // topOffset is read before mode_ changes because it reports the old mode's position.
    // showOffset is queued, so it runs in the new mode.
    mode_ = m;
    showOffset(top);
}

void TextView::setWrap(bool on)
{
    if (on == wrap_)
        return;
    const qint64 row = topRow_;
    wrap_ = on;
    topRow_ = row;
    // Sub-lines exist only when wrapping, and horizontal scrolling only without wrapping, so both
    // are reset; the row start stays valid either way.
    topSub_ = 0;
    left_ = 0;
    changed();
}

void TextView::setEncoding(Encoding e, int bom)
{
    const qint64 top = topOffset();
    enc_ = e;
    bom_ = bom;
    // Cached rows were decoded in the old encoding. Hex lines do not depend on it, so hex mode
    // only repaints. rowText leaves the bom_ bytes out of every row.
    rowCache_.clear();
    if (mode_ == Mode::Text)
        showOffset(top);
    else
        changed();
}

void TextView::setTabWidth(int w)
{
    tab_ = std::max(1, w);
    rowCache_.clear();
    changed();
}

// Both results are at least 1, so even an empty widget lays out one line of one column.
int TextView::visibleLines() const { return std::max(1, height() / lineH_); }
int TextView::visibleColumns() const { return std::max(1, int((width() - kMargin) / charW_)); }

qint64 TextView::topOffset() const
{
    if (mode_ == Mode::Hex)
        return hexTop_;
    // A wrapped sub-line begins at cell topSub_ * visibleColumns in the cached row; sub 2 at 80
    // columns is cell 160, for example. When the row is not cached, or the cell lies past its end,
    // the row start is returned.
    if (topSub_ == 0)
        return topRow_;
    const auto it = rowCache_.constFind(topRow_);
    if (it == rowCache_.constEnd())
        return topRow_;
    const qsizetype cell = qsizetype(topSub_) * visibleColumns();
    return cell < qsizetype(it->shown.offs.size()) ? it->shown.offs[size_t(cell)] : topRow_;
}

ByteAccess TextView::bytes()
{
    // Each call builds access with the current size, so a command sees the file as it is when the
    // command runs.
    return ByteAccess(src_.size(), FileSource::kBlockSize, [this](qint64 i, QByteArray* out) { return src_.block(i, out); });
}

const TextView::RowText& TextView::rowText(ByteAccess& b, Rows& rows, qint64 r)
{
    const quint64 gen = src_.generation();
    // The cache is rebuilt when the source generation changes and is dropped whole once it passes
    // 2048 rows. A reference returned here is good only until the next call, which may clear the
    // cache.
    if (gen != cacheGeneration_ || rowCache_.size() > 2048) {
        rowCache_.clear();
        cacheGeneration_ = gen;
    }
    auto it = rowCache_.constFind(r);
    if (it != rowCache_.constEnd())
        return *it;
    RowText t;
    t.start = r;
    // rows.extent fills textEnd, where the row's text ends, and next, where the following row
    // starts; the break bytes lie between them.
    rows.extent(r, &t.textEnd, &t.next);
    qint64 a = r, e = t.textEnd;
    if (enc_ == Encoding::Utf8) {
        // A character cut by a piece's end is shown whole at the end of that piece.
        if (r > 0 && !rows.breakAt(r - 1)) {
            // When the row before ends without a break, this row continues a long line. Its first
            // continuation bytes, up to three, belong to the character drawn at the end of that
            // previous piece, so they are skipped.
            const QByteArray head = b.range(r, std::min(e, r + 3));
            qint64 k = 0;
            while (k < head.size() && isCont(head.at(k)))
                ++k;
            a = r + k;
        }
        // When this row has no break (textEnd equals next), up to three continuation bytes of the
        // next piece are taken in, so a character cut at the piece boundary decodes whole. For
        // example, a piece ending in E2 takes 82 AC, and the next piece skips those two bytes.
        if (t.textEnd == t.next && t.next < b.size()) {
            const QByteArray tail = b.range(t.next, std::min(b.size(), t.next + 3));
            qint64 k = 0;
            while (k < tail.size() && isCont(tail.at(k)))
                ++k;
            e = t.next + k;
        }
    }
    // Byte-order mark bytes at the file start are never shown; a row lying wholly inside the mark
    // gets empty text.
    if (a < bom_)
        a = std::min<qint64>(bom_, e);
    const QByteArray data = b.range(a, e);
    Decoded raw;
    decode(data.constData(), data.size(), a, enc_, &raw);
    makeShowable(raw, tab_, &t.shown);
    return *rowCache_.insert(r, std::move(t));
}

int TextView::visualCount(const RowText& t) const
{
    if (!wrap_)
        return 1;
    const int cols = visibleColumns();
    // The count rounds up, and an empty row still takes one line; 170 cells at 80 columns make 3
    // lines.
    return std::max<int>(1, int((t.shown.text.size() + cols - 1) / cols));
}

bool TextView::stepDown(ByteAccess& b, Rows& rows, qint64* row, int* sub)
{
    const RowText& t = rowText(b, rows, *row);
    // Moves through the row's own sub-lines first, then to the first sub-line of the next row.
    if (*sub + 1 < visualCount(t)) {
        ++*sub;
        return true;
    }
    // Stops at the file end, and also when next does not move past the row, so a walk down can
    // never loop.
    if (t.next >= b.size() || t.next <= *row)
        return false;
    *row = t.next;
    *sub = 0;
    return true;
}

bool TextView::stepUp(ByteAccess& b, Rows& rows, qint64* row, int* sub)
{
    if (*sub > 0) {
        --*sub;
        return true;
    }
    if (*row <= 0)
        return false;
    // rows.previous gives the start of the row before; moving up lands on that row's last
    // sub-line.
    const qint64 p = rows.previous(*row);
    const RowText& t = rowText(b, rows, p);
    *row = p;
    *sub = visualCount(t) - 1;
    return true;
}

std::vector<TextView::ScreenLine> TextView::layoutScreen(ByteAccess& b, int count)
{
    std::vector<ScreenLine> out;
    if (b.size() == 0)
        return out;
    if (mode_ == Mode::Hex) {
        // One read covers every hex line. Each line's offs has n + 1 entries, the last being the
        // offset just past the line.
        const QByteArray data = b.range(hexTop_, hexTop_ + qint64(count) * 16);
        for (int i = 0; i < count && hexTop_ + i * 16 < b.size(); ++i) {
            ScreenLine l;
            l.row = hexTop_ + i * 16;
            const qint64 n = std::min<qint64>(16, data.size() - i * 16);
            if (n <= 0)
                break;
            for (qint64 k = 0; k <= n; ++k)
                l.offs.push_back(l.row + k);
            // The text holds two lowercase hex digits per byte, so text.size() / 2 is the byte
            // count that painting uses.
            l.text = QString::fromLatin1(data.mid(i * 16, n).toHex());
            out.push_back(std::move(l));
        }
        return out;
    }
    Rows rows(b, enc_);
    // Keeps the starting row within the file, in case the file shrank before fileChanged ran.
    qint64 row = std::min(topRow_, b.size());
    int sub = topSub_;
    const int cols = visibleColumns();
    for (int i = 0; i < count; ++i) {
        const RowText& t = rowText(b, rows, row);
        const qsizetype n = t.shown.text.size();
        // With wrapping the row is sliced by sub-line; without it left_ is the horizontal scroll,
        // and a row shorter than left_ shows empty.
        qsizetype from = wrap_ ? qsizetype(sub) * cols : left_;
        from = std::min(from, n);
        const qsizetype to = std::min<qsizetype>(n, from + cols);
        ScreenLine l;
        l.row = row;
        l.sub = sub;
        l.text = t.shown.text.mid(from, to - from);
        // The line's offs gets to - from + 1 entries; the extra entry marks where the last cell
        // ends.
        l.offs.assign(t.shown.offs.begin() + from, t.shown.offs.begin() + to + 1);
        if (to == n)
            l.offs.back() = t.next;   // the end of the line selects its break too
        out.push_back(std::move(l));
        if (!stepDown(b, rows, &row, &sub))
            break;
    }
    return out;
}

QStringList TextView::screenText()
{
    QStringList out;
    // layoutScreen runs fully before any line is added, so missing bytes give an empty list.
    try {
        ByteAccess b = bytes();
        for (const ScreenLine& l : layoutScreen(b, visibleLines())) {
            if (mode_ == Mode::Hex) {
                // Each hex line is a ten-digit hex offset followed by the bytes as space-separated
                // pairs.
                QString s = QStringLiteral("%1 ").arg(l.row, 10, 16, QLatin1Char('0'));
                for (qsizetype k = 0; k + 1 < l.text.size(); k += 2)
                    s += QLatin1Char(' ') + l.text.mid(k, 2);
                out << s;
            } else {
                out << l.text;
            }
        }
    } catch (const NeedData&) {
    }
    return out;
}

void TextView::enqueue(std::function<void()> f)
{
    queue_.push_back(std::move(f));
    runQueue();
}

void TextView::runQueue()
{
    // running_ stops re-entry. A command that enqueues more work only appends it, and the outer
    // loop runs what was added.
    if (running_)
        return;
    running_ = true;
    while (!queue_.empty()) {
        try {
            // A command that throws NeedData stays at the front and later runs again from its
            // beginning, so any work done before the throw is repeated.
            queue_.front()();
        } catch (const NeedData&) {
            break;   // again when the bytes are here
        }
        queue_.pop_front();
    }
    running_ = false;
}

void TextView::changed()
{
    update();
    // positionChanged is emitted for every change of place or selection that goes through here.
    Q_EMIT positionChanged();
}

void TextView::clampHex()
{
    const qint64 size = src_.size();
    // Example: 100 bytes make 7 lines; with 5 visible lines the top may go no further than 32,
    // which puts the last line at the bottom. A top that is off a 16-byte boundary is rounded down
    // first.
    const qint64 lines = (size + 15) / 16;
    const qint64 maxTop = std::max<qint64>(0, lines - visibleLines()) * 16;
    hexTop_ = std::clamp<qint64>(hexTop_ - hexTop_ % 16, 0, maxTop);
}

void TextView::scrollBy(int n)
{
    enqueue([this, n] {
        if (mode_ == Mode::Hex) {
            hexTop_ += qint64(n) * 16;
            clampHex();
            changed();
            return;
        }
        ByteAccess b = bytes();
        Rows rows(b, enc_);
        qint64 row = topRow_;
        int sub = topSub_;
        // Steps one line at a time and stops early at either end of the file.
        for (int i = 0; i < std::abs(n) && (n > 0 ? stepDown(b, rows, &row, &sub) : stepUp(b, rows, &row, &sub)); ++i) {
        }
        if (n > 0) {
            // After a move down the screen must stay full. If that pulls the top above where it
            // was, the view was already at the end, so it stays put.
            keepScreenFull(b, rows, &row, &sub);
            if (row < topRow_ || (row == topRow_ && sub < topSub_)) {
                row = topRow_;   // already at the end
                sub = topSub_;
            }
        }
        setTop(row, sub);
    });
}

void TextView::keepScreenFull(ByteAccess& b, Rows& rows, qint64* row, int* sub)
{
    // Counts the lines below the top on a copy of the position; each line missing at the bottom
    // moves the real top up one. Example: 10 visible lines with only 6 left move it up 4.
    qint64 r2 = *row;
    int s2 = *sub;
    int fill = 1;
    while (fill < visibleLines() && stepDown(b, rows, &r2, &s2))
        ++fill;
    for (; fill < visibleLines(); ++fill)
        if (!stepUp(b, rows, row, sub))
            break;
}

void TextView::setTop(qint64 row, int sub)
{
    topRow_ = row;
    topSub_ = sub;
    changed();
}

void TextView::lineDown(int n) { scrollBy(n); }
void TextView::lineUp(int n) { scrollBy(-n); }
// A page keeps one line of the previous screen.
void TextView::pageDown() { lineDown(std::max(1, visibleLines() - 1)); }
void TextView::pageUp() { lineUp(std::max(1, visibleLines() - 1)); }

void TextView::fileStart()
{
    enqueue([this] {
        topRow_ = 0;
        topSub_ = 0;
        hexTop_ = 0;
        left_ = 0;
        changed();
    });
}

void TextView::endPosition(ByteAccess& b, Rows& rows, qint64* row, int* sub)
{
    *row = 0;
    *sub = 0;
    // An empty file leaves the top at 0.
    if (b.size() == 0)
        return;
    *row = rows.previous(b.size());
    *sub = visualCount(rowText(b, rows, *row)) - 1;
    // The top starts at the last sub-line of the row before the file end, and is then moved up
    // until the screen is full.
    keepScreenFull(b, rows, row, sub);
}

void TextView::fileEnd()
{
    enqueue([this] {
        if (mode_ == Mode::Hex) {
            // Any offset past the end works here; clampHex brings it back to the last full page.
            hexTop_ = src_.size();
            clampHex();
            changed();
            return;
        }
        ByteAccess b = bytes();
        Rows rows(b, enc_);
        qint64 row;
        int sub;
        endPosition(b, rows, &row, &sub);
        setTop(row, sub);
    });
}

void TextView::columnLeft(int n)
{
    enqueue([this, n] {
        left_ = std::max(0, left_ - n);
        changed();
    });
}

void TextView::columnRight(int n)
{
    enqueue([this, n] {
        // Horizontal scrolling applies only to unwrapped text.
        if (wrap_ || mode_ == Mode::Hex)
            return;
        // The scroll stops at eight times Rows::kPiece cells, whatever the row lengths.
        left_ = std::min<int>(left_ + n, int(Rows::kPiece) * 8);
        changed();
    });
}

void TextView::lineHome()
{
    enqueue([this] {
        left_ = 0;
        changed();
    });
}

void TextView::lineEnd()
{
    enqueue([this] {
        if (wrap_ || mode_ == Mode::Hex)
            return;
        ByteAccess b = bytes();
        Rows rows(b, enc_);
        qsizetype longest = 0;
        qint64 row = topRow_;
        int sub = 0;
        for (int i = 0; i < visibleLines(); ++i) {
            longest = std::max(longest, rowText(b, rows, row).shown.text.size());
            if (!stepDown(b, rows, &row, &sub))
                break;
        }
        // Scrolls so that the cell just past the longest visible row is in the last column.
        // Example: a 130-cell row at 80 columns gives left_ 51.
        left_ = std::max<int>(0, int(longest) - visibleColumns() + 1);
        changed();
    });
}

void TextView::showOffset(qint64 off)
{
    enqueue([this, off] {
        if (mode_ == Mode::Hex) {
            // Hex tops are aligned to 16 bytes.
            hexTop_ = std::max<qint64>(0, off);
            hexTop_ -= hexTop_ % 16;
            clampHex();
            changed();
            return;
        }
        ByteAccess b = bytes();
        Rows rows(b, enc_);
        // placeOf gives the row holding off and, when wrapping, the sub-line that holds its cell.
        Place at = placeOf(b, rows, off);
        // Not past the point where the last line reaches the bottom.
        keepScreenFull(b, rows, &at.row, &at.sub);
        setTop(at.row, at.sub);
    });
}

void TextView::showHit(qint64 at, qint64 length)
{
    if (at < 0) {
        // No hit: the highlight goes, the view and the selection stay.
        hitAt_ = -1;
        hitLen_ = 0;
        update();
        return;
    }
    // The selection covers the hit at once, and only the scrolling waits in the queue. goalColumn_
    // is dropped because the moving end has jumped.
    hitAt_ = at;
    hitLen_ = length;
    selA_ = at;
    selB_ = at + length;
    goalColumn_ = -1;
    enqueue([this, at] {
        ByteAccess b = bytes();
        if (mode_ == Mode::Hex) {
            if (at < hexTop_ || at >= hexTop_ + qint64(visibleLines()) * 16) {
                // A hit that is off screen is placed about a third of the way down.
                hexTop_ = at - at % 16 - qint64(visibleLines() / 3) * 16;
                clampHex();
            }
            changed();
            return;
        }
        Rows rows(b, enc_);
        Place p = placeOf(b, rows, at);
        // Already on the screen: only the highlight moves.
        if (screenLineOf(b, rows, p) < 0) {
            // A little context above the hit.
            for (int i = 0; i < visibleLines() / 3; ++i)
                if (!stepUp(b, rows, &p.row, &p.sub))
                    break;
            topRow_ = p.row;
            topSub_ = p.sub;
        }
        // col is the hit's column within its screen line. Without wrapping, a column off screen
        // scrolls so that it sits a quarter of the width in; column 200 at 80 columns gives left_
        // 180, for example.
        const int col = int(p.cell) - (wrap_ ? p.sub * visibleColumns() : 0);
        if (!wrap_ && (col < left_ || col >= left_ + visibleColumns()))
            left_ = std::max(0, col - visibleColumns() / 4);
        changed();
    });
}

qsizetype TextView::cellOf(const RowText& t, qint64 off)
{
    // A character shown in several cells (a tab, a surrogate pair) is at
    // its first; an offset inside a character at that character's.
    const auto& o = t.shown.offs;
    // Example: with offs 10, 11, 11, 11, 12, 15, offset 11 gives cell 1 (the tab's first space),
    // and offset 13 gives cell 4 (the character that began at 12).
    const auto it = std::lower_bound(o.begin(), o.end(), off);
    const qsizetype i = it - o.begin();
    return it != o.end() && *it == off ? i : std::max<qsizetype>(0, i - 1);
}

TextView::Place TextView::placeOf(ByteAccess& b, Rows& rows, qint64 off)
{
    Place p;
    p.row = rows.containing(off);
    const RowText& t = rowText(b, rows, p.row);
    p.cell = cellOf(t, off);
    if (wrap_)
        p.sub = std::min(int(p.cell / visibleColumns()), visualCount(t) - 1);
    return p;
}

int TextView::screenLineOf(ByteAccess& b, Rows& rows, const Place& p)
{
    // Walks down one screen from the top. -1 means the place is off screen, and the walk stops
    // early once it passes below the wanted row.
    qint64 r = topRow_;
    int s = topSub_;
    for (int i = 0; i < visibleLines(); ++i) {
        if (r == p.row && s == p.sub)
            return i;
        if (r > p.row || !stepDown(b, rows, &r, &s))
            break;
    }
    return -1;
}

qint64 TextView::hexStep(qint64 from, Extend how) const
{
    // Results may fall outside the file; the caller clamps them. LineEnd gives the first byte of
    // the next line, since selection ends are exclusive.
    const qint64 page = qint64(std::max(1, visibleLines() - 1)) * 16;
    switch (how) {
    case Extend::CharLeft: return from - 1;
    case Extend::CharRight: return from + 1;
    case Extend::LineUp: return from - 16;
    case Extend::LineDown: return from + 16;
    case Extend::PageUp: return from - page;
    case Extend::PageDown: return from + page;
    case Extend::LineStart: return from - from % 16;
    case Extend::LineEnd: return from - from % 16 + 16;
    case Extend::FileStart: return 0;
    case Extend::FileEnd: return src_.size();
    }
    return from;
}

qint64 TextView::textStep(ByteAccess& b, Rows& rows, qint64 from, Extend how)
{
    const qint64 size = b.size();
    const int cols = visibleColumns();
    const Place p = placeOf(b, rows, from);
    const RowText& t = rowText(b, rows, p.row);
    const std::vector<qint64>& offs = t.shown.offs;
    const qsizetype n = t.shown.text.size();
    const qsizetype lineFrom = wrap_ ? qsizetype(p.sub) * cols : 0;
    const bool vertical = how == Extend::LineUp || how == Extend::LineDown || how == Extend::PageUp ||
                          how == Extend::PageDown;
    // The first of a run of vertical moves sets the goal column and the rest of the run keeps it,
    // so passing a short line does not lose the column. Any other move drops it.
    if (!vertical)
        goalColumn_ = -1;
    else if (goalColumn_ < 0)
        goalColumn_ = int(p.cell - lineFrom);

    switch (how) {
    case Extend::CharRight: {
        // upper_bound skips every cell of the same character, such as a tab's spaces or both
        // halves of a surrogate pair.
        const auto it = std::upper_bound(offs.begin(), offs.end(), from);
        if (it != offs.end())
            return *it;
        // Over the line break, to the next row.
        return t.next > p.row ? t.next : size;
    }
    case Extend::CharLeft: {
        if (from <= 0)
            return 0;
        // Steps back to the start of the previous character in this row; at the row start it moves
        // into the row before.
        const auto it = std::lower_bound(offs.begin(), offs.end(), from);
        if (it != offs.begin() && *(it - 1) >= t.start)
            return *(it - 1);
        if (p.row <= 0)
            return 0;
        // Back over the line break (or into the piece before).
        const RowText& pt = rowText(b, rows, rows.previous(p.row));
        // The last offset below p.row in the previous row is that row's last character, so the
        // break bytes are crossed in one step.
        const auto pit = std::lower_bound(pt.shown.offs.begin(), pt.shown.offs.end(), p.row);
        return pit != pt.shown.offs.begin() ? *(pit - 1) : pt.start;
    }
    case Extend::LineStart: return offs.front();
    // offs[n] is the offset just past the row's last character, before its break.
    case Extend::LineEnd: return offs[size_t(n)];
    case Extend::FileStart: return 0;
    case Extend::FileEnd: return size;
    default: break;
    }

    // Up or down by visual lines, to the same column where the line is long enough.
    const int lines = how == Extend::LineUp || how == Extend::LineDown ? 1 : std::max(1, visibleLines() - 1);
    const bool down = how == Extend::LineDown || how == Extend::PageDown;
    qint64 row = p.row;
    int sub = p.sub;
    for (int i = 0; i < lines; ++i)
        if (!(down ? stepDown(b, rows, &row, &sub) : stepUp(b, rows, &row, &sub)))
            return down ? size : 0;   // past the last line: the file's end; above the first: its start
    const RowText& to = rowText(b, rows, row);
    const qsizetype tn = to.shown.text.size();
    const qsizetype start = wrap_ ? qsizetype(sub) * cols : 0;
    // On a wrapped sub-line that is not the last, the column is capped at its last cell, so the
    // move does not spill into the next sub-line; otherwise the cap is tn, the row end. Example:
    // goal column 50 on a 20-cell unwrapped row lands on offs[20].
    const qsizetype last = wrap_ && sub + 1 < visualCount(to) ? start + cols - 1 : tn;
    return to.shown.offs[size_t(std::min(start + goalColumn_, last))];
}

void TextView::reveal(ByteAccess& b, qint64 off)
{
    if (mode_ == Mode::Hex) {
        const qint64 line = off - off % 16;
        const qint64 lines = visibleLines();
        // A line above the screen becomes the top line; a line below it becomes the bottom line.
        if (line < hexTop_)
            hexTop_ = line;
        else if (line >= hexTop_ + lines * 16)
            hexTop_ = line - (lines - 1) * 16;
        clampHex();
        return;
    }
    Rows rows(b, enc_);
    Place p = placeOf(b, rows, off);
    const qint64 top = topOffset();
    if (screenLineOf(b, rows, p) < 0) {
        // A place before the top is brought to the top. A place after it is brought to the bottom
        // line by stepping up one screen less one line.
        if (off < top) {
            topRow_ = p.row;
            topSub_ = p.sub;
        } else {
            // At the bottom.
            qint64 row = p.row;
            int sub = p.sub;
            for (int i = 1; i < visibleLines(); ++i)
                if (!stepUp(b, rows, &row, &sub))
                    break;
            topRow_ = row;
            topSub_ = sub;
        }
    }
    if (!wrap_) {
        const int col = int(p.cell), cols = visibleColumns();
        // Example: 80 columns, left_ 0 and column 90 give left_ 31, which leaves a quarter of the
        // width to the right of the column.
        if (col < left_)
            left_ = std::max(0, col - cols / 4);
        else if (col >= left_ + cols)
            left_ = col - cols + 1 + cols / 4;
    }
}

void TextView::extendSelection(Extend how)
{
    enqueue([this, how] {
        ByteAccess b = bytes();
        const qint64 size = b.size();
        // From the selection's moving end when it is on the screen; else (the
        // view was moved away from it) a new selection from the screen's first byte.
        {
            Rows rows(b, enc_);
            // In hex a forward selection's end is exclusive, so its last byte, selB_ - 1, is the
            // one that must be on screen.
            const qint64 mark = mode_ == Mode::Hex && selB_ > selA_ ? selB_ - 1 : selB_;
            const bool shown = selB_ <= size &&
                               (mode_ == Mode::Hex ? mark >= hexTop_ && mark < hexTop_ + qint64(visibleLines()) * 16
                                                   : screenLineOf(b, rows, placeOf(b, rows, mark)) >= 0);
            if (!shown) {
                // The selection restarts here, and also when selB_ lies past the end of a shrunken
                // file.
                selA_ = selB_ = std::min(topOffset(), size);
                goalColumn_ = -1;
            }
        }
        qint64 to;
        if (mode_ == Mode::Hex) {
            to = hexStep(selB_, how);
        } else {
            Rows rows(b, enc_);
            to = textStep(b, rows, std::clamp<qint64>(selB_, 0, size), how);
        }
        // Steps may leave the file, so the result is kept within 0..size.
        to = std::clamp<qint64>(to, 0, size);
        // In hex the byte before a forward selection's end is its last one.
        reveal(b, mode_ == Mode::Hex && to > selA_ ? to - 1 : to);
        selB_ = to;
        changed();
    });
}

qint64 TextView::lineStart(qint64 line)
{
    if (line <= 1)
        return 0;
    qint64 block = 0, before = 0;
    // blockOfBreak gives the block holding break number line - 1 and the number of breaks in
    // earlier blocks. If that fails, the line lies past the end once the index is done (size is
    // returned); before then it is not yet known (-1).
    if (!index_.blockOfBreak(line - 1, &block, &before))
        return index_.done() ? src_.size() : -1;
    ByteAccess b = bytes();
    qint64 start;
    const QByteArray& data = b.blockAt(block * FileSource::kBlockSize, &start);
    qint64 want = line - 1 - before;
    const int u = unitSize(enc_);
    // In UTF-16 a break is the '\n' unit in the file's byte order. The result is the offset just
    // after the break.
    for (qint64 i = 0; i + u <= data.size(); i += u) {
        const bool br = u == 1 ? data.at(i) == '\n'
                               : (enc_ == Encoding::Utf16LE ? data.at(i) == '\n' && data.at(i + 1) == 0
                                                            : data.at(i) == 0 && data.at(i + 1) == '\n');
        if (br && --want == 0)
            return start + i + u;
    }
    return src_.size();   // the file changed under the count
}

qint64 TextView::lineNumberAt(qint64 off)
{
    // The line number is the breaks in earlier blocks plus the breaks in off's own block before
    // off, plus 1. It is 0 when the count or the block is not available yet.
    const qint64 block = off / FileSource::kBlockSize;
    qint64 before = 0;
    if (!index_.breaksBefore(block, &before))
        return 0;
    QByteArray data;
    if (!src_.block(block, &data))
        return 0;
    const qint64 start = block * FileSource::kBlockSize;
    const qint64 n = std::min<qint64>(data.size(), off - start);
    return before + countBreaks(data.constData(), n, start, enc_) + 1;
}

void TextView::setHighlight(const Matcher& m)
{
    highlight_ = m;
    // Only a repaint is needed, since the match scan runs in paintEvent.
    update();
}

void TextView::setSelection(qint64 a, qint64 b)
{
    selA_ = a;
    selB_ = b;
    goalColumn_ = -1;
    changed();
}

void TextView::fileChanged()
{
    // The cache is cleared at once so no paint uses rows of the old content; the place itself is
    // repaired in the queue.
    rowCache_.clear();
    enqueue([this] {
        const qint64 size = src_.size();
        if (mode_ == Mode::Hex) {
            clampHex();
        } else if (topRow_ >= size) {
            // Cut short above the screen: the end of what is left.
            ByteAccess b = bytes();
            Rows rows(b, enc_);
            // endPosition writes topRow_ and topSub_ directly.
            endPosition(b, rows, &topRow_, &topSub_);
        } else if (topRow_ > 0) {
            // The top row may no longer start a row: take the row holding it.
            ByteAccess b = bytes();
            Rows rows(b, enc_);
            const qint64 r = rows.containing(topRow_);
            if (r != topRow_) {
                topRow_ = r;
                topSub_ = 0;
            }
        }
        changed();
    });
}

void TextView::resizeEvent(QResizeEvent*)
{
    rowCache_.clear();   // wrapping depends on the width
    // Sub-line counts depend on the width, so the top goes back to its row's first sub-line.
    topSub_ = 0;
    changed();
}

void TextView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    std::vector<Range> hits;
    try {
        ByteAccess b = bytes();
        // The layout is kept in shown_ for offsetAt, and bottom_ is the offset just past the last
        // cell shown.
        shown_ = layoutScreen(b, visibleLines());
        bottom_ = shown_.empty() ? topOffset() : shown_.back().offs.back();
        if (highlight_.valid() && !shown_.empty()) {
            const qint64 a = shown_.front().offs.front();
            const qint64 len = highlight_.maxLength();
            // The scan window is widened by the longest match on both sides so that matches
            // crossing the screen's edges are found. The scan stops after 10000 hits.
            const qint64 from = std::max<qint64>(0, a - len);
            const QByteArray data = b.range(from, bottom_ + len);
            highlight_.scan(data.constData(), data.size(), from, from, bottom_, [&](qint64 at, qint64 n) {
                hits.push_back({at, at + n});
                return hits.size() < 10000;
            });
        }
    } catch (const NeedData&) {
        // Painted again when the bytes are here.
    }
    // If the layout could not be built, shown_ keeps the previous layout and that one is drawn.
    p.setFont(font());
    const qint64 selS = selectionStart(), selE = selectionEnd();
    const QColor selBg = pal.color(QPalette::Highlight), selFg = pal.color(QPalette::HighlightedText);
    const QColor hitBg(255, 200, 0), otherBg(255, 240, 150), textFg = pal.color(QPalette::Text);
    // The selection wins over the current hit, which wins over other matches.
    auto styleOf = [&](qint64 off) {
        if (off >= selS && off < selE)
            return 1;
        if (hitLen_ > 0 && off >= hitAt_ && off < hitAt_ + hitLen_)
            return 2;
        if (!hits.empty() && inRanges(hits, off))
            return 3;
        return 0;
    };
    auto bgOf = [&](int s) { return s == 1 ? selBg : s == 2 ? hitBg : otherBg; };
    for (size_t i = 0; i < shown_.size(); ++i) {
        const ScreenLine& l = shown_[i];
        const int y = int(i) * lineH_;
        if (mode_ == Mode::Hex) {
            // Example: addresses use 8 digits (12 when the size exceeds 0xFFFFFFFF). Bytes then
            // start at cell 10, three cells each, with one spare cell after the eighth byte, and
            // the characters start at cell 60; byte 9 is drawn at cell 38.
            const int digits = src_.size() > 0xFFFFFFFFLL ? 12 : 8;
            const int hexCol = digits + 2;
            const int charCol = hexCol + 16 * 3 + 2;
            p.setPen(pal.color(QPalette::PlaceholderText));
            p.drawText(QPointF(kMargin, y + ascent_), QStringLiteral("%1").arg(l.row, digits, 16, QLatin1Char('0')).toUpper());
            const qsizetype n = l.text.size() / 2;
            for (qsizetype k = 0; k < n; ++k) {
                const qint64 off = l.row + k;
                const int style = styleOf(off);
                const qreal hx = kMargin + (hexCol + int(k) * 3 + (k >= 8 ? 1 : 0)) * charW_;
                const qreal cx = kMargin + (charCol + int(k)) * charW_;
                if (style) {
                    p.fillRect(QRectF(hx, y, charW_ * 2, lineH_), bgOf(style));
                    p.fillRect(QRectF(cx, y, charW_, lineH_), bgOf(style));
                }
                p.setPen(style == 1 ? selFg : textFg);
                p.drawText(QPointF(hx, y + ascent_), l.text.mid(k * 2, 2).toUpper());
                const uint v = l.text.mid(k * 2, 2).toUInt(nullptr, 16);
                // Only printable ASCII appears in the character column; any other byte shows as
                // '.'.
                p.drawText(QPointF(cx, y + ascent_), QString(QChar(v >= 0x20 && v < 0x7F ? char16_t(v) : u'.')));
            }
            continue;
        }
        // Runs of one style, each drawn at its cell.
        const qsizetype n = l.text.size();
        qsizetype k = 0;
        // Consecutive cells of one style are drawn as a single run. Cell k is placed k character
        // widths in, which holds for a monospace font.
        while (k < n) {
            const int style = styleOf(l.offs[size_t(k)]);
            qsizetype e = k + 1;
            while (e < n && styleOf(l.offs[size_t(e)]) == style)
                ++e;
            const QRectF r(kMargin + k * charW_, y, (e - k) * charW_, lineH_);
            if (style)
                p.fillRect(r, bgOf(style));
            p.setPen(style == 1 ? selFg : textFg);
            p.drawText(QPointF(r.x(), y + ascent_), l.text.mid(k, e - k));
            k = e;
        }
    }
}

qint64 TextView::offsetAt(const QPoint& pt)
{
    if (shown_.empty())
        return 0;
    const int i = std::clamp(pt.y() / lineH_, 0, int(shown_.size()) - 1);
    const ScreenLine& l = shown_[size_t(i)];
    // A point below the last line maps to that line's end offset.
    if (pt.y() >= int(shown_.size()) * lineH_)
        return l.offs.back();
    if (mode_ == Mode::Hex) {
        const int digits = src_.size() > 0xFFFFFFFFLL ? 12 : 8;
        const int hexCol = digits + 2;
        const int charCol = hexCol + 16 * 3 + 2;
        const int col = int((pt.x() - kMargin) / charW_);
        int k;
        if (col >= charCol)
            k = col - charCol;
        else
            k = (col - hexCol - (col - hexCol >= 24 ? 1 : 0)) / 3;
        k = std::clamp(k, 0, int(l.offs.size()) - 1);
        return l.offs[size_t(k)];
    }
    // Adding half a cell rounds to the nearest cell boundary, so a click on a character's right
    // half lands after it.
    const int col = std::clamp(int((pt.x() - kMargin + charW_ / 2) / charW_), 0, int(l.offs.size()) - 1);
    return l.offs[size_t(col)];
}

void TextView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    selA_ = selB_ = offsetAt(e->position().toPoint());
    goalColumn_ = -1;
    selecting_ = true;
    update();
}

void TextView::mouseMoveEvent(QMouseEvent* e)
{
    if (!selecting_)
        return;
    selB_ = offsetAt(e->position().toPoint());
    // In hex a forward drag includes the byte under the pointer by setting the exclusive end one
    // past it.
    if (mode_ == Mode::Hex && selB_ >= selA_)
        selB_ = std::min(selB_ + 1, src_.size());
    update();
}

void TextView::mouseReleaseEvent(QMouseEvent* e)
{
    if (selecting_)
        mouseMoveEvent(e);
    selecting_ = false;
    // positionChanged is emitted once on release, not on every move.
    Q_EMIT positionChanged();
}

void TextView::wheelEvent(QWheelEvent* e)
{
    // A standard wheel notch is 120 units, so one notch scrolls 3 lines; turning the wheel away
    // from the user scrolls up.
    const int steps = e->angleDelta().y() / 40;
    if (steps > 0)
        lineUp(steps);
    else if (steps < 0)
        lineDown(-steps);
}

}  // namespace zx::viewer

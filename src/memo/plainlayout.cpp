// Line-by-line layout of large plain texts (see plainlayout.h).
#include "memo/plainlayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace zx {

namespace {
// Wider than any line the editor opens (a line is laid out without wrapping).
constexpr qreal kUnlimitedWidth = 4.0e6;
}  // namespace

PlainLineLayout::PlainLineLayout(QTextDocument* doc) : QAbstractTextDocumentLayout(doc)
{
    takeMetrics();
}

void PlainLineLayout::takeMetrics()
{
    // Line height and character width come from the document's default font alone, which is why
    // every line has the same height.
    font_ = document()->defaultFont();
    const QFontMetricsF fm(font_);
    // Rounding up keeps rows on whole pixels. The minimum of 1 keeps the divisions in draw and
    // hitTest from dividing by zero.
    lineHeight_ = std::ceil(fm.height());
    if (lineHeight_ <= 0)
        lineHeight_ = 1;
    // averageCharWidth can be 0 for some fonts; the width of 'x' is used then.
    charWidth_ = fm.averageCharWidth() > 0 ? fm.averageCharWidth() : fm.horizontalAdvance(QLatin1Char('x'));
    margin_ = document()->documentMargin();
}

QTextLayout* PlainLineLayout::ensureLaidOut(const QTextBlock& block) const
{
    QTextLayout* tl = block.layout();
    // A block keeps its lines until documentChanged clears its layout, so only blocks not yet laid
    // out since their last change are laid out here.
    if (tl->lineCount() == 0) {
        QTextOption option = document()->defaultTextOption();
        option.setWrapMode(QTextOption::NoWrap);
        tl->setTextOption(option);
        tl->beginLayout();
        qreal y = 0;
        for (QTextLine line = tl->createLine(); line.isValid(); line = tl->createLine()) {
            // Lines are not wrapped: the huge width leaves each block a single line, placed at y
            // 0.
            line.setLineWidth(kUnlimitedWidth);
            line.setPosition(QPointF(0, y));
            y += lineHeight_;
        }
        tl->endLayout();
    }
    // The position is set on every call because a block's number, and so its top, changes when
    // lines above it are added or removed.
    tl->setPosition(QPointF(margin_, top(block.blockNumber())));
    return tl;
}

void PlainLineLayout::draw(QPainter* painter, const PaintContext& context)
{
    QTextDocument* doc = document();
    const int count = doc->blockCount();
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
    // Rows under the clip follow from arithmetic alone. With margin 4, line height 16 and clip top
    // 100, the first row is floor(96 / 16) = 6; both ends are clamped to existing blocks.
    const int first = std::clamp(int(std::floor((clip.top() - margin_) / lineHeight_)), 0, count - 1);
    const int last = std::clamp(int(std::floor((clip.bottom() - margin_) / lineHeight_)), 0, count - 1);
    // The control's cursor width reaches the layout through a dynamic property; without one the
    // caret is 1 px wide.
    const int cursorWidth = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    QTextBlock b = doc->findBlockByNumber(first);
    for (int n = first; b.isValid() && n <= last; ++n, b = b.next()) {
        QTextLayout* tl = ensureLaidOut(b);
        const int start = b.position();
        const int length = b.length();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection& s : context.selections) {
            // Each selection becomes a range relative to this block. Selections wholly before or
            // after it are skipped, and the rest are cut to the block's length.
            const int from = s.cursor.selectionStart() - start;
            const int to = s.cursor.selectionEnd() - start;
            if (to <= 0 || from >= length)
                continue;
            QTextLayout::FormatRange r;
            r.start = std::max(0, from);
            r.length = std::min(length, to) - r.start;
            r.format = s.format;
            selections << r;
        }
        tl->draw(painter, QPointF(0, 0), selections, clip);
        // The caret is drawn only in the block whose span, including its end position, contains
        // it.
        if (context.cursorPosition >= start && context.cursorPosition < start + length)
            tl->drawCursor(painter, QPointF(0, 0), context.cursorPosition - start, cursorWidth);
    }
    painter->restore();
}

int PlainLineLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    QTextDocument* doc = document();
    const int count = doc->blockCount();
    // The row follows from y the same way as in draw. An exact hit above the first or below the
    // last row returns -1; otherwise the row is clamped to the nearest block.
    int n = int(std::floor((point.y() - margin_) / lineHeight_));
    if (accuracy == Qt::ExactHit && (n < 0 || n >= count))
        return -1;
    n = std::clamp(n, 0, count - 1);
    const QTextBlock b = doc->findBlockByNumber(n);
    QTextLayout* tl = ensureLaidOut(b);
    const qreal y = point.y() - top(n);
    QTextLine line = tl->lineAt(0);
    for (int i = 1; i < tl->lineCount(); ++i)
        if (tl->lineAt(i).y() <= y)
            line = tl->lineAt(i);
    if (!line.isValid())
        return b.position();
    const qreal x = point.x() - margin_;
    // An exact hit must also fall within the line's text width; a fuzzy hit lets xToCursor snap to
    // the nearest position.
    if (accuracy == Qt::ExactHit && (x < 0 || x > line.naturalTextWidth()))
        return -1;
    return b.position() + line.xToCursor(x);
}

int PlainLineLayout::pageCount() const
{
    return 1;
}

QSizeF PlainLineLayout::documentSize() const
{
    // The width is an estimate from the longest line in characters, plus one, times the average
    // width. For example, 80 characters at 7 px with margin 4 give 8 + 81 × 7 = 575.
    return QSizeF(2 * margin_ + (longest_ + 1) * charWidth_, 2 * margin_ + document()->blockCount() * lineHeight_);
}

QRectF PlainLineLayout::frameBoundingRect(QTextFrame*) const
{
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF PlainLineLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid())
        return QRectF();
    QTextLayout* tl = ensureLaidOut(block);
    // A block that produced no lines still takes one row, so every block has the height the row
    // arithmetic assumes.
    const int lines = std::max(1, tl->lineCount());
    return QRectF(margin_, top(block.blockNumber()), std::max<qreal>(tl->maximumWidth(), charWidth_),
                  lines * lineHeight_);
}

void PlainLineLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument* doc = document();
    const int count = doc->blockCount();
    // A change from 0 that adds the whole text is taken as a reset; characterCount() - 1 leaves
    // out the document's final paragraph separator.
    const bool whole = from == 0 && charsAdded >= doc->characterCount() - 1;
    if (whole) {
        // The font, the margin or the page changed: every line again.
        takeMetrics();
        longest_ = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            b.clearLayout();
            longest_ = std::max(longest_, b.length());
        }
        blocks_ = count;
        Q_EMIT documentSizeChanged(documentSize());
        Q_EMIT update();
        return;
    }
    Q_UNUSED(charsRemoved);
    QTextBlock b = doc->findBlock(from);
    // The last changed block is the one holding the end of the inserted text, capped to the
    // document's last position.
    const QTextBlock end = doc->findBlock(std::min(from + charsAdded, doc->characterCount() - 1));
    const int first = b.blockNumber();
    const int last = end.isValid() ? end.blockNumber() : count - 1;
    for (int n = first; b.isValid() && n <= last; ++n, b = b.next()) {
        b.clearLayout();
        // This path only raises longest_; the width does not shrink when lines become shorter.
        longest_ = std::max(longest_, b.length());
    }
    if (count != blocks_) {
        // Lines moved: everything from the change down is drawn again.
        blocks_ = count;
        Q_EMIT documentSizeChanged(documentSize());
        Q_EMIT update(QRectF(0, top(first), kUnlimitedWidth, kUnlimitedWidth));
    } else {
        // With the block count unchanged, only the changed rows are redrawn.
        Q_EMIT update(QRectF(0, top(first), kUnlimitedWidth, (last - first + 1) * lineHeight_));
    }
}

}  // namespace zx

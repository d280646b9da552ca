// The editor's ruler: the centimetre scale and the draggable indent markers.
#include "memo/memoruler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace zx {

MemoRuler::MemoRuler(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(false);
    setAutoFillBackground(false);
}

QSize MemoRuler::sizeHint() const
{
    return {400, 24};
}

void MemoRuler::setGeometryInfo(int leftOffset, int textWidth)
{
    offset_ = leftOffset;
    width_ = textWidth;
    update();
}

void MemoRuler::setIndents(qreal first, qreal left, qreal right)
{
    // While a marker is being dragged, values pushed in from outside are ignored. This keeps a
    // caret update during the drag from snapping the marker back before the release reports the
    // new indents.
    if (dragging_ >= 0)
        return;
    first_ = first;
    left_ = left;
    right_ = right;
    update();
}

// Converts a marker to a widget x: 0 and 1 count from the text's left edge, and any other value is
// the right indent counted back from the right edge. For example, offset 30, width 500 and right
// 20 give 510.
qreal MemoRuler::markerX(int which) const
{
    switch (which) {
    case 0: return offset_ + first_;
    case 1: return offset_ + left_;
    default: return offset_ + width_ - right_;
    }
}

void MemoRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().window());
    const QRect band(offset_, 3, std::max(0, width_), r.height() - 8);
    p.fillRect(band, palette().base());
    p.setPen(palette().mid().color());
    p.drawRect(band.adjusted(0, 0, -1, -1));
    // The scale: a long tick and the number at each centimetre, a short one
    // at each half.
    const qreal pxPerCm = logicalDpiX() / 2.54;
    QFont f = font();
    f.setPointSizeF(std::max(6.0, f.pointSizeF() - 2));
    p.setFont(f);
    p.setPen(palette().text().color());
    // half counts half-centimetres from the text's left edge and stops before the text width. An
    // even half draws only the centimetre number, centred on x; an odd half draws a 4 px tick.
    for (int half = 1; offset_ + half * pxPerCm / 2 < offset_ + width_; ++half) {
        const qreal x = offset_ + half * pxPerCm / 2;
        if (half % 2 == 0) {
            const QString n = QString::number(half / 2);
            const int w = p.fontMetrics().horizontalAdvance(n);
            p.drawText(QPointF(x - w / 2.0, band.center().y() + p.fontMetrics().ascent() / 2.0 - 1), n);
        } else {
            p.drawLine(QPointF(x, band.center().y() - 2), QPointF(x, band.center().y() + 2));
        }
    }
    // The indent markers.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().shadow().color());
    p.setBrush(palette().button());
    auto down = [&](qreal x) {  // first-line indent: a triangle pointing down at the top
        QPainterPath path;
        path.moveTo(x - 4, 1);
        path.lineTo(x + 4, 1);
        path.lineTo(x, 7);
        path.closeSubpath();
        p.drawPath(path);
    };
    auto up = [&](qreal x) {  // left and right indents: triangles pointing up at the bottom
        QPainterPath path;
        const qreal b = r.height() - 1;
        path.moveTo(x - 4, b);
        path.lineTo(x + 4, b);
        path.lineTo(x, b - 6);
        path.closeSubpath();
        p.drawPath(path);
    };
    down(markerX(0));
    up(markerX(1));
    up(markerX(2));
}

void MemoRuler::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const qreal x = e->position().x();
    // The upper half of the widget selects the first-line marker and the lower half the left
    // marker; the right marker is a candidate in both halves.
    const bool top = e->position().y() < height() / 2.0;
    int best = -1;
    // Only markers within 6 px of the click qualify. Because of <=, a later marker at the same
    // distance wins, and best stays -1 when none is near.
    qreal dist = 6;
    for (int which = 0; which < 3; ++which) {
        if ((which == 0) != top && which != 2)
            continue;
        const qreal d = std::abs(markerX(which) - x);
        if (d <= dist) {
            dist = d;
            best = which;
        }
    }
    dragging_ = best;
}

void MemoRuler::mouseMoveEvent(QMouseEvent* e)
{
    if (dragging_ < 0)
        return;
    // The mouse x becomes a distance from the text's left edge, clamped to the text area less 8
    // px. For the right marker it is turned back into a distance from the right edge.
    const qreal x = std::clamp<qreal>(e->position().x() - offset_, 0, std::max(0, width_ - 8));
    if (dragging_ == 0)
        first_ = x;
    else if (dragging_ == 1)
        left_ = x;
    else
        right_ = std::max<qreal>(0, width_ - x);
    update();
}

void MemoRuler::mouseReleaseEvent(QMouseEvent*)
{
    if (dragging_ < 0)
        return;
    // Ending the drag first lets setIndents take values again. The new indents are reported once
    // per drag, on release, not on every move.
    dragging_ = -1;
    Q_EMIT indentsChanged(first_, left_, right_);
}

}  // namespace zx

// The painted row of drive tabs above a panel (see drivetabrow.h).
#include "mainform/drivetabrow.h"

#include "mainform/drives.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace zx {

// Mouse tracking is turned on so that move events arrive with no button held; mouseMoveEvent
// relies on them for the hover callback and the tool tips.
DriveTabRow::DriveTabRow(int panel, QWidget* parent) : QWidget(parent), panel_(panel)
{
    setMouseTracking(true);
    setObjectName(QStringLiteral("TabControl%1").arg(panel));
}

// The selection is kept if it still points at a tab. first_ is then clamped to the new count, and
// the selection is scrolled into view.
void DriveTabRow::setTabs(const QStringList& tabs)
{
    tabs_ = tabs;
    // A row always has a selected tab, the first one unless told otherwise.
    if (current_ < 0 || current_ >= tabs_.size())
        current_ = tabs_.isEmpty() ? -1 : 0;
    scrollTo(first_);
    ensureShown(current_);
    update();
}

void DriveTabRow::setCurrentIndex(int i)
{
    current_ = (i >= 0 && i < tabs_.size()) ? i : -1;
    ensureShown(current_);
    update();
}

void DriveTabRow::setTabWidth(int w)
{
    // The width is never below 8 pixels, and first_ is re-clamped because the tab width changes
    // with it.
    tabWidth_ = qMax(8, w);
    scrollTo(first_);
    update();
}

bool DriveTabRow::scrolls() const
{
    // Scrolling starts only when even the narrowest tabs overflow. For example, 14 tabs on 200
    // pixels need 14*15 = 210, so the row scrolls; a single tab never scrolls.
    return count() * kMinTabWidth > width() && count() > 1;
}

int DriveTabRow::tabWidth() const
{
    if (tabs_.isEmpty())
        return tabWidth_;
    if (scrolls())
        return kMinTabWidth;
    // When the row fits, the width is the fair share clamped between the narrowest width and the
    // set width. For 10 tabs on 200 pixels with width 26, 200/10 = 20 is used.
    return qBound(qMin(kMinTabWidth, tabWidth_), width() / count(), tabWidth_);
}

int DriveTabRow::shownCount() const
{
    if (!scrolls())
        return count();
    // The two arrows are taken off first. For 200 pixels, (200-26)/15 = 11 tabs are shown, and at
    // least one always is.
    return qMax(1, (width() - 2 * kArrowWidth) / kMinTabWidth);
}

QRect DriveTabRow::leftArrowRect() const
{
    return scrolls() ? QRect(width() - 2 * kArrowWidth, 0, kArrowWidth, height()) : QRect();
}

QRect DriveTabRow::rightArrowRect() const
{
    return scrolls() ? QRect(width() - kArrowWidth, 0, kArrowWidth, height()) : QRect();
}

void DriveTabRow::scrollTo(int first)
{
    // The largest first index leaves no empty slot at the end. With 14 tabs and 11 shown, first_
    // stays within 0..3.
    const int most = qMax(0, count() - shownCount());
    first_ = qBound(0, first, most);
    update();
}

void DriveTabRow::ensureShown(int index)
{
    if (index < 0)
        return;
    // The row scrolls only as far as needed: to index 13 from first_ 0 with 11 shown, it goes to
    // 13-11+1 = 3.
    if (index < first_)
        scrollTo(index);
    else if (index >= first_ + shownCount())
        scrollTo(index - shownCount() + 1);
}

void DriveTabRow::setPanelListed(bool listed)
{
    if (listed_ != listed) {
        listed_ = listed;
        update();
    }
}

void DriveTabRow::setTextOffset(int px)
{
    textOffset_ = px;
    update();
}

int DriveTabRow::tabAt(int x) const
{
    // The strip holding the arrows never counts as a tab.
    if (x < 0 || (scrolls() && x >= width() - 2 * kArrowWidth))
        return -1;
    // For x = 40 with 15-pixel tabs and first_ 2, this gives tab 2+2 = 4.
    const int i = first_ + x / tabWidth();
    return (i < first_ + shownCount() && i < tabs_.size()) ? i : -1;
}

QRect DriveTabRow::tabRect(int index) const
{
    if (index < first_ || index >= first_ + shownCount() || index >= count())
        return QRect();
    const int w = tabWidth();
    return QRect((index - first_) * w, 0, w, height());
}

void DriveTabRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int i = first_; i < first_ + shownCount() && i < tabs_.size(); ++i) {
        const QString& t = tabs_[i];
        // The right column is left out so that a one-pixel gap separates neighbouring tabs.
        const QRect r = tabRect(i).adjusted(0, 0, -1, 0);
        // The character after the letter picks the colour; a one-character string falls back to
        // 'h'.
        const QChar code = t.size() > 1 ? t.at(1) : QLatin1Char('h');
        const QColor fill = driveTabFill(code, palette());
        p.fillRect(r, fill);
        p.setPen(fill.darker(150));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        QFont f = font();
        const bool emphasised = i == current_ && listed_;
        // White, the selected tab yellow, unless that does not read on the
        // tab's colour (a light button face).
        const QColor ink = driveTabText(code, emphasised, palette());
        f.setBold(emphasised);
        if (emphasised)
            f.setPointSize(f.pointSize() + 1);
        p.setPen(ink);
        p.setFont(f);
        // The letter is roughly centred but kept 1 to 4 pixels from the left. A 25-pixel tab and a
        // 9-pixel letter give (25-9)/2 = 8, which is capped at 4.
        const int inset = qMin(4, qMax(1, (r.width() - QFontMetrics(f).horizontalAdvance(t.left(1))) / 2));
        p.drawText(r.adjusted(inset, textOffset_, 0, 0), Qt::AlignLeft | Qt::AlignTop, t.left(1));
        if (emphasised) {
            p.setPen(ink);
            p.drawLine(r.left() + 1, r.bottom(), r.right() - 1, r.bottom());
        }
    }
    if (!scrolls())
        return;
    // The arrow buttons; an arrow with nothing more on its side is greyed.
    const auto arrow = [&](const QRect& r, bool left, bool enabled) {
        p.fillRect(r.adjusted(0, 0, -1, 0), palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 0, -2, -1));
        const QPointF c = QRectF(r).center();
        QPainterPath tri;
        // The tip lies 3 pixels toward the arrow's direction and the base 3 pixels back, 8 pixels
        // tall.
        const double dx = left ? -3 : 3;
        tri.moveTo(c.x() + dx, c.y());
        tri.lineTo(c.x() - dx, c.y() - 4);
        tri.lineTo(c.x() - dx, c.y() + 4);
        tri.closeSubpath();
        p.fillPath(tri, palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    };
    arrow(leftArrowRect(), true, first_ > 0);
    arrow(rightArrowRect(), false, first_ + shownCount() < count());
}

void DriveTabRow::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Only a left click on an arrow scrolls. Other clicks fall through to tabAt, which answers -1
    // over the arrows, so onPress also receives -1 for presses off any tab.
    if (scrolls() && e->button() == Qt::LeftButton) {
        if (leftArrowRect().contains(pos)) {
            scrollTo(first_ - 1);
            return;
        }
        if (rightArrowRect().contains(pos)) {
            scrollTo(first_ + 1);
            return;
        }
    }
    const int i = tabAt(pos.x());
    if (onPress)
        onPress(this, i, e->button());
}

void DriveTabRow::wheelEvent(QWheelEvent* e)
{
    const QPoint d = e->angleDelta();
    // The dominant axis is used, at 120 units a notch, and truncated: deltas under one notch give
    // 0 steps. Turning up (positive) moves toward the first tab.
    const int steps = (qAbs(d.y()) >= qAbs(d.x()) ? d.y() : d.x()) / 120;
    if (steps != 0 && scrolls())
        scrollTo(first_ - steps);
    // The event is accepted even when nothing scrolls, so it does not reach the parent widget.
    e->accept();
}

void DriveTabRow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A new width changes shownCount, so first_ is re-clamped and the selection is brought back
    // into view.
    scrollTo(first_);
    ensureShown(current_);
}

void DriveTabRow::mouseMoveEvent(QMouseEvent* e)
{
    if (onHover)
        onHover(this);
    const int i = tabAt(int(e->position().x()));
    // A hint given by setHints wins; indexes past that list fall back to tabHint of the tab
    // string.
    const QString hint = i < 0 ? QString() : i < hintTexts_.size() ? hintTexts_[i] : tabHint(tabs_[i]);
    setToolTip(hints_ ? hint : QString());
}

}  // namespace zx

// The painted list of one panel (see panelview.h).
#include "mainform/panelview.h"

#include <cstdio>

#include "mainform/format.h"
#include "mainform/settings.h"
#include "platform/themeicons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace zx {

namespace {
// Stored colours keep red in the low byte. This turns one into a QColor through ColorTable.
QColor bgr(quint32 c) { return ColorTable::toQColor(c); }

// Draws one type picture from plain shapes. Each type gets its own canvas size, and a type with no
// case stays a transparent 16x16 pixmap.
QPixmap drawPicture(TypePicture t)
{
    QSize sz(16, 16);
    switch (t) {
    case TypePicture::Exe: sz = {16, 14}; break;
    case TypePicture::Bat: sz = {16, 15}; break;
    case TypePicture::Txt: sz = {13, 16}; break;
    case TypePicture::Other: sz = {16, 13}; break;
    case TypePicture::Dir:
    case TypePicture::UpDir: sz = {16, 14}; break;
    default: break;
    }
    QPixmap pm(sz);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The rectangle's last pixel is inclusive, hence the -1: a 13x16 canvas gives a 12x15 outline.
    const QRect r(0, 0, sz.width() - 1, sz.height() - 1);
    // An outlined page with a rule every three pixels. Hlp and Other pass the fill colour as the
    // line colour, so their rules vanish.
    auto page = [&](const QColor& fill, const QColor& line) {
        p.setPen(Qt::black);
        p.setBrush(fill);
        p.drawRect(r.adjusted(1, 0, -1, 0));
        p.setPen(line);
        for (int y = 3; y < r.height() - 1; y += 3)
            p.drawLine(4, y, r.width() - 3, y);
    };
    switch (t) {
    case TypePicture::Dir:
    case TypePicture::UpDir: {
        p.setPen(QColor(120, 90, 0));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(0, 3, 15, 10);
        p.drawRect(0, 1, 6, 2);
        if (t == TypePicture::UpDir) {
            p.setPen(QPen(QColor(20, 60, 160), 2));
            p.drawLine(8, 11, 8, 5);
            p.drawLine(5, 7, 8, 4);
            p.drawLine(11, 7, 8, 4);
        }
        break;
    }
    case TypePicture::Exe:
        p.setPen(Qt::black);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(0, 0, 15, 13);
        p.fillRect(1, 1, 14, 3, QColor(0, 0, 160));
        break;
    case TypePicture::Bat:
        p.setPen(Qt::black);
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(0, 0, 15, 14);
        p.setPen(QColor(220, 220, 220));
        p.drawLine(3, 5, 6, 8);
        p.drawLine(6, 8, 3, 11);
        break;
    case TypePicture::Txt: page(Qt::white, QColor(80, 80, 80)); break;
    case TypePicture::Rtf: page(QColor(255, 250, 220), QColor(200, 30, 30)); break;
    case TypePicture::Hlp:
        page(QColor(230, 240, 255), QColor(230, 240, 255));
        p.setPen(QColor(0, 0, 160));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
        break;
    case TypePicture::Dll:
        p.setPen(Qt::black);
        p.setBrush(QColor(180, 200, 180));
        p.drawRect(2, 2, 11, 11);
        for (int x = 4; x < 13; x += 3) {
            p.drawLine(x, 0, x, 2);
            p.drawLine(x, 13, x, 15);
        }
        break;
    case TypePicture::Bmp:
        p.setPen(Qt::black);
        p.setBrush(QColor(120, 190, 255));
        p.drawRect(0, 1, 15, 13);
        p.setBrush(QColor(40, 160, 40));
        p.drawPolygon(QPolygon({QPoint(1, 13), QPoint(6, 6), QPoint(10, 11), QPoint(15, 13)}));
        break;
    case TypePicture::Other:
        page(QColor(235, 235, 235), QColor(235, 235, 235));
        break;
    }
    return pm;
}
}  // namespace

const QPixmap& typePixmap(TypePicture t)
{
    // Each picture is drawn on first use and then kept for the rest of the process. int(t) must
    // stay below 10 to index this array.
    static QPixmap cache[10];
    QPixmap& pm = cache[int(t)];
    if (pm.isNull())
        pm = drawPicture(t);
    return pm;
}

PanelView::PanelView(int panel, PanelModel& model, const Settings& settings, QWidget* parent)
    : QAbstractScrollArea(parent), panel_(panel), model_(model), settings_(settings)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    // Declared opaque because paintEvent fills the whole dirty rectangle itself, so Qt need not
    // clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameShape(QFrame::StyledPanel);
    setObjectName(QStringLiteral("ListBox%1").arg(panel));
}

void PanelView::setGeometryRules(const RowGeometry& g)
{
    geo_ = g;
    model_.visiblerows = visibleRowsForHeight();
    refreshView();
}

void PanelView::setActive(bool a)
{
    // Skips the repaint when nothing changes. The highlight bar is drawn only while this flag is
    // set.
    if (active_ == a)
        return;
    active_ = a;
    viewport()->update();
}

int PanelView::visibleRowsForHeight() const
{
    // Counts whole rows only and never fewer than one. For example, a 410-pixel viewport with
    // 20-pixel rows gives 20.
    return qMax(1, viewport()->height() / qMax(1, geo_.rowHeight));
}

void PanelView::refreshView()
{
    model_.visiblerows = visibleRowsForHeight();
    model_.clampTop();
    // Setting the range or value can call scrollContentsBy. The flag stops that call from writing
    // the scroll bar back into model_.top and firing onScrolled in the middle of the sync.
    syncing_ = true;
    QScrollBar* sb = verticalScrollBar();
    // Uses the same bound as clampTop, so the bar and the model agree: 50 entries in 20 rows gives
    // 0 to 30.
    sb->setRange(0, qMax(0, model_.count() - model_.visiblerows));
    sb->setPageStep(model_.visiblerows);
    sb->setSingleStep(1);
    sb->setValue(model_.top);
    syncing_ = false;
    viewport()->update();
}

void PanelView::setBusyText(const QString& t)
{
    busyText_ = t;
    viewport()->update();
}

int PanelView::indexAt(const QPoint& p) const
{
    if (p.y() < 0)
        return -1;
    // Example: top 10, y 45 and 20-pixel rows give index 12. Points below the last entry return
    // -1.
    const int i = model_.top + p.y() / qMax(1, geo_.rowHeight);
    return model_.valid(i) ? i : -1;
}

int PanelView::nameStart() const
{
    if (!settings_.drawIcons)
        return geo_.textOffset;
    // With pictures, names start at least 10 + 16 + 3 = 29 pixels in. For a textOffset of 15 that
    // is max(21, 29) = 29.
    return qMax(geo_.textOffset + 6, kTagMarkWidth + 16 + 3);
}

QRect PanelView::rowRect(int index) const
{
    // Rows above top get a negative y, and rows past the page fall below the viewport.
    return QRect(0, (index - model_.top) * geo_.rowHeight, viewport()->width(), geo_.rowHeight);
}

void PanelView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // A new height changes visiblerows, so top is clamped again and the scroll bar is synced.
    refreshView();
}

void PanelView::scrollContentsBy(int, int)
{
    if (syncing_)
        return;
    // Scroll-bar drags and wheel steps become the model's top. The deltas are unused because every
    // row is repainted from top.
    model_.top = verticalScrollBar()->value();
    viewport()->update();
    if (onScrolled)
        onScrolled(this);
}

void PanelView::paintEvent(QPaintEvent* ev)
{
    QPainter p(viewport());
    const QColor background = bgr(settings_.colors.c[2]);
    p.fillRect(ev->rect(), background);
    // The busy text replaces the list only while it has no entries. Once entries arrive they are
    // painted even if the text is still set.
    if (!busyText_.isEmpty() && model_.count() == 0) {
        p.setPen(Qt::gray);
        p.drawText(viewport()->rect(), Qt::AlignCenter, busyText_);
        return;
    }
    p.setFont(font());
    const int h = geo_.rowHeight;
    // Paints only the rows the dirty rectangle touches. With top 10, rect rows 40 to 99 and
    // 20-pixel rows, indices 12 to 14 are painted, capped at the last entry.
    const int first = model_.top + qMax(0, ev->rect().top() / h);
    const int last = qMin(model_.count() - 1, model_.top + ev->rect().bottom() / h);
    for (int i = first; i <= last; ++i)
        drawlistitem(p, i, rowRect(i));
    // The start benchmark times launch to the first painted listing.
    static const bool reportPainted = qEnvironmentVariableIsSet("ZX_REPORT_PAINTED");
    // Kept for the whole process, so only the first painting of any panel that shows at least one
    // row prints the marker.
    static bool reported = false;
    if (reportPainted && !reported && last >= first) {
        reported = true;
        std::fputs("zx-painted\n", stderr);
        std::fflush(stderr);
    }
}

void PanelView::drawlistitem(QPainter& p, int index, const QRect& r)
{
    if (!model_.valid(index))
        return;
    const Entry& e = model_.entries[index];
    // Hover colouring needs mouseTrails, and the highlight bar needs the panel to be active.
    const bool hover = index == model_.hoverindex && settings_.mouseTrails;
    const bool highlight = active_ && index == model_.current;
    p.fillRect(r, highlight ? bgr(settings_.colors.c[0]) : bgr(settings_.colors.c[2]));

    const QString shown = e.name();
    QString name = shown;
    // Only the displayed copy has its first letter raised. shown keeps the real name for the
    // type-colour lookup.
    if (!settings_.showCaseOfFilenames && !name.isEmpty())
        name[0] = name.at(0).toUpper();

    const int textStart = nameStart();
    if (settings_.drawIcons) {
        // "UseWindowsIcons": the icon theme's picture for the file's type;
        // directories, desktop.ini and types the theme lacks keep our own.
        QPixmap theme;
        const QString onDisk = e.realName();
        if (settings_.useWindowsIcons && !e.isdir && !model_.st.dir.isEmpty() &&
            onDisk.toUpper() != QLatin1String("DESKTOP.INI")) {
            // Painting is on the user-interface thread only; kept until the end
            // (pictures must not outlive the application object).
            static auto* icons = new platform::ThemeIcons;
            theme = icons->fileIcon(onDisk, 16);
        }
        // The picture sits right of the tag mark, never under it.
        const int left = r.left() + kTagMarkWidth;
        if (!theme.isNull())
            p.drawPixmap(QRect(left, r.top() + qMax(1, (r.height() - 16) / 2), 16, 16), theme);
        else
            p.drawPixmap(left, r.top() + qMax(1, (r.height() - typePixmap(e.typebitmap).height()) / 2),
                         typePixmap(e.typebitmap));
    }
    const QFontMetrics fm(p.font());
    const int nameArea = viewport()->width() - 16 + 16;   // the view already excludes its scroll bar
    const bool isUp = e.real == QLatin1StringView("..");
    // A name wider than half the row switches sizeColumnText to its wide form.
    const bool wide = fm.horizontalAdvance(name) > nameArea / 2;
    // A file whose facts are still being read shows no size yet.
    const QString sizeText = e.isdir || e.detailsKnown ? sizeColumnText(e.isdir, isUp, e.size, wide) : QString();
    const int sizeWidth = fm.horizontalAdvance(sizeText) + 3;
    // Example: a width of 300, names starting at 29 and a size width of 50 leave 216 pixels, and
    // the name is shortened to fit.
    const int avail = nameArea - textStart - sizeWidth - 5;
    name = shortenName(name, [&fm](const QString& s) { return fm.horizontalAdvance(s); }, avail);

    QColor text;
    // Hover takes precedence over the highlight, which takes precedence over the colour chosen by
    // name and kind from slot 3 onward.
    if (hover)
        text = readableOn(Qt::white, bgr(settings_.colors.c[2]));   // white, unless the list is light
    else if (highlight)
        text = bgr(settings_.colors.c[1]);
    else
        text = bgr(settings_.colors.c[size_t(3 + typeColorIndex(shown, e.isdir))]);

    if (e.tagged) {
        const QColor tag = settings_.tagColSameAsText ? text : bgr(settings_.colors.c[20]);
        const int left = r.left(), topY = r.top(), bottom = r.bottom() + 1;
        int m, b;
        // The layout picks the arrow's middle and lower points. For a 20-pixel row at y 0, layout
        // 1 gives m 9 and b 15, and layout 0 gives m 10 and b 16.
        if (geo_.layout == 1) {
            m = (topY + bottom) / 2 - 1;
            b = bottom - 5;
        } else if (geo_.layout == 0) {
            m = (topY + bottom) / 2;
            b = bottom - 4;
        } else {
            m = (topY + bottom) / 2;
            b = bottom - 5;
        }
        // The state is saved and restored so the tag's pen and brush do not carry into the text
        // drawn next.
        p.save();
        p.setPen(tag);
        p.setBrush(tag);
        p.drawPolygon(QPolygon({QPoint(left, topY + 4), QPoint(left + 8, m), QPoint(left, b)}));
        p.setPen(QPen(palette().color(QPalette::Shadow), 2));
        p.drawLine(left + 9, m + 1, left, b + 2);
        p.restore();
    }
    p.setPen(text);
    const QRect textRect(r.left() + textStart, r.top(), r.width() - textStart, r.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    // The size column ends at the row's right edge and is sizeWidth + 3 pixels wide.
    const QRect sizeRect(r.right() - sizeWidth - 3, r.top(), sizeWidth + 3, r.height());
    p.drawText(sizeRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, sizeText);
}

void PanelView::mousePressEvent(QMouseEvent* e)
{
    // Forwarded without the base class's handling. With no callback set, the press does nothing.
    if (onMousePress)
        onMousePress(this, e);
}

void PanelView::mouseReleaseEvent(QMouseEvent* e)
{
    if (onMouseRelease)
        onMouseRelease(this, e);
}

void PanelView::mouseMoveEvent(QMouseEvent* e)
{
    if (onMouseMove)
        onMouseMove(this, e);
}

void PanelView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (onDoubleClick)
        onDoubleClick(this, e);
}

bool PanelView::viewportEvent(QEvent* e)
{
    // A leave can be seen here on the viewport and again in leaveEvent on the widget, so
    // onMouseLeave may run twice for one exit.
    if (e->type() == QEvent::Leave && onMouseLeave)
        onMouseLeave(this);
    return QAbstractScrollArea::viewportEvent(e);
}

void PanelView::leaveEvent(QEvent* e)
{
    QAbstractScrollArea::leaveEvent(e);
    if (onMouseLeave)
        onMouseLeave(this);
}

void PanelView::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    // Repaints the whole list when focus arrives, and focusOutEvent does the same when it leaves.
    viewport()->update();
}

void PanelView::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

}  // namespace zx

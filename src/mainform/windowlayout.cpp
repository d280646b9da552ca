// The window's layouts: the small, standard and large sizes, growing and
// shrinking between them, placing the controls, centring, the default colours.
#include "mainform/mainwindow.h"

#include "mainform/panelview.h"
#include "mainform/statusarea.h"

#include <QGuiApplication>
#include <QScreen>

namespace zx {

void MainWindow::centerOnScreen()
{
    // CenterDialog: half the difference to the primary screen, frame included.
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect g = s->geometry();
    const QSize frame = frameGeometry().size().expandedTo(size());
    move(g.x() + (g.width() - frame.width()) / 2, g.y() + (g.height() - frame.height()) / 2);
}

void MainWindow::setdefaultcols()
{
    settings_.colors = defaultColorTable();
    settings_.colors.c[20] = 0x000000FF;
    if (listFontSize_ <= 0)
        listFontSize_ = 10;
    settings_.font.name = QStringLiteral("MS Sans Serif");
    settings_.font.size = listFontSize_;
    settings_.drawIcons = false;
    settings_.useWindowsIcons = false;
    for (Panel* p : panels()) {
        p->view()->setFont(settings_.font.toFont());
        p->view()->viewport()->update();
    }
    layoutControls();
}

void MainWindow::applyDisplaySettings()
{
    if (settings_.font.size <= 0)
        settings_.font.size = 10;
    listFontSize_ = settings_.font.size;
    for (Panel* p : panels()) {
        p->view()->setFont(settings_.font.toFont());
        p->view()->viewport()->update();
    }
    layoutControls();
}

// ---------------------------------------------------------------- layouts

void MainWindow::drawwindow(int layoutWanted)
{
    int l = layoutWanted;
    if (l == 2 && screenWidth_ < 1024)
        return;
    if (l == 1 && screenWidth_ < 800)
        return;
    if (l < 0 || l > 2)
        return;
    settings_.formSize = l;
    static const QSize sizes[3] = {{640, 450}, {800, 570}, {1024, 738}};
    if (listFontSize_ < 0) {
        // No list font chosen yet: the layout's own size (the large layout's
        // is 12 on screens that are not 96 dots per inch).
        const bool dpi96 = !screen() || qRound(screen()->logicalDotsPerInchX()) == 96;
        listFontSize_ = l == 0 ? 8 : l == 1 ? 10 : dpi96 ? 14 : 12;
    }
    const QRect screenRect = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    if (!isMaximized()) {
        if (l == 2) {
            // The large layout remembers where the window was; its size only
            // on a screen of at least 1024 x 768, kept on the screen.
            rememberedPos_ = pos();
            if (screenRect.height() >= 768 - 40) {
                resize(sizes[l]);
                const QRect f = frameGeometry();
                move(qBound(screenRect.left(), f.left(), qMax(screenRect.left(), screenRect.right() - f.width())),
                     qBound(screenRect.top(), f.top(), qMax(screenRect.top(), screenRect.bottom() - f.height())));
            }
        } else {
            resize(sizes[l]);
            if (rememberedPos_)
                move(*rememberedPos_);
        }
    }
    QFont f = settings_.font.toFont();
    f.setPointSize(listFontSize_);
    settings_.font.size = listFontSize_;
    for (Panel* p : panels())
        p->view()->setFont(f);
    layoutControls();
    focusactivepanel();
}

void MainWindow::growwindow()
{
    const int l = settings_.formSize;
    if (l == 2 || (screenWidth_ == 800 && l == 1) || (screenWidth_ < 800 && l == 0)) {
        amsg(QStringLiteral("Cannot enlarge window any further"));
        return;
    }
    if (listFontSize_ <= 11)
        listFontSize_ += 2;
    drawwindow(l + 1);
    if (QScreen* s = screen()) {
        const QRect g = s->geometry();
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
}

void MainWindow::shrinkwindow()
{
    const int l = settings_.formSize;
    if (l == 0) {
        amsg(QStringLiteral("Cannot shrink window any further"));
        return;
    }
    if (listFontSize_ > 8)
        listFontSize_ -= 2;
    drawwindow(l - 1);
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutControls();
}

void MainWindow::layoutControls()
{
    const int l = settings_.formSize;
    const int w = width(), h = height();
    const int dirFont[3] = {8, 9, 11}, tabFont[3] = {7, 8, 12}, tabH[3] = {18, 23, 23}, countFont[3] = {7, 8, 9};
    const int barW = settings_.skinsEnabled ? 9 : 3;

    QFont dirF = font();
    dirF.setPointSize(dirFont[l]);
    QFont tabF = font();
    tabF.setPointSize(tabFont[l]);
    QFont countF = font();
    countF.setPointSize(countFont[l]);

    const int dirH = QFontMetrics(dirF).height() + 3;
    const int tabsTop = dirH;
    const int listTop = tabsTop + tabH[l] + 2;
    const QFontMetrics lfm(left_->view()->font());
    rowHeight_ = qMax(lfm.height() + 4, listFontSize_ * 2 + (l == 1 ? 2 : 1));

    // Bottom band: counts, tagged total, full name, buttons. The full-name
    // line is in "Verdana" 8, the tagged total in 8 (large layout: 9); on a
    // screen of 96 dots per inch the large layout takes both from the list
    // font instead: four and three points below it.
    const bool dpi96 = !screen() || qRound(screen()->logicalDotsPerInchX()) == 96;
    const int fullNameSize = l == 2 && dpi96 ? listFontSize_ - 4 : 8;
    QFont taggedF = font();
    taggedF.setPointSize(qMax(1, l == 2 ? (dpi96 ? listFontSize_ - 3 : 9) : 8));
    status_->setLineFonts(windowsFont(QStringLiteral("Verdana"), qMax(1, fullNameSize)), taggedF);
    const int countH = QFontMetrics(countF).height() + 2;
    const int bottomBand = status_->bandHeight(countH);

    // Three columns of space bar and list, with the same margin at both
    // window edges and the same gap between them.
    const int margin = 10, gap = 10;
    const int colW = (w - 2 * margin - 2 * gap - 3 * (barW + 1)) / 3;
    const int listH = qMax(40, h - listTop - bottomBand);
    RowGeometry rows;
    rows.rowHeight = rowHeight_;
    rows.textOffset = l == 2 ? 17 : 15;
    rows.layout = l;
    PanelPlacement g;
    g.left = margin + barW + 1;
    g.listTop = listTop;
    g.width = colW;
    g.listHeight = listH;
    g.barWidth = barW;
    g.tabsTop = tabsTop;
    g.tabsHeight = tabH[l];
    g.dirHeight = dirH;
    g.countHeight = countH;
    g.tabTextOffset = settings_.skinsEnabled ? 1 : 3;
    for (Panel* p : panels()) {
        p->place(g, rows, dirF, tabF, countF);
        g.left += colW + gap + barW + 1;
    }
    status_->place(w, h, l, listTop + listH + 2, countH, left_->view()->x(),
                   right_->view()->x() + right_->view()->width());
    setindicatorsvisible();
}

}  // namespace zx

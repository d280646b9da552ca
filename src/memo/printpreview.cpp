// The print preview window.
#include "memo/printpreview.h"

#include "memo/printing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zx::memo {

namespace {
// Used as the margin on each side when fitting a page to the viewport, as the space above each
// page in pageTop and as the horizontal inset when a page is narrower than the viewport.
constexpr int kGap = 12;             // between pages and around them, screen pixels
// Pictures are evicted in the order they were drawn; a cache hit does not move a page to the back
// of the queue.
constexpr int kCachedPages = 12;     // page pictures kept at the current zoom
// Indices 0 to 3 match the first four zoom box entries, so a zoom box index below 4 picks its
// percent straight from here.
const double kZoomPercents[] = {50, 100, 150, 200};
}  // namespace

// ---------------------------------------------------------------------------
// PreviewPages

PreviewPages::PreviewPages(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Strong focus lets the view receive the page, Home/End and Ctrl+zoom keys that keyPressEvent
    // handles.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole viewport itself, so the automatic background fill would only be
    // painted over.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

// The pages are not owned: the caller keeps them alive while they are set and clears them with
// nullptr before freeing them. Cached pictures belong to the old pages, so they are dropped.
void PreviewPages::setPages(const PagedDocument* pages, bool pageNumbers)
{
    pages_ = pages;
    pageNumbers_ = pageNumbers;
    cache_.clear();
    cacheOrder_.clear();
    // With 5 new pages and current_ at 7, this gives 4. current_ is set directly, so the later
    // setCurrentPage sees no change and emits no signal; callers refresh their own page display.
    current_ = std::clamp(current_, 0, std::max(0, pageCount() - 1));
    updateScrollBars();
    setCurrentPage(current_);
    viewport()->update();
}

// The number is painted into the page pictures, so each cached picture is stale.
void PreviewPages::setPageNumbers(bool on)
{
    pageNumbers_ = on;
    cache_.clear();
    cacheOrder_.clear();
    viewport()->update();
}

int PreviewPages::pageCount() const
{
    return pages_ ? pages_->pageCount() : 0;
}

// Converts the layout's device pixels to logical screen pixels. A fit mode divides the viewport,
// less a gap on each side, by the paper size. A fixed zoom is percent_ of physical size: at 1200
// dpi layout and a 96 dpi screen, 100% gives 0.08.
double PreviewPages::scale() const
{
    if (!pages_)
        return 1;
    const QSizeF paper = pages_->paperSize();
    // The 1-pixel floor keeps the scale above zero when the viewport is narrower than the two
    // gaps.
    const double w = std::max(1, viewport()->width() - 2 * kGap) / paper.width();
    const double h = std::max(1, viewport()->height() - 2 * kGap) / paper.height();
    switch (fit_) {
    case Fit::PageWidth: return w;
    case Fit::PageHeight: return h;
    case Fit::WholePage: return std::min(w, h);
    case Fit::None: break;
    }
    return percent_ / 100.0 * logicalDpiY() / pages_->dpi();
}

// Inverts the fixed-zoom formula, so in a fit mode it returns the percent that would give the same
// scale.
double PreviewPages::zoomPercent() const
{
    if (!pages_)
        return percent_;
    return scale() * pages_->dpi() / logicalDpiY() * 100.0;
}

void PreviewPages::setZoomPercent(double percent)
{
    // Any fixed zoom leaves fit mode. zoomChanged lets the form bring its zoom box in line.
    percent_ = std::clamp(percent, 10.0, 800.0);
    fit_ = Fit::None;
    cache_.clear();
    cacheOrder_.clear();
    updateScrollBars();
    setCurrentPage(current_);
    viewport()->update();
    Q_EMIT zoomChanged();
}

void PreviewPages::setFit(Fit fit)
{
    // Switching to no fit keeps the current effective zoom as a fixed percent, so the view does
    // not jump.
    if (fit == Fit::None)
        return setZoomPercent(zoomPercent());
    fit_ = fit;
    cache_.clear();
    cacheOrder_.clear();
    updateScrollBars();
    setCurrentPage(current_);
    viewport()->update();
    Q_EMIT zoomChanged();
}

// At least 1×1 so a very small scale still gives a drawable picture.
QSize PreviewPages::pageSizeOnScreen() const
{
    if (!pages_)
        return {};
    const double s = scale();
    return QSize(std::max(1, qRound(pages_->paperSize().width() * s)),
                 std::max(1, qRound(pages_->paperSize().height() * s)));
}

// With pages 500 pixels high, page 2 starts at 12 + 2 × 512 = 1036. pageTop(pageCount()) is the
// full content height, including the trailing gap.
int PreviewPages::pageTop(int page) const
{
    return kGap + page * (pageSizeOnScreen().height() + kGap);
}

// The vertical range lets the last pixel of the content reach the viewport's bottom; horizontally
// the page plus a gap on each side must fit.
void PreviewPages::updateScrollBars()
{
    const QSize page = pageSizeOnScreen();
    const int total = pageTop(pageCount());
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * kGap - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

// Puts the page's top gap at the viewport's top. The scroll bar clamps the value, so the last
// pages may not reach the top. Scrolling can already update current_ through scrollContentsBy, and
// the comparison keeps the signal to one per change.
void PreviewPages::setCurrentPage(int page)
{
    if (pageCount() == 0)
        return;
    page = std::clamp(page, 0, pageCount() - 1);
    verticalScrollBar()->setValue(pageTop(page) - kGap);
    if (page != current_) {
        current_ = page;
        Q_EMIT currentPageChanged(page);
    }
}

// The current page is the one a third of the way down the viewport. With a 512-pixel step, a
// scroll value of 1000 and a viewport height of 600: y = 1200, and (1200 − 6) / 512 = 2, so page
// index 2.
void PreviewPages::updateCurrent()
{
    if (pageCount() == 0)
        return;
    const int step = pageSizeOnScreen().height() + kGap;
    const int y = verticalScrollBar()->value() + viewport()->height() / 3;
    const int page = std::clamp((y - kGap / 2) / std::max(1, step), 0, pageCount() - 1);
    if (page != current_) {
        current_ = page;
        Q_EMIT currentPageChanged(page);
    }
}

// Rendered at the device pixel ratio so pages stay sharp on high-density screens. The painter
// scale maps paper pixels to logical screen pixels.
QPixmap PreviewPages::pageImage(int page)
{
    if (auto it = cache_.constFind(page); it != cache_.constEnd())
        return *it;
    const QSize size = pageSizeOnScreen();
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::white);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double s = scale();
        p.scale(s, s);
        pages_->paintPage(p, page, pageNumbers_);
    }
    // Counts real renders only; cache hits return above.
    ++drawn_;
    cache_.insert(page, pm);
    cacheOrder_.append(page);
    while (cacheOrder_.size() > kCachedPages)
        cache_.remove(cacheOrder_.takeFirst());
    return pm;
}

// Only the pages that cross the viewport are drawn. At scroll 1000 with a step of 512 and a height
// of 600: first = (1000 − 12) / 512 = 1, last = 1600 / 512 = 3.
void PreviewPages::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    if (!pages_)
        return;
    const QSize size = pageSizeOnScreen();
    const int step = size.height() + kGap;
    const int top = verticalScrollBar()->value();
    const int first = std::max(0, (top - kGap) / step);
    const int last = std::min(pageCount() - 1, (top + viewport()->height()) / step);
    // Centres the page when it is narrower than the viewport, otherwise starts it kGap in, then
    // shifts it by the horizontal scroll.
    const int x = std::max(kGap, (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
    for (int i = first; i <= last; ++i) {
        const QRect r(x, pageTop(i) - top, size.width(), size.height());
        // The shadow is drawn first, offset by 3 pixels, so the page covers all but its right and
        // bottom edges.
        p.fillRect(r.translated(3, 3), palette().color(QPalette::Shadow));
        p.drawPixmap(r.topLeft(), pageImage(i));
    }
}

void PreviewPages::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // In a fit mode the scale follows the viewport size, so the pictures go stale and the current
    // page is scrolled back into place. A fixed zoom keeps both and only needs new scroll ranges.
    if (fit_ != Fit::None) {
        cache_.clear();
        cacheOrder_.clear();
    }
    updateScrollBars();
    if (fit_ != Fit::None)
        setCurrentPage(current_);
}

// The offsets are ignored because paintEvent reads the scroll bar values directly and repaints the
// whole viewport.
void PreviewPages::scrollContentsBy(int, int)
{
    updateCurrent();
    viewport()->update();
}

// Page Up and Page Down move by whole pages, not by viewport height. Ctrl with Home/End jumps to
// the ends, and Ctrl with +, = or − zooms by a factor of 1.25. All other keys fall through to
// normal scrolling.
void PreviewPages::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_PageDown: setCurrentPage(current_ + 1); return;
    case Qt::Key_PageUp: setCurrentPage(current_ - 1); return;
    case Qt::Key_Home: if (ctrl) { setCurrentPage(0); return; } break;
    case Qt::Key_End: if (ctrl) { setCurrentPage(pageCount() - 1); return; } break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: if (ctrl) { setZoomPercent(zoomPercent() * 1.25); return; } break;
    case Qt::Key_Minus: if (ctrl) { setZoomPercent(zoomPercent() / 1.25); return; } break;
    default: break;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void PreviewPages::wheelEvent(QWheelEvent* e)
{
    // Each Ctrl+wheel event zooms by 1.1 whatever the size of the delta. The event is accepted so
    // the view does not also scroll.
    if (e->modifiers() & Qt::ControlModifier) {
        const int d = e->angleDelta().y();
        if (d != 0)
            setZoomPercent(zoomPercent() * (d > 0 ? 1.1 : 1 / 1.1));
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

// ---------------------------------------------------------------------------
// PreviewThumbnails

PreviewThumbnails::PreviewThumbnails(QObject* parent) : QAbstractListModel(parent) {}

// A model reset makes attached views ask for the row count again. Thumbnails of the old pages are
// dropped; the pages are not owned.
void PreviewThumbnails::setPages(const PagedDocument* pages, bool pageNumbers)
{
    beginResetModel();
    pages_ = pages;
    pageNumbers_ = pageNumbers;
    cache_.clear();
    endResetModel();
}

int PreviewThumbnails::rowCount(const QModelIndex& parent) const
{
    // The model is a flat list, so a valid parent has no children.
    return parent.isValid() || !pages_ ? 0 : pages_->pageCount();
}

// The display text is the 1-based page number. The picture is drawn the first time it is asked
// for, kWidth wide with a height that follows the paper's proportions, and it is kept until the
// next setPages.
QVariant PreviewThumbnails::data(const QModelIndex& index, int role) const
{
    if (!pages_ || !index.isValid())
        return {};
    const int page = index.row();
    if (role == Qt::DisplayRole)
        return QString::number(page + 1);
    if (role != Qt::DecorationRole)
        return {};
    if (auto it = cache_.constFind(page); it != cache_.constEnd())
        return *it;
    const QSizeF paper = pages_->paperSize();
    const double s = kWidth / paper.width();
    QPixmap pm(kWidth, std::max(1, qRound(paper.height() * s)));
    pm.fill(Qt::white);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(s, s);
        pages_->paintPage(p, page, pageNumbers_);
        // The transform is reset so the grey border lies on the picture's own edge pixels; the −1
        // is needed because a QRect's right and bottom are inclusive.
        p.resetTransform();
        p.setPen(Qt::gray);
        p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    }
    ++drawn_;
    cache_.insert(page, pm);
    return pm;
}

// ---------------------------------------------------------------------------
// Tprintpreviewform

QStringList Tprintpreviewform::zoomEntries()
{
    // The order is relied on: entries 0 to 3 match kZoomPercents, and 4, 5 and 6 are the fit modes
    // used by zoomboxChange and syncZoombox.
    return {QStringLiteral("%50"), QStringLiteral("%100"), QStringLiteral("%150"), QStringLiteral("%200"),
            QStringLiteral("Page Width"), QStringLiteral("Page Height"), QStringLiteral("Whole Page")};
}

Tprintpreviewform::Tprintpreviewform(std::unique_ptr<QTextDocument> doc, const QString& title, UserInterface& ui,
                                     QWidget* parent)
    : QDialog(parent), source_(std::move(doc)), title_(title), ui_(ui), pool_(std::make_unique<QThreadPool>())
{
    // With one worker, layouts queued by repeated render calls run one after another.
    pool_->setMaxThreadCount(1);
    setWindowTitle(QStringLiteral("Print Preview"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    // A private PDF printer used only for its page layout and resolution: A4 portrait with 10 mm
    // margins, at high resolution, apart from the shared printer.
    layoutPrinter_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    layoutPrinter_->setOutputFormat(QPrinter::PdfFormat);
    layoutPrinter_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                              QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));

    auto* zoomLabel = new QLabel(QStringLiteral("Zoom:"), this);
    zoombox = new QComboBox(this);
    zoombox->addItems(zoomEntries());
    zoomLabel->setBuddy(zoombox);
    pagesetupbutton = new QPushButton(QStringLiteral("Page setup"), this);
    printersetupbutton = new QPushButton(QStringLiteral("Printer setup"), this);
    printbutton = new QPushButton(QStringLiteral("Print..."), this);
    // Print stays disabled until the first layout reaches showPages.
    printbutton->setEnabled(false);
    directprintbox = new QCheckBox(QStringLiteral("Direct Print"), this);
    pagenumbersbox = new QCheckBox(QStringLiteral("Pg #'s"), this);
    pagenumbersbox->setChecked(true);
    // Without auto-default, pressing Enter in the dialog presses none of these buttons.
    for (QPushButton* b : {pagesetupbutton, printersetupbutton, printbutton})
        b->setAutoDefault(false);

    auto* toolbar = new QHBoxLayout;
    toolbar->addWidget(zoomLabel);
    toolbar->addWidget(zoombox);
    toolbar->addSpacing(12);
    toolbar->addWidget(pagesetupbutton);
    toolbar->addWidget(printersetupbutton);
    toolbar->addWidget(printbutton);
    toolbar->addSpacing(12);
    toolbar->addWidget(directprintbox);
    toolbar->addWidget(pagenumbersbox);
    toolbar->addStretch(1);

    thumbs_ = new PreviewThumbnails(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    thumbnaillist = new QListView(splitter);
    thumbnaillist->setModel(thumbs_);
    thumbnaillist->setViewMode(QListView::IconMode);
    thumbnaillist->setFlow(QListView::TopToBottom);
    thumbnaillist->setWrapping(false);
    thumbnaillist->setMovement(QListView::Static);
    thumbnaillist->setResizeMode(QListView::Adjust);
    thumbnaillist->setUniformItemSizes(true);
    thumbnaillist->setSpacing(6);
    thumbnaillist->setMinimumWidth(110);
    // A first guess from A4 portrait proportions; showPages sets the real ratio for the chosen
    // paper.
    thumbnaillist->setIconSize(QSize(PreviewThumbnails::kWidth, PreviewThumbnails::kWidth * 297 / 210));
    pagesview = new PreviewPages(splitter);
    splitter->addWidget(thumbnaillist);
    splitter->addWidget(pagesview);
    splitter->setStretchFactor(1, 1);
    splitter->setCollapsible(0, false);
    splitter->setSizes({130, 700});

    statuslabel = new QLabel(this);
    pagelabel = new QLabel(this);
    auto* status = new QHBoxLayout;
    status->addWidget(statuslabel, 1);
    status->addWidget(pagelabel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(splitter, 1);
    layout->addLayout(status);

    connect(zoombox, &QComboBox::currentIndexChanged, this, [this](int i) { zoomboxChange(i); });
    connect(pagesview, &PreviewPages::zoomChanged, this, [this] { syncZoombox(); });
    connect(pagesview, &PreviewPages::currentPageChanged, this, [this](int p) { showCurrentPage(p); });
    connect(thumbnaillist, &QListView::clicked, this, [this](const QModelIndex& i) {
        pagesview->setCurrentPage(i.row());
    });
    connect(pagesetupbutton, &QPushButton::clicked, this, [this] { pagesetupbuttonClick(); });
    connect(printersetupbutton, &QPushButton::clicked, this, [this] { printersetupbuttonClick(); });
    connect(printbutton, &QPushButton::clicked, this, [this] { printbuttonClick(); });
    // The thumbnail model is reset with the same pages to redraw its numbers, and the reset clears
    // its selection, so it is selected again afterwards.
    connect(pagenumbersbox, &QCheckBox::toggled, this, [this](bool on) {
        pagesview->setPageNumbers(on);
        thumbs_->setPages(pages_.get(), on);
        showCurrentPage(pagesview->currentPage());
    });

    // The window opens at 80% of the available area of the parent's screen.
    if (QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        resize(s->availableGeometry().size() * 0.8);
    // Fires zoomboxChange before any pages exist, so the first layout is shown fitted as a whole
    // page.
    zoombox->setCurrentIndex(6);   // "Whole Page"
    render();
    pagesview->setFocus();
}

Tprintpreviewform::~Tprintpreviewform()
{
    // The views are detached before pages_ goes, and waitForDone keeps a running layout from
    // outliving the pool and the source it was cloned from.
    pagesview->setPages(nullptr, false);
    thumbs_->setPages(nullptr, false);
    pool_->waitForDone();
}

int Tprintpreviewform::pageCount() const
{
    return pages_ ? pages_->pageCount() : 0;
}

void Tprintpreviewform::render()
{
    // The layout of a long document takes a while: it runs on a worker with
    // a copy of the document, and the pages on show stay until it is done.
    const int generation = ++generation_;
    // layingOut_ blocks printing while the pages on show are stale.
    layingOut_ = true;
    statuslabel->setText(QStringLiteral("Preparing to print..."));
    printbutton->setEnabled(false);
    const QPageLayout pl = layoutPrinter_->pageLayout();
    const QSizeF paper = pl.fullRect(QPageLayout::Millimeter).size();
    const QMarginsF margins = pl.margins(QPageLayout::Millimeter);
    const double dpi = layoutPrinter_->resolution();
    // The clone, made on this thread, is freed from its thread so the worker can adopt it;
    // ownership passes to the PagedDocument built on the worker.
    QTextDocument* copy = source_->clone();
    copy->moveToThread(nullptr);   // the worker takes it over
    QThread* gui = thread();
    auto* watcher = new QFutureWatcher<std::shared_ptr<PagedDocument>>(this);
    // Each call bumps the generation, so the result of an earlier, superseded layout is thrown
    // away when it finishes.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == generation_)
            showPages(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(pool_.get(), [copy, dpi, paper, margins, gui] {
        copy->moveToThread(QThread::currentThread());
        auto pages = std::make_shared<PagedDocument>(std::unique_ptr<QTextDocument>(copy), dpi, paper, margins);
        // Handed back to the user-interface thread, where the views paint it.
        pages->moveToThread(gui);
        return pages;
    }));
}

void Tprintpreviewform::showPages(std::shared_ptr<PagedDocument> pages)
{
    const int page = pagesview->currentPage();
    const bool numbers = pagenumbersbox->isChecked();
    // The views get the new pages before pages_ is reassigned, so the old pages freed by that
    // assignment are no longer referenced.
    pagesview->setPages(pages.get(), numbers);
    thumbs_->setPages(pages.get(), numbers);
    pages_ = std::move(pages);
    const QSizeF paper = pages_->paperSize();
    thumbnaillist->setIconSize(QSize(PreviewThumbnails::kWidth,
                                     qRound(PreviewThumbnails::kWidth * paper.height() / paper.width())));
    pagesview->setCurrentPage(page);
    showCurrentPage(pagesview->currentPage());
    layingOut_ = false;
    statuslabel->clear();
    // Printing may still be running when a layout arrives; the button stays off until it ends.
    printbutton->setEnabled(!printing_ && pageCount() > 0);
}

void Tprintpreviewform::showCurrentPage(int page)
{
    pagelabel->setText(QStringLiteral("Page %1 of %2").arg(page + 1).arg(pageCount()));
    const QModelIndex i = thumbs_->index(page);
    // The check avoids moving the selection and scrolling when the thumbnail is already current;
    // with no pages the index is invalid.
    if (i.isValid() && thumbnaillist->currentIndex() != i) {
        thumbnaillist->setCurrentIndex(i);
        thumbnaillist->scrollTo(i);
    }
}

void Tprintpreviewform::zoomboxChange(int index)
{
    // syncing_ ignores the change syncZoombox itself makes, and −1 comes from a cleared selection.
    if (syncing_ || index < 0)
        return;
    if (index < 4)
        pagesview->setZoomPercent(kZoomPercents[index]);
    else
        pagesview->setFit(index == 4 ? PreviewPages::Fit::PageWidth
                          : index == 5 ? PreviewPages::Fit::PageHeight
                                       : PreviewPages::Fit::WholePage);
}

// A fixed zoom that matches no entry gives −1, a blank box. Ctrl+wheel from 100% gives 110%, so
// nothing is selected; the 0.5 tolerance absorbs rounding, for example 100 × 1.25 / 1.25.
void Tprintpreviewform::syncZoombox()
{
    int index = -1;
    switch (pagesview->fit()) {
    case PreviewPages::Fit::PageWidth: index = 4; break;
    case PreviewPages::Fit::PageHeight: index = 5; break;
    case PreviewPages::Fit::WholePage: index = 6; break;
    case PreviewPages::Fit::None:
        for (int i = 0; i < 4; ++i)
            if (std::abs(pagesview->zoomPercent() - kZoomPercents[i]) < 0.5)
                index = i;
        break;
    }
    syncing_ = true;
    zoombox->setCurrentIndex(index);
    syncing_ = false;
}

void Tprintpreviewform::pagesetupbuttonClick()
{
    // Acts on the preview's own printer, not the shared one, and lays out again only on OK.
    if (printDialogs().pageSetup(*layoutPrinter_, this))
        render();
}

// The shared printer's dialog cannot offer the selection here. Only its paper size and orientation
// reach the preview; the margins stay the preview's own.
void Tprintpreviewform::printersetupbuttonClick()
{
    QPrinter& printer = sharedPrinter();
    if (!printDialogs().print(printer, this, false))
        return;
    // The preview takes the printer's paper and orientation.
    QPageLayout pl = layoutPrinter_->pageLayout();
    pl.setPageSize(printer.pageLayout().pageSize());
    pl.setOrientation(printer.pageLayout().orientation());
    layoutPrinter_->setPageLayout(pl);
    render();
}

void Tprintpreviewform::printbuttonClick()
{
    // processEvents in the progress callback lets messages run while printing, so this guards
    // against re-entry and against printing pages that are being replaced.
    if (printing_ || !pages_ || layingOut_)
        return;
    QPrinter& printer = sharedPrinter();
    if (!printDialogs().print(printer, this, false))
        return;
    printing_ = true;
    printbutton->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    statuslabel->setText(QStringLiteral("Preparing to print..."));
    const auto progress = [this](int done, int total) {
        statuslabel->setText(QString::asprintf("Printing... (%.1f%% done)", 100.0 * done / std::max(1, total)));
        // User input is excluded, so clicks cannot start anything mid-job while the status text
        // still repaints.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    };
    QString error;
    bool ok;
    // Direct print lays the source out again for the printer's paper, with the preview's margins
    // and the printer's copy count. Otherwise the preview's pages are scaled onto the printer's
    // paper as a single job.
    if (directprintbox->isChecked()) {
        // Laid out again, straight for the printer's paper.
        PrintJob job;
        job.title = title_;
        job.marginsMm = layoutPrinter_->pageLayout().margins(QPageLayout::Millimeter);
        job.copies = printer.copyCount();
        job.pageNumbers = pagenumbersbox->isChecked();
        ok = printPages(std::unique_ptr<QTextDocument>(source_->clone()), printer, job, &error, progress);
    } else {
        ok = printLaidOutPages(*pages_, printer, title_, pagenumbersbox->isChecked(), &error, progress);
    }
    statuslabel->clear();
    QGuiApplication::restoreOverrideCursor();
    printing_ = false;
    printbutton->setEnabled(pageCount() > 0);
    // A failure that comes without a reason shows no message.
    if (!ok && !error.isEmpty())
        ui_.message(error, MsgKind::Error, QStringLiteral("Print Preview"));
}

void printPreview(QTextEdit* edit, const QString& docname, UserInterface& ui)
{
    if (!edit)
        return;
    // The job title is the name without its last extension, so "notes.backup.txt" gives
    // "notes.backup". The form lives on the stack and runs modally.
    Tprintpreviewform f(printableCopy(*edit->document()), QFileInfo(docname).completeBaseName(), ui, edit->window());
    f.exec();
}

}  // namespace zx::memo

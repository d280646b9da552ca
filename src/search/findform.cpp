// The find files window (see findform.h).
#include "search/findform.h"

#include "ui/userinterface.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zx {

namespace {

// Shares of the grid's width; their sum is above 1, so the grid scrolls.
constexpr double kProportions[4] = {0.30, 0.42, 0.15, 0.30};
// Number of items each history field shows in its list; it equals the size to which
// startbuttonClick trims the text history.
constexpr int kTextHistoryMax = 8;
constexpr int kNameHistoryMax = 14;

int roundHalfEven(double v)
{
    return int(std::nearbyint(v));   // the default rounding mode rounds halves to even
}

}  // namespace

// ---------------------------------------------------------------------------
// The window

Tfilefindform::Tfilefindform(FindHost& host, UserInterface& ui, FindOptions& options, QWidget* parent)
    : QDialog(parent), host_(host), ui_(ui), opts_(options)
{
    setObjectName(QStringLiteral("filefindform"));
    setModal(false);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);

    textLabel = new QLabel(QStringLiteral("Text to find :"), this);
    edtString = new QComboBox(this);
    edtString->setObjectName(QStringLiteral("edtString"));
    edtString->setEditable(true);
    // Typed entries are never added by the box itself; startbuttonClick rebuilds both histories
    // through addToHistory when a search starts.
    edtString->setInsertPolicy(QComboBox::NoInsert);
    edtString->setMaxVisibleItems(kTextHistoryMax);
    // The text's case matters when "Case sensitive" is on: never swap it for
    // a history item that differs only in case.
    if (edtString->completer())
        edtString->completer()->setCaseSensitivity(Qt::CaseSensitive);
    textLabel->setBuddy(edtString);
    filesLabel = new QLabel(QStringLiteral("File names matching:"), this);
    edtFiles = new QComboBox(this);
    edtFiles->setObjectName(QStringLiteral("edtFiles"));
    edtFiles->setEditable(true);
    edtFiles->setInsertPolicy(QComboBox::NoInsert);
    edtFiles->setMaxVisibleItems(kNameHistoryMax);
    filesLabel->setBuddy(edtFiles);

    optionsBox = new QGroupBox(QStringLiteral("Options"), this);
    auto* ol = new QVBoxLayout(optionsBox);
    cscb = new QCheckBox(QStringLiteral("Case sensitive"), optionsBox);
    cscb->setObjectName(QStringLiteral("cscb"));
    sfcb = new QCheckBox(QStringLiteral("Search subfolders"), optionsBox);
    sfcb->setObjectName(QStringLiteral("sfcb"));
    foldercb = new QCheckBox(QStringLiteral("Folders only"), optionsBox);
    foldercb->setObjectName(QStringLiteral("foldercb"));
    ol->addWidget(cscb);
    ol->addWidget(sfcb);
    ol->addWidget(foldercb);

    startbutton = new QPushButton(QStringLiteral("&Start"), this);
    startbutton->setObjectName(QStringLiteral("startbutton"));
    // Enter anywhere in the window that reaches the dialog presses Start; eventFilter also sends
    // Enter from the two fields here.
    startbutton->setDefault(true);
    closebutton = new QPushButton(QStringLiteral("&Close"), this);
    closebutton->setObjectName(QStringLiteral("closebutton"));
    // Without this a focused Close or Help button would take over Enter from Start.
    closebutton->setAutoDefault(false);
    helpbutton = new QPushButton(QStringLiteral("&Help"), this);
    helpbutton->setObjectName(QStringLiteral("helpbutton"));
    helpbutton->setAutoDefault(false);

    model_ = new FoundModel(this);
    sg = new QTableView(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setModel(model_);
    sg->verticalHeader()->hide();
    sg->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->setWordWrap(false);
    // Right clicks go to the lambda below, which selects the row before opening gridMenu.
    sg->setContextMenuPolicy(Qt::CustomContextMenu);
    // Header clicks are handled by the sectionClicked lambda below, which sorts through the model,
    // not by the view's own sorting.
    sg->horizontalHeader()->setSectionsClickable(true);
    sg->horizontalHeader()->setHighlightSections(false);
    // The viewport filter catches double clicks; the filters on each box and its line edit catch
    // Enter before completion or the box handles it.
    sg->viewport()->installEventFilter(this);
    for (QComboBox* box : {edtString, edtFiles}) {
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }

    lblCurrent = new QLabel(this);
    lblCurrent->setObjectName(QStringLiteral("lblCurrent"));
    filesfoundlabel = new QLabel(this);
    filesfoundlabel->setObjectName(QStringLiteral("filesfoundlabel"));
    filesfoundlabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    // The bar lives in the status bar and stays hidden until a search starts.
    Progress = new QProgressBar(statusBar);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setTextVisible(false);
    Progress->hide();

    gridMenu = new QMenu(this);
    QAction* open = gridMenu->addAction(QStringLiteral("Open"));
    // The object name matches the slot Oen1Click that the action triggers.
    open->setObjectName(QStringLiteral("Oen1"));
    QAction* locate = gridMenu->addAction(QStringLiteral("Change to directory (Locate)"));
    locate->setObjectName(QStringLiteral("Locate1"));
    connect(open, &QAction::triggered, this, &Tfilefindform::Oen1Click);
    connect(locate, &QAction::triggered, this, &Tfilefindform::Locate1Click);

    flushTimer_ = new QTimer(this);
    // Hits are collected in pending_ and moved to the grid by flushHits at this interval, so a
    // fast search does not repaint the grid for every hit.
    flushTimer_->setInterval(200);
    connect(flushTimer_, &QTimer::timeout, this, &Tfilefindform::flushHits);

    connect(startbutton, &QPushButton::clicked, this, &Tfilefindform::startbuttonClick);
    connect(closebutton, &QPushButton::clicked, this, &Tfilefindform::close);
    connect(helpbutton, &QPushButton::clicked, this, [this] { host_.showHelp(4); });
    connect(sg->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        if (model_->isPlaceholder() || model_->hits() == 0)
            return;
        // Clicking the column that is already sorted ascending sorts it descending; any other
        // click sorts that column ascending.
        const Qt::SortOrder order = (col == model_->sortColumn() && model_->sortOrder() == Qt::AscendingOrder)
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        model_->sortBy(col, order);
        sg->horizontalHeader()->setSortIndicator(col, order);
    });
    connect(sg, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex i = sg->indexAt(pos);
        if (model_->isPlaceholder() || model_->hits() == 0 || !i.isValid())
            return;
        sg->setCurrentIndex(model_->index(i.row(), 0));
        gridMenu->popup(sg->viewport()->mapToGlobal(pos));
    });

    // 1. The fields from the histories.
    edtString->addItems(opts_.textHistory);
    // The history fills the list, but the field itself starts empty.
    edtString->setEditText(QString());
    edtFiles->addItems(opts_.nameHistory);
    const int all = edtFiles->findText(QStringLiteral("*.*  (all files)"));
    // Selects the "all files" item when the history has it, else the first item, else nothing in
    // an empty box.
    edtFiles->setCurrentIndex(all >= 0 ? all : (edtFiles->count() > 0 ? 0 : -1));
    // 2. The place on the screen.
    placeWindow();
    // 3. The options and the idle grid.
    cscb->setChecked(opts_.caseSensitive);
    sfcb->setChecked(opts_.recursive);
    showIdleGrid();
    edtString->setFocus();
}

Tfilefindform::~Tfilefindform()
{
    if (worker_) {
        // Release a worker that is waiting for this window and let it end on
        // its own (it deletes itself when done): a search stuck on a hung
        // volume must not hold up the window's end.
        worker_->requestStop();
        disconnect(worker_, nullptr, this, nullptr);
        // Dropping the queued calls for this window frees a report call the worker is blocked on
        // and discards a searchEnded not yet delivered, so neither reaches a destroyed window.
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    }
}

void Tfilefindform::setRefreshInterval(int ms)
{
    flushTimer_->setInterval(ms);
}

void Tfilefindform::setStartDirectory(const QString& dir)
{
    startDir_ = dir;
    setWindowTitle(QStringLiteral("Searching: ") + dir);
}

void Tfilefindform::placeWindow()
{
    QScreen* s = QGuiApplication::primaryScreen();
    const QRect scr = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    QRect g;
    // -10000 is FindOptions' default for a position never saved; such a window gets 780 by 480,
    // shrunk to the screen and centred.
    if (opts_.ffleft == -10000 || opts_.ffwidth <= 0 || opts_.ffheight <= 0) {
        g = QRect(0, 0, std::min(780, scr.width()), std::min(480, scr.height()));
        g.moveCenter(scr.center());
    } else {
        g = QRect(opts_.ffleft, opts_.fftop, opts_.ffwidth, opts_.ffheight);
        // A saved rectangle that runs off the screen is pulled to that edge's zero. On a 1920-wide
        // screen, left 1500 and width 600 gives right 2099, so the window moves to x 0.
        if (g.bottom() > scr.bottom())
            g.moveTop(0);
        if (g.right() > scr.right())
            g.moveLeft(0);
        if (g.left() < 0)
            g.moveLeft(0);
        if (g.top() < 0)
            g.moveTop(0);
        g.setWidth(std::min(g.width(), scr.width()));
        g.setHeight(std::min(g.height(), scr.height()));
    }
    move(g.topLeft());
    resize(g.size());
}

void Tfilefindform::showIdleGrid()
{
    sg->setShowGrid(false);
    sg->setSelectionMode(QAbstractItemView::NoSelection);
    sg->horizontalHeader()->setSortIndicatorShown(false);
    // The placeholder is one row, which updateColumnWidths spans over all four columns.
    model_->setPlaceholder(QStringLiteral(
        "To search, fill out items on the left (to search for file names only, leave \"Text to find\" blank)."));
    updateColumnWidths();
}

void Tfilefindform::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // The controls are placed by hand. At height 480 the grid runs from y 10 to bottom 429, Close
    // sits at y 400, and Help sits midway at (245+400)/2 = 322.
    const int W = width(), H = height();
    const int leftW = 230;
    textLabel->setGeometry(10, 10, leftW, 18);
    edtString->setGeometry(10, 30, leftW, 26);
    filesLabel->setGeometry(10, 64, leftW, 18);
    edtFiles->setGeometry(10, 84, leftW, 26);
    optionsBox->setGeometry(10, 120, leftW, 110);
    const int gridX = leftW + 20;
    sg->setGeometry(gridX, 10, std::max(100, W - 18 - gridX), std::max(60, H - 50 - 10));
    const int gridBottom = sg->geometry().bottom();
    startbutton->setGeometry(10, 245, 100, 30);
    closebutton->setGeometry(10, gridBottom - 29, 100, 30);
    helpbutton->setGeometry(10, (startbutton->y() + closebutton->y()) / 2, 100, 30);
    filesfoundlabel->setGeometry(sg->x(), gridBottom + 2, sg->width(), 18);
    lblCurrent->setGeometry(10, H - 20 - 18, W - 20, 18);
    statusBar->setGeometry(0, H - 20, W, 20);
    Progress->setGeometry(0, 2, std::max(10, W - 30), 16);
    updateColumnWidths();
}

void Tfilefindform::updateColumnWidths()
{
    const int w = sg->viewport()->width();
    // With no hits the first column takes the whole viewport so the placeholder or empty grid
    // reads across it.
    if (model_->isPlaceholder() || model_->hits() == 0) {
        sg->setColumnWidth(0, w);
        if (model_->isPlaceholder())
            sg->setSpan(0, 0, 1, 4);
        return;
    }
    sg->clearSpans();
    // At viewport width 1000 the widths are 300, 420, 150 and 300, which add up to 1170, so a
    // horizontal scroll bar appears.
    for (int c = 0; c < 4; ++c)
        sg->setColumnWidth(c, roundHalfEven(w * kProportions[c]));
}

QString Tfilefindform::namePatternFrom(const QString& text)
{
    // "*.txt  (text files)" gives "*.txt", and "(all files)" alone gives "" and then "*.*".
    // Leading spaces are kept; only trailing ones are cut.
    QString p = text;
    const int paren = p.indexOf(QLatin1Char('('));
    if (paren >= 0)
        p.truncate(paren);
    while (p.endsWith(QLatin1Char(' ')))
        p.chop(1);
    // A path stays: the search decides, off this thread, whether it names an
    // existing file.
    return p.isEmpty() ? QStringLiteral("*.*") : p;
}

void Tfilefindform::addToHistory(QStringList& history, const QString& text, int max, bool containsRule)
{
    if (text.trimmed().isEmpty())
        return;
    // The names history uses containsRule: "*.txt" is not added while "*.txt  (text files)" is in
    // it.
    if (containsRule) {
        for (const QString& h : history)
            if (h.contains(text, Qt::CaseInsensitive))
                return;
    } else if (history.contains(text)) {
        return;
    }
    // One item is dropped before the new one goes in front, so a full history keeps its size.
    if (history.size() >= max)
        history.removeLast();
    history.prepend(text);
}

void Tfilefindform::startbuttonClick()
{
    // While a search runs the button is Stop. It only sets the flag; onSearchEnded restores the
    // button and shows "cancelled".
    if (running_) {
        cancelled_ = true;
        if (worker_)
            worker_->requestStop();
        return;
    }
    // 1. The grid's working look.
    sg->setShowGrid(true);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->horizontalHeader()->setSortIndicatorShown(true);
    sg->horizontalHeader()->setSortIndicator(model_->sortColumn(), model_->sortOrder());

    // 2. The histories.
    const QString text = edtString->currentText();
    const QString names = edtFiles->currentText();
    QStringList th;
    for (int i = 0; i < edtString->count(); ++i)
        th << edtString->itemText(i);
    addToHistory(th, text, kTextHistoryMax, false);
    QStringList nh;
    for (int i = 0; i < edtFiles->count(); ++i)
        nh << edtFiles->itemText(i);
    addToHistory(nh, names, kNameHistoryMax, true);
    // clear() also empties the edit text, so the typed text is put back after the rebuilt list.
    edtString->clear();
    edtString->addItems(th);
    edtString->setEditText(text);
    edtFiles->clear();
    edtFiles->addItems(nh);
    edtFiles->setEditText(names);

    // 3. An empty grid.
    pending_.clear();
    model_->clear();
    filesfoundlabel->clear();
    hitCount_ = 0;
    lastSortedAt_ = 0;
    updateColumnWidths();

    // 4. A name pattern typed into the text field?
    if (text.endsWith(QLatin1String(".*")) || text.contains(QLatin1String("*."))) {
        if (!ui_.confirm(QStringLiteral("Find files"),
                         QStringLiteral("If you wish to search for matching filenames (eg, filename.*, or *.ext),\n"
                                        "You should enter it in the SECOND edit box. Proceed (Y/N)?")))
            return;
    }

    // 5.-6. The settings, and the worker.
    tfilesearchsettings s;
    s.text = text;
    s.startDir = startDir_;
    s.pattern = namePatternFrom(names);
    s.caseSensitive = cscb->isChecked();
    s.subfolders = sfcb->isChecked();
    s.foldersOnly = foldercb->isChecked();
    // The worker has no parent and deletes itself when it ends; worker_ is a QPointer, so it reads
    // null after that.
    auto* w = new tfsearch(s);
    worker_ = w;
    // Blocking: each report waits until onReport has returned, so the worker never runs ahead of
    // the window. The end is queued and so comes after every report.
    connect(w, &tfsearch::report, this, &Tfilefindform::onReport, Qt::BlockingQueuedConnection);
    connect(w, &tfsearch::searchEnded, this, &Tfilefindform::onSearchEnded, Qt::QueuedConnection);
    running_ = true;
    cancelled_ = false;
    startbutton->setText(QStringLiteral("&Stop"));
    lblCurrent->setText(QStringLiteral("Searching . . ."));
    // repaint() paints the label at once instead of at the next pass of the event loop.
    lblCurrent->repaint();
    Progress->setValue(0);
    Progress->show();
    // The timer starts before the worker, so no hit can sit in pending_ without a flush to come.
    flushTimer_->start();
    w->start();
}

void Tfilefindform::onReport(const tupdateinfo& info)
{
    // Runs on the window's thread while the worker waits; status-only reports update only the
    // label and the bar.
    lblCurrent->setText(QStringLiteral("Current : ") + info.directory + info.name);
    Progress->setValue(info.progress);
    if (info.isHit())
        FileScannerUpdate(info.directory, info.name, info.size, info.modified);
}

void Tfilefindform::FileScannerUpdate(const QString& folder, const QString& name, qint64 size,
                                      const QDateTime& modified)
{
    // hitCount_ counts hits at once; the model gets them only at the next flushHits.
    ++hitCount_;
    pending_.push_back({name, folder, size, modified});
    // The grid and the count are repainted by flushHits a few times a second.
}

void Tfilefindform::flushHits()
{
    if (pending_.empty())
        return;
    const bool wasEmpty = model_->hits() == 0;
    model_->append(std::move(pending_));
    pending_.clear();
    // Sorted again whenever another 20 hits have come in.
    if (model_->hits() / 20 != lastSortedAt_ / 20)
        model_->resort();
    lastSortedAt_ = model_->hits();
    // The first hits switch the grid from one full-width column to the proportional widths.
    if (wasEmpty)
        updateColumnWidths();
    filesfoundlabel->setText(QLocale().toString(model_->hits()) + QStringLiteral(" files found"));
}

void Tfilefindform::onSearchEnded()
{
    flushTimer_->stop();
    // Moves the hits still in pending_, since the timer no longer fires.
    flushHits();
    worker_ = nullptr;
    running_ = false;
    startbutton->setText(QStringLiteral("&Start"));
    lblCurrent->setText(cancelled_ ? QStringLiteral("- Search cancelled -") : QStringLiteral("- Search completed -"));
    Progress->setValue(0);
    Progress->hide();
    // A final sort, since flushHits sorts only at steps of 20.
    model_->resort();
    if (model_->hits() > 0)
        sg->setCurrentIndex(model_->index(0, 0));
    const int n = model_->hits();
    filesfoundlabel->setText(n == 1 ? QStringLiteral("1 matching file found")
                                    : QLocale().toString(n) + QStringLiteral(" matching files found"));
    updateColumnWidths();
    edtString->setFocus();
}

void Tfilefindform::Oen1Click()
{
    const QModelIndex i = sg->currentIndex();
    // Guards against the placeholder row and a current index left from before a clear.
    if (model_->isPlaceholder() || !i.isValid() || i.row() >= model_->hits())
        return;
    const FoundFile& f = model_->at(i.row());
    host_.openFile(f.folder + f.name);
}

void Tfilefindform::Locate1Click()
{
    const QModelIndex i = sg->currentIndex();
    if (model_->isPlaceholder() || !i.isValid() || i.row() >= model_->hits())
        return;
    const FoundFile& f = model_->at(i.row());
    QString dir = f.folder;
    // "/home/a/" becomes "/home/a", while "/" stays as it is.
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);   // the root keeps its "/"
    if (!dir.isEmpty())
        host_.locate(dir, f.name);
}

bool Tfilefindform::eventFilter(QObject* o, QEvent* e)
{
    // Enter in either field is the window's default button, whatever the
    // field's inline completion did with the key (a list open on the field
    // keeps its own Enter).
    QComboBox* box = o == edtString || o == edtString->lineEdit() ? edtString
                     : o == edtFiles || o == edtFiles->lineEdit() ? edtFiles
                                                                  : nullptr;
    if (e->type() == QEvent::KeyPress && box) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const QCompleter* c = box->lineEdit()->completer();
        const bool listOpen = box->view()->isVisible() || (c && c->popup() && c->popup()->isVisible());
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !listOpen &&
            (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (startbutton->isEnabled())
                startbutton->click();
            // Enter is swallowed even when Start is disabled, so the field never handles it.
            return true;
        }
    }
    if (o == sg->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(e);
        const QModelIndex i = sg->indexAt(me->position().toPoint());
        // Double clicks in the grid are always consumed; a file is opened only when single-click
        // mode is off.
        if (!opts_.singleClick && i.isValid() && !model_->isPlaceholder()) {
            sg->setCurrentIndex(model_->index(i.row(), 0));
            Oen1Click();
        }
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void Tfilefindform::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1) {
        host_.showHelp(4);
        return;
    }
    QDialog::keyPressEvent(e);   // Esc: reject (closes); Enter: the default button
}

void Tfilefindform::reject()
{
    // Esc and reject go through close(), so closeEvent and oktoquit can refuse while a search is
    // still ending, and the settings are saved.
    close();
}

bool Tfilefindform::oktoquit()
{
    if (running_) {
        cancelled_ = true;
        if (worker_)
            worker_->requestStop();
        // Give the end announcement a moment to arrive.
        QDeadlineTimer deadline(300);
        // Processing events lets the worker's blocked reports and its queued end arrive, which
        // clears running_. If it has not arrived after 300 ms the close is refused and nothing is
        // saved.
        while (running_ && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        if (running_)
            return false;
    }
    // Position, size, both check boxes and both histories go back to FindOptions. Folders only is
    // not stored.
    opts_.ffleft = x();
    opts_.fftop = y();
    opts_.ffwidth = width();
    opts_.ffheight = height();
    opts_.caseSensitive = cscb->isChecked();
    opts_.recursive = sfcb->isChecked();
    opts_.textHistory.clear();
    for (int i = 0; i < edtString->count(); ++i)
        opts_.textHistory << edtString->itemText(i);
    opts_.nameHistory.clear();
    for (int i = 0; i < edtFiles->count(); ++i)
        opts_.nameHistory << edtFiles->itemText(i);
    return true;
}

void Tfilefindform::closeEvent(QCloseEvent* e)
{
    // A refused oktoquit leaves the window open and the search ending.
    if (!oktoquit()) {
        e->ignore();
        return;
    }
    e->accept();
}

}  // namespace zx

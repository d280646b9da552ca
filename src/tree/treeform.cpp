// The tree window (see treeform.h).
#include "tree/treeform.h"

#include "ui/offthread.h"
#include "ui/userinterface.h"
#include "tree/readingform.h"
#include "tree/treeinit.h"
#include "tree/treemodel.h"
#include "tree/treescanjob.h"
#include "platform/dirlist.h"
#include "platform/volumes.h"
#include "platform/volumethreads.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

namespace zx {

namespace {

constexpr int kFoundCap = 1001;   // the list holds at most 1000 items, then one more

// The available area of the widget's screen, else of the primary screen, else a 1024 by 768
// rectangle; the size and position checks below all measure against it.
QRect screenRect(const QWidget* w)
{
    QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// ---------------------------------------------------------------------------

TTreeForm::TTreeForm(DirectoryTree& tree, TreeHost& host, UserInterface& ui, const QString& datPath,
                     QWidget* parent)
    : QDialog(parent), tree_(tree), host_(host), ui_(ui), datPath_(datPath),
      volumes_([] { return platform::readVolumes(); })
{
    setObjectName(QStringLiteral("TreeForm"));
    // The controls must exist before layoutFull, which shows them and sets their geometry.
    buildControls();
    layoutFull();
}

TTreeForm::~TTreeForm() = default;

void TTreeForm::buildControls()
{
    setWindowTitle(QStringLiteral("Select a directory"));
    // The model reads tree_ directly and is reset through resetModel whenever the tree's revision
    // has moved on.
    model_ = new DirTreeModel(tree_, this);

    // No button is auto-default, so Enter does not press whichever button has focus; eventFilter
    // gives Enter its meaning in the tree, the search field and the found list.
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    TreeLabel = new QLabel(QStringLiteral("Tree:"), this);
    TView = new QTreeView(this);
    TView->setObjectName(QStringLiteral("TView"));
    TView->setHeaderHidden(true);
    TView->setUniformRowHeights(true);
    TView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TView->setModel(model_);
    // The same filter handles Up, Down and Enter for Edit1 and FoundListBox, so all three widgets
    // route their key presses through eventFilter.
    TView->installEventFilter(this);

    SearchLabel = new QLabel(QStringLiteral("&Search:"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SearchLabel->setBuddy(Edit1);
    Edit1->installEventFilter(this);
    FoundLabel = new QLabel(QStringLiteral("Found:"), this);
    FoundListBox = new QListWidget(this);
    FoundListBox->setObjectName(QStringLiteral("FoundListBox"));
    FoundListBox->setUniformItemSizes(true);
    FoundListBox->installEventFilter(this);

    OkButton = button("OkButton", QStringLiteral("&Ok"));
    OkButton->setDefault(false);
    QuitButton = button("QuitButton", QStringLiteral("&Cancel"));
    HelpButton = button("HelpButton", QStringLiteral("&Help"));
    InitButton = button("InitButton", QStringLiteral("&Initialize"));
    ExpandButton = button("ExpandButton", QStringLiteral(">"));
    CollapseButton = button("CollapseButton", QStringLiteral("<"));
    SizeButton = button("SizeButton", QStringLiteral("Sh&rink"));
    RefreshButton = button("RefreshButton", QStringLiteral("Re&fresh"));
    jumpcheckbox = new QCheckBox(QStringLiteral("&Jump on exact match"), this);
    jumpcheckbox->setObjectName(QStringLiteral("jumpcheckbox"));
    ActionLabel = new QLabel(this);
    ActionLabel->setObjectName(QStringLiteral("ActionLabel"));
    NumLabel = new QLabel(this);
    NumLabel->setObjectName(QStringLiteral("NumLabel"));
    Picture = new QLabel(this);
    Picture->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel2 = new QFrame(this);
    Bevel2->setFrameShape(QFrame::HLine);

    connect(Edit1, &QLineEdit::textChanged, this, &TTreeForm::incrementalSearch);
    // Moving through the found list shows each entry's node in the tree without expanding it;
    // incrementalSearch stores the node id under Qt::UserRole.
    connect(FoundListBox, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            selectNode(DirectoryTree::NodeId(item->data(Qt::UserRole).toInt()), false);
    });
    // Releasing the mouse over an item chooses it.
    connect(FoundListBox, &QListWidget::itemClicked, this, &TTreeForm::chooseFound);
    connect(OkButton, &QPushButton::clicked, this, &TTreeForm::okClicked);
    connect(QuitButton, &QPushButton::clicked, this, &TTreeForm::reject);
    connect(HelpButton, &QPushButton::clicked, this, [this] { host_.showHelp(1); });
    connect(InitButton, &QPushButton::clicked, this, [this] { doinitform(); });
    connect(ExpandButton, &QPushButton::clicked, this, [this] {
        // Updates are off while expanding or collapsing, so the view repaints once after the whole
        // change instead of node by node.
        TView->setUpdatesEnabled(false);
        TView->expandAll();
        TView->setUpdatesEnabled(true);
    });
    connect(CollapseButton, &QPushButton::clicked, this, [this] {
        TView->setUpdatesEnabled(false);
        TView->collapseAll();
        TView->setUpdatesEnabled(true);
    });
    connect(SizeButton, &QPushButton::clicked, this, &TTreeForm::sizeClicked);
    connect(RefreshButton, &QPushButton::clicked, this, &TTreeForm::refreshClicked);
    applyHints();
}

void TTreeForm::applyHints()
{
    // Tooltips are set or cleared from the hints option; showdirectorytree calls this again each
    // time, so a changed option takes effect on the next showing.
    const bool on = opts_.hints;
    auto tip = [on](QWidget* w, const QString& t) { w->setToolTip(on ? t : QString()); };
    tip(TView, QStringLiteral("Click to select directory.  Then click  \"Ok\""));
    tip(FoundListBox, QStringLiteral("Click on found directory to go there"));
    tip(InitButton, QStringLiteral("Read or re-read directory structures of drives"));
    tip(ExpandButton, QStringLiteral("Expand all"));
    tip(CollapseButton, QStringLiteral("Collapse all"));
    tip(SizeButton, QStringLiteral("Change the size of this window (smaller is faster)"));
    tip(RefreshButton, QStringLiteral("Updates the tree by scanning currently listed directories"));
    tip(jumpcheckbox, QStringLiteral("For fast directory changing"));
}

// ---------------------------------------------------------------------------
// Layouts

void TTreeForm::layoutFull()
{
    for (QWidget* w : {static_cast<QWidget*>(TView), static_cast<QWidget*>(ExpandButton),
                       static_cast<QWidget*>(CollapseButton), static_cast<QWidget*>(Picture),
                       static_cast<QWidget*>(TreeLabel), static_cast<QWidget*>(Bevel1)})
        w->setVisible(true);
    // Gives the four main buttons the dialog's own font again; the shrunk layout sets a non-bold
    // copy on them.
    for (QPushButton* b : {OkButton, QuitButton, HelpButton, InitButton}) {
        QFont f = font();
        b->setFont(f);
    }
    setWindowTitle(QStringLiteral("Select a directory"));
    SizeButton->setText(QStringLiteral("Sh&rink"));
    setMinimumSize(560, 400);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The size is reset to 660 by 500 when leaving the shrunk form or when the window is smaller
    // than 640 by 480; otherwise the user's size is kept.
    if (width() < 640 || height() < 480 || shrunk_)
        resize(660, 500);
    shrunk_ = false;
    // A null event skips the base handler and only places every widget for the current size.
    resizeEvent(nullptr);
}

void TTreeForm::layoutShrunk()
{
    for (QWidget* w : {static_cast<QWidget*>(TView), static_cast<QWidget*>(ExpandButton),
                       static_cast<QWidget*>(CollapseButton), static_cast<QWidget*>(Picture),
                       static_cast<QWidget*>(TreeLabel), static_cast<QWidget*>(Bevel1)})
        w->setVisible(false);
    setWindowTitle(QStringLiteral("Directory search"));
    SizeButton->setText(QStringLiteral("&Grow"));
    shrunk_ = true;
    setMinimumSize(520, 295);
    // Equal minimum and maximum heights pin the shrunk window at 295 pixels; only its width, at
    // least 520, can change.
    setMaximumSize(QWIDGETSIZE_MAX, 295);
    resize(std::max(width(), 520), 295);
    resizeEvent(nullptr);
}

void TTreeForm::resizeEvent(QResizeEvent* e)
{
    // All geometry is set by hand rather than by a layout: one branch for the shrunk form, one for
    // the full form.
    if (e)
        QDialog::resizeEvent(e);
    const int W = width(), H = height();
    if (shrunk_) {
        const int listRight = W - 10;
        // int(28 * 0.78 + 0.5) = int(22.34) = 22, so the shrunk buttons are 22 pixels high.
        const int bh = int(28 * 0.78 + 0.5), bw = 80;
        OkButton->setGeometry(listRight - bw, 11, bw, bh);
        QuitButton->setGeometry(listRight - bw, 11 + bh + 10, bw, bh);
        // Help sits 90 pixels left of Ok (a 10-pixel gap for 80-pixel buttons); Init goes under
        // Help, Cancel under Ok, and Refresh and Size continue leftwards.
        HelpButton->setGeometry(OkButton->x() - 90, 11, bw, bh);
        InitButton->setGeometry(HelpButton->x(), 11 + bh + 10, bw, bh);
        for (QPushButton* b : {OkButton, QuitButton, HelpButton, InitButton}) {
            QFont f = font();
            f.setBold(false);
            b->setFont(f);
        }
        RefreshButton->setGeometry(HelpButton->x() - 80, 11, 72, bh);
        SizeButton->setGeometry(RefreshButton->x() - 75, 11, 72, bh);
        jumpcheckbox->setGeometry(10, 11, std::max(60, SizeButton->x() - 15), bh);
        ActionLabel->setGeometry(10, 36, 180, 16);
        NumLabel->setGeometry(200, 36, 120, 16);
        SearchLabel->setGeometry(10, 61, 55, 18);
        Edit1->setGeometry(65, 55, std::max(100, InitButton->x() - 75), 24);
        FoundLabel->setVisible(false);
        // The found list takes the full width below the separator at y 88, down to 15 pixels above
        // the bottom edge, and is never less than 40 pixels high.
        FoundListBox->setGeometry(10, 95, W - 20, std::max(40, H - 15 - 95));
        Bevel2->setGeometry(10, 88, W - 20, 2);
        return;
    }
    FoundLabel->setVisible(true);
    // The tree takes the left half. With W = 660, treeW = 315, rightX = 335 and rightW = 315.
    const int treeW = std::max(200, (W - 30) / 2);
    const int rightX = 10 + treeW + 10, rightW = W - rightX - 10;
    Picture->setGeometry(10, 8, 32, 32);
    TreeLabel->setGeometry(50, 16, 100, 18);
    Bevel1->setGeometry(10, 44, W - 20, 2);
    TView->setGeometry(10, 52, treeW, H - 52 - 45);
    CollapseButton->setGeometry(10, H - 37, 32, 26);
    ExpandButton->setGeometry(46, H - 37, 32, 26);
    ActionLabel->setGeometry(86, H - 36, 150, 22);
    NumLabel->setGeometry(240, H - 36, std::max(60, treeW - 230), 22);
    SearchLabel->setGeometry(rightX, 52, 80, 18);
    Edit1->setGeometry(rightX, 72, rightW, 24);
    FoundLabel->setGeometry(rightX, 102, 80, 18);
    // With H = 500, buttonsTop = 390: the checkbox sits at 362, the button rows at 394 and 430,
    // and the found list runs from 122 and is 236 pixels high (at least 60).
    const int buttonsTop = H - 110;
    FoundListBox->setGeometry(rightX, 122, rightW, std::max(60, buttonsTop - 122 - 32));
    jumpcheckbox->setGeometry(rightX, buttonsTop - 28, rightW, 22);
    Bevel2->setGeometry(rightX, buttonsTop - 4, rightW, 2);
    // Three buttons and two 10-pixel gaps share the right column: rightW = 315 gives bw = 98.
    const int bw = std::max(70, (rightW - 20) / 3), bh = 28;
    OkButton->setGeometry(rightX, buttonsTop + 4, bw, bh);
    QuitButton->setGeometry(rightX + bw + 10, buttonsTop + 4, bw, bh);
    HelpButton->setGeometry(rightX + 2 * (bw + 10), buttonsTop + 4, bw, bh);
    InitButton->setGeometry(rightX, buttonsTop + 40, bw, bh);
    SizeButton->setGeometry(rightX + bw + 10, buttonsTop + 40, bw, bh);
    RefreshButton->setGeometry(rightX + 2 * (bw + 10), buttonsTop + 40, bw, bh);
}

void TTreeForm::setShrunk(bool s)
{
    // Shrinking records the option, so later showings start shrunk; showdirectorytree clears it
    // again when the user grows the window.
    if (s) {
        layoutShrunk();
        opts_.treeSize = true;
        Edit1->setFocus();
    } else {
        layoutFull();
    }
}

void TTreeForm::sizeClicked()
{
    // Growing does not relayout here: done(kGrowResult) ends exec, and showdirectorytree switches
    // to the full form, recentres the window and runs exec again. Only screens wider than 799
    // pixels allow it.
    if (!shrunk_) {
        setShrunk(true);
        return;
    }
    if (screenRect(this).width() > 799) {
        done(kGrowResult);
        return;
    }
    ui_.message(QStringLiteral("This function requires a screen resolution\nof at least 800 x 600 pixels"),
                MsgKind::Information);
}

// ---------------------------------------------------------------------------
// Loading and scanning

void TTreeForm::resetModel()
{
    // The model is reset only when the revision differs from the last one shown, so repeated calls
    // with no tree change keep the view's expansion and selection.
    if (modelRevision_ != tree_.revision()) {
        model_->reset();
        modelRevision_ = tree_.revision();
    }
}

void TTreeForm::load_dat_file()
{
    // Without a file the tree is emptied rather than read; showEvent then closes the window at
    // once because the tree is empty.
    if (!QFileInfo::exists(datPath_)) {
        tree_.clear();
        resetModel();
        return;
    }
    host_.setStatusText(QStringLiteral("Loading directory tree data . . ."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto r = tree_.load_dat_file(datPath_);
    resetModel();
    QApplication::restoreOverrideCursor();
    host_.setStatusText(QString());
    // A restart would find the same file: offer a new scan instead. The
    // names read before the damage stay.
    if (!r.ok && ui_.confirm(QStringLiteral("Directory tree"), QStringLiteral("Cannot load folder names."),
                             QStringLiteral("The file of folder names (zxtree.dat) is damaged. "
                                            "Initialize the directory tree now?")))
        doinitform();
}

QString TTreeForm::volumeRoot(QChar letter) const
{
    // The volume list is read anew on each call through volumes_; a letter with no volume, or no
    // reader set, gives an empty root.
    const QList<platform::Volume> vols = volumes_ ? volumes_() : QList<platform::Volume>();
    const platform::Volume* v = platform::volumeOfLetter(vols, letter);
    return v ? v->root : QString();
}

bool TTreeForm::directoryExists(const QString& path) const
{
    // Asked on the volume's own thread: a dead mount answers "no" after a
    // bounded wait instead of freezing the window.
    const QList<platform::Volume> vols = volumes_ ? volumes_() : QList<platform::Volume>();
    const platform::Volume* v = platform::volumeOfPath(vols, path);
    const QString key = platform::workerKeyOf(path, v ? v->root : QString());
    // An empty answer, as after the diskWaitMs_ bound runs out, counts as "not a directory"
    // through value_or(false).
    return platform::askOnVolume(key, diskWaitMs_, [path] {
        platform::diskCallGate(path);
        return platform::isDirectory(path);
    }).value_or(false);
}

bool TTreeForm::doinitform()
{
    QString fixed;
    // When no scan letters are stored yet, the fixed volumes' letters, upper-cased and sorted, are
    // offered as the default choice.
    if (opts_.scanDrives.isEmpty() && volumes_) {
        for (const platform::Volume& v : volumes_())
            if (v.type == platform::DriveType::Fixed)
                fixed.append(v.letter.toUpper());
        std::sort(fixed.begin(), fixed.end());
    }
    // doinitform also runs before this window is first shown (no file yet), so the dialog then
    // hangs off this window's parent instead.
    TInitTree dlg(opts_.scanDrives, fixed, isVisible() ? this : parentWidget());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QString letters = dlg.letters();
    // The chosen letters are stored even when empty. The method returns true only when a scan
    // actually ran.
    opts_.scanDrives = letters;
    if (letters.isEmpty())
        return false;
    initializetree();
    return true;
}

void TTreeForm::initializetree()
{
    // Size and Refresh stay hidden for the whole scan; every way out of this method shows them
    // again.
    SizeButton->setVisible(false);
    RefreshButton->setVisible(false);
    ActionLabel->setText(QStringLiteral("Reading directories"));

    const QString dir = QFileInfo(datPath_).absolutePath();
    // The scan writes its file into the data file's directory; if that directory is missing,
    // nothing is scanned.
    if (!QFileInfo(dir).isDir()) {
        ui_.message(dir + QStringLiteral(" not found"), MsgKind::Information);
        ActionLabel->clear();
        SizeButton->setVisible(true);
        RefreshButton->setVisible(true);
        return;
    }

    QPointer<TReadingForm> reading;
    // The separate reading window appears only for the first scan and deletes itself on close. The
    // QPointer then becomes null, which is why each later use checks it.
    if (firstInit_) {
        reading = new TReadingForm(parentWidget());
        reading->setAttribute(Qt::WA_DeleteOnClose);
        reading->show();
    }
    NumLabel->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const QStringList roots = treeScanRoots(opts_.scanDrives, [this](QChar c) { return volumeRoot(c); });

    // This window keeps painting and shows the count (a multiple of 10) as
    // it grows. Input waits meanwhile, except Escape, which stops the scan:
    // a root that does not answer cannot keep the program waiting for ever.
    const auto scan = TreeScanJob::start(scanner_ ? scanner_ : TreeScanJob::machineScanner(), datPath_, roots);

    qint64 lastCount = -1;
    QElapsedTimer still;
    bool waitingShown = false;
    // Called on every tick. A new count restarts the still timer; a count unchanged for stallMs_
    // switches the labels to the waiting text, once per scan. A count of 0 is not shown. The count
    // goes to the reading window if there is one, otherwise to NumLabel.
    auto showCount = [&] {
        const qint64 n = scan->count();
        if (n != lastCount) {
            lastCount = n;
            still.start();
        } else if (!waitingShown && still.elapsed() >= stallMs_) {
            waitingShown = true;
            ActionLabel->setText(waitingForDiskText());
            if (reading)
                reading->setWaiting(true);
        }
        if (n == 0)
            return;
        const QString text = QLocale().toString(n);
        if (reading)
            reading->setCount(n);
        else
            NumLabel->setText(text);
    };
    showCount();
    WaitOptions wait;
    wait.onTick = showCount;
    // waitWithEscape returns false when Escape ended the wait; the scan is then asked to stop.
    if (!waitWithEscape([scan] { return scan->done(); }, wait))
        scan->cancel();
    TreeScanResult result;
    // A scan that finished, even right after the cancel, gives its real result, and one last call
    // shows the final count.
    if (scan->done()) {
        showCount();
        result = scan->result();
    } else {
        // Stopped while the scan still waits: it goes on alone and, when it
        // ever returns, sees the cancel and keeps the old file.
        result.cancelled = true;
    }
    // A cancelled scan gets no error message; any failure only clears the action label.
    if (!result.ok && !result.cancelled)
        ui_.message(QStringLiteral("Cannot write ") + datPath_ + QStringLiteral(": ") + result.error,
                    MsgKind::Error);
    if (!result.ok)
        ActionLabel->clear();

    if (result.ok) {
        ActionLabel->clear();
        NumLabel->clear();
        Edit1->clear();
        // The found list holds node ids of the old tree, and reloading replaces all nodes, so the
        // list and its search text are cleared first.
        FoundListBox->clear();
        ActionLabel->setText(QStringLiteral("Sorting"));
        // repaint() draws the label at once, because the load runs without returning to the event
        // loop; load_dat_file sorts the tree after reading.
        ActionLabel->repaint();
        const auto r = tree_.load_dat_file(datPath_);
        resetModel();
        if (!r.ok)
            ui_.message(QStringLiteral("Cannot load folder names.") + QLatin1Char('\r') + r.error,
                        MsgKind::Information);
        if (!tree_.topLevel().empty())
            TView->expand(model_->indexOf(tree_.topLevel().front()));
        ActionLabel->clear();
    }

    if (reading)
        reading->close();
    // Later scans show their count in NumLabel instead of a reading window.
    firstInit_ = false;
    SizeButton->setVisible(true);
    RefreshButton->setVisible(true);
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------
// Showing and choosing

bool TTreeForm::showdirectorytree(bool inOtherPanel)
{
    // chosen_ starts as the active panel's directory, so showEvent can select it in the tree.
    chosen_ = host_.activePanelDir();
    applyHints();
    if (!QFileInfo::exists(datPath_)) {
        firstInit_ = true;
        if (!doinitform()) {
            firstInit_ = false;
            host_.focusActivePanel();
            return false;
        }
    }
    if (opts_.treeSize && !shrunk_)
        setShrunk(true);
    const QRect scr = screenRect(this);
    // -10000 marks "no stored position". A stored position is used only when its top-left corner
    // lies more than 40 pixels inside the screen's width and height.
    if (opts_.treeLeft != -10000 && opts_.treeTop != -10000 && opts_.treeLeft < scr.width() - 40
        && opts_.treeTop < scr.height() - 40)
        move(opts_.treeLeft, opts_.treeTop);

    int r = exec();
    // Each grow request ends one exec; the window reopens in full size until some other result
    // comes back.
    while (r == kGrowResult) {
        // Full size again, centred over the main window within the screen.
        setShrunk(false);
        opts_.treeSize = false;
        const QRect over = parentWidget() ? parentWidget()->window()->frameGeometry() : scr;
        QRect g(QPoint(0, 0), size());
        g.moveCenter(over.center());
        // The max keeps the clamp range valid when the window is wider than the screen; the left
        // edge is then pinned to the screen's left.
        g.moveLeft(std::clamp(g.left(), scr.left(), std::max(scr.left(), scr.right() - g.width())));
        g.moveTop(std::clamp(g.top(), scr.top(), std::max(scr.top(), scr.bottom() - g.height())));
        move(g.topLeft());
        r = exec();
    }
    opts_.shownThisRun = true;
    // Cancel, Escape, Ok without a selected row and an empty tree all end here with chosen_ empty.
    if (r != QDialog::Accepted || chosen_.isEmpty()) {
        host_.focusActivePanel();
        return false;
    }
    // The line of a letter that had no volume names no directory.
    if (!chosen_.startsWith(QLatin1Char('/')) || !directoryExists(chosen_)) {
        ui_.message(QStringLiteral("Directory not found"), MsgKind::Information);
        host_.focusActivePanel();
        return false;
    }
    host_.openDirectory(chosen_, inOtherPanel);
    return true;
}

void TTreeForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    const QRect scr = screenRect(this);
    // On a screen narrower than 800 pixels, a window running past the right edge moves to x = 30.
    if (scr.width() < 800 && frameGeometry().right() > scr.right())
        move(30, y());
    resetModel();
    if (tree_.isEmpty()) {
        // Rejecting from inside the show event is queued, so the dialog finishes showing before it
        // closes and exec returns a rejection.
        QTimer::singleShot(0, this, &TTreeForm::reject);
        return;
    }
    jumpcheckbox->setChecked(opts_.jumpOnMatch);
    const auto first = tree_.topLevel().front();
    DirectoryTree::NodeId n = DirectoryTree::kNone;
    // The starting directory is looked up only in the full form; otherwise the first top-level
    // node is just expanded.
    if (!chosen_.isEmpty() && !shrunk_)
        n = tree_.findintree(chosen_);
    if (n != DirectoryTree::kNone) {
        selectNode(n, true);
    } else {
        TView->expand(model_->indexOf(first));
    }
    Edit1->clear();
    FoundListBox->clear();
    if (shrunk_)
        Edit1->setFocus();
}

void TTreeForm::selectNode(DirectoryTree::NodeId n, bool expand)
{
    // Every ancestor is expanded first, so the row is visible before it becomes current and is
    // scrolled to.
    const QModelIndex i = model_->indexOf(n);
    if (!i.isValid())
        return;
    for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
        TView->expand(p);
    TView->setCurrentIndex(i);
    TView->scrollTo(i);
    if (expand)
        TView->expand(i);
}

void TTreeForm::incrementalSearch(const QString& text)
{
    // Each change of text redoes the whole search; an empty text finds nothing and leaves the list
    // empty.
    FoundListBox->clear();
    const auto found = tree_.search(text, kFoundCap);
    FoundListBox->setUpdatesEnabled(false);
    for (auto n : found) {
        auto* item = new QListWidgetItem(tree_.tvexpandname(n));
        item->setData(Qt::UserRole, int(n));
        FoundListBox->addItem(item);
    }
    FoundListBox->setUpdatesEnabled(true);
    // With the jump option on, a single match closes the window at once with that node's full
    // path, as if chosen.
    if (jumpcheckbox->isChecked() && found.size() == 1) {
        chosen_ = tree_.tvexpandname(found.front());
        accept();
        return;
    }
    // For one to ten matches, the first is also shown in the tree; longer lists leave the tree as
    // it is.
    if (!found.empty() && found.size() <= 10)
        selectNode(found.front(), false);
}

void TTreeForm::chooseFound(QListWidgetItem* item)
{
    if (!item)
        return;
    // The item's text is the node's full path, as written by incrementalSearch.
    chosen_ = item->text();
    accept();
}

void TTreeForm::okClicked()
{
    const auto n = model_->nodeOf(TView->currentIndex());
    // Ok with no current or no selected row works like Cancel.
    if (n == DirectoryTree::kNone || !TView->selectionModel()->isSelected(TView->currentIndex())) {
        reject();
        return;
    }
    chosen_ = tree_.tvexpandname(n);
    accept();
}

void TTreeForm::reject()
{
    // showdirectorytree reads an empty chosen_ as "nothing chosen"; Escape also ends here, since
    // QDialog handles Escape by calling reject.
    chosen_.clear();
    QDialog::reject();
}

void TTreeForm::done(int r)
{
    // Every ending (accept, reject or grow) stores the position and the jump option for the next
    // showing.
    opts_.treeLeft = x();
    opts_.treeTop = y();
    opts_.jumpOnMatch = jumpcheckbox->isChecked();
    QDialog::done(r);
}

void TTreeForm::refreshClicked()
{
    for (const TreeHost::ListedDirectory& l : host_.listedDirectories()) {
        if (l.dir.isEmpty())
            continue;
        // A missing listed directory is added only if its parent is already in the tree; adddir
        // skips subdirectories that are already present.
        if (tree_.findintree(l.dir) == DirectoryTree::kNone)
            tree_.adddir(l.dir);
        if (tree_.findintree(l.dir) == DirectoryTree::kNone)
            continue;   // its parent is not in the tree either
        for (const QString& name : l.subdirs)
            if (name != QLatin1String("..") && name != QLatin1String("."))
                tree_.adddir(l.dir, name);
    }
    // The model is reset only if an addition actually changed the tree's revision.
    resetModel();
    ui_.message(QStringLiteral("Currently listed directories have been refreshed"), MsgKind::Information);
}

bool TTreeForm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const bool plain = (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    // Down in the search field moves to the list's first row; Up on the first row (or with none
    // current) goes back to the field.
    if (o == Edit1 && k->key() == Qt::Key_Down) {
        FoundListBox->setFocus();
        if (FoundListBox->count() > 0)
            FoundListBox->setCurrentRow(0);
        return true;
    }
    if (o == Edit1 && enter)
        return true;   // Enter in the search field does not close the window
    if (o == FoundListBox) {
        if (k->key() == Qt::Key_Up && FoundListBox->currentRow() <= 0) {
            Edit1->setFocus();
            return true;
        }
        // Only Enter without Shift, Ctrl or Alt chooses the current found entry; with a modifier
        // it goes on to the normal handling.
        if (enter && plain) {
            chooseFound(FoundListBox->currentItem());
            return true;
        }
    }
    // Enter in the tree is always consumed; it acts as Ok only without modifiers and with a
    // current row.
    if (o == TView && enter) {
        if (plain && TView->currentIndex().isValid())
            okClicked();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace zx

// The main window: widgets of the window, key and mouse dispatch, the
// information lines, first show and closing (see mainwindow.h). Drives and
// tabs are in windowdrives.cpp, layouts in windowlayout.cpp.
#include "mainform/mainwindow.h"

#include "mainform/drives.h"
#include "mainform/drivetabrow.h"
#include "mainform/format.h"
#include "mainform/panelview.h"
#include "mainform/scrnmsg.h"
#include "mainform/sortbox.h"
#include "mainform/sorting.h"
#include "mainform/statusarea.h"
#include "platform/dirlist.h"
#include "platform/sysinfo.h"
#include "platform/launch.h"
#include "platform/mountwatch.h"
#include "platform/paths.h"
#include "platform/volumethreads.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zx {

namespace {

// Sees every event of the application without taking any.
class EventTap : public QObject {
public:
    // The tap becomes a child of parent, so Qt deletes it along with the window; f is called with
    // every object and event the filter sees.
    EventTap(QObject* parent, std::function<void(QObject*, QEvent*)> f) : QObject(parent), f_(std::move(f)) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        f_(o, e);
        // Returning false lets each event go on to its target unchanged: the tap only looks.
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> f_;
};

// Panels are numbered 1 to 3; any other number, such as 0 or 7, falls back to 1, the left panel.
int clampPanel(int p) { return (p >= 1 && p <= 3) ? p : 1; }

// Whether two volume lists name the same volumes: letters, tabs, and what is
// mounted where (another medium at a mount point counts as a change).
bool sameVolumes(const QList<platform::Volume>& a, const QList<platform::Volume>& b)
{
    // The lists are compared index by index, so the same volumes in another order count as a
    // change and make the window reread its tabs.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].letter != b[i].letter || a[i].root != b[i].root || a[i].device != b[i].device ||
            a[i].fsType != b[i].fsType || a[i].label != b[i].label || a[i].type != b[i].type)
            return false;
    return true;
}

}  // namespace

MainWindow::MainWindow(Settings& settings, UserInterface& ui, MainWindowOptions options)
    : QWidget(nullptr), settings_(settings), ui_(ui), opt_(std::move(options))
{
    // A panel of a million entries is 64 MB: what its reading frees goes
    // back to the system.
    platform::returnLargeBlocksAtOnce();
    setWindowTitle(QStringLiteral("Zarvex"));
    setObjectName(QStringLiteral("Form1"));
    setMinimumSize(460, 300);
    // Without a volume reader in the options the platform's own is used; the mount watcher below
    // compares its answers with volumes_.
    if (!opt_.volumes)
        opt_.volumes = [] { return platform::readVolumes(); };
    if (!opt_.openFile)
        opt_.openFile = [](const QString& path, const QString& workdir, QString* error) {
            return platform::openWithDefaultApplication(path, workdir, error);
        };
    // An empty start directory means the process's current directory.
    if (opt_.startdir.isEmpty())
        opt_.startdir = QDir::currentPath();

    // Without a primary screen, screenWidth_ keeps its initial value.
    if (QScreen* s = QGuiApplication::primaryScreen())
        screenWidth_ = s->geometry().width();
    // The data folder must exist before anything is moved to the trash.
    platform::dataDir();

    buildWidgets();
    // The navigation commands go into commands_ before any key or button can look them up.
    registerNavigationCommands(*this);
    // Keys and closing of the program's other windows (see dropQueuedKey).
    qApp->installEventFilter(new EventTap(this, [this](QObject* o, QEvent* e) {
        if (o != this && (e->type() == QEvent::KeyPress || e->type() == QEvent::Hide))
            noteOtherWindowEvent(o, e);
    }));
    // The sort dialog is placed by the "sortDialogAnchor" rectangle that SortbuttonClick sets:
    // right edge of the list, less the dialog's width and 6% of the list's width; top of the list
    // plus 10% of the window's height. For a list 400 wide ending at x 800, the dialog's right
    // edge sits at 776. A cancelled dialog answers -1.
    registerDialog(QStringLiteral("sort"), [](QWidget* parent, Question& q) {
        TSortForm form(q.defaultButton, parent);
        form.adjustSize();
        if (parent) {
            const QRect list = parent->property("sortDialogAnchor").toRect();
            const QRect win = parent->frameGeometry();
            form.move(list.right() - form.width() - int(std::nearbyint(list.width() * 0.06)),
                      list.top() + int(std::nearbyint(win.height() * 0.10)));
        }
        return form.exec() == QDialog::Accepted ? form.sortkind() : -1;
    });
    registerScreenMessage();

    // A saved list font keeps its size; without one, the layout drawn below
    // sets its own default size.
    if (settings_.fontRead && settings_.font.size > 0)
        listFontSize_ = settings_.font.size;
    // A layout saved on a larger screen than this one: the largest that fits
    // is drawn, the list font going down with it as shrinking would take it.
    const int fitting = screenWidth_ >= 1024 ? 2 : screenWidth_ >= 800 ? 1 : 0;
    // Example: formSize 2 on a screen 700 wide gives fitting 0, so two passes take formSize to 0
    // and a font of 12 to 10 and then 8; the font only shrinks while above 8.
    while (settings_.formSize > fitting) {
        --settings_.formSize;
        if (listFontSize_ > 8)
            listFontSize_ -= 2;
    }

    // Below 800 pixels only the smallest layout is used, and updateButtons keeps the size button
    // disabled as well.
    if (screenWidth_ < 800) {
        settings_.formSize = 0;
        settings_.treeSize = true;
        if (QPushButton* b = statusButton(QStringLiteral("sizebutton")))
            b->setEnabled(false);
    }
    left_->model().st.dir = normaliseDir(opt_.startdir);

    // Once a second the Control watch started in handleKey ends if Control is no longer held.
    timer1_.setInterval(1000);
    connect(&timer1_, &QTimer::timeout, this, [this] {
        if (ctrlwatch_ && !(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier))
            ctrlwatch_ = false;
    });
    timer1_.start();
    // timer2_ is started by a lone Control press and by setactive when mouse trails are on.
    timer2_.setInterval(600);
    connect(&timer2_, &QTimer::timeout, this, [this] { timer2Tick(); });
    setMouseTracking(true);

    inittabs();
    // The watcher is a child of the window; a change rereads the tabs only when the volume list
    // really differs from volumes_.
    auto* mounts = new platform::MountWatcher(this);
    connect(mounts, &platform::MountWatcher::changed, this, [this] {
        if (!sameVolumes(opt_.volumes(), volumes_))
            rereadtabs();
    });
    drawwindow(settings_.formSize);
    if (settings_.max)
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (settings_.left != kNotSet && settings_.width != kNotSet && settings_.height != kNotSet) {
        int left = settings_.left, top = settings_.top;
        const int w = settings_.width, h = settings_.height;
        // A window whose right edge would be at x 79 or less, or whose left edge lies within 80
        // pixels of the screen's right side, goes to x 0. Example: left -900 and width 800 give a
        // right edge of -100, so left becomes 0; on a screen 1280 wide, left 1250 is past 1200 and
        // also becomes 0.
        if (left + w <= 79 || left > screenWidth_ - 80)
            left = 0;
        // Without a primary screen the height test assumes 768 pixels.
        const int sh = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().height() : 768;
        if (top + h <= 79 || top > sh - 80)
            top = 0;
        // The saved position is the frame's (pos()); the size the client's.
        resize(w, h);
        move(left, top);
    } else {
        // With no saved geometry the window is centred.
        centerOnScreen();
    }
}

MainWindow::~MainWindow() = default;

// ---------------------------------------------------------------- widgets

void MainWindow::buildWidgets()
{
    // All three panels get the same listing and polling options.
    PanelOptions po;
    po.syncListingMs = opt_.syncListingMs;
    po.settleMs = opt_.settleMs;
    po.namesFirstFrom = opt_.namesFirstFrom;
    po.lookEveryMs = opt_.lookEveryMs;
    left_ = new Panel(1, *this, po, this);
    middle_ = new Panel(2, *this, po, this);
    right_ = new Panel(3, *this, po, this);
    for (Panel* p : panels()) {
        p->tabs()->onPress = [p](DriveTabRow*, int i, Qt::MouseButton b) { p->tabPressed(i, b); };
        p->tabs()->onHover = [this](DriveTabRow*) { ridhighlight(); };
        PanelView* view = p->view();
        // Key presses on each list reach eventFilter before the list sees them.
        view->installEventFilter(this);
        view->onMousePress = [this](PanelView* v, QMouseEvent* e) { mdown(v, e); };
        view->onMouseRelease = [this](PanelView* v, QMouseEvent* e) { mymouseup(v, e); };
        view->onDoubleClick = [this](PanelView* v, QMouseEvent* e) { dblclick(v, e); };
        view->onMouseMove = [this](PanelView* v, QMouseEvent* e) { m_over(v, e); };
        view->onMouseLeave = [this](PanelView* v) { mouseLeftList(v); };
        const int n = p->number();
        // n is captured by value so the signal carries the panel's number.
        connect(p, &Panel::listingApplied, this, [this, n] { Q_EMIT listingApplied(n); });
    }
    status_ = new StatusArea(this, [this](const QString& cmd) {
        if (beforeUserAction)
            beforeUserAction();
        runCommand(cmd);
        focusactivepanel();
    }, this);
    // Hints can be applied only now, because applyHints walks the child widgets that buildWidgets
    // has just made.
    applyHints();
}

void MainWindow::applyHints()
{
    // "hints": the tool tips of the buttons and information lines.
    const QList<QWidget*> withHints = findChildren<QWidget*>();
    // Only widgets with a "hint" property are touched; with hints off their tool tip is set empty,
    // which shows none.
    for (QWidget* c : withHints) {
        const QVariant h = c->property("hint");
        if (h.isValid())
            c->setToolTip(settings_.hints ? h.toString() : QString());
    }
    for (Panel* p : panels())
        p->tabs()->setHintsShown(settings_.hints);
}

QPushButton* MainWindow::statusButton(const QString& command) const
{
    return status_->button(command);
}

void MainWindow::updateButtons()
{
    status_->enableButtons([this](const QString& cmd) {
        // The size button depends on the screen width alone (800 or more); every other button is
        // enabled exactly when a command of its name is registered.
        return cmd == QLatin1String("sizebutton") ? screenWidth_ >= 800 : commands_.contains(cmd);
    });
}

// ---------------------------------------------------------------- commands

void MainWindow::registerCommand(const QString& id, std::function<void()> fn)
{
    // insert replaces a command already under this id; the buttons are refreshed so that a newly
    // registered command's button is enabled at once.
    commands_.insert(id, std::move(fn));
    updateButtons();
}

bool MainWindow::hasCommand(const QString& id) const
{
    return commands_.contains(id);
}

bool MainWindow::runCommand(const QString& id)
{
    auto it = commands_.constFind(id);
    if (it == commands_.constEnd())
        return false;
    if (beforeUserAction)
        beforeUserAction();
    // If fn re-registered its own id, the stored function would be replaced while it runs; the
    // copy keeps the running one alive until it returns.
    const auto fn = *it;   // the command may re-register itself
    fn();
    return true;
}

// ---------------------------------------------------------------- keys

void MainWindow::noteOtherWindowEvent(QObject* o, QEvent* e)
{
    auto* wdg = qobject_cast<QWidget*>(o);
    if (!wdg)
        return;
    // A key in another top-level window: remember that window, the key's timestamp, and start a
    // clock measuring the time since that key.
    if (e->type() == QEvent::KeyPress && wdg->window() != this) {
        lastKeyWindow_ = wdg->window();
        lastKeyStamp_ = static_cast<QKeyEvent*>(e)->timestamp();
        lastKeyClock_.start();
    } else if (e->type() == QEvent::Hide && wdg->isWindow() && wdg == lastKeyWindow_ && lastKeyStamp_ != 0) {
        // The window that had the keys closes. Once the event loop is back,
        // every key stamped before that moment was typed for it.
        dropArmed_ = true;
        // Example: the last key in the other window was stamped 50000 and the window closes 120 ms
        // later, so keys stamped 50000 to 50120 are dropped. Until this runs, dropArmed_ drops
        // every key stamped at or after the last one.
        QTimer::singleShot(0, this, [this] {
            dropUntilStamp_ = lastKeyStamp_ + ulong(lastKeyClock_.elapsed());
            dropArmed_ = false;
            lastKeyWindow_ = nullptr;
        });
    }
}

bool MainWindow::dropQueuedKey(const QKeyEvent* e) const
{
    // A key without a timestamp (0) is never dropped, nor is one older than the last key typed in
    // the other window.
    const ulong t = e->timestamp();
    return t != 0 && (dropArmed_ || t <= dropUntilStamp_) && t >= lastKeyStamp_;
}

bool MainWindow::eventFilter(QObject* o, QEvent* e)
{
    // A key on a panel's list is consumed only when handleKey says so; otherwise the list handles
    // it itself.
    if (e->type() == QEvent::KeyPress) {
        for (Panel* p : panels())
            if (o == p->view()) {
                // A key the rename box passed on up to its list is still the
                // box's: neither a panel command nor a scroll of the list.
                if (textBoxOpen())
                    return true;
                return handleKey(static_cast<QKeyEvent*>(e));
            }
    }
    // A release inside the size button resizes the window: the left half shrinks it, the right
    // half grows it (for a button 40 wide, x 15 shrinks). A maximized window is first restored so
    // that the new size takes effect.
    if (auto* b = qobject_cast<QPushButton*>(o); b && b == statusButton(QStringLiteral("sizebutton"))) {
        if (e->type() == QEvent::MouseButtonRelease && b->isEnabled()) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (b->rect().contains(me->position().toPoint())) {
                if (beforeUserAction)
                    beforeUserAction();
                if (isMaximized())
                    showNormal();
                if (me->position().x() < b->width() / 2)
                    shrinkwindow();
                else
                    growwindow();
                focusactivepanel();
            }
        }
    }
    // Every event, the size button's included, still goes on to its target.
    return QWidget::eventFilter(o, e);
}

void MainWindow::keyPressEvent(QKeyEvent* e)
{
    // Keys the open text box passed on (modifiers alone, arrows, Page and
    // function keys) end here: they are the box's, not the panels'.
    if (textBoxOpen()) {
        // Accepting keeps the key from going on to the parent widget.
        e->accept();
        return;
    }
    if (!handleKey(e))
        QWidget::keyPressEvent(e);
}

bool MainWindow::event(QEvent* e)
{
    // No button mnemonic (Alt+letter) fires while a text box owns the keys.
    if (e->type() == QEvent::ShortcutOverride && textBoxOpen()) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void MainWindow::mousePressEvent(QMouseEvent* e)
{
    // A click anywhere on the window's background ends the rename box.
    if (beforeUserAction)
        beforeUserAction();
    focusactivepanel();
    QWidget::mousePressEvent(e);
}

bool MainWindow::textBoxOpen() const
{
    // If the application's focus widget is no line edit, the window's own focus widget is tried,
    // which covers the window while it is not active.
    auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!box)
        box = qobject_cast<QLineEdit*>(focusWidget());
    return box && box->isVisible() && box->window() == this;
}

bool MainWindow::handleKey(QKeyEvent* e)
{
    // Keys meant for a window that just closed are swallowed before anything else,
    // beforeUserAction included.
    if (dropQueuedKey(e))
        return true;
    if (beforeUserAction)
        beforeUserAction();
    PanelView* v = getlistbox(activepanel_);
    // Whatever widget had the focus, keys act on the active panel's list.
    if (v && !v->hasFocus())
        v->setFocus();
    const int key = e->key();
    // Control alone starts a watch that timer1_ ends once Control is released; any other key ends
    // it at once below.
    if (key == Qt::Key_Control) {
        if (!ctrlwatch_) {
            ctrlwatch_ = true;
            timer2_.start();
        }
        return true;
    }
    ctrlwatch_ = false;
    // Modifier keys pressed alone are consumed and do nothing.
    if (key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_AltGr ||
        key == Qt::Key_CapsLock)
        return true;

    bool otherMods = false;
    const Mods mods = exactMods(e->modifiers(), &otherMods);
    if (!otherMods) {
        // Key bindings with exact modifiers are looked up before any character meaning.
        if (const char* cmd = commandForKey(key, mods)) {
            runCommand(QString::fromLatin1(cmd));
            return true;
        }
    }
    // "," and "." are no commands: they go on to the list, whose own
    // character search moves to the next entry beginning with them.
    const auto toList = [this](QChar ch) {
        if (listCharJump(model(activepanel_), ch)) {
            getlistbox(activepanel_)->refreshView();
            drawhighlightbar(activepanel_);
        }
    };
    // With these modifiers a key never reaches the character commands; it is consumed even when it
    // does nothing.
    if (mods == Mods::Ctrl || mods == Mods::Alt || mods == Mods::CtrlShift || otherMods) {
        // "," and "." typed with Alt held (AltGr layouts) resize the window,
        // and go on to the list all the same.
        const QString t = e->text();
        // Example: "," with Alt held runs "shrink", "." runs "grow"; the character is then also
        // passed to the list's search.
        if (t.size() == 1 && passedToList(t.at(0)) && (e->modifiers() & Qt::AltModifier)) {
            runCommand(t == QLatin1String(",") ? QStringLiteral("shrink") : QStringLiteral("grow"));
            toList(t.at(0));
        }
        return true;
    }
    const QString text = e->text();
    mouseDownEntry_ = -1;
    // Keys that produce no character or several characters are consumed without effect.
    if (text.size() != 1)
        return true;
    QChar c = text.at(0);
    if (passedToList(c)) {
        toList(c);
        return true;
    }
    // Caps Lock: a capital typed without Shift, or a small letter typed with
    // it, means Caps Lock is on; letters then always act as commands.
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // Example: with Caps Lock on, "d" arrives as "D" without Shift and is lowered back to "d", so
    // the command for "d" runs; Shift with Caps Lock gives "d" already.
    if (c.isLetter() && c.isUpper() && !shift)
        c = c.toLower();
    if (const char* cmd = commandForChar(c)) {
        // "typeahead" moves to an entry by the typed character instead of running a command; the
        // view is redrawn only when the current entry moved.
        if (qstrcmp(cmd, "typeahead") == 0) {
            PanelModel& m = model(activepanel_);
            if (m.typeAhead(c, settings_.skipDirectories)) {
                getlistbox(activepanel_)->refreshView();
                drawhighlightbar(activepanel_);
            }
        } else {
            runCommand(QString::fromLatin1(cmd));
        }
    }
    // Every key that reaches this point is consumed, so the list's own key handling never sees it.
    return true;
}

// ---------------------------------------------------------------- panels

Panel& MainWindow::panel(int number) const
{
    // Any number other than 2 or 3 gives the left panel.
    return number == 2 ? *middle_ : number == 3 ? *right_ : *left_;
}

void MainWindow::panelTakesFocus(Panel& p)
{
    activepanel_ = p.number();
    for (Panel* q : panels()) {
        q->view()->setActive(q == &p);
        if (q != &p)
            q->model().hoverindex = -1;   // only the active panel shows a hover row
    }
    p.view()->setFocus();
}

QString MainWindow::normaliseDir(const QString& dirIn) const
{
    if (dirIn.isEmpty())
        return dirIn;
    // cleanPath drops a trailing slash, e.g. "/media/usb/" becomes "/media/usb"; if a volume's
    // root is "/media/usb/", that root is returned with its slash. "/" is left as it is.
    QString d = QDir::cleanPath(dirIn);
    if (d != QLatin1String("/")) {
        // A volume's root is shown as its mount point ending in "/".
        for (const platform::Volume& v : volumes_)
            if (v.root == d + QLatin1Char('/'))
                return v.root;
    }
    return d;
}

bool MainWindow::nameisadirectory(const QString& path) const
{
    if (path.isEmpty())
        return false;
    // On the volume's thread: a dead mount answers "no" after the wait.
    const auto r = const_cast<MainWindow*>(this)->waitForDisk(path, [path] {
        platform::diskCallGate(path);
        return platform::isDirectory(path);
    });
    // A call that ran out of time counts as "not a directory".
    return r.value_or(false);
}

bool MainWindow::directoryThere(const QString& path, bool* busy)
{
    if (path.isEmpty())
        return false;
    // Example: if the call was still queued behind the volume's other work when time ran out, the
    // answer is true and busy is set; if it had started and ran out of time, the answer is false
    // and busy stays false.
    bool queued = false;
    const auto r = waitForDisk(path, [path] {
        platform::diskCallGate(path);
        return platform::isDirectory(path);
    }, &queued);
    if (busy)
        *busy = !r && queued;
    return r ? *r : queued;
}

std::optional<bool> MainWindow::waitForDisk(const QString& path, std::function<bool()> call, bool* busy)
{
    using Clock = std::chrono::steady_clock;
    // The state is shared with the volume's thread through a shared_ptr, because the task may
    // still run after this function has given up and returned.
    struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool started = false, done = false, result = false;
        Clock::time_point startedAt;
    };
    auto st = std::make_shared<Wait>();
    // The key picks the volume's worker, so calls for the same volume run one after another.
    const QString key = platform::workerKeyOf(path, driveRoot(driveLetterOf(path)));
    platform::runOnVolume(key, [st, call = std::move(call)] {
        {
            const std::lock_guard<std::mutex> lock(st->mutex);
            st->started = true;
            st->startedAt = Clock::now();
        }
        const bool r = call();
        const std::lock_guard<std::mutex> lock(st->mutex);
        st->result = r;
        st->done = true;
        st->cv.notify_all();
    });
    // Most calls answer at once; a slow volume shows what the window waits for.
    const Clock::time_point asked = Clock::now();
    // A negative wait in the options is taken as 0, so only an instant answer counts.
    const auto allowed = std::chrono::milliseconds(qMax(0, opt_.diskWaitMs));
    // From 150 ms after asking, the status line names the path and the cursor shows waiting.
    const Clock::time_point slowAt = asked + std::chrono::milliseconds(150);
    const QString before = status_->statusText();
    bool slow = false;
    std::unique_lock<std::mutex> lock(st->mutex);
    for (;;) {
        if (st->done)
            break;
        // The call's own time counts from when it started; while it waits
        // behind the volume's own work, the time counts from the asking.
        const Clock::time_point deadline = (st->started ? st->startedAt : asked) + allowed;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        if (!slow && now >= slowAt) {
            slow = true;
            // The lock is released while the status line is drawn so the worker can store its
            // result meanwhile; continue then checks done again.
            lock.unlock();
            status_->setStatusText(QStringLiteral("Waiting for %1 ...").arg(path));
            status_->repaintNow();
            QApplication::setOverrideCursor(Qt::WaitCursor);
            lock.lock();
            continue;
        }
        // Before slowAt the wait ends at slowAt or the deadline, whichever is first; a notify from
        // the worker or a spurious wakeup just runs the loop again.
        st->cv.wait_until(lock, slow ? deadline : std::min(deadline, slowAt));
    }
    // The results are copied under the lock, since the worker may still be writing them.
    const bool done = st->done, result = st->result, started = st->started;
    lock.unlock();
    // The status text saved before the wait is put back.
    if (slow) {
        QApplication::restoreOverrideCursor();
        status_->setStatusText(before);
    }
    if (done)
        return result;
    // busy means the call never started, as opposed to having started and run too long.
    if (busy)
        *busy = !started;
    return std::nullopt;
}

QString MainWindow::currentfile() const
{
    return panel(activepanel_).entryPath(panel(activepanel_).model().current);
}

void MainWindow::refresh()
{
    for (Panel* p : panels()) {
        // Panels that have never been listed are skipped.
        if (!p->listed())
            continue;
        p->enableupdating();
        p->updatedrive();
    }
    updatedrivespaceindicators();
}

void MainWindow::Openfile(int panel)
{
    const int p = clampPanel(panel);
    PanelModel& m = model(p);
    const Entry* e = m.currentEntry();
    // No current entry, or the "." placeholder of an empty listing: nothing opens.
    if (!e || e->real == QLatin1StringView("."))
        return;
    const QString full = entryPath(p, m.current);
    if (e->isdir) {
        // ".." goes to the parent directory; any other directory is entered.
        if (e->real == QLatin1StringView(".."))
            backadir(p, m.st.dir);
        else
            this->panel(p).enter(full);
        return;
    }
    // The name is upper-cased, so "archive.Zip" matches too; if no "viewzip" command is
    // registered, runCommand returns false and the file opens normally.
    if (settings_.viewZips && e->name().toUpper().contains(QLatin1String(".ZIP")) &&
        runCommand(QStringLiteral("viewzip")))
        return;
    // A set openFileHook replaces the default opener altogether.
    if (openFileHook) {
        openFileHook(full, m.st.dir);
        drawhighlightbar(p);
        return;
    }
    QString error;
    // When the opener fails without a message, a generic one naming the path is shown.
    if (!opt_.openFile(full, m.st.dir, &error))
        amsg(error.isEmpty() ? QStringLiteral("Cannot open %1").arg(full) : error);
    drawhighlightbar(p);
}

void MainWindow::setactive(int from, int to)
{
    from = clampPanel(from);
    to = clampPanel(to);
    // The panel left is marked for redraw even when the switch below does not happen.
    model(from).redrawpending = true;
    // A panel with no directory yet cannot take the focus.
    if (model(to).st.dir.isEmpty())
        return;
    PanelModel& f = model(from);
    PanelModel& t = model(to);
    f.hoverindex = -1;   // the panel left behind shows no hover row
    if (hoverPanel_ == from)
        hoverEntry_ = -1;
    getlistbox(from)->setActive(false);
    activepanel_ = to;
    getlistbox(to)->setActive(true);
    getlistbox(to)->setFocus();
    if (t.count() > 0) {
        // The highlight keeps its screen row. Example: current 12 with top 10 is row 2; with the
        // target's top at 40, its current becomes 42, bounded to its last entry. Without a valid
        // current in the panel left, row 0 is used.
        const int row = (f.valid(f.current) ? f.current : 0) - f.top + t.top;
        t.current = qBound(0, row, t.count() - 1);
    }
    // With mouse trails on, the hover row starts cleared in the new panel and timer2_ takes over
    // tracking.
    if (settings_.mouseTrails) {
        t.hoverindex = -1;
        hoverPanel_ = to;
        hoverEntry_ = -1;
        timer2_.start();
    }
    getlistbox(to)->refreshView();
    getlistbox(from)->refreshView();
    drawhighlightbar(to);
    drawdirinfolabel(to);
}

void MainWindow::goleft()
{
    if (activepanel_ > 1)
        setactive(activepanel_, activepanel_ - 1);
}

void MainWindow::goright()
{
    if (activepanel_ < 3)
        setactive(activepanel_, activepanel_ + 1);
}

void MainWindow::SortbuttonClick()
{
    const int p = activepanel_;
    PanelModel& m = model(p);
    const int before = m.st.sortkind;
    PanelView* v = getlistbox(p);
    // The dialog sits at the right of the active panel, a little below its top.
    const QPoint listTopLeft = v->mapToGlobal(QPoint(0, 0));
    // This rectangle is read by the sort dialog registered in the constructor to place itself.
    setProperty("sortDialogAnchor", QRect(listTopLeft, v->size()));
    Question q;
    q.id = QStringLiteral("sort");
    q.title = QStringLiteral("Sort by");
    q.buttons = {QStringLiteral("<N>ame"), QStringLiteral("<S>ize"), QStringLiteral("<T>ime"),
                 QStringLiteral("<E>xtension"), QStringLiteral("N<o>ne")};
    q.defaultButton = before;
    q.cancelButton = -1;
    const int chosen = ui_.ask(q);
    v->setFocus();
    // Only a choice from 0 to 4 that differs from the present sort kind changes anything; "None"
    // lists the directory again instead of sorting the entries held.
    if (chosen >= 0 && chosen <= 4 && chosen != before) {
        m.st.sortkind = chosen;
        if (chosen == SortNone) {
            fillb(p, m.st.dir, false);
        } else {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            sortall(m, settings_.showCaseOfFilenames);
            QApplication::restoreOverrideCursor();
            v->refreshView();
        }
    }
    focusactivepanel();
}

// ---------------------------------------------------------------- indicators

void MainWindow::drawhighlightbar(int panel)
{
    const int p = clampPanel(panel);
    // Only the list's viewport is repainted; the information lines follow only for the active
    // panel.
    getlistbox(p)->viewport()->update();
    if (p == activepanel_)
        drawinfolabel(p);
}

void MainWindow::drawinfolabel(int panel)
{
    // The directory shown is the active panel's, while the entry is the given panel's current one.
    status_->showEntry(model(activepanel_).st.dir, model(panel).currentEntry(), settings_.showCaseOfFilenames);
}

void MainWindow::drawdirinfolabel(int panel)
{
    const int p = clampPanel(panel);
    const PanelModel& m = model(p);
    this->panel(p).drawentries();
    // A tagged total is shown for any panel; the status line is emptied only for the active panel.
    const int n = m.numtagged();
    if (n > 0)
        status_->setStatusText(taggedTotalText(m.taggedBytes(), n));
    else if (p == activepanel_)
        status_->setStatusText(QString());
}

void MainWindow::updatedrivespaceindicators()
{
    for (Panel* p : panels())
        if (p->listed())
            p->displayfree();
}

void MainWindow::setindicatorsvisible()
{
    for (Panel* p : panels())
        p->setSpaceBarVisible(settings_.spaceIndicators);
}

QString MainWindow::infoLabelText() const { return status_->infoText(); }
QString MainWindow::fileAttrText() const { return status_->attrText(); }
QString MainWindow::fileTimeText() const { return status_->timeText(); }
QString MainWindow::dirInfoText() const { return status_->statusText(); }
void MainWindow::setStatusText(const QString& text) { status_->setStatusText(text); }

// ---------------------------------------------------------------- messages

void MainWindow::amsg(const QString& text, MsgKind kind)
{
    ui_.message(text, kind, QStringLiteral("Zarvex"));
    drawhighlightbar(activepanel_);
    updatedrivespaceindicators();
}

void MainWindow::focusactivepanel()
{
    PanelView* v = getlistbox(activepanel_);
    if (v && isVisible() && !textBoxOpen())
        v->setFocus();
    drawhighlightbar(activepanel_);
}

void MainWindow::addCloseCheck(std::function<bool()> check, CloseCheck kind)
{
    (kind == CloseCheck::Refusal ? closeRefusals_ : closeChecks_).append(std::move(check));
}

void MainWindow::quit()
{
    if (okaytoclose()) {
        closing_ = true;
        close();
    }
}

bool MainWindow::okaytoclose()
{
    // Refusals are asked in the order they were added, then checks from the last added to the
    // first; the first false keeps the window open.
    for (const auto& refusal : closeRefusals_)
        if (!refusal())
            return false;
    for (int i = closeChecks_.size() - 1; i >= 0; --i)
        if (!closeChecks_[i]())
            return false;
    // The quit prompt comes only after every check has agreed.
    if (settings_.promptOnQuit)
        return ui_.confirm(QStringLiteral("Quit Zarvex"), QStringLiteral("Are you sure you want to quit?"));
    return true;
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // quit() sets closing_ after okaytoclose passed, so its close() is not asked twice; a close
    // from elsewhere is asked here.
    if (!closing_ && !okaytoclose()) {
        e->ignore();
        closing_ = false;
        return;
    }
    // Panel updating and both timers stop before the settings are written.
    for (Panel* p : panels())
        p->stopUpdating();
    timer1_.stop();
    timer2_.stop();
    writeSettings();
    e->accept();
}

void MainWindow::addSettingsSaver(std::function<void()> saver)
{
    settingsSavers_.append(std::move(saver));
}

void MainWindow::writeSettings()
{
    // The savers run in portable mode too; only the window's geometry and the panels' directories
    // are left unwritten there.
    for (const auto& saver : settingsSavers_)
        saver();
    if (opt_.portablemode)
        return;
    settings_.max = isMaximized();
    // A maximized window keeps the normal geometry saved earlier, so restoring it later finds a
    // usable size.
    if (!isMaximized()) {
        settings_.left = pos().x();   // the frame's position, as move() takes it
        settings_.top = pos().y();
        settings_.width = width();
        settings_.height = height();
    }
    for (Panel* p : panels())
        settings_.defDir[p->number() - 1] = p->model().st.defaultdir;
    // The store is deleted when this function returns, and QSettings writes its changes out when
    // deleted.
    std::unique_ptr<QSettings> store(openUserSettings());
    settings_.write(*store);
}

// ---------------------------------------------------------------- show

void MainWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The panels are listed at the first show only: restoring the window
    // from minimized leaves them where the user left them.
    if (!shownOnce_) {
        shownOnce_ = true;
        // Listing happens only now, after the window first appears, not in the constructor.
        listStartDirectories();
    }
    // The first-show work is deferred to the event loop so the window is on screen before any
    // message appears.
    if (firstshowpending_)
        QTimer::singleShot(0, this, [this] { firstShowWork(); });
    layoutControls();
    // The window is minimized once, after its first show, when the options ask for it.
    if (opt_.startMinimized && !minimizedOnce_) {
        minimizedOnce_ = true;
        QTimer::singleShot(0, this, [this] { showMinimized(); });
    }
}

void MainWindow::listStartDirectories()
{
    // Every panel with a usable default directory lists it; panel 1 lists the start directory only
    // when it has none.
    PanelModel& m1 = model(1);
    // Panel 1 lists the start directory unless it has a usable default directory.
    const bool usableDefault = !m1.st.defaultdir.isEmpty() && nameisadirectory(m1.st.defaultdir);
    if (!usableDefault && !m1.st.dir.isEmpty())
        left_->listOnDrive(m1.st.dir);
    for (Panel* p : panels()) {
        const QString dd = p->model().st.defaultdir;
        if (!dd.isEmpty() && nameisadirectory(dd))
            p->listOnDrive(dd);
    }
}

void MainWindow::firstShowWork()
{
    // The flag makes a second call a no-op.
    if (!firstshowpending_)
        return;
    firstshowpending_ = false;
    // In portable mode the first-run message is skipped, firstRun is left as it was, and no
    // screenshot is taken.
    if (opt_.portablemode)
        return;
    if (settings_.firstRun) {
        setdefaultcols();
        if (screenWidth_ < 800 && settings_.showSmallScreenMessage) {
            Question q;
            q.id = QStringLiteral("smallscreen");
            q.title = QStringLiteral("Suggestion");
            q.text = QStringLiteral(
                "You are currently using a low resolution video mode.  This program\n"
                "functions best  with a video mode of 800 x 600 or better. If you find\n"
                "text too small to read when using higher video modes, make use\n"
                "of the \"large fonts\" setting in the Window's display options.");
            q.buttons = {QStringLiteral("&Ok")};
            q.cancelButton = 0;
            q.checks = {{QStringLiteral("Don't show me this message again."), false}};
            ui_.ask(q);
            // A ticked box keeps the message from showing again.
            settings_.showSmallScreenMessage = !q.checks[0].checked;
        }
    }
    settings_.firstRun = false;
    takeScreenshotIfAsked();
}

void MainWindow::takeScreenshotIfAsked()
{
    // The environment variable names the file; the window is grabbed 1.5 s later and the result
    // reported on stderr.
    const QString shot = qEnvironmentVariable("ZX_SCREENSHOT");
    if (shot.isEmpty())
        return;
    QTimer::singleShot(1500, this, [this, shot] {
        const QPixmap pm = grab();
        if (pm.save(shot))
            fprintf(stderr, "zarvex: screenshot written to %s\n", qPrintable(shot));
        else
            fprintf(stderr, "zarvex: could not write the screenshot %s\n", qPrintable(shot));
    });
}

void MainWindow::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // When the window becomes active, the focus returns to the active list unless a text box holds
    // it.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !textBoxOpen())
        focusactivepanel();
}

}  // namespace zx

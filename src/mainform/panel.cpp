// One panel: listing, change watch, entry edits and indicators (see panel.h).
#include "mainform/panel.h"

#include "mainform/drivetabrow.h"
#include "mainform/format.h"
#include "mainform/listing.h"
#include "mainform/paneldelta.h"
#include "mainform/panelview.h"
#include "mainform/settings.h"
#include "mainform/sorting.h"
#include "platform/dirlist.h"
#include "platform/dirwatch.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "platform/volumethreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <cstring>

namespace zx {

// A listing read on a worker thread; fillb waits for it briefly and
// otherwise finishes it when it arrives.
struct Panel::PendingListing {
    quint64 generation = 0;
    QSemaphore done;
    Listing result;
    bool applied = false;
    bool keepPosition = false;
    QString selectName;
    std::function<void()> after;
    std::function<void()> missing;   // set: nothing is listed when no candidate exists
    QStringList candidates;          // the first that is a directory is listed
    QString chosen;
    bool exists = false;
    bool spaceKnown = false;
    qint64 freeBytes = 0, totalBytes = 0;
    int watchFd = -1;                // the panel's inotify descriptor
    int watch = -1;                  // the watch of `chosen`, added on the worker
    bool detailsFollow = false;      // names first: the other facts come later
    std::shared_ptr<std::atomic<quint64>> live;   // the panel's newest listing
    QString volume;
    bool unwatchable = false;        // its changes are looked for, not watched
    DirStamp stamp;                  // the look taken right after the reading
};

// The facts a names-first listing left out, read part by part on the
// volume's thread.
struct Panel::DetailsJob {
    quint64 generation = 0;
    QString dir, volume;
    std::vector<platform::RawEntry> facts;
    size_t next = 0;
    std::shared_ptr<std::atomic<quint64>> live;
    QPointer<Panel> self;
};

void Panel::readDetailsPart(const std::shared_ptr<DetailsJob>& job)
{
    constexpr size_t kPart = 4096;
    if (job->live->load() != job->generation)
        return;   // the panel lists something else now
    const size_t first = job->next;
    const size_t last = std::min(job->facts.size(), first + kPart);
    platform::diskCallGate(platform::makefullname(job->dir, job->facts[first].name));
    if (platform::readDetails(job->dir, job->facts, first, last) != 0)
        return;   // the directory went: the change watch re-lists
    job->next = last;
    if (last < job->facts.size()) {
        platform::runOnVolume(job->volume, [job] { readDetailsPart(job); });
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [job] {
                if (job->self)
                    job->self->finishDetails(job->generation, job->dir, job->facts);
            },
            Qt::QueuedConnection);
}

namespace {

QString parentOf(const QString& dir)
{
    QString d = dir;
    if (d.size() > 1 && d.endsWith(QLatin1Char('/')))
        d.chop(1);
    const int slash = d.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return d.left(slash);
}

}  // namespace

Panel::Panel(int number, PanelHost& host, const PanelOptions& options, QWidget* window)
    : QObject(window), number_(number), host_(host), opt_(options)
{
    model_.st.defaultdir = host_.panelSettings().defDir[number - 1];

    tabs_ = new DriveTabRow(number, window);

    dirLabel_ = new QLabel(window);
    dirLabel_->setObjectName(QStringLiteral("Dir%1").arg(number));

    view_ = new PanelView(number, model_, host_.panelSettings(), window);
    view_->setFont(host_.panelSettings().font.toFont());

    watcher_ = new platform::DirWatcher(this);
    connect(watcher_, &platform::DirWatcher::changed, this, [this] { notifyChanged(); });

    entriesLabel_ = new QLabel(window);
    entriesLabel_->setObjectName(number == 2 ? QStringLiteral("entries2") : QStringLiteral("Entries%1").arg(number));

    freeLabel_ = new QLabel(window);
    freeLabel_->setObjectName(number == 1 ? QStringLiteral("free1") : QStringLiteral("Free%1").arg(number));
    freeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    spaceBar_ = new QProgressBar(window);
    spaceBar_->setObjectName(QStringLiteral("drivespace%1").arg(number));
    spaceBar_->setOrientation(Qt::Vertical);
    spaceBar_->setRange(0, 1000);
    spaceBar_->setTextVisible(false);
    spaceBar_->setValue(0);
    // The used share is drawn grey whatever the style's highlight colour.
    QPalette barColours = spaceBar_->palette();
    barColours.setColor(QPalette::Highlight, QColor(0x80, 0x80, 0x80));
    spaceBar_->setPalette(barColours);

    refreshTimer_.setInterval(opt_.settleMs);
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refreshFromChanges(); });
    lookMs_ = opt_.lookEveryMs;
    lookTimer_.setSingleShot(true);
    connect(&lookTimer_, &QTimer::timeout, this, [this] { lookForChanges(); });
}

Panel::~Panel() = default;

QString Panel::volumeOf(const QString& path) const
{
    // The worker of the real mount (not of the tab's volume): a share
    // without a tab of its own must not hold up its parent volume's work.
    return platform::workerKeyOf(path, host_.driveRoot(host_.driveLetterOf(path)));
}

// ---------------------------------------------------------------- listing

void Panel::fillb(const QString& dirIn, bool keepPosition, const QString& selectName, std::function<void()> after)
{
    startListing({dirIn.isEmpty() ? QDir::currentPath() : dirIn}, keepPosition, selectName, std::move(after), {});
}

bool Panel::listingPending() const
{
    return pending_ && !pending_->applied;
}

void Panel::startListing(QStringList candidates, bool keepPosition, const QString& selectName,
                         std::function<void()> after, std::function<void()> missing)
{
    host_.panelChanging(*this);
    host_.panelListingBusy(true);
    refreshTimer_.stop();

    for (QString& c : candidates)
        c = host_.normaliseDir(c);
    const QString requested = candidates.value(0);
    if (watcher_->directory() != requested)
        watcher_->stop();
    // The listing reads everything the recorded changes named.
    watcher_->takeChanges();
    delta_.reset();
    if (!keepPosition && !missing) {
        model_.hoverindex = -1;
        model_.redrawpending = false;
        if (!host_.isActivePanel(*this))
            host_.panelTakesFocus(*this);
    }

    const Settings& s = host_.panelSettings();
    ListOptions opt;
    opt.showHidden = s.showHiddenFiles;
    opt.showCase = s.showCaseOfFilenames;
    opt.nameOrder = model_.st.sortkind == 0;
    // Names first, unless the order needs every size or time.
    if (model_.st.sortkind != SortSize && model_.st.sortkind != SortTime) {
        opt.namesFirstFrom = opt_.namesFirstFrom;
        opt.firstRow = firstRowHint_ >= 0 ? firstRowHint_ : keepPosition ? model_.top : 0;
        opt.rows = model_.visiblerows + 1;
    }

    firstRowHint_ = -1;

    auto job = std::make_shared<PendingListing>();
    job->generation = ++listGeneration_;
    live_->store(job->generation);
    job->live = live_;
    job->volume = volumeOf(requested);
    job->keepPosition = keepPosition;
    job->selectName = selectName;
    job->after = std::move(after);
    job->missing = std::move(missing);
    job->candidates = candidates;
    job->watchFd = watcher_->inotifyFd();
    job->unwatchable = host_.unwatchableVolume(requested);
    pending_ = job;

    // Everything that touches the disk happens on the thread of the volume:
    // a directory on a slow or dead network mount never stops the window or
    // the listings of other volumes.
    QPointer<Panel> self(this);
    platform::runOnVolume(volumeOf(requested), [job, opt, self] {
        for (const QString& c : job->candidates) {
            platform::diskCallGate(c);
            if (platform::isDirectory(c)) {
                job->chosen = c;
                job->exists = true;
                break;
            }
        }
        if (!job->exists)
            job->chosen = job->candidates.value(0);
        std::vector<platform::RawEntry> facts;
        if (job->exists || !job->missing) {
            // The watch comes before the reading: a change made while the
            // directory is read is not missed. A listing already replaced
            // by another one adds none.
            if (job->exists && job->watchFd >= 0 && job->live->load() == job->generation)
                job->watch = platform::DirWatcher::addWatch(job->watchFd, job->chosen);
            job->result = listDirectory(job->chosen, opt);
            facts = std::move(job->result.missingDetails);
            job->result.missingDetails.clear();
            job->detailsFollow = !facts.empty();
            if (job->exists) {
                platform::diskCallGate(job->chosen);
                job->spaceKnown = platform::diskSpace(job->chosen, &job->freeBytes, &job->totalBytes);
                if (job->unwatchable)
                    job->stamp = dirStamp(job->chosen);
            }
        }
        const quint64 generation = job->generation;
        const QString dir = job->chosen;
        job->done.release();
        // The panel is shown from here; the other facts follow, read in
        // parts so that work queued meanwhile on the volume (entering a
        // subdirectory) waits for one part at most.
        auto afterNames = [facts = std::move(facts), generation, dir, self, live = job->live,
                           volume = job->volume]() mutable {
            if (facts.empty())
                return;
            auto details = std::make_shared<DetailsJob>();
            details->generation = generation;
            details->dir = dir;
            details->volume = volume;
            details->facts = std::move(facts);
            details->live = live;
            details->self = self;
            readDetailsPart(details);
        };
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [job, self] {
                    if (!self || job->applied)
                        return;
                    if (self->pending_ != job) {
                        self->dropWatchOf(*job);   // an abandoned listing keeps no watch
                        return;
                    }
                    self->finishListing(job);
                },
                Qt::QueuedConnection);
        afterNames();
    });
    if (job->done.tryAcquire(1, opt_.syncListingMs)) {
        finishListing(job);
    } else if (!keepPosition && !job->missing) {
        // A slow directory: show the panel as busy and finish when it arrives.
        model_.entries.clear();
        model_.current = -1;
        view_->setBusyText(QStringLiteral("Reading %1 ...").arg(requested));
        view_->refreshView();
    }
}

void Panel::finishListing(const std::shared_ptr<PendingListing>& job)
{
    job->applied = true;
    view_->setBusyText(QString());
    if (!job->exists || (job->missing && job->result.error != 0))
        dropWatchOf(*job);   // nothing is listed from it: its watch goes
    if (!job->exists && job->missing) {
        host_.panelListingBusy(false);
        job->missing();
        Q_EMIT listingApplied();
        return;
    }
    if (job->missing && job->result.error != 0) {
        // A directory that cannot be read is not entered: the panel stays.
        host_.panelListingBusy(false);
        host_.panelMessage(QStringLiteral("Cannot read %1: %2")
                               .arg(job->chosen, QString::fromLocal8Bit(strerror(job->result.error))));
        Q_EMIT listingApplied();
        return;
    }
    detailsPending_ = job->detailsFollow;
    if (job->exists) {
        if (job->watch >= 0)
            watcher_->adopt(job->chosen, job->watch);
        model_.st.dir = job->chosen;
        selectDriveTab();   // the tab follows the directory across mount points
        // Changes on a network volume are looked for on a timer.
        lookedFor_ = job->unwatchable && job->stamp.ok;
        stamp_ = job->stamp;
        if (lookedFor_) {
            lookMs_ = opt_.lookEveryMs;
            lookTimer_.start(lookMs_);
        } else {
            lookTimer_.stop();
        }
        displaydirectory();
        if (job->spaceKnown) {
            model_.st.freebytes = double(job->freeBytes);
            model_.st.totalbytes = double(job->totalBytes);
        }
    }
    applyListing(std::move(job->result), job->keepPosition, job->selectName);
    if (job->after)
        job->after();
    Q_EMIT listingApplied();
}

void Panel::dropWatchOf(const PendingListing& job)
{
    if (job.watch < 0)
        return;
    // The same directory gives the same watch: keep it while the listing
    // under way reads that directory too.
    if (pending_ && !pending_->applied && pending_->candidates.contains(job.chosen))
        return;
    watcher_->forget(job.watch);
}

void Panel::applyListing(Listing&& listing, bool keepPosition, const QString& selectName)
{
    const Settings& s = host_.panelSettings();
    PanelModel& m = model_;
    m.entries = std::move(listing.entries);
    m.st.dircount = listing.dircount;
    if (m.st.sortkind != SortName && m.st.sortkind != SortNone && m.count() > 1)
        sortall(m, s.showCaseOfFilenames);
    if (m.entries.isEmpty()) {
        m.entries.append(placeholderEntry());
        m.current = 0;
    }
    if (!keepPosition) {
        m.current = 0;
        m.top = 0;
        host_.panelTakesFocus(*this);
    } else if (!m.valid(m.current)) {
        m.current = 0;
    }
    m.st.anchor = -1;
    m.hoverindex = -1;
    view_->setBusyText(QString());
    view_->refreshView();
    tabs_->setPanelListed(!m.st.dir.isEmpty());
    host_.panelCountsChanged(*this);
    showfree();
    if (!selectName.isEmpty()) {
        const QString wanted = s.showCaseOfFilenames ? selectName : selectName.toLower();
        const int i = m.myindexof(wanted, false);
        if (i >= 0) {
            m.current = i;
            if (i > m.visiblerows)
                m.setTop(i - 5);
            view_->refreshView();
        }
    }
    host_.panelListingBusy(false);
    if (host_.isActivePanel(*this))
        host_.panelCurrentChanged(*this);
}

void Panel::finishDetails(quint64 generation, const QString& dir, const std::vector<platform::RawEntry>& facts)
{
    PanelModel& m = model_;
    if (generation != listGeneration_ || dir != m.st.dir)
        return;   // another listing replaced the one these facts belong to
    detailsPending_ = false;
    applyDetails(m, facts);
    if (m.st.sortkind == SortSize || m.st.sortkind == SortTime) {
        // The order was chosen while the facts were read: sort again, the
        // bar staying on its entry.
        const QString name = m.valid(m.current) ? m.entries[m.current].realName() : QString();
        sortall(m, host_.panelSettings().showCaseOfFilenames);
        for (int i = 0; !name.isEmpty() && i < m.count(); ++i)
            if (m.entries[i].real == name) {
                m.current = i;
                break;
            }
    }
    view_->refreshView();
    host_.panelCountsChanged(*this);
    if (host_.isActivePanel(*this))
        host_.panelCurrentChanged(*this);
    displayfree();
    Q_EMIT detailsApplied();
}

void Panel::updatedrive()
{
    refreshTimer_.stop();
    if (model_.st.refreshsuspended)
        return;
    relistInPlace();
}

void Panel::relistInPlace()
{
    refreshTimer_.stop();
    PanelModel& m = model_;
    if (m.st.dir.isEmpty())
        return;
    if (listingPending() && pending_->candidates.value(0) != m.st.dir) {
        // A change of directory is still being listed: list that directory
        // again rather than the one being left, so the change is not lost.
        const std::shared_ptr<PendingListing> p = pending_;
        startListing(p->candidates, p->keepPosition, p->selectName, p->after, p->missing);
        return;
    }
    const int top = m.top;
    const int index = m.valid(m.current) ? m.current : 0;
    const QString name = m.valid(m.current) ? m.entries[m.current].name() : QString();

    const QStringList candidates = {m.st.dir, parentOf(m.st.dir), host_.driveRoot(host_.driveLetterOf(m.st.dir))};
    startListing(candidates, true, QString(), [this, top, index, name] {
        PanelModel& m = model_;
        if (m.count() > 0) {
            int i = name.isEmpty() ? -1 : m.myindexof(name, false);
            if (i < 0)
                i = index < m.count() ? index : m.count() - 1;
            m.current = i;
            if (top > m.count() - 1) {
                if (m.count() - m.visiblerows >= 0)
                    m.top = m.count() - m.visiblerows;
            } else {
                m.top = top;
            }
            m.clampTop();
        }
        view_->refreshView();
        if (host_.isActivePanel(*this))
            host_.panelCurrentChanged(*this);
    }, {});
}

void Panel::backadir(const QString& path)
{
    if (path == QLatin1String("/") || path.isEmpty())
        return;   // the top of the file system
    // The rows read first are those the history will show.
    if (model_.st.historycount > 0)
        firstRowHint_ = model_.st.panelhistory[size_t(model_.st.historycount - 1)].top;
    startListing({parentOf(path)}, true, QString(), [this] {
        PanelModel& m = model_;
        HistorySlot slot;
        if (m.popHistory(&slot)) {
            m.top = slot.top;
            m.clampTop();
            m.current = qBound(0, slot.current, m.count() - 1);
            m.redrawpending = true;
        } else {
            m.current = 0;
        }
        view_->refreshView();
        host_.panelCurrentChanged(*this);
    }, [this] { host_.panelMessage(QStringLiteral("Directory does not exist")); });
}

void Panel::enter(const QString& path)
{
    // The place being left goes into the history once the directory is listed.
    const HistorySlot here{model_.top, model_.current};
    startListing({path}, false, QString(), [this, here] { model_.pushHistory(here); }, [] {});
}

void Panel::stopnotify()
{
    if (refreshTimer_.isActive()) {
        refreshTimer_.stop();
        refreshFromChanges();
    }
}

// The facts of a panel's changed entries, read on its volume's thread; the
// panel waits for them briefly and otherwise applies them when they arrive.
struct Panel::DeltaJob {
    quint64 generation = 0;
    QString dir;
    QSemaphore done;
    DeltaFacts facts;
    bool applied = false;
};

void Panel::refreshFromChanges()
{
    refreshTimer_.stop();
    PanelModel& m = model_;
    if (m.st.refreshsuspended || m.st.dir.isEmpty())
        return;   // the changes stay recorded; whoever suspended re-lists
    if (listingPending() || (delta_ && !delta_->applied)) {
        refreshTimer_.start(opt_.settleMs);   // the changes wait for the reading under way
        return;
    }
    platform::DirChanges changes = watcher_->takeChanges();
    if (changes.empty() && watcher_->watching())
        return;
    if (!deltaApplicable(m, changes) || !watcher_->watching()) {
        updatedrive();
        return;
    }
    auto job = std::make_shared<DeltaJob>();
    job->generation = listGeneration_;
    job->dir = m.st.dir;
    delta_ = job;
    QPointer<Panel> self(this);
    QStringList names = std::move(changes.names);
    // On the volume's thread, after its listings: a hung volume holds only its own work.
    platform::runOnVolume(volumeOf(job->dir), [job, self, names] {
        platform::diskCallGate(job->dir);
        job->facts = readDeltaFacts(job->dir, names);
        job->done.release();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [job, self] {
                    if (self && !job->applied && self->delta_ == job)
                        self->finishDelta(job);
                },
                Qt::QueuedConnection);
    });
    if (job->done.tryAcquire(1, opt_.syncListingMs))
        finishDelta(job);
}

void Panel::finishDelta(const std::shared_ptr<DeltaJob>& job)
{
    job->applied = true;
    PanelModel& m = model_;
    if (job->generation != listGeneration_ || job->dir != m.st.dir)
        return;   // a listing came in between
    if (job->facts.error != 0) {
        updatedrive();   // the directory cannot be opened any more
        return;
    }
    const Settings& s = host_.panelSettings();
    ListOptions opt;
    opt.showHidden = s.showHiddenFiles;
    opt.showCase = s.showCaseOfFilenames;
    opt.nameOrder = m.st.sortkind == 0;
    applyDelta(m, std::move(job->facts), opt);
    view_->refreshView();
    host_.panelCountsChanged(*this);
    if (host_.isActivePanel(*this))
        host_.panelCurrentChanged(*this);
    displayfree();
    Q_EMIT listingApplied();
}

void Panel::lookForChanges()
{
    if (!lookedFor_ || !listed() || looking_)
        return;
    if (model_.st.refreshsuspended || listingPending() || refreshTimer_.isActive()) {
        lookTimer_.start(lookMs_);   // later: something else reads the directory now
        return;
    }
    looking_ = true;
    const QString dir = model_.st.dir;
    const quint64 generation = listGeneration_;
    QPointer<Panel> self(this);
    QElapsedTimer asked;
    asked.start();
    // On the volume's thread, after its other work: a slow volume holds only
    // its own looks, and no second look is sent while one is out.
    platform::runOnVolume(volumeOf(dir), [self, dir, generation, asked] {
        platform::diskCallGate(dir);
        const DirStamp stamp = dirStamp(dir);
        const qint64 took = asked.elapsed();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [self, dir, generation, stamp, took] {
                    if (self)
                        self->lookedAt(generation, dir, stamp, took);
                },
                Qt::QueuedConnection);
    });
}

void Panel::lookedAt(quint64 generation, const QString& dir, const DirStamp& stamp, qint64 tookMs)
{
    looking_ = false;
    if (!lookedFor_)
        return;
    // A slow answer: look half as often, up to the longest interval; a
    // quick one: back to the usual pace.
    constexpr qint64 kSlowLookMs = 1000;
    lookMs_ = tookMs > kSlowLookMs ? qMin(lookMs_ * 2, opt_.lookEveryMaxMs) : opt_.lookEveryMs;
    if (generation != listGeneration_ || dir != model_.st.dir) {
        lookTimer_.start(lookMs_);   // a listing came in between: its own look counts
        return;
    }
    if (stamp.ok && !(stamp == stamp_) && !model_.st.refreshsuspended) {
        updatedrive();   // the re-listing takes the next look and restarts the timer
        return;
    }
    lookTimer_.start(lookMs_);
}

void Panel::notifyChanged()
{
    if (!refreshTimer_.isActive())
        refreshTimer_.start(opt_.settleMs);
}

void Panel::stopUpdating()
{
    refreshTimer_.stop();
    lookTimer_.stop();
    lookedFor_ = false;
    model_.st.refreshsuspended = true;
}

void Panel::clearListing()
{
    watcher_->stop();
    lookTimer_.stop();
    lookedFor_ = false;
    detailsPending_ = false;
    model_.st.dir.clear();
    model_.st.defaultdir.clear();
    model_.entries.clear();
    model_.current = -1;
    tabs_->setCurrentIndex(0);
    tabs_->setPanelListed(false);
    view_->refreshView();
    dirLabel_->clear();
    entriesLabel_->clear();
    freeLabel_->clear();
}

// ---------------------------------------------------------------- entries

QString Panel::entryPath(int index) const
{
    if (!model_.valid(index))
        return QString();
    const Entry& e = model_.entries[index];
    return platform::makefullname(model_.st.dir, e.realName());
}

QStringList Panel::selectedPaths() const
{
    const PanelModel& m = model_;
    QStringList out;
    for (int i = 0; i < m.count(); ++i)
        if (m.entries[i].tagged && !m.backdir(i))
            out << entryPath(i);
    if (out.isEmpty() && m.valid(m.current) && !m.backdir(m.current))
        out << entryPath(m.current);
    return out;
}

void Panel::removelistentry(int index)
{
    PanelModel& m = model_;
    if (!m.valid(index))
        return;
    m.entries.remove(index);
    if (index < m.st.dircount)
        --m.st.dircount;
    if (index < m.current)
        --m.current;   // the bar stays on its entry
    if (m.entries.isEmpty())
        m.entries.append(placeholderEntry());
    m.current = qBound(0, m.current, m.count() - 1);
    m.clampTop();
    view_->refreshView();
    host_.panelCountsChanged(*this);
    host_.panelCurrentChanged(*this);
    displayfree();   // the space the entry took is free now
}

void Panel::setEntryName(int index, const QString& realName)
{
    PanelModel& m = model_;
    if (!m.valid(index))
        return;
    m.entries[index].setName(realName, host_.panelSettings().showCaseOfFilenames);
    if (!m.entries[index].isdir)
        m.entries[index].typebitmap = typePictureFor(realName);
    view_->refreshView();
    host_.panelCurrentChanged(*this);
}

void Panel::insertEntry(int index, Entry e)
{
    PanelModel& m = model_;
    e.lowerCase = !host_.panelSettings().showCaseOfFilenames;
    // The "." placeholder of an empty list gives way to the first real entry.
    if (m.count() == 1 && m.entries[0].real == QLatin1StringView(".")) {
        m.entries.clear();
        m.st.dircount = 0;
    }
    index = qBound(0, index, m.count());
    m.entries.insert(index, e);
    if (e.isdir && index <= m.st.dircount)
        ++m.st.dircount;
    view_->refreshView();
    host_.panelCountsChanged(*this);
}

void Panel::moveCurrent(const std::function<void(PanelModel&)>& op)
{
    op(model_);
    view_->refreshView();
    host_.panelCurrentChanged(*this);
}

void Panel::redraw()
{
    view_->refreshView();
    host_.panelCountsChanged(*this);
    host_.panelCurrentChanged(*this);
}

// ---------------------------------------------------------------- indicators

void Panel::drawentries()
{
    const PanelModel& m = model_;
    entriesLabel_->setText(m.st.dir.isEmpty() && m.count() == 0 ? QString()
                                                                : commas(m.count()) + QStringLiteral(" entries"));
}

void Panel::displaydirectory()
{
    // The label follows "ShowCaseOfFilenames": on a case-sensitive file
    // system the path is shown as it is.
    QString text = host_.panelSettings().showCaseOfFilenames ? model_.st.dir : model_.st.dir.toUpper();
    const QFontMetrics fm(dirLabel_->font());
    const int avail = qMax(20, dirLabel_->width());
    if (fm.horizontalAdvance(text) > avail) {
        const int last = text.lastIndexOf(QLatin1Char('/'));
        if (last > 0) {
            // "/A/B/LONG/NAME" becomes "/A/B/LONG . . /NAME", then "/A/B/ . . /NAME",
            // "/A/ . . /NAME", ... until it fits or little is left in front.
            text.insert(last, QStringLiteral(" . . "));
            int marker = last;   // where " . . " starts
            while (fm.horizontalAdvance(text) > avail) {
                const int from = text.at(marker - 1) == QLatin1Char('/') ? marker - 2 : marker - 1;
                const int prev = from < 0 ? -1 : text.lastIndexOf(QLatin1Char('/'), from);
                if (prev < 3)
                    break;
                text.remove(prev + 1, marker - prev - 1);
                marker = prev + 1;
            }
        }
    }
    dirLabel_->setText(text);
}

void Panel::displayfree()
{
    // statvfs can block on a network volume: ask on a worker, show when known.
    const QString dir = model_.st.dir;
    if (dir.isEmpty())
        return;
    QPointer<Panel> self(this);
    platform::runOnVolume(volumeOf(dir), [self, dir] {
        qint64 freeBytes = 0, total = 0;
        platform::diskCallGate(dir);
        QCoreApplication* app = QCoreApplication::instance();
        if (!platform::diskSpace(dir, &freeBytes, &total) || !app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, dir, freeBytes, total] {
                if (!self || self->model_.st.dir != dir)
                    return;
                self->model_.st.freebytes = double(freeBytes);
                self->model_.st.totalbytes = double(total);
                self->showfree();
            },
            Qt::QueuedConnection);
    });
}

void Panel::showfree()
{
    const PanelModel& m = model_;
    if (m.st.freebytes >= 0)
        freeLabel_->setText(freeSpaceText(qint64(m.st.freebytes)) + QStringLiteral(" free"));
    if (!host_.panelSettings().spaceIndicators || host_.activeTotalBytes() < 0 || m.st.totalbytes <= 0 ||
        m.st.freebytes < 0)
        return;
    const double used = 1000.0 * (m.st.totalbytes - m.st.freebytes) / m.st.totalbytes;
    spaceBar_->setValue(int(std::nearbyint(used)));
}

void Panel::setSpaceBarVisible(bool visible)
{
    spaceBar_->setVisible(visible);
}

QString Panel::dirLabelText() const { return dirLabel_->text(); }
QString Panel::entriesText() const { return entriesLabel_->text(); }
QString Panel::freeText() const { return freeLabel_->text(); }
int Panel::spaceBarValue() const { return spaceBar_->value(); }

// ---------------------------------------------------------------- layout

void Panel::place(const PanelPlacement& g, const RowGeometry& rows, const QFont& dirFont, const QFont& tabFont,
                  const QFont& countFont)
{
    view_->setGeometry(g.left, g.listTop, g.width, g.listHeight);
    view_->setGeometryRules(rows);
    spaceBar_->setGeometry(g.left - g.barWidth - 1, g.listTop, g.barWidth, g.listHeight);
    tabs_->setGeometry(g.left, g.tabsTop, g.width, g.tabsHeight);
    tabs_->setFont(tabFont);
    tabs_->setTextOffset(g.tabTextOffset);
    dirLabel_->setGeometry(g.left, 0, g.width, g.dirHeight);
    dirLabel_->setFont(dirFont);
    const int countTop = g.listTop + g.listHeight + 2;
    entriesLabel_->setGeometry(g.left, countTop, g.width / 2, g.countHeight);
    entriesLabel_->setFont(countFont);
    freeLabel_->setGeometry(g.left + g.width / 2, countTop, g.width / 2 - 5, g.countHeight);
    freeLabel_->setFont(countFont);
    if (listed())
        displaydirectory();
}

}  // namespace zx

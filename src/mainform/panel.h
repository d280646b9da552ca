#pragma once
// One panel of the main window, whole: its model and state, its list, its
// drive-tab row, its directory, entries and free-space labels and space bar,
// its listings (read off the user-interface thread), its change watch with the
// settling timer. The main window holds three and reaches the window-wide
// parts (active panel, information lines, messages) through PanelHost.

#include "mainform/listing.h"
#include "mainform/panelmodel.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QWidget;

namespace zx {

class DriveTabRow;
class Panel;
class PanelView;
struct Listing;
struct Settings;
struct RowGeometry;
namespace platform {
class DirWatcher;
struct FactsToRead;
struct RawEntry;
struct Volume;
}

// What a panel needs from the window that holds it.
class PanelHost {
public:
    virtual ~PanelHost() = default;
    virtual const Settings& panelSettings() const = 0;
    // A directory as panels show it: a volume's root ends in "/".
    virtual QString normaliseDir(const QString& dir) const = 0;
    virtual QString driveRoot(QChar letter) const = 0;
    virtual QChar driveLetterOf(const QString& path) const = 0;
    virtual bool isActivePanel(const Panel& panel) const = 0;
    // A panel listing a new directory becomes the active one.
    virtual void panelTakesFocus(Panel& panel) = 0;
    // The panel is about to list a directory (an open rename box closes).
    virtual void panelChanging(Panel& panel) = 0;
    // Some panel is between asking for a listing and showing it.
    virtual void panelListingBusy(bool busy) = 0;
    // The highlight bar and, for the active panel, the information lines.
    virtual void panelCurrentChanged(Panel& panel) = 0;
    // The entry count and the tagged-total line.
    virtual void panelCountsChanged(Panel& panel) = 0;
    virtual void panelMessage(const QString& text) = 0;
    // Total bytes of the active panel's volume (-1 when unknown).
    virtual double activeTotalBytes() const = 0;

    // ---- drives, for the panel's tab row
    // 0: not usable (not ready and the user gave up), 1: usable, 2: usable
    // and its root is empty.
    virtual int driveexists(QChar letter) = 0;
    // Whether path is a directory, asked on its volume's thread within the
    // disk wait. A volume still busy with earlier work of its own is not
    // taken as "no": *busy is set and the answer is true.
    virtual bool directoryThere(const QString& path, bool* busy = nullptr) = 0;
    // Where a drive opens when no path is asked for.
    virtual QString bareDriveDirectory(QChar letter) const = 0;
    // The directory of the panel to this one's left (the left panel's is the
    // right panel's); empty when it lists nothing.
    virtual QString leftNeighbourDir(const Panel& panel) const = 0;
    // A right click on a drive tab.
    virtual void panelDriveInfo(QChar letter) = 0;
    // The path lies on a volume whose changes cannot be watched (network
    // and FUSE file systems: changes made elsewhere are never reported).
    virtual bool unwatchableVolume(const QString& path) const = 0;
    // Another panel that shows dir, or is reading it, whose entries the
    // asking panel may take instead of reading the directory again; null
    // when there is none.
    virtual Panel* panelListing(const Panel& asking, const QString& dir) = 0;
};

struct PanelOptions {
    int syncListingMs = 60;   // how long fillb waits before showing the panel as busy
    // A change in a quiet directory is shown at once; the changes that
    // follow within this interval are gathered and applied together at its end.
    int settleMs = 2000;
    int deliveryMs = 10;      // the watch reports a burst this long after its first event
    // Directories of at least this many entries are shown from their names
    // first (the visible rows with their facts), the other facts following.
    int namesFirstFrom = 1000;
    // A directory on a volume that cannot be watched is looked at this often
    // (its time and entry count); while the looks are slow, less often, up
    // to the longest interval.
    int lookEveryMs = 3000;
    int lookEveryMaxMs = 60000;
};

// Where a panel's widgets go in the window.
struct PanelPlacement {
    int left = 0, listTop = 0, width = 0, listHeight = 0;
    int barWidth = 3;
    int tabsTop = 0, tabsHeight = 23;
    int dirHeight = 16, countHeight = 14;
    int tabTextOffset = 3;
};

class Panel : public QObject {
    Q_OBJECT
public:
    // number: 1 left, 2 middle, 3 right. The widgets are children of window.
    Panel(int number, PanelHost& host, const PanelOptions& options, QWidget* window);
    ~Panel() override;

    int number() const { return number_; }
    PanelModel& model() { return model_; }
    const PanelModel& model() const { return model_; }
    PanelView* view() const { return view_; }
    DriveTabRow* tabs() const { return tabs_; }
    const QString& dir() const { return model_.st.dir; }
    bool listed() const { return !model_.st.dir.isEmpty(); }

    // ---- listing ----------------------------------------------------------
    // Lists dir; `after` runs once the entries are in place (at once for a
    // quick listing, later for a slow one).
    void fillb(const QString& dir, bool keepPosition, const QString& selectName = QString(),
               std::function<void()> after = {});
    // Re-lists in place: the directory, else its parent, else its drive's root.
    void updatedrive();
    // The parent directory, back to the place the panel came from.
    void backadir(const QString& path);
    // Enters a subdirectory, remembering the place being left.
    void enter(const QString& path);
    bool listingPending() const;
    // The panel shows a listing whose sizes and times are still being read.
    bool detailsPending() const { return detailsPending_; }
    // Sharing one reading between panels on the same directory: the panel
    // shows dir whole (every fact read, no listing or change under way) and
    // watches it, so another panel may start from its entries.
    bool listingSettled(const QString& dir) const;
    // The panel is reading dir, or the facts of its entries.
    bool readingDirectory(const QString& dir) const;
    // Automatic re-listing on changes: suspended while a command changes the
    // panel's files (the command re-lists the panel itself afterwards).
    void disableupdating() { model_.st.refreshsuspended = true; }
    void enableupdating() { model_.st.refreshsuspended = false; }
    // A pending change-driven re-listing happens now.
    void stopnotify();
    bool refreshPending() const { return refreshTimer_.isActive() && changesWaiting_; }
    // Stops the settling timer and automatic re-listing for good (closing).
    void stopUpdating();
    // The panel's drive went away: it shows nothing.
    void clearListing();

    // ---- drive tabs -------------------------------------------------------
    // The row's tab changed (TabControl1Change): its drive is listed, at the
    // pending path when one is set, else where the left neighbour is on that
    // drive, else at the drive's own directory.
    void TabControl1Change();
    // Lists the drive of a tab; a drive that is not ready returns the row to
    // the drive of the listed directory.
    void newdrive(int index);
    // A mouse button on a tab of the row (-1: beside the tabs).
    void tabPressed(int index, Qt::MouseButton button);
    // Lists a drive, or a path on it (path set), through the tab row;
    // selectName becomes the current entry.
    void opendrive(QChar letter, const QString& path, const QString& selectName = QString());
    // Lists a path through the tab row of its drive (the start directories).
    void listOnDrive(const QString& path);
    // The selected tab is the volume that holds the listed directory.
    void selectDriveTab();
    // The tab of a drive letter in the row, -1 when there is none.
    int tabOfLetter(QChar letter) const;
    // The volumes changed (a mount or an unmount): the tab row is rebuilt and
    // the listing stands while its volume is still mounted, is re-listed in
    // place when another file system now holds the directory, and is cleared
    // when its volume went away (false). Decided from the mount table alone:
    // a volume that is slow to answer is not gone.
    bool volumesChanged(const QList<platform::Volume>& before, const QList<platform::Volume>& after,
                        const QStringList& tabs, const QStringList& hints);

    // ---- entries ----------------------------------------------------------
    QString entryPath(int index) const;
    // Full paths of the tagged entries, or of the current one when none is
    // tagged (navigational entries left out).
    QStringList selectedPaths() const;
    // Edits of the listing without re-reading it.
    void removelistentry(int index);
    void setEntryName(int index, const QString& realName);
    void insertEntry(int index, Entry entry);
    // Runs op on the model, then redraws the list and the highlight bar.
    void moveCurrent(const std::function<void(PanelModel&)>& op);
    // The list and the indicators after the model changed.
    void redraw();

    // ---- indicators -------------------------------------------------------
    void displaydirectory();
    // Asks the free space of the panel's volume (off the UI thread) and shows it.
    void displayfree();
    // Shows the free space last known.
    void showfree();
    // The entry count under the list.
    void drawentries();
    void setSpaceBarVisible(bool visible);
    QString dirLabelText() const;
    QString entriesText() const;
    QString freeText() const;
    int spaceBarValue() const;

    // ---- layout -----------------------------------------------------------
    void place(const PanelPlacement& g, const RowGeometry& rows, const QFont& dirFont, const QFont& tabFont,
               const QFont& countFont);

Q_SIGNALS:
    void listingApplied();
    // The sizes and times of a names-first listing are all in.
    void detailsApplied();

private:
    struct PendingListing;
    // Lists the first of the candidates that is a directory (or, when none
    // is, the first). With `missing` set, nothing is listed when none exists
    // and `missing` runs instead.
    void startListing(QStringList candidates, bool keepPosition, const QString& selectName,
                      std::function<void()> after, std::function<void()> missing);
    void finishListing(const std::shared_ptr<PendingListing>& job);
    // Sends a listing to its volume's thread (reading it, or, when it is
    // shared, only watching it).
    void dispatchListing(const std::shared_ptr<PendingListing>& job, const ListOptions& opt);
    // A listing that waits for another panel reading the same directory:
    // dispatched once that one has its facts in (or gave up on them).
    void waitForSharedListing(Panel* source, const std::shared_ptr<PendingListing>& job, const ListOptions& opt);
    // Takes the entries of the panel a shared listing came from; false when
    // it no longer shows the directory as it was (the directory is read then).
    bool takeSharedEntries(PendingListing& job);
    // Removes the watch a listing added when nothing will use it.
    void dropWatchOf(const PendingListing& job);
    // The facts a names-first listing left out have been read.
    struct DetailsJob;
    static void readDetailsPart(const std::shared_ptr<DetailsJob>& job);
    void finishDetails(quint64 generation, const QString& dir, const platform::FactsToRead& facts);
    void applyListing(Listing&& listing, bool keepPosition, const QString& selectName);
    void notifyChanged();
    // The mount point of the volume a path lies on (its disk work's thread).
    QString volumeOf(const QString& path) const;
    // The settling timer fired: the recorded changes are applied in place
    // (paneldelta.h), or the panel is re-listed when they cannot be.
    void refreshFromChanges();
    // The settling interval ended.
    void settled();
    // Re-lists the directory where it is, else its parent, else its drive's
    // root, keeping the current entry and the scroll position.
    void relistInPlace();
    // Looks at a directory that cannot be watched for a change; the answer
    // comes back to lookedAt.
    void lookForChanges();
    void lookedAt(quint64 generation, const QString& dir, const DirStamp& stamp, qint64 tookMs);
    struct DeltaJob;
    void finishDelta(const std::shared_ptr<DeltaJob>& job);

    const int number_;
    PanelHost& host_;
    const PanelOptions opt_;
    PanelModel model_;
    PanelView* view_ = nullptr;
    DriveTabRow* tabs_ = nullptr;
    QLabel* dirLabel_ = nullptr;
    QLabel* entriesLabel_ = nullptr;
    QLabel* freeLabel_ = nullptr;
    QProgressBar* spaceBar_ = nullptr;
    platform::DirWatcher* watcher_ = nullptr;
    // Runs from a change shown until the directory has been quiet for the
    // settling interval; changes meanwhile wait for it (changesWaiting_).
    QTimer refreshTimer_;
    bool changesWaiting_ = false;
    // Looking at a directory that cannot be watched.
    QTimer lookTimer_;
    int lookMs_ = 3000;
    bool looking_ = false;       // a look is out on the volume's thread
    bool lookedFor_ = false;     // the listed directory is looked at
    DirStamp stamp_;
    quint64 listGeneration_ = 0;
    std::shared_ptr<PendingListing> pending_;
    std::shared_ptr<DeltaJob> delta_;
    bool detailsPending_ = false;
    bool noShare_ = false;    // the next listing reads the directory itself
    int firstRowHint_ = -1;   // the first row the next listing will show, when not its top
    // The drive tabs: the path and entry a tab change lists (set for one
    // change), the tab of the drive last listed through the row, the row's
    // tab after its last completed change.
    QString pendingpath_;
    QString pendingselect_;
    int lastGoodTab_ = 0;
    int rememberedTab_ = -1;
    // listGeneration_ as the volume threads see it.
    std::shared_ptr<std::atomic<quint64>> live_ = std::make_shared<std::atomic<quint64>>(0);
};

}  // namespace zx

#pragma once
// The main window: three Panel objects side by side (each owns its list,
// drive tabs, labels, space bar, listings and change watch); the window keeps
// the active panel, the key and mouse dispatch to commands registered by id,
// the layouts, the information lines and status-bar buttons, the first-show
// work, closing and the saving of settings.

#include "mainform/keymap.h"
#include "mainform/panel.h"
#include "mainform/panelmodel.h"
#include "mainform/settings.h"
#include "mainform/statusarea.h"
#include "platform/volumes.h"
#include "ui/userinterface.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace zx {

class UserInterface;
class PanelView;
class DriveTabRow;
struct Listing;

struct MainWindowOptions {
    QString startdir;                      // panel 1's start directory
    bool startMinimized = false;           // "-MIN"
    bool portablemode = false;             // settings are never written
    // The volumes; tests give a fixed list. Default: the machine's.
    std::function<QList<platform::Volume>()> volumes;
    // How long fillb waits for a listing before showing the panel as busy
    // and finishing the listing when it arrives.
    int syncListingMs = 60;
    // Opens a file (Enter on a file); default: the desktop's application.
    std::function<bool(const QString& path, const QString& workdir, QString* error)> openFile;
    // How long a panel waits after a change on disk before re-listing itself.
    int settleMs = 2000;
    // How long the window waits for a volume's answer (whether a drive or a
    // directory is there) before taking it as not ready.
    int diskWaitMs = 3000;
    // Directories of at least this many entries are shown from their names
    // first, their sizes and times following (-1: never).
    int namesFirstFrom = 1000;
    // How often a directory on a network or FUSE volume (whose changes
    // cannot be watched) is looked at for changes, at most.
    int lookEveryMs = 3000;
};

class MainWindow : public QWidget, private PanelHost {
    Q_OBJECT
public:
    MainWindow(Settings& settings, UserInterface& ui, MainWindowOptions options = {});
    ~MainWindow() override;

    // ---- panels -----------------------------------------------------------
    // Panel 1 (left), 2 (middle) or 3 (right); other numbers mean panel 1.
    Panel& panel(int number) const;
    PanelModel& model(int p) { return panel(p).model(); }
    const PanelModel& model(int p) const { return panel(p).model(); }
    PanelView* getlistbox(int p) const { return panel(p).view(); }
    DriveTabRow* gettabcontrol(int p) const { return panel(p).tabs(); }
    int activepanel() const { return activepanel_; }
    const Settings& settings() const { return settings_; }
    Settings& settings() { return settings_; }
    UserInterface& ui() { return ui_; }

    // Lists dir into a panel; `after` runs once the entries are in place
    // (at once for a quick listing, later for a slow one).
    void fillb(int p, const QString& dir, bool keepPosition, const QString& selectName = QString(),
               std::function<void()> after = {})
    {
        panel(p).fillb(dir, keepPosition, selectName, std::move(after));
    }
    void updatedrive(int p) { panel(p).updatedrive(); }
    void refresh();
    void disableupdating(int p) { panel(p).disableupdating(); }
    void enableupdating(int p) { panel(p).enableupdating(); }
    void stopnotify(int p) { panel(p).stopnotify(); }
    bool refreshPending(int p) const { return panel(p).refreshPending(); }
    // The sort dialog for the active panel.
    void SortbuttonClick();
    void backadir(int p, const QString& path) { panel(p).backadir(path); }
    void Openfile(int panel);
    void setactive(int from, int to);
    void goleft();
    void goright();
    // Asked on the thread of the path's volume; false also when the volume
    // does not answer within the disk wait.
    bool nameisadirectory(const QString& path) const;
    // Runs a disk call on the thread of the path's volume and waits a bounded
    // time, showing in the status line what it waits for. Only the call's
    // own time counts, not the time it waited behind earlier work of the
    // same volume (a long listing). No value: the volume did not answer in
    // time; *busy then says whether the call never started because the
    // volume was still busy with that earlier work.
    std::optional<bool> waitForDisk(const QString& path, std::function<bool()> call, bool* busy = nullptr);
    QString currentfile() const;
    // Full path of an entry of a panel (its name on disk).
    QString entryPath(int p, int index) const { return panel(p).entryPath(index); }
    bool listingPending(int p) const { return panel(p).listingPending(); }
    bool detailsPending(int p) const { return panel(p).detailsPending(); }
    // Edits of a listing without re-reading it (after a command changed one entry).
    void removelistentry(int p, int index) { panel(p).removelistentry(index); }
    void setEntryName(int p, int index, const QString& realName) { panel(p).setEntryName(index, realName); }
    void insertEntry(int p, int index, Entry entry) { panel(p).insertEntry(index, std::move(entry)); }
    QString startdir() const { return opt_.startdir; }
    // Runs before every key the panels get, every click, tab press, button,
    // command and listing: the rename box closes itself there.
    std::function<void()> beforeUserAction;
    // Opens a file (Enter on a file) when set, in place of options.openFile;
    // it reports its own failures.
    std::function<void(const QString& path, const QString& workdir)> openFileHook;
    // A text box of the window (the rename box) has the focus: it owns every
    // key until it closes, and nothing else takes the focus from it.
    bool textBoxOpen() const;

    // ---- drives -----------------------------------------------------------
    const QList<platform::Volume>& volumes() const { return volumes_; }
    QChar driveLetterOf(const QString& path) const override;
    QString driveRoot(QChar letter) const override;
    void inittabs();
    void rereadtabs();
    int driveexists(QChar letter) override;
    // Opens a drive, or a path on it, in a panel (0: the next free one);
    // selectName becomes the current entry when it is listed.
    void opendrive(QChar letter, const QString& path, int panel, const QString& selectName = QString());
    void TabControl1Change(int panel);
    // The facts of a drive: mount point, label, type, file system, device, space.
    void DriveInfo(QChar letter);
    // When set, a right click on a drive tab calls this instead of DriveInfo.
    std::function<void(QChar letter)> onDriveInfo;
    int nextfreePanel() const;

    // ---- indicators -------------------------------------------------------
    void drawhighlightbar(int panel);
    void drawinfolabel(int panel);
    void drawdirinfolabel(int panel);
    void displaydirectory(int p) { panel(p).displaydirectory(); }
    // Asks the free space of the panel's volume (off the UI thread) and shows it.
    void displayfree(int p) { panel(p).displayfree(); }
    // Shows the free space last known.
    void showfree(int p) { panel(p).showfree(); }
    void updatedrivespaceindicators();
    void setindicatorsvisible();
    QString infoLabelText() const;
    QString fileAttrText() const;
    QString fileTimeText() const;
    QString dirInfoText() const;
    // A line of text in the status area (the tagged-total line).
    void setStatusText(const QString& text);
    QString entriesText(int p) const { return panel(p).entriesText(); }
    QString freeText(int p) const { return panel(p).freeText(); }
    QString dirLabelText(int p) const { return panel(p).dirLabelText(); }
    int spaceBarValue(int p) const { return panel(p).spaceBarValue(); }

    // ---- layouts ----------------------------------------------------------
    int layout() const { return settings_.formSize; }
    void drawwindow(int layout);
    void growwindow();
    void shrinkwindow();
    void setdefaultcols();
    // The display settings changed (panel font, colours, pictures, skins on
    // or off): fonts and row heights follow, the panels are refitted and repainted.
    void applyDisplaySettings();

    // ---- commands ---------------------------------------------------------
    void registerCommand(const QString& id, std::function<void()> fn);
    bool hasCommand(const QString& id) const;
    bool runCommand(const QString& id);
    void focusactivepanel();
    void amsg(const QString& text, MsgKind kind = MsgKind::Information);
    bool okaytoclose();
    // Closes the window when okaytoclose agrees.
    void quit();
    // Work and windows that keep the program from ending register a check
    // here: it returns false to stop the program from ending. Refusals (work
    // that has to end first: copies, archives, encryption) are all asked
    // before any question (editors with unsaved text), so that nothing is
    // closed or saved for a quit that is then refused.
    enum class CloseCheck { Refusal, Question };
    void addCloseCheck(std::function<bool()> check, CloseCheck kind = CloseCheck::Question);
    QPushButton* statusButton(const QString& command) const;
    void updateButtons();
    // Shows or hides the tool tips by the "hints" setting.
    void applyHints();

    // The right-click menu for the tagged (or current) entries, or for the
    // panel's directory when onEntry is false. Tests set menuHook to look at
    // the menu instead of showing it.
    void showContextMenu(int panel, const QPoint& globalPos, bool onEntry);
    std::function<void(QMenu*)> menuHook;
    // Full paths of the tagged entries of a panel, or of its current entry
    // when none is tagged (navigational entries left out).
    QStringList selectedPaths(int p) const { return panel(p).selectedPaths(); }

    // Saves the settings unless portable; savers registered here first copy
    // their subsystems' values into the settings.
    void writeSettings();
    void addSettingsSaver(std::function<void()> saver);

Q_SIGNALS:
    void listingApplied(int panel);
    void volumesChanged();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

public:
    bool handleKey(QKeyEvent* e);

private:
    // ---- PanelHost
    const Settings& panelSettings() const override { return settings_; }
    QString normaliseDir(const QString& dir) const override;
    bool isActivePanel(const Panel& p) const override { return p.number() == activepanel_; }
    void panelTakesFocus(Panel& p) override;
    void panelListingBusy(bool busy) override { listingbusy_ = busy; }
    void panelChanging(Panel&) override
    {
        if (beforeUserAction)
            beforeUserAction();
    }
    void panelCurrentChanged(Panel& p) override { drawhighlightbar(p.number()); }
    void panelCountsChanged(Panel& p) override { drawdirinfolabel(p.number()); }
    void panelMessage(const QString& text) override { amsg(text); }
    double activeTotalBytes() const override { return panel(activepanel_).model().st.totalbytes; }
    bool directoryThere(const QString& path, bool* busy = nullptr) override;
    QString bareDriveDirectory(QChar letter) const override;
    QString leftNeighbourDir(const Panel& p) const override;
    void panelDriveInfo(QChar letter) override;
    bool unwatchableVolume(const QString& path) const override;
    Panel* panelListing(const Panel& asking, const QString& dir) override;

    // The three panels, left to right.
    std::array<Panel*, 3> panels() const { return {left_, middle_, right_}; }
    void buildWidgets();
    void mdown(PanelView* v, QMouseEvent* e);
    void mymouseup(PanelView* v, QMouseEvent* e);
    void dblclick(PanelView* v, QMouseEvent* e);
    void m_over(PanelView* v, QMouseEvent* e);
    void ridhighlight();
    void mouseLeftList(PanelView* v);
    void timer2Tick();
    void layoutControls();
    void firstShowWork();
    void centerOnScreen();
    void listStartDirectories();
    void takeScreenshotIfAsked();

    Settings& settings_;
    UserInterface& ui_;
    MainWindowOptions opt_;
    Panel* left_ = nullptr;
    Panel* middle_ = nullptr;
    Panel* right_ = nullptr;
    StatusArea* status_ = nullptr;
    QHash<QString, std::function<void()>> commands_;
    QList<std::function<bool()>> closeRefusals_;
    QList<std::function<bool()>> closeChecks_;
    QList<std::function<void()>> settingsSavers_;

    QList<platform::Volume> volumes_;
    int activepanel_ = 1;
    bool listingbusy_ = false;
    bool ctrlwatch_ = false;
    bool firstshowpending_ = true;
    bool minimizedOnce_ = false;
    bool shownOnce_ = false;
    std::optional<QPoint> rememberedPos_;   // set when the large layout is entered
    bool closing_ = false;
    int screenWidth_ = 1024;
    int listFontSize_ = -1;
    int rowHeight_ = 22;
    QTimer timer1_, timer2_;
    int mouseDownEntry_ = -1;
    int hoverPanel_ = 0;
    int hoverEntry_ = -1;
    QPoint lastMouse_;
    // Keys typed into another window of the program that then closed: those
    // still queued when it closed are dropped, not run as panel commands.
    bool dropQueuedKey(const QKeyEvent* e) const;
    void noteOtherWindowEvent(QObject* o, QEvent* e);
    QPointer<QWidget> lastKeyWindow_;
    ulong lastKeyStamp_ = 0;
    QElapsedTimer lastKeyClock_;
    ulong dropUntilStamp_ = 0;
    bool dropArmed_ = false;
};

// The window's own navigation commands (moving, entering, drives, sorting,
// tagging, layouts), registered by id.
void registerNavigationCommands(MainWindow& w);

}  // namespace zx

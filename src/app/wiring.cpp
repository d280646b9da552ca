// The wiring of every subsystem into the main window: the host interfaces the
// tree, find and file-operation code see, and the commands registered by id.
#include "app/wiring.h"

#include "archives/archivecommands.h"
#include "archives/archivedialogs.h"
#include "archives/archivehost.h"
#include "app/qtuserinterface.h"
#include "ui/userinterface.h"
#include "config/aboutbox.h"
#include "config/configcommand.h"
#include "config/confighost.h"
#include "config/configlogic.h"
#include "config/help.h"
#include "config/quickref.h"
#include "config/skinengine.h"
#include "encrypt/encryptcommands.h"
#include "fileops/copyprogress.h"
#include "fileops/deletebox.h"
#include "fileops/dragdrop.h"
#include "fileops/fileattrform.h"
#include "fileops/fileops.h"
#include "fileops/fileopsdialogs.h"
#include "fileops/fileopshost.h"
#include "fileops/paneldragdrop.h"
#include "fileops/propshost.h"
#include "fileops/renamebox.h"
#include "mainform/listing.h"
#include "mainform/mainwindow.h"
#include "mainform/settings.h"
#include "mainform/panelview.h"
#include "platform/filemanager1.h"
#include "memo/memo.h"
#include "memo/memohost.h"
#include "memo/memotools.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "search/findlauncher.h"
#include "search/findhost.h"
#include "shell/places.h"
#include "shell/shellcommands.h"
#include "shell/shelldialogs.h"
#include "shell/shellhost.h"
#include "shell/servercommands.h"
#include "tree/directorytree.h"
#include "tree/treeform.h"
#include "tree/treehost.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace zx {

namespace {

// The panels' entries as the file operations and the properties see them.
QList<PanelEntry> panelEntries(const MainWindow& w, int panel)
{
    // The model's entries are copied in listing order, so an index into this list is an index into
    // the model. currentIndex and setTagged rely on that.
    QList<PanelEntry> out;
    const PanelModel& m = w.model(panel);
    out.reserve(m.count());
    for (const Entry& e : m.entries) {
        PanelEntry pe;
        pe.name = e.realName();   // the name on disk
        pe.isdir = e.isdir;
        pe.tagged = e.tagged;
        pe.attr = e.attr;
        pe.size = e.size;
        pe.lastwrite = e.lastwrite;
        out << pe;
    }
    return out;
}

// Makes a panel the active one (its current row moves to the screen row the
// bar had) and gives it the focus.
void activatePanel(MainWindow& w, int panel)
{
    // setactive takes the old and the new panel. It is skipped when the panel is already active,
    // so the current row is not moved. The focus is given in both cases.
    if (panel != w.activepanel())
        w.setactive(w.activepanel(), panel);
    w.focusactivepanel();
}

// The main window as the tree window sees it.
class TreeHostAdapter : public TreeHost {
public:
    explicit TreeHostAdapter(MainWindow& w) : w_(w) {}
    // The directory is read from the active panel's model at each call.
    QString activePanelDir() const override { return w_.model(w_.activepanel()).st.dir; }
    void openDirectory(const QString& path, bool inOtherPanel) override
    {
        // When inOtherPanel is set, 0 is passed instead of the active panel number; this is the
        // same value openInNextFreePanel passes.
        w_.opendrive(w_.driveLetterOf(path), path, inOtherPanel ? 0 : w_.activepanel());
        w_.updatedrivespaceindicators();
        w_.focusactivepanel();
    }
    void focusActivePanel() override { w_.focusactivepanel(); }
    QList<ListedDirectory> listedDirectories() const override
    {
        QList<ListedDirectory> out;
        // Panels are numbered 1 to 3. A panel with no directory listed is left out. Only directory
        // entries that are not navigational count as subdirectories, under their names on disk.
        for (int p = 1; p <= 3; ++p) {
            const PanelModel& m = w_.model(p);
            if (m.st.dir.isEmpty())
                continue;
            ListedDirectory d;
            d.dir = m.st.dir;
            for (const Entry& e : m.entries)
                if (e.isdir && !e.isNavigational())
                    d.subdirs << e.realName();
            out << d;
        }
        return out;
    }
    void setStatusText(const QString& text) override { w_.setStatusText(text); }
    void showHelp(int topic) override { config::showHelp(topic); }

private:
    MainWindow& w_;
};

// The main window as the find window sees it.
class FindHostAdapter : public FindHost {
public:
    explicit FindHostAdapter(MainWindow& w) : w_(w) {}
    ShellCommands* shell = nullptr;
    void openFile(const QString& path) override
    {
        // The directory is the path up to and including its last slash, so "/home/a/b.txt" gives
        // "/home/a/". A path with no slash gives an empty string, because -1 + 1 is 0. shell is
        // the pointer that the Parts constructor assigns.
        const QString dir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        shell->launcher().ExFile(path, {}, false, dir);
    }
    void locate(const QString& dir, const QString& name) override
    {
        // 0 is passed as the panel, and the name is handed to opendrive along with the directory.
        w_.opendrive(w_.driveLetterOf(dir), dir, 0, name);
        w_.focusactivepanel();
    }
    void showHelp(int topic) override { config::showHelp(topic); }

private:
    MainWindow& w_;
};

// The main window as the file operations (copy, move, delete, rename, make
// directory) see it.
class FileOpsHostAdapter : public FileOpsHost {
public:
    FileOpsHostAdapter(MainWindow& w, DirectoryTree& tree) : w_(w), tree_(tree) {}
    TCopyProgressForm* progress = nullptr;

    int activePanel() const override { return w_.activepanel(); }
    QString panelDir(int panel) const override { return w_.model(panel).st.dir; }
    QList<PanelEntry> entries(int panel) const override { return panelEntries(w_, panel); }
    int currentIndex(int panel) const override { return w_.model(panel).current; }
    void setCurrentIndex(int panel, int index) override
    {
        // The model's current index is set directly, and refreshView redraws the list.
        w_.model(panel).current = index;
        w_.getlistbox(panel)->refreshView();
    }
    void setTagged(int panel, int index, bool tagged) override
    {
        PanelModel& m = w_.model(panel);
        // Only a valid index that is not the back entry takes a tag change. The list and the
        // panel's directory info label are then redrawn; any other index is ignored.
        if (m.valid(index) && !m.backdir(index)) {
            m.entries[index].tagged = tagged;
            w_.getlistbox(panel)->refreshView();
            w_.drawdirinfolabel(panel);
        }
    }
    void removelistentry(int panel, int index) override { w_.removelistentry(panel, index); }
    void setEntryName(int panel, int index, const QString& name) override { w_.setEntryName(panel, index, name); }
    void insertEntry(int panel, int index, const PanelEntry& pe) override
    {
        Entry e;
        // The name is stored as the entry's real name. The tag is not carried over, so an inserted
        // entry starts untagged.
        e.real = pe.name;
        e.isdir = pe.isdir;
        e.attr = pe.attr;
        e.size = pe.size;
        e.lastwrite = pe.lastwrite;
        // Directories always get the Dir picture. Other entries get a picture chosen from their
        // name.
        e.typebitmap = pe.isdir ? TypePicture::Dir : typePictureFor(pe.name);
        w_.insertEntry(panel, index, e);
    }
    int topIndex(int panel) const override { return w_.model(panel).top; }
    void setTopIndex(int panel, int index) override
    {
        w_.model(panel).setTop(index);
        w_.getlistbox(panel)->refreshView();
    }
    int visibleRows(int panel) const override { return w_.model(panel).visiblerows; }
    void updatedrive(int panel) override { w_.updatedrive(panel); }
    void fillb(int panel, const QString& dir) override { w_.fillb(panel, dir, false); }
    void disableupdating(int panel) override { w_.disableupdating(panel); }
    void enableupdating(int panel) override { w_.enableupdating(panel); }
    int opendriveInNextFree(QChar letter) override
    {
        // Returns 0 when no known volume has that letter. It also returns 0 when the drive opened
        // but left the panel with no directory. Otherwise it returns the number of the panel used.
        if (!platform::volumeOfLetter(w_.volumes(), letter))
            return 0;
        const int p = w_.nextfreePanel();
        w_.opendrive(letter, QString(), p);
        return w_.model(p).st.dir.isEmpty() ? 0 : p;
    }
    void setactive(int panel, int index) override
    {
        // This works like activatePanel, but it also moves the current row to index when the index
        // is valid. It then redraws the bar and does not take the focus.
        if (panel != w_.activepanel())
            w_.setactive(w_.activepanel(), panel);
        PanelModel& m = w_.model(panel);
        if (m.valid(index))
            m.current = index;
        w_.getlistbox(panel)->refreshView();
        w_.drawhighlightbar(panel);
    }
    QString startDir() const override { return w_.startdir(); }
    QList<platform::Volume> volumes() const override { return w_.volumes(); }
    void drawhighlightbar(int panel) override { w_.drawhighlightbar(panel); }
    void updatedrivespaceindicators() override { w_.updatedrivespaceindicators(); }
    void focusactivepanel() override { w_.focusactivepanel(); }
    bool recycleSetting() const override { return w_.settings().recycle; }
    bool quickEmptyDirDel() const override { return w_.settings().quickEmptyDirDel; }
    bool showCaseOfFilenames() const override { return w_.settings().showCaseOfFilenames; }
    void adddir(const QString& parentPath, const QString& name) override { tree_.adddir(parentPath, name); }
    void removedir(const QString& path) override { tree_.removedir(path); }
    void changename(const QString& oldPath, const QString& newName) override { tree_.changename(oldPath, newName); }
    // True when the tree holds the path, that is, when the lookup gives anything other than kNone.
    bool findintree(const QString& path) override { return tree_.findintree(path) != DirectoryTree::kNone; }
    ProgressView* progressView() override { return progress; }
    // The rename box is parented to the active panel's viewport. This places it in the same
    // coordinates as rowRect and nameOffset for that panel.
    QWidget* renameBoxParent() override { return w_.getlistbox(w_.activepanel())->viewport(); }
    QRect rowRect(int panel, int index) const override { return w_.getlistbox(panel)->rowRect(index); }
    int nameOffset(int panel) const override { return w_.getlistbox(panel)->nameStart(); }
    // Panel 1's font stands for all panels.
    QFont panelFont() const override { return w_.getlistbox(1)->font(); }

private:
    MainWindow& w_;
    DirectoryTree& tree_;
};

// The main window as the opening, running and desktop commands see it.
class ShellHostAdapter : public ShellHost {
public:
    explicit ShellHostAdapter(MainWindow& w) : w_(w) {}
    RenameController* rename = nullptr;

    int activePanel() const override { return w_.activepanel(); }
    QString panelDir(int panel) const override { return w_.model(panel).st.dir; }
    bool currentEntry(int panel, QString* name, bool* isdir) const override
    {
        // Returns false when the panel has no current entry. The outputs are written only when it
        // returns true.
        const Entry* e = w_.model(panel).currentEntry();
        if (!e)
            return false;
        *name = e->realName();   // the name on disk
        *isdir = e->isdir;
        return true;
    }
    void drawhighlightbar(int panel) override { w_.drawhighlightbar(panel); }
    void focusactivepanel() override { w_.focusactivepanel(); }
    void updatedrivespaceindicators() override { w_.updatedrivespaceindicators(); }
    void quitrenamebox() override
    {
        // rename stays null until ProgramCommands sets it after building the RenameController.
        // Until then this call does nothing.
        if (rename)
            rename->quitrenamebox();
    }
    QString editorProgram() const override { return w_.settings().editorProgram; }
    QString viewerProgram() const override { return w_.settings().viewerProgram; }
    bool viewZips() const override { return w_.settings().viewZips; }
    bool pauseInDos() const override { return w_.settings().pauseInDos; }
    // The change goes into the live settings, so it is kept when the settings are saved.
    void setPauseInDos(bool on) override { w_.settings().pauseInDos = on; }
    QString dataDir() const override { return platform::dataDir(); }

private:
    MainWindow& w_;
};

// The main window as the properties, drag and drop and clipboard commands see it.
class PropsHostAdapter : public PropsHost {
public:
    explicit PropsHostAdapter(MainWindow& w) : w_(w) {}
    FileOps* ops = nullptr;

    int activePanel() const override { return w_.activepanel(); }
    QString panelDir(int panel) const override { return w_.model(panel).st.dir; }
    QList<PanelEntry> entries(int panel) const override { return panelEntries(w_, panel); }
    int currentIndex(int panel) const override { return w_.model(panel).current; }
    void setEntryAttr(int panel, int index, quint32 attr) override
    {
        PanelModel& m = w_.model(panel);
        // An invalid index is ignored. Otherwise the attributes are set and the list and its bar
        // are redrawn.
        if (!m.valid(index))
            return;
        m.entries[index].attr = attr;
        w_.getlistbox(panel)->refreshView();
        w_.drawhighlightbar(panel);
    }
    void drawhighlightbar(int panel) override { w_.drawhighlightbar(panel); }
    void locate(int panel, const QString& dir, const QString& name) override
    {
        // Active first: making a panel active moves its current row.
        activate(panel);
        // By now the panel is active, so opening the directory with the name can place the current
        // row without it being moved again.
        w_.opendrive(w_.driveLetterOf(dir), dir, panel, name);
        w_.focusactivepanel();
    }
    void activate(int panel) override { activatePanel(w_, panel); }
    void dropfiles(const QStringList& paths, int destPanel, const QString& destDir, bool move) override
    {
        // Nothing happens until ops has been set. The move flag chooses Operation::Move over
        // Operation::Copy.
        if (ops)
            ops->dropfiles(paths, destPanel, destDir, move ? Operation::Move : Operation::Copy);
    }
    bool winPropertiesDlg() const override { return w_.settings().winPropertiesDlg; }
    bool showCaseOfFilenames() const override { return w_.settings().showCaseOfFilenames; }

private:
    MainWindow& w_;
};

// The editor's questions belong over the editor window that asks them, not
// over the main window (and the main window does not take the focus back
// after them). Without a real window (tests) they go to the program's ui.
class EditorUserInterface : public UserInterface {
public:
    explicit EditorUserInterface(UserInterface& base) : base_(base) {}
    void message(const QString& text, MsgKind kind, const QString& title) override
    {
        if (UserInterface* ui = own())
            ui->message(text, kind, title);
    }
    bool confirm(const QString& title, const QString& instruction, const QString& content) override
    {
        UserInterface* ui = own();
        // own() returns either the base or the private Qt interface, so the call always goes to
        // one of them.
        return ui->confirm(title, instruction, content);
    }
    int ask(Question& q) override { return own()->ask(q); }
    QWidget* parentWindow() const override { return base_.parentWindow(); }

private:
    UserInterface& base_;
    QtUserInterface qt_;
    // When the base has no parent window, the base answers. Otherwise the private Qt interface is
    // re-parented on each call: to the window active at that moment, or else to the main window.
    // qt_ never gets an afterDialog, so the main panel does not take the focus back afterwards.
    UserInterface* own()
    {
        if (!base_.parentWindow())
            return &base_;
        QWidget* active = QApplication::activeWindow();
        qt_.setParentWindow(active ? active : base_.parentWindow());
        return &qt_;
    }
};

// The main window as the editor windows see it.
class EditorHost : public MemoHost {
public:
    explicit EditorHost(MainWindow& w) : w_(w) {}
    QString selectedEntryPath() const override
    {
        const PanelModel& m = w_.model(w_.activepanel());
        // Returns empty when the active panel has no valid current row or the current row is the
        // back entry.
        if (!m.valid(m.current) || m.backdir(m.current))
            return QString();
        return w_.currentfile();
    }
    QString activePanelDir() const override { return w_.model(w_.activepanel()).st.dir; }
    QString programDir() const override { return platform::dataDir(); }
    void editorClosed() override { w_.focusactivepanel(); }
    bool openLink(const QString& url, QString* error) override
    {
        // fromUserInput also accepts plain paths and addresses without a scheme. If the desktop
        // cannot open the result, error names the address given.
        if (QDesktopServices::openUrl(QUrl::fromUserInput(url)))
            return true;
        *error = QStringLiteral("Cannot open \"%1\".").arg(url);
        return false;
    }

private:
    MainWindow& w_;
};

// The main window as the configuration dialog sees it.
class ConfigPanelsHost : public ConfigHost {
public:
    ConfigPanelsHost(MainWindow& w, encrypt::EncryptionCommands& enc, FindOptions& find)
        : w_(w), enc_(enc), find_(find)
    {
    }
    RenameController* rename = nullptr;

    Settings& settings() override { return w_.settings(); }
    void applyDisplay(const Settings& d) override
    {
        // Only the display part of d is copied into the live settings, and then it is applied to
        // the window.
        config::copyDisplaySettings(d, w_.settings());
        w_.applyDisplaySettings();
    }
    void refitPanels() override { w_.applyDisplaySettings(); }
    void rereadtabs() override { w_.rereadtabs(); }
    int screenDpi() const override
    {
        const QScreen* sc = QGuiApplication::primaryScreen();
        // Falls back to 96 when there is no primary screen. Otherwise it returns the screen's
        // logical horizontal DPI, rounded to the nearest integer.
        return sc ? int(std::lround(sc->logicalDotsPerInchX())) : 96;
    }
    void showHelp(int topic) override { config::showHelp(topic); }
    void quitrenamebox() override
    {
        if (rename)
            rename->quitrenamebox();
    }
    void setindicatorsvisible() override { w_.setindicatorsvisible(); }
    void applyHints() override { w_.applyHints(); }
    void writeSettings() override
    {
        // The subsystems hand their values back while saving: give them the new ones first.
        const Settings& s = w_.settings();
        enc_.setForgetPassword(s.forgetPassword, s.forgetMinutes);
        // find_ is the same FindOptions object the finder reads, so singleClick takes effect there
        // without rebuilding anything.
        find_.singleClick = s.singleClick;
        w_.writeSettings();
    }
    void setForgetTimer(bool on, int minutes) override { enc_.setForgetPassword(on, minutes); }
    void refresh() override { w_.refresh(); }
    void updatedrivespaceindicators() override { w_.updatedrivespaceindicators(); }
    void focusactivepanel() override { w_.focusactivepanel(); }

private:
    MainWindow& w_;
    encrypt::EncryptionCommands& enc_;
    FindOptions& find_;
};

// The main window as the archive commands see it.
class ArchivesHost : public archives::ArchiveHost {
public:
    ArchivesHost(MainWindow& w, DirectoryTree& tree, ShellCommands& shell) : w_(w), tree_(tree), shell_(shell) {}

    int activePanel() const override { return w_.activepanel(); }
    QString panelDir(int panel) const override { return w_.model(panel).st.dir; }
    QList<archives::ArchivePanelEntry> entries(int panel) const override
    {
        QList<archives::ArchivePanelEntry> out;
        for (const Entry& e : w_.model(panel).entries)
            out << archives::ArchivePanelEntry{e.realName(), e.isdir, e.tagged};
        return out;
    }
    int currentIndex(int panel) const override { return w_.model(panel).current; }
    void disableupdating(int panel) override { w_.disableupdating(panel); }
    void enableupdating(int panel) override { w_.enableupdating(panel); }
    void updatedrive(int panel) override { w_.updatedrive(panel); }
    void adddir(const QString& parentPath, const QString& name) override { tree_.adddir(parentPath, name); }
    void drawhighlightbar(int panel) override { w_.drawhighlightbar(panel); }
    void focusactivepanel() override { w_.focusactivepanel(); }
    // The same starts as the panels' v and Enter, off the window's thread.
    void viewFile(const QString& path) override { shell_.viewordfile(path, QFileInfo(path).absolutePath()); }
    void openFile(const QString& path, const QString& workdir) override
    {
        // An empty argument list is passed; workdir is whatever the archive commands give.
        shell_.launcher().ExFile(path, {}, false, workdir);
    }
    int zipleft() const override { return w_.settings().zipleft; }
    int ziptop() const override { return w_.settings().ziptop; }
    void setZipPosition(int left, int top) override
    {
        // The archive window's position is kept in the live settings, so the next save writes it.
        w_.settings().zipleft = left;
        w_.settings().ziptop = top;
    }
    QWidget* mainWindow() const override { return &w_; }

private:
    MainWindow& w_;
    DirectoryTree& tree_;
    ShellCommands& shell_;
};

}  // namespace

// The main window as the server commands see it.
class ServersHost : public ServerHost {
public:
    explicit ServersHost(MainWindow& w) : w_(w) {}
    QList<platform::Volume> volumes() const override { return w_.volumes(); }
    void openInNextFreePanel(QChar letter, const QString& path) override { w_.opendrive(letter, path, 0); }
    void setStatusText(const QString& text) override
    {
        w_.setStatusText(text);
        // An empty text means the status line is cleared. Redrawing the active panel's bar brings
        // its usual line back.
        if (text.isEmpty())
            w_.drawhighlightbar(w_.activepanel());   // the usual line again
    }

private:
    MainWindow& w_;
};

// "Connecting to ..." with Cancel, beside the main window (not modal: the
// window goes on while a server answers).
QWidget* connectingWindow(QWidget* parent, const QString& text, std::function<void()> cancel)
{
    // Qt::Dialog makes a separate window with no modality. WA_DeleteOnClose makes Qt delete it
    // once it closes, so the pointer returned is not valid after that.
    auto* win = new QWidget(parent, Qt::Dialog);
    win->setAttribute(Qt::WA_DeleteOnClose);
    win->setWindowTitle(QStringLiteral("Connect to server"));
    auto* lay = new QVBoxLayout(win);
    auto* label = new QLabel(text, win);
    label->setTextFormat(Qt::PlainText);
    lay->addWidget(label);
    auto* button = new QPushButton(QStringLiteral("Cancel"), win);
    lay->addWidget(button, 0, Qt::AlignRight);
    QObject::connect(button, &QPushButton::clicked, win, [win, cancel] {
        // cancel runs before the window closes and deletes itself. The lambda holds its own copy
        // of cancel.
        cancel();
        win->close();
    });
    win->show();
    return win;
}

// Members are built in the order they are declared. Each one that takes a reference comes after
// what it refers to: tree before fileOpsHost and archivesHost, encryption and findOptions before
// configHost, skins and configHost before configuration, shell before archivesHost. Reordering
// them would hand out references to objects not yet built.
struct ProgramCommands::Parts {
    MainWindow& w;
    Settings& settings;
    UserInterface& ui;
    encrypt::EncryptionCommands encryption;
    DirectoryTree tree;
    // The main window as each subsystem sees it.
    TreeHostAdapter treeHost;
    FindHostAdapter findHost;
    FileOpsHostAdapter fileOpsHost;
    ShellHostAdapter shellHost;
    PropsHostAdapter propsHost;
    std::unique_ptr<FileOps> ops;
    std::unique_ptr<DropController> drops;
    // The RenameController is made in the ProgramCommands constructor with the window as parent.
    // Parts only keeps the raw pointer and shares it with shellHost and configHost.
    RenameController* rename = nullptr;
    QString treeFile;
    // The tree form is also parented to the window. It is set in the ProgramCommands constructor,
    // before any command or saveSettings can use it.
    TTreeForm* treeForm = nullptr;
    FindOptions findOptions;
    std::unique_ptr<FindFilesLauncher> finder;
    EditorHost editorHost;
    EditorUserInterface editorUi;
    MemoSettings memoSettings;
    std::unique_ptr<MemoEditors> editors;
    config::SkinEngine skins;
    ConfigPanelsHost configHost;
    config::ConfigCommand configuration;
    ShellCommands shell;
    ArchivesHost archivesHost;
    archives::ArchiveCommands archives;
    ServersHost serversHost;
    ServerCommands servers;

    Parts(MainWindow& win, Settings& s, UserInterface& u)
        : w(win), settings(s), ui(u), encryption(u, &win), treeHost(win), findHost(win),
          fileOpsHost(win, tree), shellHost(win), propsHost(win),
          treeFile(platform::makefullname(platform::dataDir(), QStringLiteral("zxtree.dat"))), editorHost(win),
          editorUi(u), configHost(win, encryption, findOptions), configuration(configHost, skins, u), shell(shellHost, u),
          archivesHost(win, tree, shell), archives(archivesHost, u), serversHost(win), servers(serversHost, u)
    {
        // findHost is built before shell, so its pointer can only be set here, once shell exists.
        findHost.shell = &shell;
    }

    // The Quick Reference window (h, Alt+F1).
    void showhelpform()
    {
        config::THelpForm form(ui, &w);
        form.exec();
        // The form is modal. The bar is redrawn once it has closed.
        w.drawhighlightbar(w.activepanel());
    }

    TreeOptions treeOptions() const
    {
        TreeOptions o;
        o.treeSize = settings.treeSize;
        o.jumpOnMatch = settings.jumpOnMatch;
        o.treeLeft = settings.treeLeft;
        o.treeTop = settings.treeTop;
        o.scanDrives = settings.scanDrives;
        o.hints = settings.hints;
        // shownThisRun goes to the form and comes back, so it carries from one showing to the next
        // within a run.
        o.shownThisRun = settings.treeShownThisRun;
        return o;
    }
    void takeTreeOptions()
    {
        // Every field given in treeOptions is read back except hints. The settings' hints are left
        // as they are.
        const TreeOptions& o = treeForm->options();
        settings.treeSize = o.treeSize;
        settings.jumpOnMatch = o.jumpOnMatch;
        settings.treeLeft = o.treeLeft;
        settings.treeTop = o.treeTop;
        settings.scanDrives = o.scanDrives;
        settings.treeShownThisRun = o.shownThisRun;
    }
    void showTree(bool inOtherPanel)
    {
        // Options are pushed before the tree shows and read back afterwards. The form starts from
        // the current settings, and any change made while it was shown reaches them.
        treeForm->setOptions(treeOptions());
        treeForm->showdirectorytree(inOtherPanel);
        takeTreeOptions();
        w.updatedrivespaceindicators();
        w.focusactivepanel();
    }

    // Re-lists every panel that shows one of the directories the paths lie in
    // (or the paths themselves, for directories).
    void relistPanelsOf(const QStringList& paths)
    {
        // For "/a/b/c.txt" both "/a/b" and "/a/b/c.txt" are added. A panel listing "/a/b/" has its
        // trailing slash chopped to "/a/b" and is re-listed.
        QSet<QString> dirs;
        for (const QString& p : paths) {
            dirs.insert(QFileInfo(p).absolutePath());
            dirs.insert(p);
        }
        for (int panel = 1; panel <= 3; ++panel) {
            QString d = w.model(panel).st.dir;
            // A listed "/" is one character long, so it keeps its slash. It still matches, because
            // absolutePath of "/x" is "/".
            if (d.size() > 1 && d.endsWith(QLatin1Char('/')))
                d.chop(1);
            // The check with an added slash catches paths that were handed in with a trailing
            // slash, such as "/a/b/".
            if (!d.isEmpty() && (dirs.contains(d) || dirs.contains(d + QLatin1Char('/'))))
                w.updatedrive(panel);
        }
    }
};

void setApplicationIdentity()
{
    // These names choose where a default-constructed QSettings keeps its data. main sets them
    // right after QApplication starts, before the settings are read.
    QCoreApplication::setOrganizationName(QStringLiteral("HathelSoftware"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarvex"));
}

ProgramCommands::ProgramCommands(MainWindow& w, Settings& settings, UserInterface& ui)
    : d(std::make_unique<Parts>(w, settings, ui))
{
    registerPlaceCommands(w);

    // File encryption, from the right-click menu.
    auto& enc = d->encryption;
    // The login dialog is used only when the user interface has a window to put it over.
    enc.setUseLoginDialog(ui.parentWindow() != nullptr);
    enc.setForgetPassword(settings.forgetPassword, settings.forgetMinutes);
    enc.setLastUserName(settings.lastUserName);
    // Each change of user name is copied into the settings at once. saveSettings copies it again
    // at the end.
    QObject::connect(&enc, &encrypt::EncryptionCommands::lastUserNameChanged, &w,
                     [&settings](const QString& n) { settings.lastUserName = n; });
    // A quit refused while files were being encrypted happens when they are done.
    auto quitWhenDone = std::make_shared<bool>(false);
    // quitWhenDone is shared with the close check below. The quit waits for a zero-time timer, so
    // it runs after this handler returns, and only when no encryption work is left.
    QObject::connect(&enc, &encrypt::EncryptionCommands::commandFinished, &w,
                     [this, &w, &enc, quitWhenDone](const QStringList& paths) {
                         // Each finished command re-lists every panel showing a directory that the
                         // changed paths lie in.
                         d->relistPanelsOf(paths);
                         if (*quitWhenDone && !enc.isBusy()) {
                             *quitWhenDone = false;
                             QTimer::singleShot(0, &w, [&w] { w.quit(); });
                         }
                     });
    // The selection is read from the active panel each time a command runs, not when the command
    // is registered.
    auto selection = [&w] { return w.selectedPaths(w.activepanel()); };
    w.registerCommand(QStringLiteral("encrypt"), [&enc, selection] { enc.encrypt(selection(), false); });
    w.registerCommand(QStringLiteral("encryptnames"), [&enc, selection] { enc.encrypt(selection(), true); });
    w.registerCommand(QStringLiteral("decrypt"), [&enc, selection] { enc.decrypt(selection()); });
    w.registerCommand(QStringLiteral("changepassword"), [&enc] { enc.changePassword(); });
    w.registerCommand(QStringLiteral("logout"), [&enc] { enc.logout(); });
    // While encryption is busy, the close is refused and quitWhenDone is set. The commandFinished
    // handler above then quits once the work is done.
    w.addCloseCheck([&enc, &ui, quitWhenDone] {
        if (!enc.isBusy())
            return true;
        ui.message(QStringLiteral("Files are still being encrypted or decrypted. Zarvex closes when that is done."),
                   MsgKind::Information);
        *quitWhenDone = true;
        return false;
    }, MainWindow::CloseCheck::Refusal);

    // The directory tree: loaded at start, written back at the end when it changed.
    d->treeForm = new TTreeForm(d->tree, d->treeHost, ui, d->treeFile, &w);
    // Volumes are asked of the window each time the tree needs them, so it sees the current list.
    d->treeForm->setVolumeProvider([&w] { return w.volumes(); });
    d->treeForm->setOptions(d->treeOptions());
    d->treeForm->loadInBackground();   // read off the window's thread: the window shows first
    w.registerCommand(QStringLiteral("tree"), [this] { d->showTree(false); });
    w.registerCommand(QStringLiteral("treenextfree"), [this] { d->showTree(true); });

    // Find files: f from the active panel's directory, Ctrl+F from its drive's root.
    d->findOptions.ffleft = settings.ffleft;
    d->findOptions.fftop = settings.fftop;
    d->findOptions.ffwidth = settings.ffwidth;
    d->findOptions.ffheight = settings.ffheight;
    d->findOptions.caseSensitive = settings.ffCaseSensitive;
    d->findOptions.recursive = settings.ffRecursive;
    d->findOptions.singleClick = settings.singleClick;
    // The finder holds a reference to findOptions, which is filled just above. saveSettings reads
    // the same object back.
    d->finder = std::make_unique<FindFilesLauncher>(d->findHost, ui, d->findOptions, &w);
    // With "WindowsFileFind" on, the keys start the desktop's own search tool
    // (our window when none is installed); the menu's "Find files   (F)"
    // always asks for it, at the root of the panel's volume.
    w.registerCommand(QStringLiteral("find"), [this, &w, &settings] {
        const QString dir = w.model(w.activepanel()).st.dir;
        // Nothing happens when the active panel has no directory listed.
        if (dir.isEmpty())
            return;
        if (settings.windowsFileFind)
            d->finder->systemSearch(dir, false);
        else
            d->finder->onKeyF(dir);
    });
    w.registerCommand(QStringLiteral("findroot"), [this, &w, &settings] {
        const QString dir = w.model(w.activepanel()).st.dir;
        if (dir.isEmpty())
            return;
        // The search starts at the root of the drive holding the panel's directory, not at the
        // directory itself.
        const QString root = w.driveRoot(w.driveLetterOf(dir));
        if (settings.windowsFileFind)
            d->finder->systemSearch(root, true);
        else
            d->finder->onCtrlF(root);
    });
    // This command always uses the system search at the drive's root, whatever the windowsFileFind
    // setting says.
    w.registerCommand(QStringLiteral("findfiles"), [this, &w] {
        const QString dir = w.model(w.activepanel()).st.dir;
        if (!dir.isEmpty())
            d->finder->systemSearch(w.driveRoot(w.driveLetterOf(dir)), true);
    });

    // Copy, move, delete, rename and make directory.
    registerFileOpsDialogs();
    // The progress form is parented to the window. fileOpsHost hands it out through
    // progressView().
    d->fileOpsHost.progress = new TCopyProgressForm(&w);
    d->ops = std::make_unique<FileOps>(d->fileOpsHost, ui);
    // FileOps asks the delete dialog whether a question fits. That test is set here, right after
    // FileOps is built.
    d->ops->questionFits = &TDeleteDialog::questionFits;
    d->rename = new RenameController(d->fileOpsHost, ui, &w);
    FileOps& ops = *d->ops;
    RenameController& rc = *d->rename;
    // Every click, button, tab, command and listing closes an open rename box
    // first; keys cannot reach them while it is open (it owns the keyboard).
    w.beforeUserAction = [&rc] { rc.quitrenamebox(); };
    w.registerCommand(QStringLiteral("copy"), [&ops] { ops.copyandmovefiles(Operation::Copy); });
    w.registerCommand(QStringLiteral("move"), [&ops] { ops.copyandmovefiles(Operation::Move); });
    w.registerCommand(QStringLiteral("delete"), [&ops] { ops.Deletefile(false); });
    w.registerCommand(QStringLiteral("recycle"), [&ops] { ops.Deletefile(true); });
    w.registerCommand(QStringLiteral("rename"), [&rc] { rc.renameafile(); });
    w.registerCommand(QStringLiteral("makedir"), [&rc] { rc.makedir(); });
    // The close is refused while any copy, move or delete is running. Unlike the encryption check,
    // it does not arm a later quit.
    w.addCloseCheck([&ops, &ui] {
        if (!ops.busy())
            return true;
        ui.message(QStringLiteral("A copy, move or delete is still running. Cancel it or let it finish, then close "
                                  "Zarvex."),
                   MsgKind::Information);
        return false;
    }, MainWindow::CloseCheck::Refusal);
    // shellHost.quitrenamebox does nothing until this pointer is set.
    d->shellHost.rename = d->rename;

    // Opening, running and the desktop. v (and Enter with "ViewZips") on an
    // archive shows its listing through the archive commands; the built-in
    // editor connects itself below.
    ShellCommands& sh = d->shell;
    // The path is not used. Only the kind picks the command: zip and RAR have their own, and every
    // other kind goes to viewarchive. All three are registered further down, and runCommand's
    // result is returned.
    sh.archiveViewer = [&w](const QString&, ArchiveKind kind) {
        return w.runCommand(kind == ArchiveKind::Zip   ? QStringLiteral("viewzip")
                            : kind == ArchiveKind::Rar ? QStringLiteral("viewrar")
                                                       : QStringLiteral("viewarchive"));
    };
    registerShellDialogs(sh);
    // Files the window opens go through the shell commands with the given working directory.
    w.openFileHook = [&sh](const QString& path, const QString& workdir) { sh.openFile(path, workdir); };
    w.registerCommand(QStringLiteral("edit"), [&sh] { sh.runeditor(true); });
    w.registerCommand(QStringLiteral("newfile"), [&sh] { sh.runeditor(false); });
    w.registerCommand(QStringLiteral("view"), [&sh] { sh.executeviewer(); });
    w.registerCommand(QStringLiteral("runparams"), [&sh] { sh.execwithparam(); });
    w.registerCommand(QStringLiteral("dosbox"), [&sh] { sh.dosbuttonClick(); });
    w.registerCommand(QStringLiteral("elevated"), [&sh] { sh.openElevated(); });
    w.registerCommand(QStringLiteral("createassoc"), [&sh] { sh.createAssociation(); });
    w.registerCommand(QStringLiteral("deleteassoc"), [&sh] { sh.deleteAssociation(); });
    w.registerCommand(QStringLiteral("desktopshortcut"), [&sh] { sh.createDesktopShortcut(); });
    w.registerCommand(QStringLiteral("systemproperties"), [&sh] { sh.systemProperties(); });
    w.registerCommand(QStringLiteral("addremove"), [&sh] { sh.addRemovePrograms(); });
    w.registerCommand(QStringLiteral("lookup"), [&sh] { sh.lookupFileName(); });
    w.registerCommand(QStringLiteral("explorer"), [&sh] { sh.explorer(); });
    w.registerCommand(QStringLiteral("openwith"), [&sh] { sh.openWithChooser(); });

    // Servers: "Connect to server..." (in "ZX Go to . . ."), "Disconnect"
    // on a server's drive tab.
    ServerCommands& servers = d->servers;
    // The wait window is set only when the user interface shows windows. Otherwise showWaitWindow
    // stays as ServerCommands has it.
    if (ui.showsWindows())
        servers.showWaitWindow = [&w](const QString& text, std::function<void()> cancel) {
            return connectingWindow(&w, text, std::move(cancel));
        };
    w.registerCommand(QStringLiteral("connectserver"), [&servers] { servers.connectToServer(); });

    // Configuration, skins, help and about.
    d->configHost.rename = d->rename;
    // The start skin is applied first, then the display settings, so the window shows both before
    // main calls show().
    d->configuration.applyStartSkin();
    w.applyDisplaySettings();
    w.registerCommand(QStringLiteral("config"), [this, &w] { d->configuration.run(&w); });
    w.registerCommand(QStringLiteral("quickref"), [this] { d->showhelpform(); });
    w.registerCommand(QStringLiteral("helpcontents"), [] { config::showHelp(config::kHelpContents); });
    w.registerCommand(QStringLiteral("helpbutton"), [this] {
        const QScreen* sc = QGuiApplication::primaryScreen();
        // A primary screen narrower than 800 pixels gets the help contents instead of the Quick
        // Reference form. With no screen found, the form is shown.
        if (sc && sc->geometry().width() < 800)
            config::showHelp(config::kHelpContents);
        else
            d->showhelpform();
    });
    w.registerCommand(QStringLiteral("about"), [this, &w] {
        // Any open rename box is closed before the modal About box opens.
        d->rename->quitrenamebox();
        config::TAboutBox box(config::readAboutFacts(), d->settings.hints, &w);
        box.exec();
    });

    // Zip and RAR archives: z, Ctrl+Z, Alt+Z, Enter with "ViewZips", the "ZX Zip/Rar functions" menu.
    archives::registerArchiveDialogs();
    archives::ArchiveCommands& arc = d->archives;
    // The stub is looked up beside the program's executable.
    arc.setSfxStub(archives::findSfxStub(QCoreApplication::applicationDirPath()));
    w.registerCommand(QStringLiteral("viewzip"), [&arc] { arc.viewzip(); });
    w.registerCommand(QStringLiteral("viewrar"), [&arc] { arc.viewrar(); });
    w.registerCommand(QStringLiteral("viewarchive"), [&arc] { arc.viewarchive(); });
    w.registerCommand(QStringLiteral("extractsame"), [&arc] { arc.myunzip('z'); });
    w.registerCommand(QStringLiteral("extractother"), [&arc] { arc.myunzip(26); });
    w.registerCommand(QStringLiteral("zipadd"), [&arc] { arc.Createazipfile1Click(); });
    w.registerCommand(QStringLiteral("testarchive"), [&arc] { arc.TestZipfileintegrity1Click(); });
    w.registerCommand(QStringLiteral("makesfx"), [&arc] { arc.MakeaZipfileintoaselfextractingexecutable1Click(); });
    // The close is refused while an archive is being read or written, with a message saying why.
    w.addCloseCheck([&arc, &ui] {
        if (!arc.busy())
            return true;
        ui.message(QStringLiteral("An archive is still being read or written. Let it finish, then close Zarvex."),
                   MsgKind::Information);
        return false;
    }, MainWindow::CloseCheck::Refusal);

    // Properties, drag and drop, the clipboard.
    registerDropMenu();
    // propsHost gets ops before the drop controller is built, so drops reach the file operations
    // from the start.
    d->propsHost.ops = d->ops.get();
    d->drops = std::make_unique<DropController>(d->propsHost, ui);
    for (int p = 1; p <= 3; ++p) {
        PanelView* v = w.getlistbox(p);
        // Each of the three panels gets its own drag and drop handler. The lambda maps a point in
        // the view to a row index.
        new PanelDragDrop(p, v, d->propsHost, *d->drops, [v](const QPoint& pt) { return v->indexAt(pt); });
    }
    PropsHost& props = d->propsHost;
    w.registerCommand(QStringLiteral("properties"), [&props, &ui, &w] { Properties(props, ui, &w); });
    w.registerCommand(QStringLiteral("dirproperties"), [&props, &ui, &w] { DirectoryProperties(props, ui, &w); });
    // The path is copied only when the active panel has a current entry. quoted chooses which form
    // filePathText gives.
    const auto copyPath = [&w](bool quoted) {
        if (w.model(w.activepanel()).currentEntry())
            QGuiApplication::clipboard()->setText(filePathText(w.currentfile(), quoted));
    };
    w.registerCommand(QStringLiteral("copypath"), [copyPath] { copyPath(false); });
    w.registerCommand(QStringLiteral("copypathquoted"), [copyPath] { copyPath(true); });
    // A right click on a drive tab: the desktop file manager's properties of
    // the drive's root when the setting is on and one answers; otherwise the
    // drive's facts.
    w.onDriveInfo = [&w, &servers](QChar letter) {
        // A server's tab: a menu with "Disconnect" beside the drive's facts.
        if (servers.isServer(letter)) {
            // The menu deletes itself when it closes. It pops up at the cursor and does not block.
            QMenu* menu = new QMenu(&w);
            menu->setObjectName(QStringLiteral("ServerTabMenu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction* off = menu->addAction(QStringLiteral("Disconnect"));
            QObject::connect(off, &QAction::triggered, &w, [&servers, letter] { servers.disconnect(letter); });
            QAction* info = menu->addAction(QStringLiteral("Drive information"));
            QObject::connect(info, &QAction::triggered, &w, [&w, letter] { w.DriveInfo(letter); });
            menu->popup(QCursor::pos());
            return;
        }
        const QString root = w.driveRoot(letter);
        // The drive's facts are shown straight away when the setting is off or the letter has no
        // root.
        if (!w.settings().winPropertiesDlg || root.isEmpty()) {
            w.DriveInfo(letter);
            return;
        }
        // The properties call answers later through a callback. QPointer makes the fallback to
        // DriveInfo run only if the window still exists.
        QPointer<MainWindow> self(&w);
        platform::showItemProperties({root}, &w, [self, letter](bool answered) {
            if (!answered && self)
                self->DriveInfo(letter);
        });
    };
    w.registerCommand(QStringLiteral("copynames"), [&props] {
        const int p = props.activePanel();
        const QString text = fileNamesText(props.entries(p), props.currentIndex(p));
        // An empty text leaves the clipboard as it was.
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
    });

    // The built-in editor, when "EditorProgram" names none (runeditor): e and
    // the Edit button on the current file, Ctrl+E on a new document; with
    // Shift and Ctrl held, the selected file's note file.
    registerMemoDialogs();
    d->memoSettings.width = settings.memoWidth;
    d->memoSettings.height = settings.memoHeight;
    // The font and its colour are taken only when a font name was stored. Otherwise MemoSettings
    // keeps its own defaults.
    if (!settings.editorFont.name.isEmpty()) {
        d->memoSettings.font = settings.editorFont.toFont();
        d->memoSettings.color = ColorTable::toQColor(settings.editorFont.color);
    }
    d->editors = std::make_unique<MemoEditors>(d->editorHost, d->editorUi, d->memoSettings, &w);
    // Tools, "&Check Spelling" and the File menu's printing entries.
    memo::attachSpellingAndPrinting(d->editorUi);
    // The modifiers are read when the editor opens, not taken from a key event. Both Shift and
    // Ctrl must be down.
    auto noteMode = [] {
        const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
        return (m & Qt::ShiftModifier) && (m & Qt::ControlModifier);
    };
    d->shell.builtInEditor = [this, noteMode](const QString& path) {
        // True when runmemo gave back an editor; a null result means the built-in editor did not
        // open the file.
        return d->editors->runmemo(path, noteMode()) != nullptr;
    };
    // This check is of the Question kind, and its result is whatever closeAll returns.
    w.addCloseCheck([this] { return d->editors->closeAll(); }, MainWindow::CloseCheck::Question);

    // saveSettings runs as one of the window's settings savers.
    w.addSettingsSaver([this] { saveSettings(); });
}

// The destructor is defined here, where Parts is a complete type, as std::unique_ptr<Parts>
// requires.
ProgramCommands::~ProgramCommands() = default;

void ProgramCommands::saveSettings()
{
    // Each subsystem's live values are copied back into the settings before they are written.
    d->settings.forgetPassword = d->encryption.forgetPassword();
    d->settings.forgetMinutes = int(d->encryption.forgetMinutes());
    d->settings.lastUserName = d->encryption.lastUserName();
    d->takeTreeOptions();
    // The tree file is written only when writeBackIfDirty finds the tree changed.
    d->tree.writeBackIfDirty(d->treeFile);
    d->settings.ffleft = d->findOptions.ffleft;
    d->settings.fftop = d->findOptions.fftop;
    d->settings.ffwidth = d->findOptions.ffwidth;
    d->settings.ffheight = d->findOptions.ffheight;
    d->settings.ffCaseSensitive = d->findOptions.caseSensitive;
    d->settings.ffRecursive = d->findOptions.recursive;
    d->settings.memoWidth = d->memoSettings.width;
    d->settings.memoHeight = d->memoSettings.height;
    // The colour field keeps what was read at start.
    d->settings.editorFont = FontRecord::fromFont(d->memoSettings.font, d->settings.editorFont.color);
}

DirectoryTree& ProgramCommands::tree()
{
    // The tree lives inside Parts, so the reference stays valid as long as this ProgramCommands
    // does.
    return d->tree;
}

}  // namespace zx

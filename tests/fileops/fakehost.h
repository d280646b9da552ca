/*
 * Implements FileOpsHost over plain panel records, indexed directly by panel number, that list
 * real directories through the program's own directory reader. The commands under test read and
 * change the panels through the overrides. Calls that change or refresh a panel, or touch the
 * tree, also append a line to calls, so a test can check which calls were made, in what order and
 * with what arguments. The tree list stands in for the directory tree cache and is changed only by
 * adddir, removedir and changename. A test sets panels up with list, select and tag before running
 * a command, and sets the public flags to choose the settings the host reports.
 */
#pragma once
// A main window stand-in for the file-operation commands: three panels that
// list real directories, and a record of every call the commands make.

#include "fileops/fileopshost.h"
#include "platform/dirlist.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace zx::test {

class FakeHost : public FileOpsHost {
public:
    // current is -1 when no entry is under the cursor; top is the first visible row; suspended
    // makes updatedrive return without re-reading.
    struct Panel {
        QString dir;
        QList<PanelEntry> entries;
        int current = -1;
        int top = 0;
        bool suspended = false;
    };
    // Panel numbers index this array with no bounds check, so slot 0 exists but
    // opendriveInNextFree only considers panels 1 to 3.
    Panel panels[4];
    int active = 1;
    QString start = QStringLiteral("/");
    QList<platform::Volume> vols;
    // Returned unchanged by recycleSetting, quickEmptyDirDel and showCaseOfFilenames.
    bool recycle = false, quickEmpty = true, showCase = true;
    QStringList calls;        // "updatedrive 2", "removedir /x", ...
    QStringList tree;         // paths known to the fake tree cache
    // Handed out as is by progressView and renameBoxParent; both stay null unless a test sets
    // them.
    ProgressView* view = nullptr;
    QWidget* boxParent = nullptr;

    // Volume A is always the root; B is added only when /dev/shm exists, so a machine without it
    // offers just A.
    FakeHost()
    {
        platform::Volume a;
        a.letter = QLatin1Char('A');
        a.root = QStringLiteral("/");
        a.fsType = QStringLiteral("ext4");
        vols << a;
        if (QFileInfo(QStringLiteral("/dev/shm")).isDir()) {
            platform::Volume b;
            b.letter = QLatin1Char('B');
            b.root = QStringLiteral("/dev/shm/");
            b.fsType = QStringLiteral("tmpfs");
            b.type = platform::DriveType::Ram;
            vols << b;
        }
    }

    // Lists dir into panel p: ".." first (except at "/"), directories, then files.
    void list(int p, const QString& dir)
    {
        // Reloads the panel from scratch: earlier tags are lost and the cursor goes back to the
        // first entry.
        Panel& pn = panels[p];
        pn.dir = dir;
        pn.entries.clear();
        // The program's own listing: names as on disk (bytes that are not
        // UTF-8 kept), attributes as the panels show them.
        std::vector<platform::RawEntry> raw;
        // Any status readDirectory returns is ignored; if it yields nothing, the panel holds just
        // ".." (or "." at "/").
        platform::readDirectory(dir, raw);
        // QString comparison is by UTF-16 code unit and case-sensitive, so "Zeta" sorts before
        // "alpha".
        std::sort(raw.begin(), raw.end(),
                  [](const platform::RawEntry& a, const platform::RawEntry& b) { return a.name < b.name; });
        QList<PanelEntry> dirs, files;
        for (const platform::RawEntry& r : raw) {
            // The reader's own "." and ".." are dropped; ".." is added below so that it always
            // comes first.
            if (r.name == QLatin1String(".") || r.name == QLatin1String(".."))
                continue;
            PanelEntry e;
            e.name = r.name;
            e.isdir = r.isdir;
            e.size = r.size;
            e.attr = r.attr;
            e.lastwrite = r.mtimeMs;
            (e.isdir ? dirs : files) << e;
        }
        if (dir != QLatin1String("/")) {
            PanelEntry up;
            up.name = QStringLiteral("..");
            up.isdir = true;
            dirs.prepend(up);
        }
        // Directories precede files, each group keeping the name order from the sort.
        pn.entries = dirs + files;
        // A panel never has zero entries; the "." placeholder matches the one removelistentry
        // leaves.
        if (pn.entries.isEmpty()) {
            PanelEntry dot;
            dot.name = QStringLiteral(".");
            dot.isdir = true;
            pn.entries << dot;
        }
        pn.current = 0;
    }
    // Linear search for an exact, case-sensitive name; -1 when absent.
    int indexOf(int p, const QString& name) const
    {
        for (int i = 0; i < panels[p].entries.size(); ++i)
            if (panels[p].entries[i].name == name)
                return i;
        return -1;
    }
    // An unknown name leaves the panel with no current entry (-1).
    void select(int p, const QString& name) { panels[p].current = indexOf(p, name); }
    // The name must be listed in panel p.
    void tag(int p, const QString& name) { panels[p].entries[indexOf(p, name)].tagged = true; }
    QStringList names(int p) const
    {
        QStringList out;
        for (const auto& e : panels[p].entries)
            out << e.name;
        return out;
    }

    int activePanel() const override { return active; }
    QString panelDir(int p) const override { return panels[p].dir; }
    QList<PanelEntry> entries(int p) const override { return panels[p].entries; }
    int currentIndex(int p) const override { return panels[p].current; }
    void setCurrentIndex(int p, int i) override { panels[p].current = i; }
    void setTagged(int p, int i, bool t) override { panels[p].entries[i].tagged = t; }
    // Keeps the cursor on the same entry where it can. With cursor 5 in 8 entries: removing 2
    // gives 4, removing 7 keeps 5, removing 5 keeps 5, which is now the following entry; with
    // cursor 5 as the last of 6, removing it gives 4.
    void removelistentry(int p, int index) override
    {
        calls << QStringLiteral("removelistentry %1 %2").arg(p).arg(index);
        Panel& pn = panels[p];
        const int cur = pn.current;
        pn.entries.removeAt(index);
        // An emptied panel gets the "." placeholder, and the cursor goes onto it.
        if (pn.entries.isEmpty()) {
            PanelEntry dot;
            dot.name = QStringLiteral(".");
            dot.isdir = true;
            pn.entries << dot;
            pn.current = 0;
            return;
        }
        pn.current = cur;
        if (index >= pn.entries.size())
            pn.current = int(pn.entries.size()) - 1;
        else if (index < cur)
            --pn.current;
        // The clamp also catches a cursor that was -1, which ends on entry 0.
        pn.current = std::max(0, std::min(pn.current, int(pn.entries.size()) - 1));
    }
    void setEntryName(int p, int i, const QString& name) override
    {
        calls << QStringLiteral("setEntryName %1 %2 %3").arg(p).arg(i).arg(name);
        panels[p].entries[i].name = name;
    }
    void insertEntry(int p, int i, const PanelEntry& e) override
    {
        calls << QStringLiteral("insertEntry %1 %2 %3").arg(p).arg(i).arg(e.name);
        panels[p].entries.insert(i, e);
    }
    int topIndex(int p) const override { return panels[p].top; }
    void setTopIndex(int p, int i) override { panels[p].top = i; }
    // Every panel reports 20 visible rows.
    int visibleRows(int) const override { return 20; }
    // Recorded even while suspended. Re-reads the directory and puts the cursor back on the same
    // name; if that name is gone, the old index is kept within range, e.g. cursor 4 over a list
    // now of 3 entries lands on 2, and -1 becomes 0.
    void updatedrive(int p) override
    {
        calls << QStringLiteral("updatedrive %1").arg(p);
        if (panels[p].suspended || panels[p].dir.isEmpty())
            return;
        const QString name = panels[p].current >= 0 && panels[p].current < panels[p].entries.size()
                                 ? panels[p].entries[panels[p].current].name
                                 : QString();
        const int cur = panels[p].current;
        list(p, panels[p].dir);
        const int i = indexOf(p, name);
        panels[p].current = i >= 0 ? i : std::min(std::max(cur, 0), int(panels[p].entries.size()) - 1);
    }
    // Recorded, then the panel shows dir with the cursor on its first entry.
    void fillb(int p, const QString& dir) override
    {
        calls << QStringLiteral("fillb %1 %2").arg(p).arg(dir);
        list(p, dir);
    }
    // Only updatedrive looks at the suspended flag.
    void disableupdating(int p) override
    {
        calls << QStringLiteral("disableupdating %1").arg(p);
        panels[p].suspended = true;
    }
    void enableupdating(int p) override
    {
        calls << QStringLiteral("enableupdating %1").arg(p);
        panels[p].suspended = false;
    }
    // Takes the first of panels 1 to 3 that is not active and has no directory. With panel 1
    // active and panel 2 listed, panel 3 is returned. An unknown letter still returns that panel,
    // left empty; 0 means none was free.
    int opendriveInNextFree(QChar letter) override
    {
        calls << QStringLiteral("opendrive %1").arg(letter);
        for (int p = 1; p <= 3; ++p) {
            if (p != active && panels[p].dir.isEmpty()) {
                const platform::Volume* v = platform::volumeOfLetter(vols, letter);
                if (v)
                    list(p, v->root);
                return p;
            }
        }
        return 0;
    }
    // Not recorded in calls.
    void setactive(int p, int index) override
    {
        active = p;
        panels[p].current = index;
    }
    QString startDir() const override { return start; }
    QList<platform::Volume> volumes() const override { return vols; }
    void drawhighlightbar(int) override {}
    void updatedrivespaceindicators() override { calls << QStringLiteral("updatedrivespaceindicators"); }
    void focusactivepanel() override { calls << QStringLiteral("focusactivepanel"); }
    bool recycleSetting() const override { return recycle; }
    bool quickEmptyDirDel() const override { return quickEmpty; }
    bool showCaseOfFilenames() const override { return showCase; }
    // Appended even when already present, so the tree can hold duplicates.
    void adddir(const QString& parent, const QString& name) override
    {
        calls << QStringLiteral("adddir ") + platform::makefullname(parent, name);
        tree << platform::makefullname(parent, name);
    }
    // Removes every exact match only; entries below path stay in the tree.
    void removedir(const QString& path) override
    {
        calls << QStringLiteral("removedir ") + path;
        tree.removeAll(path);
    }
    // Only the first exact match changes: "/a/b" renamed to "c" becomes "/a/c". A path not in the
    // tree is only recorded.
    void changename(const QString& oldPath, const QString& newName) override
    {
        calls << QStringLiteral("changename ") + oldPath + QStringLiteral(" -> ") + newName;
        const int i = int(tree.indexOf(oldPath));
        if (i >= 0)
            tree[i] = QFileInfo(oldPath).absolutePath() + QLatin1Char('/') + newName;
    }
    bool findintree(const QString& path) override { return tree.contains(path); }
    ProgressView* progressView() override { return view; }
    QWidget* renameBoxParent() override { return boxParent; }
    // Fixed geometry, whatever the panel: row i starts at y = 40 + 18 * i, so row 2 is at y 76.
    QRect rowRect(int, int index) const override { return QRect(10, 40 + index * 18, 200, 18); }
    int nameOffset(int) const override { return 15; }
};

}  // namespace zx::test

#pragma once
// The logic of the "File properties" window: its texts, and the change of
// attributes that "OK" makes for the entry or for the panel's tagged entries.
//
// Attributes on Linux: R means the owner may not write, and changing it
// changes the write permission bits; H (a name starting with "."), S (a
// device node) and A (never set) are shown but cannot be changed.

#include "ui/offthread.h"
#include "ui/userinterface.h"
#include "fileops/fileopshost.h"
#include "fileops/permissions.h"

#include <QString>
#include <sys/types.h>
#include <functional>

namespace zx {

class PropsHost;

// The archive bit beside the EntryAttr bits (never set on Linux).
constexpr quint32 kAttrArchive = 0x20;

// The size line: "1,234 bytes", or "1024001 kb" above 1,048,576,000 bytes;
// then "  (1.5 Mb)" when the megabytes round to 1 or more.
QString dirsizeText(qint64 bytes);
// The counts line: "(Contains 3 files, 2 folders)".
QString countsText(qint64 files, qint64 folders);
// The line under the counts when some directories could not be read.
QString unreadableText(qint64 unreadable);

// The four check boxes.
struct AttrBoxes {
    bool readOnly = false;
    bool archive = false;
    bool system = false;
    bool hidden = false;
};
AttrBoxes boxesFromAttr(quint32 attr);
// attr with R, A, S and H taken from the boxes; the other bits stay.
quint32 attributesFromBoxes(quint32 attr, const AttrBoxes& boxes);

// Gives path the read-only state: set, nobody may write it; cleared, the
// write bits it had before it was set here come back (while its mode is
// still the one set then), otherwise those the umask allows to whoever may
// read it, and always the owner's. Returns 0 or the errno of the failure.
// Any thread.
int setReadOnly(const QString& path, bool readOnly);
// The process's umask, read without changing it.
mode_t processUmask();
// mode with the write bits clearing Read Only gives under umask.
mode_t writableMode(mode_t mode, mode_t umask);

// The fixed lines of the window for one entry of the directory dir.
struct PropertiesText {
    QString caption;    // "File properties"
    QString fileName;   // "File name: ..."
    QString dosName;    // "DOS name: ..."
    QString path;       // "Path: ..."
    QString date;       // "Modified: ..."
};
PropertiesText propertiesText(const PanelEntry& entry, const QString& dir, bool showCase);

// Applies the check boxes when "OK" is pressed in the window opened for
// `entry` of `panel`, which then listed `dir` (panel 0: an entry of no
// panel, such as a panel's own directory). The window stays bound to that
// entry: "all tagged" means the panel's tagged entries while the panel still
// lists dir. Asks "Apply changes to all tagged files?" when more than one is
// tagged; writes nothing when the boxes are unchanged; reports failures and
// stores the new attributes of the changed entries in the panel.
class AttributeChange {
public:
    AttributeChange(PropsHost& host, UserInterface& ui, int panel, QString dir, PanelEntry entry);

    // perms: the permission bits the user changed in the window (the Read
    // Only box is one view of the owner's write bit). Empty: only the Read
    // Only box counts, as set or cleared write bits. Failures are reported
    // with the Part's message and, under it, the entries that failed.
    void apply(const AttrBoxes& boxes, const PermissionChange& perms = {});

    // Runs the permission changes off the user-interface thread and returns
    // when they are done (the window keeps painting meanwhile). Tests may
    // run them directly.
    std::function<void(const std::function<void()>&)> offUiThread;

private:
    PropsHost& host_;
    UserInterface& ui_;
    int panel_;
    QString dir_;
    PanelEntry entry_;
};

}  // namespace zx

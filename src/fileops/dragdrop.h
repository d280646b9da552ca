#pragma once
// Drag and drop of entries, and the texts the clipboard commands put on the
// clipboard. Logic only: the panels' views turn mouse and drop events into
// these calls.
//
// A drag out of a panel offers the full paths of the tagged entries (or of
// the current one) as file URLs (text/uri-list), for copying only. A drop
// on a panel, from a panel or from another program, asks in the drop menu
// what to do: "Copy", "Move", "Change to directory (Locate)" or "Cancel".
// Copy and Move go through the copy and move engine, so its questions,
// progress and checks (a file onto itself, a directory into itself) apply.

#include "ui/userinterface.h"
#include "fileops/fileopshost.h"

#include <QStringList>

class QMimeData;

namespace zx {

class PropsHost;

// The question id of the drop menu and its buttons.
inline const QString kAskDropMenu = QStringLiteral("dropmenu");
enum DropChoice { DropCopy = 0, DropMove, DropLocate, DropCancel };

// Full paths a drag out of a panel offers: the tagged entries in list order,
// else the current entry; navigational entries never. Empty: no drag.
QStringList dragPaths(const QString& dir, const QList<PanelEntry>& entries, int current);

// The data of a drag: the paths as file URLs (byte for byte, whatever the
// names' encoding) and, for programs that take only text, one path a line.
QMimeData* mimeDataForPaths(const QStringList& paths);
// The local paths among dropped data's URLs; empty when it holds none.
QStringList pathsFromMimeData(const QMimeData* data);

// The text "Copy file path to clipboard" puts on the clipboard (with Shift:
// in double quotes).
QString filePathText(const QString& path, bool quoted);
// The text "Copy file names to clipboard" puts on the clipboard: the tagged
// entries' names, each ending a line, in list order; else the current
// entry's name alone.
QString fileNamesText(const QList<PanelEntry>& entries, int current);

// Where a drop lands. row: the index of the entry under the cursor, the
// entry count for the free area below the rows, -1 elsewhere over the panel
// (its scroll bar): the panel's directory then, never an earlier drop's.
struct DropTarget {
    QString destDir;   // empty when refused
    QString refusal;   // the message shown instead
};
DropTarget droptarget(const QString& panelDir, const QList<PanelEntry>& entries, int row, const QStringList& paths);

class DropController {
public:
    DropController(PropsHost& host, UserInterface& ui);

    // DropFileTarget1Drop: paths dropped on `row` of `panel` (0: not over a
    // panel). Shows the refusal or the drop menu and does what was chosen.
    void DropFileTarget1Drop(int panel, int row, const QStringList& paths);

    // The panel on which the last drop landed ("Change to directory (Locate)"
    // lists there).
    int locatepanel() const { return locatepanel_; }

private:
    void Changetodirectory1Click();

    PropsHost& host_;
    UserInterface& ui_;
    QStringList transferList_;
    int locatepanel_ = 0;
};

}  // namespace zx

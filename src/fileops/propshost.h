#pragma once
// What the properties window, drag and drop and the clipboard commands need
// from the main window and its panels.
//
// The main window implements this interface once (src/app/wiring.cpp).
// Panels are numbered 1 (left), 2 (middle), 3 (right). Every call is made on
// the user-interface thread.

#include "fileops/fileopshost.h"

#include <QList>
#include <QString>

namespace zx {

class PropsHost {
public:
    virtual ~PropsHost() = default;

    virtual int activePanel() const = 0;
    // The listed directory; empty when the panel has none.
    virtual QString panelDir(int panel) const = 0;
    // The entries with their names on disk.
    virtual QList<PanelEntry> entries(int panel) const = 0;
    // Index of the current entry; -1 when none.
    virtual int currentIndex(int panel) const = 0;

    // Stores an entry's new attributes after a change and redraws the
    // information line.
    virtual void setEntryAttr(int panel, int index, quint32 attr) = 0;
    virtual void drawhighlightbar(int panel) = 0;

    // Lists dir in a panel with the entry `name` current (the drop menu's
    // "Change to directory (Locate)"), then gives that panel the focus.
    virtual void locate(int panel, const QString& dir, const QString& name) = 0;
    // Makes a panel the active one and gives it the focus.
    virtual void activate(int panel) = 0;

    // Copies or moves dropped paths into destDir shown by destPanel, through
    // the copy and move engine.
    virtual void dropfiles(const QStringList& paths, int destPanel, const QString& destDir, bool move) = 0;

    // --- Settings -----------------------------------------------------------
    virtual bool winPropertiesDlg() const = 0;      // "WinPropertiesDlg"
    virtual bool showCaseOfFilenames() const = 0;   // "ShowCaseOfFilenames"
};

}  // namespace zx

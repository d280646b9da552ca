#pragma once
// What opening, running and the desktop commands need from the main window
// and its panels. The main window implements this once (src/app/wiring.cpp).
// Panels are numbered 1 (left), 2 (middle), 3 (right); every call is made on
// the user-interface thread.

#include <QString>
#include <QStringList>

namespace zx {

class ShellHost {
public:
    virtual ~ShellHost() = default;

    virtual int activePanel() const = 0;
    // The listed directory; empty when the panel has none.
    virtual QString panelDir(int panel) const = 0;
    // The current entry's name as it is on disk; false when the panel has none.
    virtual bool currentEntry(int panel, QString* name, bool* isdir) const = 0;

    // Redraws and focus after a command.
    virtual void drawhighlightbar(int panel) = 0;
    virtual void focusactivepanel() = 0;
    virtual void updatedrivespaceindicators() = 0;
    // The rename box gives up before the command box opens.
    virtual void quitrenamebox() {}

    // Settings ("EditorProgram", "ViewerProgram", "ViewZips", "PauseInDos").
    virtual QString editorProgram() const = 0;
    virtual QString viewerProgram() const = 0;
    virtual bool viewZips() const = 0;
    virtual bool pauseInDos() const = 0;
    virtual void setPauseInDos(bool on) = 0;
    // The per-user data folder (ZXtemp.sh).
    virtual QString dataDir() const = 0;
    // Where the companion viewer zxview may be (see platform::companionProgramPlaces).
    virtual QStringList companionViewerPlaces() const;
};

}  // namespace zx

#pragma once
// What the archive commands need from the main window and its panels.
//
// The program implements this once (src/app/wiring.cpp); tests implement it
// with a fake. Panels are numbered 1 (left), 2 (middle), 3 (right). Every
// call is made on the user-interface thread.

#include <QList>
#include <QString>

class QWidget;

namespace zx::archives {

// One row of a panel as the archive commands see it.
struct ArchivePanelEntry {
    QString name;      // as on disk
    bool isdir = false;
    bool tagged = false;
};

class ArchiveHost {
public:
    virtual ~ArchiveHost() = default;

    virtual int activePanel() const = 0;
    // The listed directory; empty when the panel has none.
    virtual QString panelDir(int panel) const = 0;
    virtual QList<ArchivePanelEntry> entries(int panel) const = 0;
    // Index of the current entry; -1 when none.
    virtual int currentIndex(int panel) const = 0;

    // Suspends / resumes the change-driven re-listing of a panel; re-lists it.
    virtual void disableupdating(int panel) = 0;
    virtual void enableupdating(int panel) = 0;
    virtual void updatedrive(int panel) = 0;
    // Tells the directory tree cache about a new directory.
    virtual void adddir(const QString& parentPath, const QString& name) = 0;
    virtual void drawhighlightbar(int panel) = 0;
    virtual void focusactivepanel() = 0;

    // viewordfile: shows a file with the configured viewer.
    virtual void viewFile(const QString& path) = 0;
    // ExFile: opens or runs a file with its associated program.
    virtual void openFile(const QString& path, const QString& workdir) = 0;

    // The archive window's saved position ("zipleft", "ziptop"; -10000: never placed).
    virtual int zipleft() const = 0;
    virtual int ziptop() const = 0;
    virtual void setZipPosition(int left, int top) = 0;

    // The main window (dialogs are placed over it); null in tests.
    virtual QWidget* mainWindow() const { return nullptr; }
};

}  // namespace zx::archives

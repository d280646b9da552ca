#pragma once
// Opening the find files window from the main window: it keeps one
// FindFilesLauncher and calls onKeyF() for the key f and onCtrlF() for
// Ctrl+F (and for the "Find files   (F)" menu entry and the "system search"
// setting, which open this window on Linux). At most one window exists.

#include "search/findform.h"

#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace zx {

class UserInterface;

// Opens the one find files window for the main window's keys.
class FindFilesLauncher {
public:
    FindFilesLauncher(FindHost& host, UserInterface& ui, FindOptions& options, QWidget* parent = nullptr);

    // Key f: creates the window over the active panel's directory when none
    // exists, then shows it.
    Tfilefindform* onKeyF(const QString& activeDir);
    // Ctrl+F: shows the window when it exists; otherwise creates it over the
    // root of the active panel's volume with "Search subfolders" checked.
    Tfilefindform* onCtrlF(const QString& volumeRoot);

    Tfilefindform* window() const { return form_; }

    // The system's search: f and Ctrl+F with "WindowsFileFind" on, and the
    // menu's "Find files   (F)". Starts the desktop's own search tool on dir
    // (see platform/searchtool.h); it is looked for and started on a thread
    // of its own. When none is installed, or it cannot start, this window
    // opens instead, as Ctrl+F (asRoot) or f opens it.
    void systemSearch(const QString& dir, bool asRoot);
    // System searches whose outcome has not come back yet.
    int pendingSystemSearches() const { return pending_; }
    // Tests: what starts the desktop's tool (called on that thread; true
    // when a tool runs).
    void setDesktopSearchStarter(std::function<bool(const QString& dir)> starter);

private:
    Tfilefindform* create(const QString& dir);

    FindHost& host_;
    UserInterface& ui_;
    FindOptions& opts_;
    QWidget* parent_;
    QPointer<Tfilefindform> form_;
    std::function<bool(const QString& dir)> starter_;
    int pending_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);   // outlived by the threads' answers
};

}  // namespace zx

// The main window's own commands: moving in and between panels, entering and
// leaving directories, drives and favourites, tagging, sorting, re-listing,
// the window sizes and quitting. Each is registered by id; the key map and
// the buttons reach them through that id.
#include "mainform/mainwindow.h"

#include "mainform/panelview.h"

#include <QStandardPaths>

namespace zx {

namespace {

// Shows a message instead of moving when the favourite is unset, naming the second favourite only
// when `which` is 2; for example, an empty path with `which` 2 gives "Set your second favorite
// directory in the Config screen".
void gotofavoritedirectory(MainWindow& w, const QString& path, int panel, int which)
{
    if (path.isEmpty()) {
        w.amsg(QStringLiteral("Set your ") + (which == 2 ? QStringLiteral("second ") : QString()) +
               QStringLiteral("favorite directory in the Config screen"));
        return;
    }
    // Opens the drive that holds the path, listing the path itself in the given panel; a path that
    // is not a directory only gets a message.
    if (w.nameisadirectory(path))
        w.opendrive(w.driveLetterOf(path), path, panel);
    else
        w.amsg(path + QStringLiteral(" is not a directory"));
}

void gotomydocuments(MainWindow& w, int panel)
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Unlike the favourites, a documents location that is not a directory is ignored without any
    // message.
    if (w.nameisadirectory(docs))
        w.opendrive(w.driveLetterOf(docs), docs, panel);
}

}  // namespace

void registerNavigationCommands(MainWindow& w)
{
    // Looks up the active panel each time a command runs, so every command acts on whichever panel
    // is active then, not at registration.
    auto active = [&w]() -> Panel& { return w.panel(w.activepanel()); };
    // Each movement command hands its operation to the active panel's moveCurrent, which applies
    // it to the model, redraws the view and reports the new current entry.
    auto move = [&w, active](const QString& id, std::function<void(PanelModel&)> op) {
        w.registerCommand(id, [active, op] { active().moveCurrent(op); });
    };
    w.registerCommand(QStringLiteral("open"), [&w] { w.Openfile(w.activepanel()); });
    w.registerCommand(QStringLiteral("root"), [&w, active] {
        Panel& p = active();
        if (!p.listed())
            return;
        // Emptying the history first means a later "back" from the root finds no slot to restore
        // its bar position from.
        p.model().st.historycount = 0;
        // Passing false for keepPosition puts the bar and the top row back at the start of the
        // root listing.
        p.fillb(w.driveRoot(w.driveLetterOf(p.dir())), false);
    });
    w.registerCommand(QStringLiteral("quit"), [&w] { w.quit(); });
    move(QStringLiteral("up"), [](PanelModel& m) { m.moveUp(false); });
    move(QStringLiteral("down"), [](PanelModel& m) { m.moveDown(false); });
    move(QStringLiteral("tagup"), [](PanelModel& m) { m.moveUp(true); });
    move(QStringLiteral("tagdown"), [](PanelModel& m) { m.moveDown(true); });
    move(QStringLiteral("pageup"), [](PanelModel& m) { m.pageUp(); });
    move(QStringLiteral("pagedown"), [](PanelModel& m) { m.pageDown(); });
    move(QStringLiteral("home"), [](PanelModel& m) { m.home(); });
    move(QStringLiteral("end"), [](PanelModel& m) { m.end(); });
    move(QStringLiteral("first"), [](PanelModel& m) { m.ctrlHome(); });
    move(QStringLiteral("last"), [](PanelModel& m) { m.ctrlEnd(); });
    // The bar goes to row 0 only when the list has entries; the top is then clamped and forced to
    // 0 so the first row is shown.
    move(QStringLiteral("top"), [](PanelModel& m) {
        if (m.count() > 0)
            m.current = 0;
        m.clampTop();
        if (m.top > 0)
            m.top = 0;
    });
    move(QStringLiteral("lastdir"), [](PanelModel& m) { m.ctrlDown(); });
    w.registerCommand(QStringLiteral("goleft"), [&w] { w.goleft(); });
    w.registerCommand(QStringLiteral("goright"), [&w] { w.goright(); });
    // Lists the parent of the current directory and restores the row saved in the history, if
    // there is one; an unlisted panel does nothing.
    w.registerCommand(QStringLiteral("back"), [active] {
        Panel& p = active();
        if (p.listed())
            p.backadir(p.dir());
    });
    w.registerCommand(QStringLiteral("relist"), [active] {
        if (active().listed())
            active().updatedrive();
    });
    w.registerCommand(QStringLiteral("refresh"), [&w] { w.refresh(); });
    w.registerCommand(QStringLiteral("sort"), [&w] { w.SortbuttonClick(); });
    w.registerCommand(QStringLiteral("untag"), [active] {
        active().model().untagall();
        active().redraw();
    });
    w.registerCommand(QStringLiteral("tagall"), [active] {
        active().model().tagAllFiles();
        active().redraw();
    });
    // Registers eight commands, "drive:A" to "drive:H"; the letter is captured by value so each
    // command keeps its own drive.
    for (char c = 'A'; c <= 'H'; ++c) {
        const QChar letter = QLatin1Char(c);
        w.registerCommand(QStringLiteral("drive:") + letter, [&w, active, letter] {
            active().model().redrawpending = true;
            w.opendrive(letter, QString(), 0);
        });
    }
    w.registerCommand(QStringLiteral("favorite1"), [&w] {
        gotofavoritedirectory(w, w.settings().favoriteDirectory, w.activepanel(), 1);
    });
    w.registerCommand(QStringLiteral("favorite2"), [&w] {
        gotofavoritedirectory(w, w.settings().favoriteDirectory2, w.activepanel(), 2);
    });
    // Passes panel 0 instead of the active panel, as "mydocuments" does, and always uses the first
    // favourite.
    w.registerCommand(QStringLiteral("favoritenextfree"),
                      [&w] { gotofavoritedirectory(w, w.settings().favoriteDirectory, 0, 1); });
    w.registerCommand(QStringLiteral("mydocuments"), [&w] { gotomydocuments(w, 0); });
    w.registerCommand(QStringLiteral("shrink"), [&w] { w.shrinkwindow(); });
    w.registerCommand(QStringLiteral("grow"), [&w] { w.growwindow(); });
    w.registerCommand(QStringLiteral("deletehint"), [&w] {
        w.amsg(QStringLiteral("Press \"Del\" or \"D\" to delete a file quickly. Or\r\"Ctrl-Del\" or \"Ctrl-D\" to send "
                              "file to the recycle bin."));
    });
}

}  // namespace zx

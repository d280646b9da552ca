// The main window's mouse: clicks on the panels' rows (choosing, tagging,
// opening, the right-click menu) and the mouse trails (the row under the
// pointer is highlighted and, after a pause, becomes the current entry).
#include "mainform/mainwindow.h"

#include "mainform/contextmenu.h"
#include "mainform/panelview.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

namespace zx {

// Handles a button press on a panel's list. It records the row under the pointer in
// mouseDownEntry_ (negative when off the rows), focuses the view, then makes the panel active and
// its current row the pressed one. The modifiers are compared with ==, so only Alt alone, Ctrl
// alone or Shift alone with the left button do extra work; combinations such as Ctrl+Shift only
// move the current row.
void MainWindow::mdown(PanelView* v, QMouseEvent* e)
{
    const int p = v->panel();
    if (beforeUserAction)
        beforeUserAction();
    const int i = v->indexAt(e->position().toPoint());
    mouseDownEntry_ = i;
    v->setFocus();
    if (i < 0)
        return;
    if (p != activepanel_)
        setactive(activepanel_, p);
    PanelModel& m = model(p);
    m.current = i;
    v->refreshView();
    drawhighlightbar(p);
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (mods == Qt::AltModifier) {
        runCommand(QStringLiteral("runparams"));
    } else if (mods == Qt::ControlModifier) {
        // ctrlwatch_ stays set until m_over sees Ctrl released; timer2Tick toggles the current tag
        // again if it is still set while Ctrl is held. Stopping timer2_ keeps a pending hover
        // selection from moving the current row away from the clicked one.
        ctrlwatch_ = true;
        timer2_.stop();
        m.toggleTag(i);
        v->refreshView();
        drawdirinfolabel(p);
    } else if (mods == Qt::ShiftModifier && e->button() == Qt::LeftButton) {
        // The first Shift-click clears all tags, sets the anchor and tags that row; a second
        // Shift-click, while the anchor row is still tagged, tags the whole range and clears the
        // anchor. Example: Shift-click row 3 gives anchor 3 with row 3 tagged, then Shift-click
        // row 7 calls tagRange(3, 7) and the anchor becomes -1.
        if (m.valid(m.st.anchor) && m.entries[m.st.anchor].tagged) {
            m.tagRange(m.st.anchor, i);
            m.st.anchor = -1;
        } else {
            m.untagall();
            m.st.anchor = i;
            m.toggleTag(i);
        }
        v->refreshView();
        drawdirinfolabel(p);
    }
}

// Acts only when no modifier is held, or when Shift is held with the right button; Ctrl and Alt
// presses were already handled in mdown.
void MainWindow::mymouseup(PanelView* v, QMouseEvent* e)
{
    mouseDownEntry_ = -1;
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (mods & (Qt::ControlModifier | Qt::AltModifier))
        return;
    if ((mods & Qt::ShiftModifier) && e->button() != Qt::RightButton)
        return;
    const int p = v->panel();
    const int i = v->indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && i >= 0) {
        stopnotify(p);
        PanelModel& m = model(p);
        // The first 16 pixels of a row are its tag column: a left click there toggles the tag
        // instead of opening the entry.
        if (e->position().x() < 16) {
            m.toggleTag(i);
            v->refreshView();
            drawdirinfolabel(p);
        } else if (settings_.singleClick) {
            Openfile(p);
        } else {
            // Without single-click opening, a release only redraws the bar; opening is left to
            // dblclick.
            drawhighlightbar(p);
        }
    } else if (e->button() == Qt::RightButton) {
        if (i >= 0) {
            showContextMenu(p, e->globalPosition().toPoint(), true);
            drawhighlightbar(activepanel_);
        } else if (!model(p).st.dir.isEmpty()) {
            // The directory's menu acts on the panel it was opened on.
            if (p != activepanel_)
                setactive(activepanel_, p);
            showContextMenu(p, e->globalPosition().toPoint(), false);
        }
    }
}

void MainWindow::dblclick(PanelView* v, QMouseEvent* e)
{
    // Uses activepanel_, which mdown has already switched to the clicked panel when the press
    // landed on a row.
    if (!settings_.singleClick && e->button() == Qt::LeftButton && v->indexAt(e->position().toPoint()) >= 0)
        Openfile(activepanel_);
}

void MainWindow::showContextMenu(int panel, const QPoint& globalPos, bool onEntry)
{
    // A panel number outside 1 to 3 falls back to panel 1.
    const int p = (panel >= 1 && panel <= 3) ? panel : 1;
    const PanelModel& m = model(p);
    MenuTarget t;
    if (onEntry) {
        t.paths = selectedPaths(p);
        const Entry* e = m.currentEntry();
        t.isDirectory = e && e->isdir;
        // One flag per tagged entry, skipping the back-directory row; when nothing is tagged, the
        // current entry alone is used unless it is the back-directory row.
        for (int i = 0; i < m.count(); ++i)
            if (m.entries[i].tagged && !m.backdir(i))
                t.pathIsDir << m.entries[i].isdir;
        if (t.pathIsDir.isEmpty() && e && !m.backdir(m.current))
            t.pathIsDir << e->isdir;
    } else {
        t.paths = {m.st.dir};
        t.pathIsDir = {true};
        t.isDirectory = true;
        t.panelDirectory = true;
    }
    QMenu* menu = buildContextMenu(*this, t, this);
    // When menuHook is set, the menu is handed to it instead of being shown with exec; either way
    // it is deleted later.
    if (menuHook)
        menuHook(menu);
    else
        menu->exec(globalPos);
    menu->deleteLater();
}

// ---------------------------------------------------------------- mouse trails

void MainWindow::m_over(PanelView* v, QMouseEvent* e)
{
    const int p = v->panel();
    PanelModel& m = model(p);
    // While a button stays held after a press on a row, the current row is pinned to the pressed
    // row even as the pointer moves; once no button is held, the pin is dropped.
    if (mouseDownEntry_ >= 0) {
        if (e->buttons() & (Qt::LeftButton | Qt::RightButton)) {
            if (m.current != mouseDownEntry_ && m.valid(mouseDownEntry_)) {
                m.current = mouseDownEntry_;
                v->refreshView();
                drawhighlightbar(p);
            }
        } else {
            mouseDownEntry_ = -1;
        }
    }
    if (ctrlwatch_ && !(e->modifiers() & Qt::ControlModifier))
        ctrlwatch_ = false;
    const int i = v->indexAt(e->position().toPoint());
    // Hover tracking needs mouse trails on, no listing in progress, a row under the pointer and no
    // text box open.
    if (settings_.mouseTrails && !listingbusy_ && i >= 0 && !textBoxOpen()) {
        // Each new hover row restarts timer2_, so timer2Tick makes the row current only after the
        // pointer rests on it.
        if (i != m.hoverindex) {
            m.hoverindex = i;
            v->viewport()->update();
            hoverPanel_ = p;
            hoverEntry_ = i;
            timer2_.start();
        }
        const QPoint pos = e->globalPosition().toPoint();
        // The panel under the pointer takes focus and becomes active only on real movement of the
        // global position, not on repeated events at the same spot.
        if (!v->hasFocus() && pos != lastMouse_) {
            timer2_.stop();
            v->setFocus();
            if (p != activepanel_)
                setactive(activepanel_, p);
        }
        lastMouse_ = pos;
    }
}

void MainWindow::mouseLeftList(PanelView* v)
{
    // The pointer left the list (over a label, the space bar or out of the
    // window): its hover row goes, and so does the pending hover selection.
    PanelModel& m = model(v->panel());
    if (m.hoverindex >= 0) {
        m.hoverindex = -1;
        v->viewport()->update();
    }
    if (hoverPanel_ == v->panel())
        hoverEntry_ = -1;
}

// Clears the hover row on every panel; the window's own mouseMoveEvent calls it.
void MainWindow::ridhighlight()
{
    for (Panel* p : panels())
        if (p->model().hoverindex >= 0) {
            p->model().hoverindex = -1;
            p->view()->viewport()->update();
        }
}

void MainWindow::mouseMoveEvent(QMouseEvent* e)
{
    ridhighlight();
    QWidget::mouseMoveEvent(e);
}

void MainWindow::timer2Tick()
{
    if (textBoxOpen()) {   // the hover selection waits until the box closes
        timer2_.stop();
        return;
    }
    const bool ctrlHeld = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    PanelModel& a = model(activepanel_);
    // The hover selection applies only when the hovered panel is the active one and the pointer is
    // still on the same row; with Ctrl held, that row is also tagged or untagged.
    if (hoverPanel_ == activepanel_ && hoverEntry_ != -1 && hoverEntry_ == a.hoverindex) {
        a.redrawpending = true;
        a.current = hoverEntry_;
        if (ctrlHeld)
            a.toggleTag(a.current);
        hoverEntry_ = -1;
        getlistbox(activepanel_)->refreshView();
        drawhighlightbar(activepanel_);
        drawdirinfolabel(activepanel_);
        timer2_.stop();
        return;
    }
    // Otherwise, a Ctrl-click's pending toggle runs once on the current row if Ctrl is still held.
    if (ctrlwatch_ && ctrlHeld) {
        ctrlwatch_ = false;
        a.toggleTag(a.current);
        getlistbox(activepanel_)->refreshView();
        drawhighlightbar(activepanel_);
        drawdirinfolabel(activepanel_);
        timer2_.stop();
    }
}

}  // namespace zx

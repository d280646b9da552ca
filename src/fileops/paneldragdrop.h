#pragma once
// Makes a panel's list a source and a target of file drag and drop, and
// shows the drop menu.
//
// PanelDragDrop watches the list's viewport: a drag that starts on an entry
// offers the tagged entries (or the current one) as file URLs, for copying
// only; a drop of file URLs, from a panel or another program, is accepted as
// a copy (the source never deletes anything) and handed to the
// DropController, whose menu decides what happens.

#include <QObject>
#include <QPoint>
#include <functional>

class QAbstractScrollArea;
class QMimeData;

namespace zx {

class DropController;
class PropsHost;

class PanelDragDrop : public QObject {
    Q_OBJECT
public:
    // rowAt: the entry index at a point of the viewport, -1 below the last.
    PanelDragDrop(int panel, QAbstractScrollArea* list, PropsHost& host, DropController& drops,
                  std::function<int(const QPoint&)> rowAt);

    // Runs a drag of data (owned by the callee) from the list; the default
    // runs a QDrag offering copy only. Tests look at the data instead.
    std::function<void(QMimeData*)> startDrag;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int panel_;
    QAbstractScrollArea* list_;
    PropsHost& host_;
    DropController& drops_;
    std::function<int(const QPoint&)> rowAt_;
    QPoint pressPos_;
    bool pressedOnEntry_ = false;
};

// The drop menu ("Copy", "Move", "Change to directory (Locate)", "Cancel")
// at the mouse pointer, as the dialog of the drop menu's question.
void registerDropMenu();

}  // namespace zx

// A panel list as drag source and drop target; the drop menu (see paneldragdrop.h).
#include "fileops/paneldragdrop.h"

#include "ui/dialogs.h"
#include "fileops/dragdrop.h"
#include "fileops/propshost.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace zx {

namespace {

// A drop is taken as a copy only: accepting a move would let the source
// delete its files before our copy or move has even started.
bool acceptAsCopy(QDropEvent* e)
{
    if (!(e->possibleActions() & Qt::CopyAction) || pathsFromMimeData(e->mimeData()).isEmpty()) {
        e->ignore();
        return false;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    return true;
}

}  // namespace

PanelDragDrop::PanelDragDrop(int panel, QAbstractScrollArea* list, PropsHost& host, DropController& drops,
                             std::function<int(const QPoint&)> rowAt)
    : QObject(list), panel_(panel), list_(list), host_(host), drops_(drops), rowAt_(std::move(rowAt))
{
    startDrag = [this](QMimeData* data) {
        auto* drag = new QDrag(list_->viewport());
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    };
    list->viewport()->setAcceptDrops(true);
    list->viewport()->installEventFilter(this);
}

bool PanelDragDrop::eventFilter(QObject* o, QEvent* e)
{
    if (o != list_->viewport())
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        pressPos_ = me->position().toPoint();
        pressedOnEntry_ = me->button() == Qt::LeftButton && me->modifiers() == Qt::NoModifier &&
                          rowAt_(pressPos_) >= 0;
        return false;   // the panel's own mouse handling makes the entry current
    }
    case QEvent::MouseButtonRelease:
        pressedOnEntry_ = false;
        return false;
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (!pressedOnEntry_ || !(me->buttons() & Qt::LeftButton))
            return false;
        if ((me->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
            return false;
        pressedOnEntry_ = false;
        const QStringList paths =
            dragPaths(host_.panelDir(panel_), host_.entries(panel_), host_.currentIndex(panel_));
        if (paths.isEmpty())
            return false;
        startDrag(mimeDataForPaths(paths));
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        acceptAsCopy(static_cast<QDropEvent*>(e));
        return true;
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(e);
        if (!acceptAsCopy(de))
            return true;
        const QStringList paths = pathsFromMimeData(de->mimeData());
        int row = rowAt_(de->position().toPoint());
        if (row < 0)
            row = int(host_.entries(panel_).size());   // the free area below the rows
        // The menu comes after the drop has ended, so that the dragging
        // program is not kept waiting while it is open.
        QPointer<PanelDragDrop> self(this);
        QTimer::singleShot(0, this, [self, row, paths] {
            if (self)
                self->drops_.DropFileTarget1Drop(self->panel_, row, paths);
        });
        return true;
    }
    default:
        return false;
    }
}

void registerDropMenu()
{
    registerDialog(kAskDropMenu, [](QWidget* parent, Question& q) {
        QMenu menu(parent);
        menu.setToolTipsVisible(true);
        QList<QAction*> actions;
        for (int i = 0; i < q.buttons.size(); ++i) {
            if (i == DropMove + 1 || i == DropLocate + 1)
                menu.addSeparator();
            QAction* a = menu.addAction(q.buttons[i]);
            if (i == DropLocate)
                a->setToolTip(q.text);
            actions << a;
        }
        QAction* chosen = menu.exec(QCursor::pos());
        const int i = int(actions.indexOf(chosen));
        return i >= 0 ? i : q.cancelButton;
    });
}

}  // namespace zx

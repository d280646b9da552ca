// Drag and drop events on a panel's list, offscreen: a drag starting on an
// entry offers file URLs; drag and drop events with file URLs (from another
// panel or from another program) are taken as copies and lead to the drop
// menu, whose choice the copy and move engine carries out.
#include "fileops/paneldragdrop.h"

#include "fakepropshost.h"
#include "fileops/dragdrop.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

// Row height of the fake list: the hit function divides a point's y by it to get the row index, so
// y = 50 falls in row 2, and rowPoint aims at y = index * 20 + 10.
constexpr int kRow = 20;

// Three offscreen lists stand for panels 1 to 3, indexed p - 1. Panel 1 lists left (a.txt, b.txt)
// and panel 2 lists middle (with sub). Panel 3 is never listed, so it has no directory.
class PanelLists : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString left, middle;
    FakePropsHost host;
    ScriptedUserInterface ui;
    // Created in SetUp after the host's panels are listed, and shared by reference with every
    // PanelDragDrop.
    std::unique_ptr<DropController> drops;
    QAbstractScrollArea lists[3];
    PanelDragDrop* dd[3] = {};
    QList<QStringList> dragged;   // the paths of each drag started

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        left = tmp.filePath(QStringLiteral("left"));
        middle = tmp.filePath(QStringLiteral("middle"));
        ASSERT_TRUE(writeFile(left + QStringLiteral("/a.txt"), "aaa"));
        ASSERT_TRUE(writeFile(left + QStringLiteral("/b.txt"), "bb"));
        ASSERT_TRUE(QDir().mkpath(middle + QStringLiteral("/sub")));
        host.ui = &ui;
        host.list(1, left);
        host.list(2, middle);
        drops = std::make_unique<DropController>(host, ui);
        // Each panel gets its own PanelDragDrop with a hit function that maps a point to a row of
        // that panel's entries.
        for (int p = 1; p <= 3; ++p) {
            lists[p - 1].resize(200, 300);
            lists[p - 1].show();
            // Gives the row under the point, or -1 below the last entry. With a 300 px list, y =
            // 290 gives row 14, which is past the few entries here, so it returns -1 and the point
            // counts as empty space.
            dd[p - 1] = new PanelDragDrop(p, &lists[p - 1], host, *drops, [this, p](const QPoint& pt) {
                const int i = pt.y() / kRow;
                return i < host.entries(p).size() ? i : -1;
            });
            // Replaces the real drag, so no drag loop runs. It records the offered paths, and the
            // lambda deletes the mime data it is handed.
            dd[p - 1]->startDrag = [this](QMimeData* data) {
                dragged << pathsFromMimeData(data);
                delete data;
            };
        }
    }
    QWidget* viewport(int p) { return lists[p - 1].viewport(); }
    // Centre of the named row at x = 50, inside the 200 px width. For index 1 that is (50, 30).
    QPoint rowPoint(int p, const char* name) const
    {
        return QPoint(50, host.indexOf(p, QLatin1String(name)) * kRow + kRow / 2);
    }
    // A drag over a panel and its drop, as the window system delivers them.
    // Returns whether the drop was accepted, and with which action.
    bool dragAndDrop(int p, const QPoint& at, QMimeData* data, Qt::DropActions offered, Qt::DropAction* action)
    {
        // Enter and move are both sent, as the window system does. Whether the drop is allowed is
        // read from the move event, and the drop is only sent if it was accepted.
        QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(p), &enter);
        QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(p), &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), offered, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(p), &drop);
        if (action)
            *action = drop.dropAction();
        return drop.isAccepted();
    }
    // File URLs only, as another program would offer them, unlike mimeDataForPaths. The caller
    // owns the returned object.
    static QMimeData* urls(const QStringList& paths)
    {
        auto* m = new QMimeData;
        QList<QUrl> u;
        for (const QString& p : paths)
            u << QUrl::fromLocalFile(p);
        m->setUrls(u);
        return m;
    }
};

}  // namespace

// A press and a 1 px move stay under the start distance. The later move goes 2 px past it, and
// exactly one drag then starts, carrying the current row's path.
TEST_F(PanelLists, DragStartsOnAnEntryAfterTheStartDistance)
{
    host.select(1, QStringLiteral("b.txt"));   // the panel's own press handling makes the row current
    const QPoint at = rowPoint(1, "b.txt");
    QTest::mousePress(viewport(1), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(viewport(1), at + QPoint(1, 0));
    EXPECT_TRUE(dragged.isEmpty());   // not yet a drag
    // Built by hand so the event carries the left button as held while the mouse moves.
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(QApplication::startDragDistance() + 2, 0)),
                     QPointF(viewport(1)->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(1), &move);
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(dragged[0], QStringList{left + QStringLiteral("/b.txt")});

    // Tagged entries go instead, in list order.
    host.tag(1, QStringLiteral("b.txt"));
    host.tag(1, QStringLiteral("a.txt"));
    // Same press on b.txt with a.txt and b.txt tagged: the drag offers the tagged paths in list
    // order, not the row pressed.
    QTest::mousePress(viewport(1), Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent move2(QEvent::MouseMove, QPointF(at + QPoint(0, 30)), QPointF(viewport(1)->mapToGlobal(at)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(1), &move2);
    ASSERT_EQ(dragged.size(), 2);
    EXPECT_EQ(dragged[1], (QStringList{left + QStringLiteral("/a.txt"), left + QStringLiteral("/b.txt")}));

    // Below the rows, or with Ctrl held (tagging), no drag starts.
    QTest::mousePress(viewport(1), Qt::LeftButton, Qt::NoModifier, QPoint(50, 280));
    QMouseEvent move3(QEvent::MouseMove, QPointF(50, 200), QPointF(50, 200), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport(1), &move3);
    // Ctrl held on a real row: the same 30 px move as before still starts no drag, so the count
    // stays 2.
    QTest::mousePress(viewport(1), Qt::LeftButton, Qt::ControlModifier, at);
    QApplication::sendEvent(viewport(1), &move2);
    EXPECT_EQ(dragged.size(), 2);
}

TEST_F(PanelLists, DropFromTheLeftPanelOnADirectoryRowCopiesIntoIt)
{
    // The scripted answer to the drop menu picks Copy.
    ui.expectAsk(kAskDropMenu, int(DropCopy));
    std::unique_ptr<QMimeData> data(mimeDataForPaths({left + QStringLiteral("/a.txt")}));
    Qt::DropAction action = Qt::IgnoreAction;
    ASSERT_TRUE(dragAndDrop(2, rowPoint(2, "sub"), data.get(), Qt::CopyAction, &action));
    EXPECT_EQ(action, Qt::CopyAction);
    // The copy finishes after the drop event has returned, so the test polls for the result. The
    // source file is still there afterwards.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(middle + QStringLiteral("/sub/a.txt")); }));
    EXPECT_TRUE(QFileInfo::exists(left + QStringLiteral("/a.txt")));
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// Dropped at y = 290, below the rows, so the target is the panel's directory (middle) rather than
// a row.
TEST_F(PanelLists, MoveFromAnotherProgramOfferingEveryAction)
{
    // Another program offers copy, move and link: the drop is taken as a copy
    // (it must not delete its file), and our Move moves it.
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/from elsewhere.txt"), "e"));
    ui.expectAsk(kAskDropMenu, int(DropMove));
    std::unique_ptr<QMimeData> data(urls({outside + QStringLiteral("/from elsewhere.txt")}));
    Qt::DropAction action = Qt::IgnoreAction;
    // The source offers all three actions. The drop reports Copy to it, yet the scripted Move
    // makes the engine remove the file from outside.
    ASSERT_TRUE(dragAndDrop(2, QPoint(50, 290), data.get(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &action));
    EXPECT_EQ(action, Qt::CopyAction);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(middle + QStringLiteral("/from elsewhere.txt")); }));
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/from elsewhere.txt")));
}

TEST_F(PanelLists, DropsThatAreNotFilesOrCannotBeCopiesAreRefused)
{
    // Only written by dragAndDrop, never read.
    Qt::DropAction action;
    QMimeData text;
    text.setText(QStringLiteral("just text"));
    // Plain text, a non-file URL, and file URLs offered only as a move are each refused at the
    // move event, so no drop is sent.
    EXPECT_FALSE(dragAndDrop(2, rowPoint(2, "sub"), &text, Qt::CopyAction, &action));
    std::unique_ptr<QMimeData> web(new QMimeData);
    web->setUrls({QUrl(QStringLiteral("https://example.invalid/file.txt"))});
    EXPECT_FALSE(dragAndDrop(2, rowPoint(2, "sub"), web.get(), Qt::CopyAction, &action));
    std::unique_ptr<QMimeData> moveOnly(urls({left + QStringLiteral("/a.txt")}));
    EXPECT_FALSE(dragAndDrop(2, rowPoint(2, "sub"), moveOnly.get(), Qt::MoveAction, &action));
    // A short wait gives any deferred menu or message time to appear. An empty log then shows that
    // no question was asked.
    QTest::qWait(50);
    EXPECT_TRUE(ui.log().isEmpty());
}

TEST_F(PanelLists, DropOnAPanelWithoutADirectoryOrOnDotDot)
{
    std::unique_ptr<QMimeData> data(urls({left + QStringLiteral("/a.txt")}));
    // Panel 3 accepts the drop, but with no directory listed it reports afterwards that nothing
    // can be dropped.
    ASSERT_TRUE(dragAndDrop(3, QPoint(50, 10), data.get(), Qt::CopyAction, nullptr));
    ASSERT_TRUE(waitUntil([&] { return !ui.messages().isEmpty(); }));
    EXPECT_EQ(ui.messages().last(), QStringLiteral("Cannot drop here.\r\rList a directory here first."));
    // The ".." row is accepted as a drop point too, but ends in the shorter message. The second
    // wait counts to two because messages accumulate.
    ASSERT_TRUE(dragAndDrop(2, rowPoint(2, ".."), data.get(), Qt::CopyAction, nullptr));
    ASSERT_TRUE(waitUntil([&] { return ui.messages().size() == 2; }));
    EXPECT_EQ(ui.messages().last(), QStringLiteral("Cannot drop here"));
}

TEST_F(PanelLists, DropBackOnItsOwnPanelEndsInTheEnginesMessage)
{
    // Copy is chosen for a drag from panel 1 onto its own b.txt row. The engine refuses, and a.txt
    // keeps its content.
    ui.expectAsk(kAskDropMenu, int(DropCopy));
    std::unique_ptr<QMimeData> data(mimeDataForPaths({left + QStringLiteral("/a.txt")}));
    ASSERT_TRUE(dragAndDrop(1, rowPoint(1, "b.txt"), data.get(), Qt::CopyAction, nullptr));
    ASSERT_TRUE(waitUntil([&] { return !ui.messages().isEmpty(); }));
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Cannot copy file over itself")});
    EXPECT_EQ(readFile(left + QStringLiteral("/a.txt")), QByteArray("aaa"));
}

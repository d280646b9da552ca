// The mouse over the panels: the right-click menu of a panel's directory
// acts on that panel, and the mouse trails' hover row and delayed selection
// end when the pointer leaves a list or its panel stops being active. The
// mouse goes through the window as the pointer sends it.
#include "mainform/mainwindow.h"

#include "mainform/panelview.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"
#include "treefixture.h"

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zx;
using zx::test::waitUntil;
using zx::test::WindowFixture;

namespace {

// A point of panel p's list below its last entry.
QPoint belowEntries(MainWindow& w, int p)
{
    PanelView* v = w.getlistbox(p);
    const QRect last = v->rowRect(w.model(p).count() - 1);
    return QPoint(60, qMin(v->viewport()->height() - 2, last.bottom() + 10));
}

}  // namespace

// A right click below the entries of an inactive panel: the directory menu's
// commands act on that panel.
TEST_F(WindowFixture, TheDirectoryMenuActsOnThePanelItWasOpenedOn)
{
    open();
    w->fillb(2, work + QStringLiteral("/alpha"), false);
    waitListed();
    w->setactive(2, 1);
    ASSERT_EQ(w->activepanel(), 1);
    int ranOn = 0;
    QString ranIn;
    for (const char* id : {"makedir", "dirproperties", "sort", "tree"})
        w->registerCommand(QString::fromLatin1(id), [&] {
            ranOn = w->activepanel();
            ranIn = w->model(ranOn).st.dir;
        });
    for (const char* id : {"makedir", "dirproperties", "sort", "tree"}) {
        ranOn = 0;
        w->setactive(w->activepanel(), 1);
        ASSERT_EQ(w->activepanel(), 1);
        w->menuHook = [id](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (a->data().toString() == QLatin1String(id))
                    a->trigger();
        };
        QTest::mouseClick(w->getlistbox(2)->viewport(), Qt::RightButton, Qt::NoModifier, belowEntries(*w, 2));
        EXPECT_EQ(ranOn, 2) << id;
        EXPECT_EQ(ranIn, work + QStringLiteral("/alpha")) << id;
    }
}

// With the mouse trails on, leaving a list over its labels, its space bar
// or out of the window ends the hover row and the delayed selection.
TEST_F(WindowFixture, LeavingAListEndsTheHoverRowAndItsSelection)
{
    settings.mouseTrails = true;
    open();
    PanelView* v = w->getlistbox(1);
    const QList<QWidget*> away = {w->findChild<QLabel*>(QStringLiteral("Entries1")),
                                  w->findChild<QProgressBar*>(QStringLiteral("drivespace2")), nullptr};
    for (QWidget* target : away) {
        w->model(1).current = 0;
        v->refreshView();
        QTest::mouseMove(v->viewport(), rowPoint(1, 3));
        QTest::mouseMove(v->viewport(), rowPoint(1, 3) + QPoint(1, 0));
        ASSERT_EQ(w->model(1).hoverindex, 3);
        if (target) {
            ASSERT_TRUE(target->isVisible());
            QTest::mouseMove(target, target->rect().center());
        } else {
            QTest::mouseMove(w.get(), QPoint(w->width() + 50, w->height() + 50));   // out of the window
        }
        EXPECT_EQ(w->model(1).hoverindex, -1) << (target ? qPrintable(target->objectName()) : "outside");
        QTest::qWait(900);   // longer than the selection delay
        EXPECT_EQ(w->model(1).current, 0) << (target ? qPrintable(target->objectName()) : "outside");
    }
}

// A panel that stops being active shows no hover row.
TEST_F(WindowFixture, APanelLeftBehindShowsNoHoverRow)
{
    settings.mouseTrails = true;
    open();
    w->fillb(2, work + QStringLiteral("/alpha"), false);
    waitListed();
    PanelView* v2 = w->getlistbox(2);
    QTest::mouseMove(v2->viewport(), rowPoint(2, 2));
    QTest::mouseMove(v2->viewport(), rowPoint(2, 2) + QPoint(1, 0));
    ASSERT_EQ(w->activepanel(), 2);
    ASSERT_EQ(w->model(2).hoverindex, 2);
    QTest::keyClick(v2, Qt::Key_Left);
    ASSERT_EQ(w->activepanel(), 1);
    EXPECT_EQ(w->model(2).hoverindex, -1);
    w->model(2).hoverindex = 1;
    w->opendrive(QLatin1Char('A'), work, 1);   // a listing makes panel 1 active the other way
    waitListed();
    EXPECT_EQ(w->model(2).hoverindex, -1);
}

// The program's window as a whole: its title, and closing while work runs.
#include "app/wiring.h"

#include "mainform/mainwindow.h"
#include "mainform/panelview.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zx;
using zx::test::ScriptedUserInterface;
using zx::test::waitUntil;
using zx::test::writeFile;

TEST(ProgramWindow, TheTitleIsZarvexAlone)
{
    setApplicationIdentity();
    // A display name would be appended to every window's title by Qt.
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "Zarvex");
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Zarvex");
    EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "HathelSoftware");
}

TEST(ProgramWindow, ClosingDuringACopySaysWhyItStaysOpen)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src"), dst = tmp.path() + QStringLiteral("/dst");
    writeFile(src + QStringLiteral("/a.txt"), "new");
    writeFile(dst + QStringLiteral("/a.txt"), "old");
    Settings settings;
    ScriptedUserInterface ui;
    MainWindowOptions opt;
    opt.startdir = src;
    opt.portablemode = true;
    MainWindow w(settings, ui, opt);
    ProgramCommands commands(w, settings, ui);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.opendrive(w.driveLetterOf(dst), dst, 2);
    ASSERT_TRUE(waitUntil([&] { return !w.listingPending(2) && w.model(2).st.dir == dst; }));
    w.setactive(2, 1);
    ASSERT_TRUE(waitUntil([&] { return !w.listingPending(1) && w.model(1).myindexof(QStringLiteral("a.txt"), false) >= 0; }));
    w.model(1).current = w.model(1).myindexof(QStringLiteral("a.txt"), false);
    ui.expectAsk(QStringLiteral("copytodrive"), 0);
    bool closed = true;
    // While the overwrite question is open the copy is running: closing is refused, with a word.
    ui.expectAsk(QStringLiteral("copyoptions"), [&](Question& q) {
        closed = w.close();
        return q.cancelButton;
    });
    QTest::keyClick(w.getlistbox(1), Qt::Key_C);
    ASSERT_TRUE(waitUntil([&] { return ui.pendingAnswers() == 0; }));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(ui.shown(QStringLiteral("A copy, move or delete is still running"))) << qPrintable(ui.messages().join('|'));
    EXPECT_TRUE(w.isVisible());
}

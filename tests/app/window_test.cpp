// The program's window as a whole: its title, and closing while work runs.
#include "app/wiring.h"

#include "mainform/mainwindow.h"
#include "mainform/panelview.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace zx;
using zx::test::ScriptedUserInterface;
using zx::test::waitUntil;
using zx::test::writeFile;

TEST(ProgramWindow, TheTitleIsZarvexAlone)
{
    // This sets the names checked below; the display name has to equal the application name, and
    // the organization name is fixed as well.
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
    // a.txt exists on both sides, so the copy meets an existing file and asks the copyoptions
    // question, which is where the test tries to close.
    writeFile(src + QStringLiteral("/a.txt"), "new");
    writeFile(dst + QStringLiteral("/a.txt"), "old");
    Settings settings;
    ScriptedUserInterface ui;
    MainWindowOptions opt;
    opt.startdir = src;
    opt.portablemode = true;
    MainWindow w(settings, ui, opt);
    // Takes the window by reference, so it is built after w; being declared after w, it is also
    // destroyed before w.
    ProgramCommands commands(w, settings, ui);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.opendrive(w.driveLetterOf(dst), dst, 2);
    ASSERT_TRUE(waitUntil([&] { return !w.listingPending(2) && w.model(2).st.dir == dst; }));
    w.setactive(2, 1);
    ASSERT_TRUE(waitUntil([&] { return !w.listingPending(1) && w.model(1).myindexof(QStringLiteral("a.txt"), false) >= 0; }));
    w.model(1).current = w.model(1).myindexof(QStringLiteral("a.txt"), false);
    // Answer 0 accepts the drive that is offered for the copy.
    ui.expectAsk(QStringLiteral("copytodrive"), 0);
    // Starts as true, so the test fails if the handler below never runs and close is never tried.
    bool closed = true;
    // While the overwrite question is open the copy is running: closing is refused, with a word.
    ui.expectAsk(QStringLiteral("copyoptions"), [&](Question& q) {
        // close() gives false when the close is refused; returning the cancel button then ends the
        // copy.
        closed = w.close();
        return q.cancelButton;
    });
    QTest::keyClick(w.getlistbox(1), Qt::Key_C);
    // Waits until both scripted answers have been used up, that is, until the copy has asked its
    // question and been cancelled.
    ASSERT_TRUE(waitUntil([&] { return ui.pendingAnswers() == 0; }));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(ui.shown(QStringLiteral("A copy, move or delete is still running"))) << qPrintable(ui.messages().join('|'));
    EXPECT_TRUE(w.isVisible());
}

namespace {

// A window over src (panel 1) and dst (panel 2) with every command wired.
struct CopyWindow {
    // Declared first, so the temporary directory is destroyed last, after the window and the
    // commands that use it.
    QTemporaryDir tmp;
    QString src, dst;
    Settings settings;
    ScriptedUserInterface ui;
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<ProgramCommands> commands;

    // Callers create their files under tmp before calling start. It opens the window on src, puts
    // dst in panel 2, and waits until panel 1 holds more than one entry, that is, ".." and at
    // least one more.
    void start()
    {
        src = tmp.path() + QStringLiteral("/src");
        dst = tmp.path() + QStringLiteral("/dst");
        MainWindowOptions opt;
        opt.startdir = src;
        opt.portablemode = true;
        w = std::make_unique<MainWindow>(settings, ui, opt);
        commands = std::make_unique<ProgramCommands>(*w, settings, ui);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->opendrive(w->driveLetterOf(dst), dst, 2);
        ASSERT_TRUE(waitUntil([&] { return !w->listingPending(2) && w->model(2).st.dir == dst; }));
        w->setactive(2, 1);
        ASSERT_TRUE(waitUntil([&] { return !w->listingPending(1) && w->model(1).count() > 1; }));
    }
    // The commands refer to the window, so they are reset first and the window after them, before
    // ui and settings are destroyed.
    ~CopyWindow()
    {
        commands.reset();
        w.reset();
    }
};

// Counts the visible top-level windows whose class name is the editor's class; the window's title
// is not looked at.
int visibleEditors()
{
    int n = 0;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible() && QByteArray(t->metaObject()->className()) == "zx::Tmemoform")
            ++n;
    return n;
}

}  // namespace

// Ctrl+A then c with the bar on "..": the tagged files are copied; the
// navigational entry under the bar counts only when nothing is tagged.
TEST(ProgramWindow, TaggedEntriesComeFirstWhenTheBarIsOnTheParent)
{
    CopyWindow c;
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
        writeFile(c.tmp.path() + QStringLiteral("/src/") + QLatin1String(n), n);
    QDir().mkpath(c.tmp.path() + QStringLiteral("/dst"));
    c.start();
    MainWindow& w = *c.w;
    // Entry 0 is "..", so with current set to 0 the bar sits on the parent entry.
    ASSERT_EQ(w.model(1).entries[0].real, QStringLiteral(".."));
    w.model(1).current = 0;
    // Ctrl+A tags the three files but not "..", and the bar stays where it was, at 0.
    QTest::keyClick(w.getlistbox(1), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(w.model(1).numtagged(), 3);
    ASSERT_EQ(w.model(1).current, 0);
    c.ui.expectAsk(QStringLiteral("copytodrive"), 0);
    QTest::keyClick(w.getlistbox(1), Qt::Key_C);
    // The navigational message must not appear while there are tagged entries.
    EXPECT_FALSE(c.ui.shown(QStringLiteral("navigational"))) << qPrintable(c.ui.messages().join('|'));
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(c.dst + QLatin1Char('/') + QLatin1String(n)); }))
            << n;
    // Nothing tagged: the parent entry is refused.
    QTest::keyClick(w.getlistbox(1), Qt::Key_U);
    // The bar goes back onto "..", and after the untag there is nothing tagged, so c must refuse
    // the parent entry.
    w.model(1).current = 0;
    QTest::keyClick(w.getlistbox(1), Qt::Key_C);
    EXPECT_TRUE(c.ui.shown(QStringLiteral("Cannot copy or move this (navigational) entry")));
}

// Quitting while a copy runs: the refusal comes before any editor is asked
// about or closed, so the editors stay as they were.
TEST(ProgramWindow, AQuitRefusedForACopyLeavesTheEditorsOpen)
{
    CopyWindow c;
    writeFile(c.tmp.path() + QStringLiteral("/src/a.txt"), "new");
    writeFile(c.tmp.path() + QStringLiteral("/dst/a.txt"), "old");
    c.start();
    MainWindow& w = *c.w;
    // Opens one editor without a file through the registered command; it returns true when the
    // command exists and has run.
    ASSERT_TRUE(w.runCommand(QStringLiteral("newfile")));
    ASSERT_TRUE(waitUntil([] { return visibleEditors() == 1; }));
    // Focus goes back to the main window, so the key click below goes to the panel and not to the
    // editor.
    w.activateWindow();
    w.setactive(w.activepanel(), 1);
    w.model(1).current = w.model(1).myindexof(QStringLiteral("a.txt"), false);
    c.ui.expectAsk(QStringLiteral("copytodrive"), 0);
    bool closed = true;
    // Starts at -1, so the test fails if the count is never taken inside the handler.
    int editorsDuringQuit = -1;
    c.ui.expectAsk(QStringLiteral("copyoptions"), [&](Question& q) {
        closed = w.close();
        // Counted inside the handler, while the copy is still running, straight after the refused
        // close.
        editorsDuringQuit = visibleEditors();
        return q.cancelButton;
    });
    QTest::keyClick(w.getlistbox(1), Qt::Key_C);
    ASSERT_TRUE(waitUntil([&] { return c.ui.pendingAnswers() == 0; }));
    EXPECT_FALSE(closed);
    // Exactly one editor was visible when the quit came, so the refusal came before any editor was
    // closed.
    EXPECT_EQ(editorsDuringQuit, 1);
    EXPECT_TRUE(c.ui.shown(QStringLiteral("A copy, move or delete is still running")));
}

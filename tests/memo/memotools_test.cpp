// Spelling and printing reached through an editor window: Ctrl+G and the
// File menu's printing entries, offscreen.
#include "memo/memotools.h"

#include "memo/memo.h"
#include "memo/memoform.h"
#include "memo/printing.h"
#include "memo/printpreview.h"
#include "memo/spellingform.h"
#include "memotesthost.h"
#include "spelltestdict.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zx;
using namespace zx::memo;
using zx::test::waitUntil;

namespace {

// Each test gets a temporary folder that holds the test dictionary and serves as the fake host's
// program and panel folder, a fresh editor set over that host, and a saved copy of the print
// dialog hooks.
struct MemoToolsTest : ::testing::Test {
    QTemporaryDir dir;
    test::FakeMemoHost host;
    test::ScriptedUserInterface ui;
    MemoSettings settings;
    std::unique_ptr<MemoEditors> editors;
    PrintDialogs saved;

    void SetUp() override
    {
        // The test dictionary stands first in the search path as en_US.
        test::writeTestDictionary(dir.path() + "/dicts");
        // The variable is set in every SetUp, before any window of the test exists, and names the
        // folder just written.
        qputenv("DICPATH", QFile::encodeName(dir.path() + "/dicts"));
        // The static flag makes the attach call run only in the first SetUp of the process; every
        // later test relies on that one call.
        static bool attached = false;
        if (!attached)
            attachSpellingAndPrinting(ui);
        attached = true;
        host.progDir = dir.path();
        host.panelDir = dir.path();
        editors = std::make_unique<MemoEditors>(host, ui, settings, nullptr);
        saved = printDialogs();
    }
    void TearDown() override
    {
        printDialogs() = saved;
        // Each window's modified flag is cleared before the editors are destroyed, so teardown
        // meets no window holding unsaved text.
        for (Tmemoform* w : editors->windows())
            w->setModifiedFlag(false);
        editors.reset();
    }
    Tmemoform* open()
    {
        // An empty path opens an untitled window; the print test below expects the PDF title to
        // read UNTITLED because of this.
        Tmemoform* w = editors->runmemo(QString());
        w->activateWindow();
        // Ctrl+G in the first test is sent to this window's handle, so the window is made active
        // before any test types into it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
};

}  // namespace

TEST_F(MemoToolsTest, CtrlGChecksTheDocument)
{
    Tmemoform* w = open();
    QTest::keyClicks(w->redit(), "teh cat");
    QTest::keyClick(w->windowHandle(), Qt::Key_G, Qt::ControlModifier);
    SpellCheck* check = nullptr;
    // The checker and its form appear only after the key press, so the test polls; an enabled
    // Change button is taken as the sign that the first word is on offer.
    ASSERT_TRUE(waitUntil([&] {
        check = w->redit()->findChild<SpellCheck*>();
        return check && check->form() && check->form()->isVisible() && check->form()->changebutton->isEnabled();
    }));
    EXPECT_EQ(check->form()->wordedit->text(), QStringLiteral("teh"));
    QTest::mouseClick(check->form()->changebutton, Qt::LeftButton);   // the first suggestion
    ASSERT_TRUE(waitUntil([&] { return ui.shown("The spelling check is complete"); }));
    // Taking the suggestion edits the text, so the window counts as modified and no longer holds
    // what was typed.
    EXPECT_TRUE(w->isModified());
    EXPECT_NE(w->redit()->toPlainText(), QStringLiteral("teh cat"));
    EXPECT_FALSE(ui.shown("is not available yet"));
}

TEST_F(MemoToolsTest, PrintAndPreviewFromTheFileMenu)
{
    const QString pdf = dir.path() + "/out.pdf";
    printDialogs().print = [&](QPrinter& p, QWidget*, bool) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    Tmemoform* w = open();
    QTest::keyClicks(w->redit(), "Before");
    w->InsertPageBreak();
    QTest::keyClicks(w->redit(), "After");
    w->action("print")->trigger();
    QProcess p;
    p.start("pdfinfo", {pdf});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\b"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+UNTITLED\\b"))) << info.toStdString();

    // The preview comes up modal over the editor with the same two pages.
    int pages = -1;
    // The preview is modal, so trigger() below does not return until the preview closes. This
    // queued call runs inside that modal loop, waits for the layout to finish, records the page
    // count and closes the window, which lets trigger() return.
    QTimer::singleShot(0, [&] {
        Tprintpreviewform* f = nullptr;
        waitUntil([&] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if ((f = qobject_cast<Tprintpreviewform*>(t)) && f->isVisible())
                    return !f->isLayingOut();
            return false;
        });
        if (f) {
            pages = f->pageCount();
            f->close();
        }
    });
    w->action("printpreview")->trigger();
    // pages stays at -1 if no visible preview window was found.
    EXPECT_EQ(pages, 2);
    EXPECT_FALSE(ui.shown("is not available yet"));
}

// The editor window driven through its keys, offscreen: loading and saving
// in every encoding, RTF round trips, page-break markers, find and replace,
// the calculator, note mode and quitting with modified documents.
#include "memo/memo.h"
#include "memo/memoform.h"
#include "memo/rtf.h"
#include "memotesthost.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

struct MemoFixture : ::testing::Test {
    QTemporaryDir dir;
    FakeMemoHost host;
    ScriptedUserInterface ui;
    MemoSettings settings;
    std::unique_ptr<MemoEditors> editors;

    void SetUp() override
    {
        host.progDir = dir.path();
        host.panelDir = dir.path();
        editors = std::make_unique<MemoEditors>(host, ui, settings, nullptr);
    }
    void TearDown() override
    {
        for (Tmemoform* w : editors->windows())
            w->setModifiedFlag(false);
        editors.reset();
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    Tmemoform* open(const QString& file)
    {
        Tmemoform* w = editors->runmemo(file);
        EXPECT_TRUE(w);
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
    // Answers the next Save As with a file name, a filter (0 RTF, 1 TXT) and an encoding entry.
    void answerSaveAs(const QString& file, int filter, int encoding)
    {
        ui.expectAsk(QString::fromLatin1(Tmemoform::kAskSaveAs), [=](Question& q) {
            q.fields[0].value = file;
            q.fields[1].value = QString::number(filter);
            q.fields[2].value = QString::number(encoding);
            return 0;
        });
    }
    static void type(QWidget* w, const QString& text) { QTest::keyClicks(w, text); }
};

TEST_F(MemoFixture, LoadsPlainTextAndShowsTitleAndStatus)
{
    ASSERT_TRUE(writeFile(path("a.txt"), "first\r\nsecond line\r\n"));
    Tmemoform* w = open(path("a.txt"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quick Memo - ") + path("a.txt"));
    EXPECT_FALSE(w->isRich());
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(w->redit()->toPlainText(), QStringLiteral("first\nsecond line\n"));
    EXPECT_EQ(w->statusText(0), QStringLiteral("Line:   1  Col:   1"));
    QTest::keyClick(w->redit(), Qt::Key_Down);
    QTest::keyClick(w->redit(), Qt::Key_End);
    EXPECT_EQ(w->statusText(0), QStringLiteral("Line:   2  Col:  12"));
}

}  // namespace

// The editor window driven through its keys, offscreen: loading and saving
// in every encoding, RTF round trips, page-break markers, find and replace,
// the calculator, note mode and quitting with modified documents.
#include "memo/form_symbol.h"
#include "memo/memo.h"
#include "memo/memofile.h"
#include "ui/offthread.h"
#include "memo/memoruler.h"
#include "memo/memoform.h"
#include "memo/rtf.h"
#include "memotesthost.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QFileInfo>
#include <QAction>
#include <gtest/gtest.h>
#include <functional>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Save As in each of the seven encodings writes exactly these bytes.
TEST_F(MemoFixture, SaveAsInEveryEncoding)
{
    // "Aé€" and a second line: é is U+00E9, € is U+20AC.
    ASSERT_TRUE(writeFile(path("in.txt"), "A\xc3\xa9\xe2\x82\xac\r\nb"));
    Tmemoform* w = open(path("in.txt"));
    ASSERT_EQ(w->redit()->toPlainText(), QStringLiteral("A\u00e9\u20ac\nb"));
    struct Case {
        int entry;
        QByteArray bytes;
    } cases[] = {
        {1, QByteArray("A\xe9\x80\r\nb")},            // ANSI: Windows-1252
        {2, QByteArray("A\xe9\x80\nb")},               // ANSI with LF
        {3, QByteArray("\xef\xbb\xbf" "A\xc3\xa9\xe2\x82\xac\r\nb")},
        {4, QByteArray("\xff\xfe" "A\0\xe9\0\xac\x20\r\0\n\0b\0", 14)},
        {5, QByteArray("A\xc3\xa9\xe2\x82\xac\r\nb")},
        {6, QByteArray("A\0\xe9\0\xac\x20\r\0\n\0b\0", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const QString target = path(QStringLiteral("out%1.txt").arg(c.entry));
        answerSaveAs(target, 1, c.entry);
        ASSERT_TRUE(w->dosaveas());
        EXPECT_EQ(readFile(target), c.bytes);
        EXPECT_EQ(w->docname(), target);
        EXPECT_EQ(w->statusText(1), QStringLiteral(" - Saved -"));
    }
    // "Default" asks: 6 units with 2 international ones (more than a quarter) is UTF-16 after a Yes ...
    answerSaveAs(path("def.txt"), 1, 0);
    ui.expectConfirm(true);
    ASSERT_TRUE(w->dosaveas());
    EXPECT_EQ(readFile(path("def.txt")), QByteArray("\xff\xfe" "A\0\xe9\0\xac\x20\r\0\n\0b\0", 14));
    EXPECT_TRUE(ui.shown(QStringLiteral("Do you wish to save this file in UTF16 encoding?")));
    // ... and with 8 units, UTF-8.
    w->redit()->moveCursor(QTextCursor::End);
    type(w->redit(), QStringLiteral("cd"));
    answerSaveAs(path("def8.txt"), 1, 0);
    ui.expectConfirm(true);
    ASSERT_TRUE(w->dosaveas());
    EXPECT_EQ(readFile(path("def8.txt")), QByteArray("\xef\xbb\xbf" "A\xc3\xa9\xe2\x82\xac\r\nbcd"));
    EXPECT_TRUE(ui.shown(QStringLiteral("Do you wish to save this file in UTF8 encoding?")));
    w->redit()->moveCursor(QTextCursor::Start);
    // Save (Ctrl+S) writes to the document's name with the same question.
    type(w->redit(), QStringLiteral("x"));
    ui.expectConfirm(false);
    QTest::keyClick(w->redit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readFile(path("def8.txt")), QByteArray("xA\xe9\x80\r\nbcd"));
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

TEST_F(MemoFixture, SaveAsAppendsTxtOnlyWithoutAnyDot)
{
    Tmemoform* w = open(QString());
    type(w->redit(), QStringLiteral("plain"));
    answerSaveAs(path("notes"), 0, 0);  // RTF filter, no dot anywhere in a temporary path without dots?
    const bool dotInDir = dir.path().contains(u'.');
    ASSERT_TRUE(w->dosaveas());
    const QString expected = dotInDir ? path("notes") : path("notes.txt");
    EXPECT_EQ(w->docname(), expected);
    EXPECT_TRUE(readFile(expected).startsWith("{\\rtf1"));
    EXPECT_TRUE(w->isRich());
}

// Save As of a name without a dot where NAME.txt exists asks about NAME.txt,
// the name that will be written: No keeps it.
TEST_F(MemoFixture, SaveAsAsksAboutTheNameWithTxtAdded)
{
    if (dir.path().contains(u'.'))
        GTEST_SKIP() << "a dot in the temporary folder's path";
    ASSERT_TRUE(writeFile(path("notes.txt"), "keep me"));
    Tmemoform* w = open(QString());
    type(w->redit(), QStringLiteral("new text"));
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        ui.clear();
        answerSaveAs(path("notes"), 1, 1);
        ui.expectConfirm(yes);
        EXPECT_EQ(w->dosaveas(), yes);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        EXPECT_TRUE(ui.shown(QStringLiteral("notes.txt already exists.")));
        EXPECT_EQ(readFile(path("notes.txt")), yes ? QByteArray("new text") : QByteArray("keep me"));
    }
    EXPECT_FALSE(QFileInfo::exists(path("notes")));
}

// e on what is not a regular file (a device without end, a pipe) is
// refused with a message at once; a file above 256 MB opens only when the
// user says so.
TEST_F(MemoFixture, OnlyRegularFilesAndVeryLargeOnesWhenAsked)
{
    const QString fifo = path("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& f : {QStringLiteral("/dev/zero"), fifo}) {
        SCOPED_TRACE(f.toStdString());
        ui.clear();
        Tmemoform* w = editors->runmemo(f);
        ASSERT_TRUE(w);
        EXPECT_EQ(ui.messages().size(), 1);
        EXPECT_TRUE(ui.shown(QStringLiteral(" is not a regular file")));
        EXPECT_TRUE(w->redit()->toPlainText().isEmpty());
        EXPECT_NE(w->docname(), f);
    }
    const QString big = path("big.txt");
    {
        QFile b(big);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        ASSERT_TRUE(b.resize(kLargeDocumentBytes + 1));   // sparse: nothing is written
    }
    ui.clear();
    ui.expectConfirm(false);
    Tmemoform* w = editors->runmemo(big);
    ASSERT_TRUE(w);
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_TRUE(ui.shown(QStringLiteral("big.txt is 256 MB large.")));
    EXPECT_TRUE(w->redit()->toPlainText().isEmpty());
    EXPECT_NE(w->docname(), big);
}

// Ctrl+S while the file was changed on disk by another program (the editor
// kept the focus, so no re-activation check ran): asked first; Cancel keeps
// the other program's text, Overwrite writes this one.
TEST_F(MemoFixture, SaveAsksWhenTheFileChangedOnDisk)
{
    ASSERT_TRUE(writeFile(path("c.txt"), "original\n"));
    Tmemoform* w = open(path("c.txt"));
    QTest::keyClick(w->redit(), Qt::Key_End);
    type(w->redit(), QStringLiteral(" mine"));
    ASSERT_TRUE(writeFile(path("c.txt"), "theirs, longer\n"));
    for (int answer : {2, 0}) {
        SCOPED_TRACE(answer);
        ui.clear();
        ui.expectAsk(QString::fromLatin1(Tmemoform::kAskChanged), [&](Question& q) {
            EXPECT_EQ(q.defaultButton, 2);
            return answer;
        });
        QTest::keyClick(w->redit(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        if (answer == 2) {
            EXPECT_EQ(readFile(path("c.txt")), QByteArray("theirs, longer\n"));
        } else {
            EXPECT_TRUE(readFile(path("c.txt")).contains("mine"));
        }
    }
    // Saved here last: the next Ctrl+S asks nothing.
    ui.clear();
    type(w->redit(), QStringLiteral("!"));
    QTest::keyClick(w->redit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(ui.log().isEmpty());
}

// Keys typed while the editor waits for the disk (a save, the check at
// activation) are held back and delivered afterwards, in order; Escape
// still ends the wait.
TEST_F(MemoFixture, KeysTypedDuringAWaitAreHeldBackNotDropped)
{
    Tmemoform* w = open(QString());
    type(w->redit(), QStringLiteral("ab"));
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(50, [&] { type(w->redit(), QStringLiteral("cD e")); });
    EXPECT_TRUE(waitWithEscape([&] { return clock.elapsed() > 300; }));
    QTest::qWait(50);
    EXPECT_EQ(w->redit()->toPlainText(), QStringLiteral("abcD e"));
    // Escape ends a wait; the keys before it still arrive.
    QTimer::singleShot(50, [&] {
        type(w->redit(), QStringLiteral("f"));
        QTest::keyClick(w->redit(), Qt::Key_Escape);
    });
    EXPECT_FALSE(waitWithEscape([] { return false; }));
    QTest::qWait(50);
    EXPECT_EQ(w->redit()->toPlainText(), QStringLiteral("abcD ef"));
}

TEST_F(MemoFixture, RtfRoundTripsThroughTheWindow)
{
    const QString fixtures = QStringLiteral(ZX_SHARED_DIR "/fixtures/rtf/");
    const QStringList files = {fixtures + "features.rtf", fixtures + "letter.rtf",
                               QStringLiteral(ZX_SOURCE_DIR "/tests/memo/fixtures/tablepict.rtf")};
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        QTextDocument direct;
        ASSERT_TRUE(readRtf(readFile(f), &direct));
        Tmemoform* w = open(f);
        ASSERT_TRUE(w->isRich());
        const QString out = path(QFileInfo(f).fileName());
        answerSaveAs(out, 0, 0);
        ASSERT_TRUE(w->dosaveas());
        QTextDocument back;
        ASSERT_TRUE(readRtf(readFile(out), &back));
        EXPECT_EQ(back.toPlainText(), direct.toPlainText());
        EXPECT_EQ(back.blockCount(), direct.blockCount());
        EXPECT_FALSE(readFile(out).contains("Page Break"));
        w->close();
    }
}

TEST_F(MemoFixture, PageBreakMarkersStayOutOfFilesAndTheClipboard)
{
    Tmemoform* w = open(QString());
    QTextEdit* e = w->redit();
    type(e, QStringLiteral("one"));
    QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
    type(e, QStringLiteral("two"));
    ASSERT_EQ(e->document()->blockCount(), 3);
    EXPECT_EQ(e->document()->findBlockByNumber(1).text(), pagebreakline());

    // The clipboard: Select all and Ctrl+C, then Ctrl+X.
    e->selectAll();
    QTest::keyClick(e, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\x0c\ntwo"));
    // Pasting it back brings the marker line back with it.
    QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(e->toPlainText().isEmpty());
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(e->document()->blockCount(), 3);
    EXPECT_EQ(e->document()->findBlockByNumber(1).text(), pagebreakline());

    // Saved as plain text and as RTF without the marker.
    answerSaveAs(path("pb.txt"), 1, 1);
    ASSERT_TRUE(w->dosaveas());
    EXPECT_EQ(readFile(path("pb.txt")), QByteArray("one\x0c\r\ntwo"));
    answerSaveAs(path("pb.rtf"), 0, 0);
    ASSERT_TRUE(w->dosaveas());
    EXPECT_FALSE(readFile(path("pb.rtf")).contains("Page Break"));
    EXPECT_TRUE(readFile(path("pb.rtf")).contains("\\page"));
    EXPECT_EQ(e->document()->findBlockByNumber(1).text(), pagebreakline());  // still shown

    // Loaded back: the marker is shown again.
    Tmemoform* w2 = open(path("pb.txt"));
    EXPECT_EQ(w2->redit()->document()->findBlockByNumber(1).text(), pagebreakline());

    // The caret skips the marker line in both directions.
    QTextEdit* e2 = w2->redit();
    e2->moveCursor(QTextCursor::Start);
    QTest::keyClick(e2, Qt::Key_Down);
    EXPECT_EQ(e2->textCursor().blockNumber(), 2);
    QTest::keyClick(e2, Qt::Key_Up);
    EXPECT_EQ(e2->textCursor().blockNumber(), 0);

    // Backspace at the start of the line after a marker removes the marker and joins the lines.
    QTest::keyClick(e2, Qt::Key_Down);
    QTest::keyClick(e2, Qt::Key_Home);
    QTest::keyClick(e2, Qt::Key_Backspace);
    EXPECT_EQ(e2->toPlainText(), QStringLiteral("one\x0ctwo"));
    QTest::keyClick(e2, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e2->document()->blockCount(), 3);

    // Delete before the form feed removes the page break and its marker; the lines stay apart.
    e2->moveCursor(QTextCursor::Start);
    QTest::keyClick(e2, Qt::Key_End);
    QTest::keyClick(e2, Qt::Key_Left);
    QTest::keyClick(e2, Qt::Key_Delete);
    EXPECT_EQ(e2->toPlainText(), QStringLiteral("one\ntwo"));
}

// A Cut (or the move of a dragged selection) that ends at a page break takes
// the form feed away; its marker line goes with it, never left behind as text
// that a save would write. Undo brings back the page break and its marker.
TEST_F(MemoFixture, CutEndingAtAPageBreakLeavesNoMarkerText)
{
    using Remove = std::function<void(Tmemoform*, QTextEdit*)>;
    auto selectFirstLine = [](QTextEdit* e, int from) {
        QTest::keyClick(e, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < from; ++i)
            QTest::keyClick(e, Qt::Key_Right);
        QTest::keyClick(e, Qt::Key_End, Qt::ShiftModifier);
    };
    struct Case {
        const char* what;
        Remove remove;
        QByteArray saved;
    } cases[] = {
        {"Ctrl+X of the whole line", [&](Tmemoform*, QTextEdit* e) {
             selectFirstLine(e, 0);
             QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
         }, "\r\ntwo"},
        {"Ctrl+X of its end", [&](Tmemoform*, QTextEdit* e) {
             selectFirstLine(e, 1);
             QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
         }, "o\r\ntwo"},
        {"Shift+Delete", [&](Tmemoform*, QTextEdit* e) {
             selectFirstLine(e, 0);
             QTest::keyClick(e, Qt::Key_Delete, Qt::ShiftModifier);
         }, "\r\ntwo"},
        {"the menu's Cut", [&](Tmemoform* w, QTextEdit* e) {
             selectFirstLine(e, 2);
             w->action(QStringLiteral("cut"))->trigger();
         }, "on\r\ntwo"},
        // A drag that moves the selection elsewhere removes it from where it was.
        {"the source of a drag", [&](Tmemoform*, QTextEdit* e) {
             QTextCursor c(e->document());
             c.setPosition(0);
             c.setPosition(4, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         }, "\r\ntwo"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tmemoform* w = open(QString());
        QTextEdit* e = w->redit();
        type(e, QStringLiteral("one"));
        QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
        type(e, QStringLiteral("two"));
        ASSERT_EQ(e->document()->blockCount(), 3);
        c.remove(w, e);
        QTest::qWait(0);
        EXPECT_FALSE(e->toPlainText().contains(QStringLiteral("Page Break")));
        const QString file = path(QStringLiteral("cut%1.txt").arg(n++));
        answerSaveAs(file, 1, 1);
        ASSERT_TRUE(w->dosaveas());
        EXPECT_EQ(readFile(file), c.saved);
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e->toPlainText(), QStringLiteral("one\x0c\n") + pagebreakline() + QStringLiteral("\ntwo"));
        w->setModifiedFlag(false);
        w->close();
    }
}

// A text large enough to be taken into the window in slices: numbered lines
// with accents, a page break every 5,000 lines and a NUL byte on line 7;
// `lineEnd` is "\n" or "\r\n". The last line holds "needle".
static QByteArray largeText(const QByteArray& lineEnd, bool accents)
{
    QByteArray out;
    for (int i = 0; out.size() < kSlicedLoadChars + 300000; ++i) {
        out += "line " + QByteArray::number(i) + (accents ? " caf\xc3\xa9 \xe2\x82\xac" : " plain text");
        if (i == 7)
            out += QByteArray("\0nul", 4);
        if (i % 5000 == 4999)
            out += '\f';
        out += lineEnd;
    }
    return out + "the needle at the end" + lineEnd;
}

static bool waitLoaded(Tmemoform* w)
{
    return QTest::qWaitFor([w] { return !w->isLoadingRest(); }, 120000);
}

// A large text shows before all of it is in the window; the rest arrives
// intact (page breaks with their markers, a NUL, accents, both line ends),
// so that a save writes the file back byte for byte.
TEST_F(MemoFixture, LargeTextArrivesInSlicesWhole)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8, LF", largeText("\n", true)},
        {"ASCII, CR LF", largeText("\r\n", false)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QStringLiteral("large%1.txt").arg(n++));
        ASSERT_TRUE(writeFile(file, c.bytes));
        Tmemoform* w = open(file);
        EXPECT_TRUE(w->isLoadingRest());
        EXPECT_LT(w->redit()->document()->characterCount(), c.bytes.size() / 2);
        ASSERT_TRUE(waitLoaded(w));
        EXPECT_FALSE(w->isModified());
        QTextDocument* d = w->redit()->document();
        int breaks = 0, markers = 0;
        for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
            if (b.text().endsWith(QChar(kPageBreak)))
                ++breaks;
            if (isMarkerBlock(b))
                ++markers;
        }
        EXPECT_EQ(breaks, c.bytes.count('\f'));
        EXPECT_EQ(markers, breaks);
        QTest::keyClick(w->redit(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        const QByteArray back = readFile(file);
        EXPECT_EQ(back.size(), c.bytes.size());
        EXPECT_TRUE(back == c.bytes);
        w->close();
    }
}

// Keys typed while the rest of a text loads are kept, and commands that
// need the whole text wait for it: Replace All finds the match in the
// last line.
TEST_F(MemoFixture, KeysTypedWhileTheRestLoadsAreKept)
{
    const QByteArray bytes = largeText("\n", true);
    const QString file = path(QStringLiteral("typed.txt"));
    ASSERT_TRUE(writeFile(file, bytes));
    Tmemoform* w = open(file);
    ASSERT_TRUE(w->isLoadingRest());
    QTextEdit* e = w->redit();
    type(e, QStringLiteral("X"));
    QTest::sendKeyEvent(QTest::Click, e, Qt::Key_Eacute, QStringLiteral("\u00e9"), Qt::NoModifier);
    QTest::keyClick(e, Qt::Key_Space, Qt::ShiftModifier);
    w->showFindDialog(true);
    w->findDialog()->findEdit()->setText(QStringLiteral("needle"));
    w->findDialog()->replaceEdit()->setText(QStringLiteral("pin"));
    Q_EMIT w->findDialog()->replaceAll();
    EXPECT_FALSE(w->isLoadingRest());
    EXPECT_TRUE(ui.shown(QStringLiteral("1 replacement has been made.")));
    ASSERT_TRUE(w->dosave());
    QByteArray expected = QByteArray("X\xc3\xa9 ") + bytes;
    expected.replace("the needle", "the pin");
    EXPECT_TRUE(readFile(file) == expected);
    w->setModifiedFlag(false);
}

// Escape while the rest loads stops the load; the part read stays in the
// window under a new name, so that no save can cut the file short.
TEST_F(MemoFixture, EscapeStopsALoadAndKeepsThePartUnderANewName)
{
    const QByteArray bytes = largeText("\r\n", false);
    const QString file = path(QStringLiteral("stop.txt"));
    ASSERT_TRUE(writeFile(file, bytes));
    Tmemoform* w = open(file);
    ASSERT_TRUE(w->isLoadingRest());
    QTest::keyClick(w->redit(), Qt::Key_Escape);
    EXPECT_FALSE(w->isLoadingRest());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(ui.shown(QStringLiteral("Loading stopped")));
    EXPECT_TRUE(w->docname().endsWith(QStringLiteral("UNTITLED.RTF")));
    const int kept = w->redit()->document()->characterCount();
    QTest::qWait(100);
    EXPECT_EQ(w->redit()->document()->characterCount(), kept);
    EXPECT_LT(kept, bytes.size() / 2);
    type(w->redit(), QStringLiteral("z"));
    ui.expectAsk(QString::fromLatin1(Tmemoform::kAskSaveAs), [](Question& q) { return q.cancelButton; });
    QTest::keyClick(w->redit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_TRUE(readFile(file) == bytes);
    w->setModifiedFlag(false);
}

// A line too long to lay out (one line of 300,000 characters, 745 KB of NUL
// bytes) is refused at once with a message; the window stays empty and
// takes keys. A line at the limit opens.
TEST_F(MemoFixture, VeryLongLinesAreRefusedWithAMessage)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool opens;
    } cases[] = {
        {"one line of 300,000 characters", QByteArray(300000, 'x'), false},
        {"745 KB of NUL bytes", QByteArray(745 * 1024, '\0'), false},
        {"a line at the limit", QByteArray(kLongestEditorLine, 'y') + "\nshort\n", true},
        {"NUL bytes in short lines", QByteArray("a\0b\n\0\0\nend", 10), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        const QString file = path(QStringLiteral("long%1.txt").arg(n++));
        ASSERT_TRUE(writeFile(file, c.bytes));
        Tmemoform* w = open(file);
        ASSERT_TRUE(waitLoaded(w));
        if (c.opens) {
            EXPECT_TRUE(ui.log().isEmpty());
            EXPECT_EQ(w->docname(), file);
            EXPECT_EQ(w->redit()->document()->blockCount(), 3);
            // Saved back as it was, NULs included.
            QTest::keyClick(w->redit(), Qt::Key_S, Qt::ControlModifier);
            EXPECT_TRUE(readFile(file) == c.bytes);
        } else {
            EXPECT_TRUE(ui.shown(QStringLiteral(" characters. The editor opens texts whose lines are at most")));
            EXPECT_TRUE(w->redit()->toPlainText().isEmpty());
            EXPECT_NE(w->docname(), file);
            type(w->redit(), QStringLiteral("ok"));
            EXPECT_EQ(w->redit()->toPlainText(), QStringLiteral("ok"));
        }
        w->setModifiedFlag(false);
        w->close();
    }
}

TEST_F(MemoFixture, FindAndReplaceCountsAndMessages)
{
    ASSERT_TRUE(writeFile(path("f.txt"), "aaa and Aa"));
    Tmemoform* w = open(path("f.txt"));
    QTextEdit* e = w->redit();

    // Find (Ctrl+F): the first match from the top, whatever the caret.
    e->moveCursor(QTextCursor::End);
    QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier);
    MemoFindDialog* d = w->findDialog();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->isReplace());
    QTest::keyClicks(d->findEdit(), QStringLiteral("and"));
    QTest::mouseClick(d->findNextButton(), Qt::LeftButton);
    EXPECT_EQ(e->textCursor().selectedText(), QStringLiteral("and"));
    EXPECT_EQ(e->textCursor().selectionStart(), 4);
    // Not found again: the dialog closes with "Nothing found".
    QTest::mouseClick(d->findNextButton(), Qt::LeftButton);
    EXPECT_TRUE(ui.messages().contains(QStringLiteral("Nothing found")));
    QTRY_VERIFY(!w->findDialog() || !w->findDialog()->isVisible());

    // F3 finds again from the selection's end, and shows nothing when there is no more.
    e->moveCursor(QTextCursor::Start);
    ui.clear();
    QTest::keyClick(e, Qt::Key_F3);
    EXPECT_EQ(e->textCursor().selectionStart(), 4);
    QTest::keyClick(e, Qt::Key_F3);
    EXPECT_EQ(e->textCursor().selectionStart(), 4);
    EXPECT_TRUE(ui.messages().isEmpty());

    // Replace All (Ctrl+H) of a by aa: six replacements (case ignored), one undo step.
    QTest::keyClick(e, Qt::Key_H, Qt::ControlModifier);
    d = w->findDialog();
    ASSERT_TRUE(d && d->isReplace());
    d->findEdit()->setText(QStringLiteral("a"));
    d->replaceEdit()->setText(QStringLiteral("aa"));
    QTest::mouseClick(d->replaceAllButton(), Qt::LeftButton);
    EXPECT_EQ(e->toPlainText(), QStringLiteral("aaaaaa aand aaaa"));
    EXPECT_EQ(ui.messages().value(0), QStringLiteral("6 replacements have been made."));
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e->toPlainText(), QStringLiteral("aaa and Aa"));

    // With "Match case" and nothing to replace.
    ui.clear();
    QTest::keyClick(e, Qt::Key_H, Qt::ControlModifier);
    d = w->findDialog();
    d->findEdit()->setText(QStringLiteral("AAA"));
    d->matchCase()->setChecked(true);
    QTest::mouseClick(d->replaceAllButton(), Qt::LeftButton);
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("No replacements have been made")});
    EXPECT_EQ(e->toPlainText(), QStringLiteral("aaa and Aa"));
}

TEST_F(MemoFixture, ReplaceOneAtATime)
{
    ASSERT_TRUE(writeFile(path("r.txt"), "cat Cat cat"));
    Tmemoform* w = open(path("r.txt"));
    QTextEdit* e = w->redit();
    QTest::keyClick(e, Qt::Key_H, Qt::ControlModifier);
    MemoFindDialog* d = w->findDialog();
    d->findEdit()->setText(QStringLiteral("cat"));
    d->replaceEdit()->setText(QStringLiteral("dog"));
    d->matchCase()->setChecked(true);
    QTest::mouseClick(d->findNextButton(), Qt::LeftButton);
    QTest::mouseClick(d->replaceButton(), Qt::LeftButton);  // replaces the first, selects the third
    EXPECT_EQ(e->toPlainText(), QStringLiteral("dog Cat cat"));
    EXPECT_EQ(e->textCursor().selectionStart(), 8);
    QTest::mouseClick(d->replaceButton(), Qt::LeftButton);
    EXPECT_EQ(e->toPlainText(), QStringLiteral("dog Cat dog"));
    EXPECT_TRUE(ui.messages().contains(QStringLiteral("Nothing found")));
}

TEST_F(MemoFixture, CalculatorOnALineAndItsErrors)
{
    Tmemoform* w = open(QString());
    QTextEdit* e = w->redit();
    type(e, QStringLiteral("2 + 2"));
    QTest::keyClick(e, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(e->toPlainText(), QStringLiteral("2 + 2 = 4"));
    QTest::keyClick(e, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(e->toPlainText(), QStringLiteral("2 + 2 = 4"));
    QTest::keyClick(e, Qt::Key_Return);
    type(e, QStringLiteral("(2"));
    QTest::keyClick(e, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Too many left brackets.")});
    EXPECT_EQ(e->toPlainText(), QStringLiteral("2 + 2 = 4\n(2"));
    QTest::keyClick(e, Qt::Key_Return);
    QTest::keyClick(e, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(ui.messages().value(1), QStringLiteral("Enter an expression (e.g, 2 + 2)"));
}

TEST_F(MemoFixture, EditorKeysAndCodes)
{
    Tmemoform* w = open(QString());
    QTextEdit* e = w->redit();
    type(e, QStringLiteral("x"));
    QTest::keyClick(e, Qt::Key_Period, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(e, Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
    QTest::keyClick(e, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(e, Qt::Key_Tab);
    // Accented text typed as a keyboard sends it.
    QTest::sendKeyEvent(QTest::Click, e, Qt::Key_Eacute, QStringLiteral("\u00e9"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, e, Qt::Key_Aring, QStringLiteral("\u00c5"), Qt::ShiftModifier);
    EXPECT_EQ(e->toPlainText(), QStringLiteral("x\u2026\u2014\u2013\t\u00e9\u00c5"));
    EXPECT_TRUE(e->hasFocus() || !w->isActiveWindow());

    // Bold in the Normal view formats; in the HTML view it wraps in codes.
    e->selectAll();
    QTest::keyClick(e, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(e->textCursor().charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(w->action(QStringLiteral("boldbutton"))->isChecked());
    w->setViewMode(ViewMode::Html);
    EXPECT_FALSE(w->action(QStringLiteral("view0"))->isChecked());
    e->selectAll();
    QTest::keyClick(e, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(e->toPlainText().startsWith(QStringLiteral("<i>x")));
    EXPECT_TRUE(e->toPlainText().endsWith(QStringLiteral("</i>")));

    // Cut and Copy are enabled only with a selection; Undo only when there is something to undo.
    e->moveCursor(QTextCursor::End);
    EXPECT_FALSE(w->action(QStringLiteral("cut"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("undo"))->isEnabled());
    QTest::keyClick(e, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(w->action(QStringLiteral("copy"))->isEnabled());
}

TEST_F(MemoFixture, DatesSymbolsAndPlainPaste)
{
    Tmemoform* w = open(QString());
    QTextEdit* e = w->redit();
    QTest::keyClick(e, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(e->toPlainText(), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    e->clear();
    QTest::keyClick(e, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(e->toPlainText(), QLocale::system().toString(QDate::currentDate(), QLocale::LongFormat));
    e->clear();
    // Insert, Symbol: the first character of each entry's caption.
    for (int i = 0; i < 6; ++i)
        w->action(QStringLiteral("symbol%1").arg(i))->trigger();
    EXPECT_EQ(e->toPlainText(), QStringLiteral("\u00a9\u00ae\u2122\u2026\u2014\u2013"));
    // The picker's event inserts the character in the picker's font.
    w->SymbolEvent(QStringLiteral("DejaVu Serif"), QChar(0xBE));
    QTextCursor c = e->textCursor();
    EXPECT_EQ(e->toPlainText().right(1), QStringLiteral("\u00be"));
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Serif"));
    // Ctrl+Alt+V: the clipboard's plain text, without bold.
    e->clear();
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b>strong</b>"));
    mime->setText(QStringLiteral("strong"));
    QApplication::clipboard()->setMimeData(mime);
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(e->toPlainText(), QStringLiteral("strong"));
    QTextCursor at(e->document());
    at.setPosition(2);
    EXPECT_NE(at.charFormat().fontWeight(), QFont::Bold);
    // Shift+Insert pastes the rich text.
    QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
    at.setPosition(8);
    EXPECT_EQ(e->toPlainText(), QStringLiteral("strongstrong"));
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(MemoFixture, SymbolPickerGridAndInsert)
{
    Tfrm_Symbols picker(QFont(QStringLiteral("DejaVu Sans")));
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Insert symbol"));
    EXPECT_EQ(SymbolGrid::codeAt(0, 0), 32);
    EXPECT_EQ(SymbolGrid::codeAt(27, 7), 255);
    EXPECT_EQ(picker.grid()->sizeHint(), QSize(28 * 17 + 1, 8 * 19 + 1));
    QString family;
    QChar sent;
    QObject::connect(&picker, &Tfrm_Symbols::insertSymbol, [&](const QString& f, QChar ch) {
        family = f;
        sent = ch;
    });
    picker.show();
    // The cell in column 3, row 2 holds 32 + 3 + 56 = 91 ("["), shown in the preview.
    QTest::mouseClick(picker.grid(), Qt::LeftButton, Qt::NoModifier, QPoint(3 * 17 + 5, 2 * 19 + 5));
    EXPECT_EQ(picker.grid()->selected(), 91);
    EXPECT_TRUE(picker.preview()->isVisible());
    EXPECT_EQ(picker.preview()->text(), QStringLiteral("["));
    QTest::keyClick(picker.grid(), Qt::Key_Escape);
    EXPECT_FALSE(picker.preview()->isVisible());
    QTest::keyClick(picker.grid(), Qt::Key_Right);
    QTest::keyClick(picker.grid(), Qt::Key_Return);
    EXPECT_EQ(sent, QChar(92));
    EXPECT_EQ(family, picker.fontBox()->currentFont().family());
    EXPECT_TRUE(picker.isVisible());  // stays open for more
}

TEST_F(MemoFixture, RulerSetsTheParagraphIndents)
{
    Tmemoform* w = open(QString());
    type(w->redit(), QStringLiteral("para"));
    auto* ruler = w->findChild<MemoRuler*>();
    ASSERT_TRUE(ruler);
    Q_EMIT ruler->indentsChanged(30, 20, 10);
    const QTextBlockFormat bf = w->redit()->textCursor().blockFormat();
    EXPECT_EQ(bf.leftMargin(), 20);
    EXPECT_EQ(bf.textIndent(), 10);
    EXPECT_EQ(bf.rightMargin(), 10);
    // And the toolbar follows the caret: size and bold of the text under it.
    QTextCharFormat big;
    big.setFontPointSize(20);
    QTextCursor c = w->redit()->textCursor();
    c.select(QTextCursor::BlockUnderCursor);
    c.mergeCharFormat(big);
    w->redit()->moveCursor(QTextCursor::End);
    w->redit()->moveCursor(QTextCursor::Left);
    EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("sizebox"))->currentText(), QStringLiteral("20"));
}

TEST_F(MemoFixture, SpellingAndPrintingSayTheyAreNotThereYet)
{
    Tmemoform* w = open(QString());
    QTest::keyClick(w->redit(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Spelling is not available yet.")});
    bool printed = false;
    w->setCommand(QStringLiteral("print"), [&] { printed = true; });
    w->action(QStringLiteral("print"))->trigger();
    EXPECT_TRUE(printed);
}

TEST_F(MemoFixture, NoteMode)
{
    host.selected = path("report.doc");
    Tmemoform* w = editors->runmemo(host.selected, true);
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(w->docname(), path("report.desc.txt"));
    type(w->redit(), QStringLiteral("about the report"));
    QTest::keyClick(w->redit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readFile(path("report.desc.txt")), QByteArray("about the report"));

    host.selected = path("readme.TXT");
    EXPECT_EQ(editors->runmemo(host.selected, true), nullptr);
    EXPECT_EQ(ui.messages().value(0),
              QStringLiteral("  Cannot create a note file for this file, as it is already a .TXT file."));
    EXPECT_EQ(MemoEditors::notefileFor(QStringLiteral("/d/noext")), QStringLiteral("/d/noext.desc.txt"));
}

TEST_F(MemoFixture, ClosingAsksAboutChangedText)
{
    Tmemoform* w = open(QString());
    // New on a modified but empty document asks nothing.
    type(w->redit(), QStringLiteral("x"));
    QTest::keyClick(w->redit(), Qt::Key_Backspace);
    ASSERT_TRUE(w->isModified());
    w->action(QStringLiteral("new"))->trigger();
    EXPECT_EQ(ui.log().size(), 0);
    // Esc with changed text: Cancel keeps the window, No closes it.
    type(w->redit(), QStringLiteral("text"));
    ui.expectAsk(QString::fromLatin1(Tmemoform::kAskSave), 2);
    QTest::keyClick(w->redit(), Qt::Key_Escape);
    EXPECT_TRUE(ui.shown(QStringLiteral("Text has been changed.  Save changes?")));
    EXPECT_EQ(editors->windows().size(), 1);
    ui.expectAsk(QString::fromLatin1(Tmemoform::kAskSave), 1);
    QTest::keyClick(w->redit(), Qt::Key_Escape);
    QTRY_COMPARE(editors->windows().size(), 0);
    EXPECT_EQ(host.closedCount, 1);
    EXPECT_GT(settings.width, 0);
}

TEST_F(MemoFixture, QuittingAsksEachModifiedEditorNewestFirst)
{
    ASSERT_TRUE(writeFile(path("old.txt"), "old"));
    Tmemoform* a = open(path("old.txt"));
    Tmemoform* b = open(QString());
    Tmemoform* c = open(QString());  // unchanged: never asked
    type(a->redit(), QStringLiteral("A"));
    type(b->redit(), QStringLiteral("B"));
    Q_UNUSED(c);
    // Cancel on the newest modified one stops the quit; nothing is closed.
    ui.expectAsk(QString::fromLatin1(Tmemoform::kAskSave), 2);
    EXPECT_FALSE(editors->closeAll());
    EXPECT_EQ(editors->windows().size(), 3);
    // No for b, Yes for a (saved to its file), and all close.
    ui.expectAsk(QString::fromLatin1(Tmemoform::kAskSave), 1);
    ui.expectAsk(QString::fromLatin1(Tmemoform::kAskSave), 0);
    EXPECT_TRUE(editors->closeAll());
    QTRY_COMPARE(editors->windows().size(), 0);
    EXPECT_EQ(readFile(path("old.txt")), QByteArray("Aold"));
    EXPECT_EQ(ui.pendingAnswers(), 0);
    // A failed save keeps the quit from going on.
    Tmemoform* d = open(QString());
    type(d->redit(), QStringLiteral("D"));
    ui.expectAsk(QString::fromLatin1(Tmemoform::kAskSave), 0);
    answerSaveAs(path("no/such/dir/d.txt"), 1, 1);
    EXPECT_FALSE(editors->closeAll());
    EXPECT_TRUE(ui.messages().value(0).startsWith(QStringLiteral("Cannot create file \"")));
    EXPECT_TRUE(d->isModified());
}

TEST_F(MemoFixture, WarnsBeforeSavingOverWhatCannotBeKept)
{
    const QByteArray original = "{\\rtf1\\ansi{\\header Head}Body\\par}";
    ASSERT_TRUE(writeFile(path("h.rtf"), original));
    Tmemoform* w = open(path("h.rtf"));
    type(w->redit(), QStringLiteral("New "));
    ui.expectAsk(QString::fromLatin1(Tmemoform::kAskLosses), 2);  // Cancel
    EXPECT_FALSE(w->dosave());
    EXPECT_TRUE(ui.shown(QStringLiteral("headers and footers")));
    EXPECT_EQ(readFile(path("h.rtf")), original);
    // "Save as..." saves under another name and leaves the file alone.
    ui.expectAsk(QString::fromLatin1(Tmemoform::kAskLosses), 1);
    answerSaveAs(path("copy.rtf"), 0, 0);
    EXPECT_TRUE(w->dosave());
    EXPECT_EQ(readFile(path("h.rtf")), original);
    EXPECT_TRUE(readFile(path("copy.rtf")).contains("New Body"));
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

TEST_F(MemoFixture, FileChangedOnDiskIsNoticedOnActivation)
{
    ASSERT_TRUE(writeFile(path("d.txt"), "first"));
    Tmemoform* w = open(path("d.txt"));
    ASSERT_EQ(w->redit()->toPlainText(), QStringLiteral("first"));
    ASSERT_TRUE(writeFile(path("d.txt"), "changed by another program"));
    ui.expectAsk(QString::fromLatin1(Tmemoform::kAskReload), 0);
    QEvent ev(QEvent::ActivationChange);
    QApplication::sendEvent(w, &ev);
    QTRY_COMPARE(w->redit()->toPlainText(), QStringLiteral("changed by another program"));
    EXPECT_FALSE(w->isModified());
    // No change: no question.
    QApplication::sendEvent(w, &ev);
    QTest::qWait(50);
    EXPECT_EQ(ui.log().size(), 1);
}

TEST_F(MemoFixture, MissingFileLeavesTheEditorEmptyWithoutAMessage)
{
    Tmemoform* w = open(path("nothere.txt"));
    EXPECT_TRUE(w->redit()->toPlainText().isEmpty());
    EXPECT_TRUE(ui.log().isEmpty());
    EXPECT_TRUE(w->docname().endsWith(QStringLiteral("UNTITLED.RTF")));
}

// A pipe named like a text file (it stood for a disk that does not answer,
// but a pipe or a device is read without end): refused at once with a
// message, no wait; the window stays empty and usable.
TEST_F(MemoFixture, APipeIsRefusedAtOnceAndTheWindowStaysUsable)
{
    const QString pipe = path("stuck.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    Tmemoform* w = editors->runmemo(pipe);
    ASSERT_TRUE(w);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(ui.shown(QStringLiteral("stuck.txt is not a regular file")));
    EXPECT_TRUE(w->redit()->toPlainText().isEmpty());
    EXPECT_TRUE(w->docname().endsWith(QStringLiteral("UNTITLED.RTF")));
    QTest::sendKeyEvent(QTest::Click, w->redit(), Qt::Key_Eacute, QStringLiteral("é"), Qt::NoModifier);
    EXPECT_EQ(w->redit()->toPlainText(), QStringLiteral("é"));
}

// Saving over a file keeps how it was written when it has Linux line ends:
// LF stays LF (a script stays runnable), UTF-8 stays UTF-8 without asking,
// with a byte-order mark only when it had one. A file with CR LF line ends
// is saved as before: CR LF, and the encoding question.
TEST_F(MemoFixture, SavingKeepsLinuxLineEndsAndUtf8)
{
    struct Case {
        const char* what;
        QByteArray before;
        bool asks;
        QByteArray after;   // after "ç" is typed at the start and the file saved
    } cases[] = {
        {"ASCII, LF", "#!/bin/sh\necho hi\n", false, "\xc3\xa7#!/bin/sh\necho hi\n"},
        {"UTF-8, LF", "\xc3\xa9t\xc3\xa9\nx\n", false, "\xc3\xa7\xc3\xa9t\xc3\xa9\nx\n"},
        {"UTF-8 with a mark, LF", "\xef\xbb\xbf" "a\nb\n", false, "\xef\xbb\xbf\xc3\xa7" "a\nb\n"},
        {"Windows-1252, LF", "un caf\xe9 au lait\n", true, "\xef\xbb\xbf\xc3\xa7" "un caf\xc3\xa9 au lait\n"},
        {"CR LF", "a\r\nb\r\n", true, "\xef\xbb\xbf\xc3\xa7" "a\r\nb\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString file = path(QStringLiteral("form%1.txt").arg(n++));
        ASSERT_TRUE(writeFile(file, c.before));
        Tmemoform* w = open(file);
        w->redit()->moveCursor(QTextCursor::Start);
        QTest::sendKeyEvent(QTest::Click, w->redit(), Qt::Key_Ccedilla, QStringLiteral("ç"), Qt::NoModifier);
        if (c.asks)
            ui.expectConfirm(true);
        const int shownBefore = int(ui.log().size());
        QTest::keyClick(w->redit(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(readFile(file), c.after) << c.what;
        EXPECT_EQ(int(ui.log().size()) > shownBefore, c.asks) << c.what;
        EXPECT_EQ(ui.pendingAnswers(), 0) << c.what;
        w->setModifiedFlag(false);
        w->close();
    }
}

// A folder that takes no new file (made immutable here): the save fails
// with the reason and the old file stays whole, never written in place.
TEST_F(MemoFixture, SaveWhereNoNewFileCanBeMadeKeepsTheOldFile)
{
    const QString folder = path("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/keep.txt");
    ASSERT_TRUE(writeFile(file, "old text\n"));
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), folder});
    if (!chattr.waitForFinished() || chattr.exitCode() != 0)
        GTEST_SKIP() << "chattr +i is not available here";
    struct Unlock {
        QString folder;
        ~Unlock() { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder}); }
    } unlock{folder};
    if (writeFile(folder + QStringLiteral("/probe"), "x"))
        GTEST_SKIP() << "the folder still takes new files";

    Tmemoform* w = open(file);
    w->redit()->moveCursor(QTextCursor::End);
    type(w->redit(), QStringLiteral("more"));
    QTest::keyClick(w->redit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readFile(file), QByteArray("old text\n"));
    EXPECT_TRUE(w->isModified());
    ASSERT_FALSE(ui.log().isEmpty());
    EXPECT_TRUE(ui.log().last().text.startsWith(QStringLiteral("Cannot create file \"") + file + QStringLiteral("\".")))
        << ui.log().last().text.toStdString();
    w->setModifiedFlag(false);
}

}  // namespace

// Printing to PDF, read back with pdftotext and pdfinfo (poppler-utils):
// pages, page breaks, margins, copies, job titles, page numbers; and the
// preview window's zoom and page controls, offscreen.
#include "memo/printing.h"
#include "memo/printpreview.h"
#include "memo/spellworker.h"

#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zx;
using namespace zx::memo;

namespace {

// pdftotext ends each page of its output with this form feed, so pdfPages splits on it.
const QChar FF(0x0C);

// Runs a command-line tool and returns its standard output as UTF-8, ignoring standard error. If
// the tool does not finish within 30 s, it returns a marker naming the program instead of an empty
// string, so a failed expectation shows why.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of each page.
QStringList pdfPages(const QString& pdf)
{
    // -layout keeps the text's placement, and "-" sends it to standard output. Because each page
    // ends with a form feed, the split leaves a trailing piece: two pages "A\fB\f" split into "A",
    // "B" and "", and the empty last piece is dropped, which leaves 2.
    QStringList pages = run("pdftotext", {"-layout", pdf, "-"}).split(FF);
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString pdfInfo(const QString& pdf, const QString& field)
{
    // The field name goes into the pattern as it is, and the multiline option anchors ^ and $ at
    // each line of pdfinfo's report. For a line "Title:   breaks", capture 1 is "breaks"; if no
    // line matches, the result is empty.
    const QRegularExpression re("^" + field + ":\\s*(.*)$", QRegularExpression::MultilineOption);
    return re.match(run("pdfinfo", {pdf})).captured(1).trimmed();
}

// Position of a word (points from the top left of its page).
struct Box { int page = -1; double xMin = 0, yMin = 0, xMax = 0, yMax = 0; };
Box wordBox(const QString& pdf, const QString& word, int occurrence = 0)
{
    const QString html = run("pdftotext", {"-bbox", pdf, "-"});
    // One pattern matches both a page opening and a word element, so a single pass over the -bbox
    // HTML keeps the page index and the word boxes in order. Captures 1–4 are the box coordinates
    // and capture 5 is the word's text.
    const QRegularExpression re(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    Box b;
    int page = -1;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The page counter starts at -1, so the first page opening makes it 0 and page numbers are
        // zero-based.
        if (m.captured(0) == "<page ") {
            ++page;
            continue;
        }
        // The text must equal the word exactly, so "Line1" does not match "Line10". The
        // post-decrement skips matches: with occurrence 1, the first match turns it to 0 and the
        // second match is returned.
        if (m.captured(5) == word && occurrence-- == 0)
            return {page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                    m.captured(4).toDouble()};
    }
    // With no match, the default Box comes back with page -1 and all coordinates 0.
    return b;
}

// pdftotext and pdfinfo report positions and sizes in points, 72 to the inch.
constexpr double kInch = 72.0;          // points
constexpr double kMm = 72.0 / 25.4;
// A4 comes to about 595.3 by 841.9 points.
constexpr double kA4Width = 210 * kMm, kA4Height = 297 * kMm;

// A document with a page break as the editor holds it: the form feed ends a
// line and the marker line follows.
void fillWithPageBreak(QTextDocument& doc)
{
    doc.setPlainText("First page text\f\n" + zx::pagebreakline() + "\nSecond page text");
}

// Base fixture: a temporary output path and a print dialog hook that counts its calls and sends
// output to A4 PDF in place of the real dialog. The original hooks are saved and put back in
// TearDown.
struct PrintTest : ::testing::Test {
    QTemporaryDir dir;
    test::ScriptedUserInterface ui;
    QString pdf;
    PrintDialogs saved;
    int printDialogsShown = 0;

    void SetUp() override
    {
        pdf = dir.path() + "/out.pdf";
        saved = printDialogs();
        // The print dialog chooses "Print to PDF" into out.pdf.
        printDialogs().print = [this](QPrinter& p, QWidget*, bool) {
            ++printDialogsShown;
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            p.setPageSize(QPageSize(QPageSize::A4));
            return true;
        };
    }
    void TearDown() override { printDialogs() = saved; }

    // Gives a test's own printer the same PDF, path and A4 settings, for tests that call
    // printPages directly without the dialog.
    void toPdf(QPrinter& p)
    {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        p.setPageSize(QPageSize(QPageSize::A4));
    }
};

}  // namespace

TEST(PrintableCopy, PageBreaksAndMarkerLines)
{
    const QString marker = zx::pagebreakline();
    // Each case lists the source text, the blocks expected in the printable copy, and whether each
    // block starts a new page.
    struct C { QString text; QStringList blocks; QList<bool> newPage; } cases[] = {
        // A form feed at a line end, its marker line after it.
        {"one\f\n" + marker + "\ntwo", {"one", "two"}, {false, true}},
        // A form feed inside a line splits it.
        {"one\ftwo", {"one", "two"}, {false, true}},
        // A marker after any other line is ordinary text.
        {"one\n" + marker, {"one", marker}, {false, false}},
        // Two breaks in a row give an empty page between.
        {"a\f\n\fb", {"a", "", "b"}, {false, true, true}},
        // A form feed at the very end: no page after it.
        {"end\f", {"end"}, {false}},
    };
    for (const C& c : cases) {
        QTextDocument source;
        source.setPlainText(c.text);
        const auto doc = printableCopy(source);
        QStringList blocks;
        QList<bool> newPage;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            blocks << b.text();
            // The page break policy is a flag set, so only the always-before bit is tested and
            // turned into a bool.
            newPage << (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
        }
        EXPECT_EQ(blocks, c.blocks) << c.text.toStdString();
        EXPECT_EQ(newPage, c.newPage) << c.text.toStdString();
        EXPECT_EQ(source.toPlainText(), c.text);   // the editor's own document is untouched
    }
}

TEST(PrintableCopy, SelectionWithoutTrailingBlanks)
{
    QTextDocument source;
    source.setPlainText("before keep this  \n\t\n\nafter");
    // "before " is 7 characters, so positions 7–22 cover "keep this  \n\t\n\n", up to the 'a' of
    // "after". The copy keeps "keep this" without the spaces, tab and line ends that follow it.
    const auto doc = printableCopy(source, 7, 22);
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("keep this"));
    // Positions 18–22 hold only line ends and a tab, so nothing is left to print.
    EXPECT_TRUE(printableCopy(source, 18, 22)->toPlainText().isEmpty());
}

TEST_F(PrintTest, PageBreaksAndMarginsOnPaper)
{
    QTextDocument doc;
    fillWithPageBreak(doc);
    QPrinter printer(QPrinter::HighResolution);
    toPdf(printer);
    PrintJob job;
    job.title = "breaks";
    QString error;
    // printPages takes the copy, not the document itself; on failure it fills error, which the
    // assertion prints.
    ASSERT_TRUE(printPages(printableCopy(doc), printer, job, &error)) << error.toStdString();
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains("First page text"));
    EXPECT_TRUE(pages[1].contains("Second page text"));
    // Neither the words "Page Break" nor a U+00B7 character may appear on either printed page.
    EXPECT_FALSE(pages.join("").contains("Page Break"));
    EXPECT_FALSE(pages.join("").contains(QChar(0x00B7)));
    EXPECT_EQ(pdfInfo(pdf, "Title"), QStringLiteral("breaks"));
    // One inch from the paper's left and top edges, page after page.
    for (const QString& w : {QStringLiteral("First"), QStringLiteral("Second")}) {
        const Box b = wordBox(pdf, w);
        // xMin is the word's left edge, within 2 points of 72. yMin is the top of the glyph box,
        // which sits a little below the margin line, so up to 12 points below it is allowed.
        EXPECT_NEAR(b.xMin, kInch, 2.0) << w.toStdString();
        EXPECT_GE(b.yMin, kInch - 1) << w.toStdString();
        EXPECT_LT(b.yMin, kInch + 12) << w.toStdString();
    }
    // Page indexes are zero-based, so 1 is the second sheet.
    EXPECT_EQ(wordBox(pdf, "Second").page, 1);
    EXPECT_FALSE(pages.join("").contains("Page 1"));    // no page numbers on the editor's print
}

TEST_F(PrintTest, LongTextRunsOverPagesWithinTheMargins)
{
    QTextDocument doc;
    QStringList lines;
    // 150 lines are expected to fill at least three pages.
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("Line%1 of the long text").arg(i);
    doc.setPlainText(lines.join('\n'));
    QPrinter printer(QPrinter::HighResolution);
    toPdf(printer);
    ASSERT_TRUE(printPages(printableCopy(doc), printer, PrintJob{}, nullptr));
    const QStringList pages = pdfPages(pdf);
    ASSERT_GE(pages.size(), 3);
    const QString all = pages.join("");
    int last = -1;
    for (int i = 1; i <= 150; ++i) {
        // The trailing space keeps "Line1 " from matching inside "Line10 " through "Line15 ".
        const int at = int(all.indexOf(QStringLiteral("Line%1 ").arg(i)));
        // The positions must rise strictly, so every line is present and in order; a missing line
        // gives -1 and fails here.
        ASSERT_GT(at, last) << i;    // every line, in order
        last = at;
    }
    // No line below the bottom margin, the first line of page 2 at the top one.
    for (int i = 1; i <= 150; ++i) {
        const Box b = wordBox(pdf, QStringLiteral("Line%1").arg(i));
        // The bottom margin lies at 841.9 − 72 = 769.9 points, with 1 point of slack.
        EXPECT_LE(b.yMax, kA4Height - kInch + 1) << i;
        EXPECT_GE(b.yMin, kInch - 1) << i;
    }
}

TEST_F(PrintTest, CopiesGoIntoOneFile)
{
    QTextDocument doc;
    fillWithPageBreak(doc);
    QPrinter printer(QPrinter::HighResolution);
    toPdf(printer);
    // The count is set on both the printer and the job. With two pages per copy, three copies give
    // six pages in one file, and pages[4] is the first page of the third copy.
    printer.setCopyCount(3);
    PrintJob job;
    job.copies = 3;
    ASSERT_TRUE(printPages(printableCopy(doc), printer, job, nullptr));
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 6);
    EXPECT_TRUE(pages[4].contains("First page text"));
    EXPECT_EQ(printer.copyCount(), 3);    // the printer's setting stays as the user chose
}

TEST_F(PrintTest, UnwritableFileIsReported)
{
    QTextDocument doc;
    doc.setPlainText("x");
    // The hook reads this path when it is called, so the dialog now directs output into a folder
    // that does not exist.
    pdf = dir.path() + "/no/such/folder/out.pdf";
    QTextEdit edit;
    edit.setPlainText("x");
    printDocument(&edit, "/home/me/doc.rtf", ui);
    // The failure reaches the user as exactly one message, and that message names the path that
    // could not be written.
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(ui.messages()[0].contains("no/such/folder/out.pdf"));
}

TEST_F(PrintTest, PrintCommandWholeDocumentAndSelection)
{
    QTextEdit edit;
    edit.document()->setPlainText("Alpha text\f\n" + zx::pagebreakline() + "\nBeta text");
    // Cleared here so the checks below show that printing neither marks the document modified nor
    // leaves an undo step.
    edit.document()->setModified(false);
    printDocument(&edit, "/home/me/report.final.rtf", ui);
    EXPECT_EQ(printDialogsShown, 1);
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(pdfPages(pdf).size(), 2);
    // The job title drops only the last extension: "report.final.rtf" gives "report.final".
    EXPECT_EQ(pdfInfo(pdf, "Title"), QStringLiteral("report.final"));
    EXPECT_TRUE(edit.toPlainText().contains(zx::pagebreakline()));   // the screen keeps its markers
    EXPECT_FALSE(edit.document()->isModified());
    EXPECT_FALSE(edit.document()->isUndoAvailable());

    // The selection: 1.5 inches at the top, without the blanks at its end,
    // under its own job name.
    QTextCursor c(edit.document());
    // "Alpha " is six characters, so position 6 is the 't' of "text", and 12 is the start of the
    // marker line.
    c.setPosition(6);
    c.setPosition(12, QTextCursor::KeepAnchor);   // "text\f\n"
    edit.setTextCursor(c);
    // The dialog hook now also checks that a selection is offered, and picks Selection as the
    // print range.
    printDialogs().print = [this](QPrinter& p, QWidget*, bool selection) {
        EXPECT_TRUE(selection);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        p.setPrintRange(QPrinter::Selection);
        return true;
    };
    printDocument(&edit, "/home/me/report.final.rtf", ui);
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].trimmed(), QStringLiteral("text"));
    // The selection's job name expected here is "noname selection", not one taken from the file
    // name.
    EXPECT_EQ(pdfInfo(pdf, "Title"), QStringLiteral("noname selection"));
    const Box b = wordBox(pdf, "text");
    EXPECT_NEAR(b.xMin, kInch, 2.0);
    // 1.5 inches is 108 points; the same 12-point allowance below the margin applies as for the
    // whole document.
    EXPECT_GE(b.yMin, 1.5 * kInch - 1);
    EXPECT_LT(b.yMin, 1.5 * kInch + 12);

    // Cancel in the dialog prints nothing.
    QFile::remove(pdf);
    printDialogs().print = [](QPrinter&, QWidget*, bool) { return false; };
    printDocument(&edit, "/home/me/report.final.rtf", ui);
    EXPECT_FALSE(QFile::exists(pdf));
}

namespace {

struct PreviewTest : PrintTest {
    // Builds a preview on the printable copy of the text, at 900×700, shows it and waits both for
    // it to be exposed and for its layout to finish.
    std::unique_ptr<Tprintpreviewform> open(const QString& text)
    {
        QTextDocument doc;
        doc.setPlainText(text);
        auto f = std::make_unique<Tprintpreviewform>(printableCopy(doc), "preview", ui);
        f->resize(900, 700);
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        EXPECT_TRUE(laidOut(f.get()));
        return f;
    }
    static bool laidOut(Tprintpreviewform* f)
    {
        // Polls for up to 30 s until the preview no longer reports a layout in progress.
        return test::waitUntil([f] { return !f->isLayingOut(); }, 30000);
    }
    static QString pages(int n)
    {
        QStringList parts;
        for (int i = 1; i <= n; ++i)
            parts << QStringLiteral("Sheet%1 text").arg(i);
        // Each form feed ends a line, so pages(3) gives "Sheet1 text\f\nSheet2 text\f\nSheet3
        // text", three pages.
        return parts.join(QStringLiteral("\f\n"));
    }
};

}  // namespace

TEST_F(PreviewTest, ZoomList)
{
    auto f = open(pages(3));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Print Preview"));
    // Seven entries: four fixed percentages, then three fit modes.
    ASSERT_EQ(f->zoombox->count(), 7);
    EXPECT_EQ(Tprintpreviewform::zoomEntries(),
              (QStringList{"%50", "%100", "%150", "%200", "Page Width", "Page Height", "Whole Page"}));
    EXPECT_EQ(f->zoombox->currentText(), QStringLiteral("Whole Page"));
    EXPECT_EQ(f->pageCount(), 3);
    EXPECT_TRUE(f->printbutton->isEnabled());
    EXPECT_TRUE(f->pagenumbersbox->isChecked());
    EXPECT_FALSE(f->directprintbox->isChecked());
    EXPECT_GE(f->thumbnaillist->width(), 110);
    // Whole page: a page fits the view both ways.
    const QSize view = f->pagesview->viewport()->size();
    const double whole = f->pagesview->zoomPercent();

    // The fit checks below expect the page's width or height at the chosen zoom to equal the
    // viewport's size less 24 pixels, within 2.
    const double dpiScale = f->pagesview->logicalDpiY() / 25.4;   // screen pixels per mm at 100 %
    for (int i = 0; i < 4; ++i) {
        f->zoombox->setCurrentIndex(i);
        // Entries 0–3 give (i + 1) × 50: 50, 100, 150 and 200 %.
        EXPECT_NEAR(f->pagesview->zoomPercent(), (i + 1) * 50.0, 0.01) << i;
    }
    f->zoombox->setCurrentIndex(4);   // Page Width
    EXPECT_NEAR(210 * dpiScale * f->pagesview->zoomPercent() / 100, view.width() - 24, 2);
    f->zoombox->setCurrentIndex(5);   // Page Height
    EXPECT_NEAR(297 * dpiScale * f->pagesview->zoomPercent() / 100, view.height() - 24, 2);
    f->zoombox->setCurrentIndex(6);
    EXPECT_NEAR(f->pagesview->zoomPercent(), whole, 0.01);

    // Zoom by other means: the list shows the matching entry, or none.
    f->zoombox->setCurrentIndex(1);
    // One Ctrl+wheel notch up (angle delta 120) from 100 % is expected to give 110 %. No list
    // entry matches that, so the list shows none.
    QWheelEvent wheel(QPointF(100, 100), f->pagesview->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f->pagesview->viewport(), &wheel);
    EXPECT_NEAR(f->pagesview->zoomPercent(), 110, 0.01);
    EXPECT_EQ(f->zoombox->currentIndex(), -1);
    f->pagesview->setZoomPercent(150);
    EXPECT_EQ(f->zoombox->currentText(), QStringLiteral("%150"));
    f->pagesview->setFocus();
    // From 150 %, Ctrl+Minus is expected to land on 120 %.
    QTest::keyClick(f->pagesview, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(f->pagesview->zoomPercent(), 120, 0.01);
}

TEST_F(PreviewTest, PagesThumbnailsAndKeys)
{
    auto f = open(pages(5));
    ASSERT_EQ(f->pageCount(), 5);
    // The label counts pages from 1, while currentPage() counts from 0.
    EXPECT_EQ(f->pagelabel->text(), QStringLiteral("Page 1 of 5"));
    EXPECT_EQ(f->thumbnaillist->model()->rowCount(), 5);
    f->pagesview->setFocus();
    QTest::keyClick(f->pagesview, Qt::Key_PageDown);
    EXPECT_EQ(f->pagesview->currentPage(), 1);
    EXPECT_EQ(f->pagelabel->text(), QStringLiteral("Page 2 of 5"));
    EXPECT_EQ(f->thumbnaillist->currentIndex().row(), 1);
    // Ctrl+End goes to the last page, index 4, and PageUp then steps back one page to index 3.
    QTest::keyClick(f->pagesview, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(f->pagesview->currentPage(), 4);
    QTest::keyClick(f->pagesview, Qt::Key_PageUp);
    EXPECT_EQ(f->pagesview->currentPage(), 3);
    // A click on a thumbnail shows its page.
    const QModelIndex third = f->thumbnaillist->model()->index(2, 0);
    const QRect r = f->thumbnaillist->visualRect(third);
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(f->thumbnaillist->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(f->pagesview->currentPage(), 2);
    EXPECT_EQ(f->pagelabel->text(), QStringLiteral("Page 3 of 5"));
    // Scrolling the pages moves the current page.
    f->zoombox->setCurrentIndex(4);   // Page Width: a page is taller than the view
    f->pagesview->setCurrentPage(0);
    QScrollBar* bar = f->pagesview->verticalScrollBar();
    // With the bar at its end, the last page, index 4, becomes the current page.
    bar->setValue(bar->maximum());
    EXPECT_EQ(f->pagesview->currentPage(), 4);
}

TEST_F(PreviewTest, TwoHundredPagesAreDrawnOnlyWhenSeen)
{
    auto f = open(pages(200));
    ASSERT_EQ(f->pageCount(), 200);
    // The short wait lets pending paints run, so the draw counters reflect what was shown.
    QTest::qWait(50);
    const auto* thumbs = qobject_cast<PreviewThumbnails*>(f->thumbnaillist->model());
    ASSERT_TRUE(thumbs);
    // The pages in view, perhaps drawn again when the window settled its size:
    // a handful, not two hundred.
    EXPECT_GE(f->pagesview->pagesDrawn(), 1);
    EXPECT_LE(f->pagesview->pagesDrawn(), 6);
    EXPECT_GE(thumbs->thumbnailsDrawn(), 1);
    EXPECT_LE(thumbs->thumbnailsDrawn(), 12);
    const int before = f->pagesview->pagesDrawn();
    // Index 150 is the 151st page; moving there may draw only a few new pages.
    f->pagesview->setCurrentPage(150);
    QTest::qWait(50);
    EXPECT_EQ(f->pagelabel->text(), QStringLiteral("Page 151 of 200"));
    EXPECT_LE(f->pagesview->pagesDrawn() - before, 3);
    EXPECT_LE(thumbs->thumbnailsDrawn(), 30);
}

TEST_F(PreviewTest, TheLayoutRunsBesideTheWindow)
{
    QString text;
    // 6000 wrapped paragraphs make the layout long enough to be caught while it is still under
    // way.
    for (int i = 0; i < 6000; ++i)
        text += QStringLiteral("Paragraph %1 of a long document, long enough to wrap on the page once.\n").arg(i);
    QTextDocument doc;
    doc.setPlainText(text);
    Tprintpreviewform f(printableCopy(doc), "long", ui);
    // Before the first round of the event loop the layout is under way.
    EXPECT_TRUE(f.isLayingOut());
    EXPECT_EQ(f.statuslabel->text(), QStringLiteral("Preparing to print..."));
    EXPECT_FALSE(f.printbutton->isEnabled());
    // While the layout runs, the print button is disabled, so the click opens no print dialog.
    QTest::mouseClick(f.printbutton, Qt::LeftButton);   // nothing to print yet
    EXPECT_EQ(printDialogsShown, 0);
    f.show();
    int ticks = 0;
    // A 5 ms timer counts its ticks during the wait, and any tick shows that the event loop ran
    // while the layout was under way.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    ASSERT_TRUE(laidOut(&f));
    EXPECT_GT(ticks, 0);    // the window's events ran meanwhile
    EXPECT_GT(f.pageCount(), 50);
    EXPECT_TRUE(f.statuslabel->text().isEmpty());
    EXPECT_TRUE(f.printbutton->isEnabled());
    EXPECT_EQ(f.pagelabel->text(), QStringLiteral("Page 1 of %1").arg(f.pageCount()));
}

TEST_F(PreviewTest, PrintWithAndWithoutPageNumbers)
{
    // All four combinations of direct printing and page numbers are tried, each on a fresh
    // preview.
    for (bool direct : {false, true}) {
        for (bool numbers : {true, false}) {
            auto f = open(pages(3));
            f->directprintbox->setChecked(direct);
            f->pagenumbersbox->setChecked(numbers);
            // Removed first, so a file left by an earlier combination cannot satisfy the checks.
            QFile::remove(pdf);
            QTest::mouseClick(f->printbutton, Qt::LeftButton);
            const QStringList got = pdfPages(pdf);
            ASSERT_EQ(got.size(), 3) << direct << numbers;
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(got[i].contains(QStringLiteral("Sheet%1 text").arg(i + 1))) << direct << numbers;
                EXPECT_EQ(got[i].contains(QStringLiteral("Page %1").arg(i + 1)), numbers) << direct << numbers;
            }
            EXPECT_EQ(pdfInfo(pdf, "Title"), QStringLiteral("preview"));
            EXPECT_TRUE(f->statuslabel->text().isEmpty());
            EXPECT_TRUE(f->printbutton->isEnabled());
            if (numbers) {
                // Ending 10 mm from the right edge, its top 10 mm above the bottom.
                const Box b = wordBox(pdf, "1");
                // 10 mm is about 28.3 points, so the number should end near x = 567.0 and have its
                // top near y = 813.5.
                EXPECT_NEAR(b.xMax, kA4Width - 10 * kMm, 2.0);
                EXPECT_NEAR(b.yMin, kA4Height - 10 * kMm, 2.5);
                // The preview's margins are 10 mm.
                EXPECT_NEAR(wordBox(pdf, "Sheet1").xMin, 10 * kMm, 2.0);
            }
        }
    }
}

TEST_F(PreviewTest, PageSetupAndPrinterSetupLayTheDocumentOutAgain)
{
    // One sheet's text followed by 200 lines of "more" gives at least two portrait pages.
    auto f = open(pages(1) + QString("\nmore").repeated(200));
    const int portrait = f->pageCount();
    EXPECT_GE(portrait, 2);
    printDialogs().pageSetup = [](QPrinter& p, QWidget*) {
        p.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    QTest::mouseClick(f->pagesetupbutton, Qt::LeftButton);
    ASSERT_TRUE(laidOut(f.get()));
    EXPECT_GT(f->pageCount(), portrait);     // a landscape page holds fewer lines
    EXPECT_EQ(f->pagelabel->text(), QStringLiteral("Page 1 of %1").arg(f->pageCount()));
    // Cancel changes nothing.
    const int landscape = f->pageCount();
    printDialogs().pageSetup = [](QPrinter& p, QWidget*) {
        p.setPageOrientation(QPageLayout::Portrait);
        return false;
    };
    // Although the hook turns the printer to portrait, it returns false, so no new layout starts
    // and the page count stays the landscape one.
    QTest::mouseClick(f->pagesetupbutton, Qt::LeftButton);
    EXPECT_FALSE(f->isLayingOut());
    EXPECT_EQ(f->pageCount(), landscape);
    // The printer's paper and orientation come over with Printer setup.
    printDialogs().print = [](QPrinter& p, QWidget*, bool) {
        p.setPageSize(QPageSize(QPageSize::A5));
        p.setPageOrientation(QPageLayout::Portrait);
        return true;
    };
    // Printer setup goes through the print hook: the A5 portrait paper chosen there is carried
    // over to the page setup printer. A5 holds fewer lines than A4, so there are more pages than
    // at the start.
    QTest::mouseClick(f->printersetupbutton, Qt::LeftButton);
    ASSERT_TRUE(laidOut(f.get()));
    EXPECT_EQ(f->pageSetupPrinter().pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(f->pageSetupPrinter().pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_GT(f->pageCount(), portrait);
}

TEST_F(PrintTest, PageSetupAndPrintOptionsWorkOnTheSharedPrinter)
{
    QPrinter* seen = nullptr;
    QPageLayout layout;
    printDialogs().pageSetup = [&](QPrinter& p, QWidget*) {
        seen = &p;
        layout = p.pageLayout();
        p.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    // With no parent, page setup works on the shared printer. The hook records that printer and
    // its layout before it turns the page to landscape.
    pageSetup(nullptr);
    ASSERT_EQ(seen, &sharedPrinter());
    // A4 with 25 mm margins at first.
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
    EXPECT_NEAR(layout.margins(QPageLayout::Millimeter).left(), 25, 0.1);
    EXPECT_NEAR(layout.margins(QPageLayout::Millimeter).bottom(), 25, 0.1);
    // What it chose holds for printing: a landscape page, one inch in.
    bool selectionOffered = false;
    printDialogs().print = [&](QPrinter& p, QWidget*, bool selection) {
        selectionOffered = selection;
        EXPECT_EQ(&p, &sharedPrinter());
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    // A true second argument offers a selection in the dialog.
    printOptions(nullptr, true);
    EXPECT_TRUE(selectionOffered);
    QTextEdit edit;
    edit.setPlainText("Wide page");
    // The document is printed through the shared printer, so the landscape choice holds: A4
    // landscape measures 842 × 595 points.
    printDocument(&edit, "wide.txt", ui);
    EXPECT_EQ(run("pdfinfo", {pdf}).contains(QRegularExpression("Page size:\\s+842(\\.\\d+)? x 595")), true)
        << run("pdfinfo", {pdf}).toStdString();
    EXPECT_NEAR(wordBox(pdf, "Wide").xMin, kInch, 2.0);
    EXPECT_FALSE(selectionOffered);   // nothing selected: no selection to offer
}

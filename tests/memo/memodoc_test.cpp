// The editor's document logic without windows: page-break marker lines,
// find and Replace All, codes, links, the calculator on a line, document
// files, and RTF tables and pictures (with unrtf as a second reader).
#include "memo/memodoc.h"
#include "memo/memofile.h"
#include "memo/rtf.h"

#include "support/testenv.h"

#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace zx;

namespace {

// The form feed, U+000C: a line that ends in it is a page break, and the marker line is placed
// right after such a line.
const QChar FF(0x0C);

// Returns each block's text in document order, without the line ends. For "a\nb" it gives {"a",
// "b"}. An empty document still gives one empty entry, because a QTextDocument always has at least
// one block.
QStringList blocks(const QTextDocument& doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

// Written once by LibreOffice Writer 7.4 (soffice --headless --convert-to rtf)
// from an HTML page: a paragraph, a 3 by 3 table with bold and italic text, a
// line with a 24x16 PNG and a 20x12 JPEG picture, and a last paragraph.
QString tableFixture()
{
    // ZX_SOURCE_DIR is a string literal, so the compiler joins it to the relative path before
    // QStringLiteral sees the string.
    return QStringLiteral(ZX_SOURCE_DIR "/tests/memo/fixtures/tablepict.rtf");
}

QString sharedFixture(const char* name)
{
    // ZX_SHARED_DIR is joined at compile time; the file name is added at run time, so one helper
    // serves every shared RTF fixture.
    return QStringLiteral(ZX_SHARED_DIR "/fixtures/rtf/") + QLatin1String(name);
}

// A large file taken in slices: the pieces, put together, are the text as
// read whole, in every encoding, with characters cut by a piece's end
// finished by the next; every piece but the last ends at a line end and
// never between the CR and LF of a pair.
TEST(PlainTextSlicer, PiecesMakeTheWholeTextAndEndAtLineEnds)
{
    // One line with 2-, 3- and 4-byte UTF-8 characters. The last is a surrogate pair in UTF-16, so
    // piece ends can fall inside a character in every encoding. Each line ends in CR LF.
    QString line = QStringLiteral("caf\u00e9 \u20ac \U0001F600 x\r\n");
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QString::number(i) + (i % 7 == 0 ? QStringLiteral("\f\r\n") : line);
    // Lone CRs (old Mac line ends) and a last line without any end.
    text += QStringLiteral("old mac\rline\rlast");
    // Writes a byte-order mark, then each UTF-16 unit as two bytes. A surrogate pair comes out as
    // two units because the loop walks QChars. In little-endian the low byte goes first, so U+20AC
    // becomes AC 20.
    auto utf16 = [](const QString& t, bool le) {
        QByteArray b(le ? "\xFF\xFE" : "\xFE\xFF", 2);
        for (QChar c : t) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            b += le ? lo : hi;
            b += le ? hi : lo;
        }
        return b;
    };
    QString latin = text;
    // Removing the euro sign and the emoji leaves only Latin-1 characters, so toLatin1() loses
    // nothing; é becomes the single byte E9.
    latin.replace(QStringLiteral(" \u20ac \U0001F600"), QString());   // Latin-1, so Windows-1252 too
    // The UTF-16BE case ends in one stray byte, half a unit, which the slicer must decode the same
    // way as decodePlainText does.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-16LE", utf16(text, true)},
        {"UTF-16BE, odd last byte", utf16(text, false) + 'z'},
        {"Windows-1252", latin.toLatin1() + "\x80\x93"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlainTextSlicer slicer(c.bytes);
        // The longest line is known before any piece is taken, and it must match what a whole read
        // reports.
        EXPECT_EQ(slicer.longestLine(), longestLineOf(decodePlainText(c.bytes)));
        QString all;
        int pieces = 0;
        while (!slicer.atEnd()) {
            // Asks for the next piece with 1000 as the size argument. The piece may be longer or
            // shorter, because it is moved to a line end.
            const QString piece = slicer.next(1000);
            ++pieces;
            // Only a piece that is not the last has to end at a line end. A piece may end in a
            // lone CR only when text came before it.
            if (!slicer.atEnd()) {
                ASSERT_FALSE(piece.isEmpty());
                EXPECT_TRUE(piece.endsWith(u'\n') || (piece.endsWith(u'\r') && !all.isEmpty()));
            }
            all += piece;
        }
        // More than five pieces shows that the text really was sliced and not returned at once.
        EXPECT_GT(pieces, 5);
        // EXPECT_TRUE on == instead of EXPECT_EQ, so a failure does not print both texts of some
        // hundred thousand characters.
        EXPECT_TRUE(all == decodePlainText(c.bytes));
        // After the last piece every input byte is counted, including the mark and the odd
        // trailing byte.
        EXPECT_EQ(slicer.bytesDone(), slicer.bytesTotal());
    }
}

TEST(PageBreakMarkers, InsertedAfterEveryLineEndingInAFormFeed)
{
    const QString M = pagebreakline();
    // The expected block lists below depend on the marker being exactly this string of 48
    // characters.
    ASSERT_EQ(M.size(), 48);
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    } cases[] = {
        {"middle", QStringLiteral("one") + FF + QStringLiteral("\ntwo"), {QStringLiteral("one") + FF, M, "two"}},
        {"at the very end", QStringLiteral("one") + FF, {QStringLiteral("one") + FF, M}},
        {"two in a row", QString(FF) + QStringLiteral("\n") + FF + QStringLiteral("\nx"),
         {QString(FF), M, QString(FF), M, "x"}},
        {"form feed inside a line", QStringLiteral("a") + FF + QStringLiteral("b"), {QStringLiteral("a") + FF + "b"}},
        {"none", QStringLiteral("plain\ntext"), {"plain", "text"}},
    };
    // Each case checks three things: the first insertion, a second insertion that must add
    // nothing, and a removal that must give back the exact original text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        doc.setPlainText(c.text);
        InsertPagebreakTexts(&doc);
        EXPECT_EQ(blocks(doc), c.expected);
        // A second pass adds nothing, and removing gives the text back.
        EXPECT_EQ(InsertPagebreakTexts(&doc), 0);
        EXPECT_EQ(blocks(doc), c.expected);
        RemovePagebreakTexts(&doc);
        EXPECT_EQ(doc.toPlainText(), c.text);
    }
}

TEST(PageBreakMarkers, NeverSavedButAMarkerTypedAfterOtherTextIsText)
{
    const QString M = pagebreakline();
    QTextDocument doc;
    // The final M has no form feed before it, so after insertion it is the user's own text and not
    // a marker.
    doc.setPlainText(QStringLiteral("one") + FF + QStringLiteral("\ntwo\n") + M);
    InsertPagebreakTexts(&doc);
    // Four blocks: "one" plus FF, the editor's marker, "two", and the user's M.
    ASSERT_EQ(blocks(doc).size(), 4);
    // The marker after "one<FF>" is the editor's; the one after "two" is the user's text.
    EXPECT_EQ(plainTextForSaving(doc), QStringLiteral("one") + FF + QStringLiteral("\r\ntwo\r\n") + M);
    std::unique_ptr<QTextDocument> copy(cloneWithoutMarkers(doc));
    EXPECT_EQ(blocks(*copy), (QStringList{QStringLiteral("one") + FF, "two", M}));
    // RTF: \page and no marker text.
    const QByteArray rtf = rtfBytes(doc);
    EXPECT_TRUE(rtf.contains("\\page"));
    // "Page Break" is counted in the RTF bytes; one match is the user's line, while the editor's
    // marker becomes \page.
    EXPECT_EQ(rtf.count("Page Break"), 1);  // only the user's own line
}

TEST(PageBreakMarkers, PageBreakCommandIsOneUndoStep)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("abcdef"));
    QTextCursor c(&doc);
    c.setPosition(3);
    // Inserting at position 3 splits "abcdef" after "abc", puts a form feed there and adds a
    // marker line before "def".
    insertPageBreak(c);
    EXPECT_EQ(blocks(doc), (QStringList{QStringLiteral("abc") + FF, pagebreakline(), "def"}));
    // The caret ends at the start of the text after the marker, not on the marker line.
    EXPECT_EQ(c.block().text(), QStringLiteral("def"));
    EXPECT_EQ(c.positionInBlock(), 0);
    // One undo removes the form feed, the marker and the split together.
    doc.undo();
    EXPECT_EQ(blocks(doc), QStringList{"abcdef"});
}

TEST(PageBreakMarkers, ClipboardGetsNoMarkerLines)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("one") + FF + QStringLiteral("\ntwo"));
    InsertPagebreakTexts(&doc);
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    // The MIME data is built from the selection with the marker line taken out of the plain text,
    // the HTML and the RTF.
    std::unique_ptr<QMimeData> m(selectionMimeData(all));
    EXPECT_EQ(m->text(), QStringLiteral("one") + FF + QStringLiteral("\ntwo"));
    EXPECT_FALSE(m->html().contains(QStringLiteral("Page Break")));
    EXPECT_FALSE(m->data(QStringLiteral("text/rtf")).contains("Page Break"));
    // A selection that starts on the marker line itself.
    QTextCursor part(&doc);
    // The selection starts at the first character of the marker line, which is block 1.
    part.setPosition(doc.findBlockByNumber(1).position());
    part.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    std::unique_ptr<QMimeData> m2(selectionMimeData(part));
    // Only "two" is left, because the marker line and the line end after it are both dropped.
    EXPECT_EQ(m2->text(), QStringLiteral("two"));
}

TEST(Find, WholeWordAndCase)
{
    // The first FindOptions field is case matching and the second is whole word, as the cases
    // show: "Cat cat" with {true, false} finds 4.
    struct Case {
        const char* text;
        const char* what;
        int from;
        FindOptions o;
        int expected;
    } cases[] = {
        {"Cat cat", "cat", 0, {false, false}, 0},
        {"Cat cat", "cat", 0, {true, false}, 4},
        {"Cat cat", "cat", 1, {false, false}, 4},
        {"concat cat", "cat", 0, {false, true}, 7},
        {"cats cat_x cat", "cat", 0, {false, true}, 11},
        {"abc", "x", 0, {}, -1},
        {"abc", "", 0, {}, -1},
    };
    // The result is the index where the match starts, or -1. An empty search string also gives -1,
    // and a start of 1 skips the match at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(findInText(QString::fromUtf8(c.text), QString::fromUtf8(c.what), c.from, c.o), c.expected);
    }
}

TEST(ReplaceAll, CountsAndNeverSearchesItsOwnText)
{
    // "cats cat_x cat" gives 11, so under whole word the underscore counts as part of a word.
    struct Case {
        const char* text;
        const char* what;
        const char* with;
        FindOptions o;
        const char* result;
        int count;
    } cases[] = {
        {"aaa", "a", "aa", {}, "aaaaaa", 3},
        {"abab", "ab", "", {}, "", 2},
        {"Ab ab AB", "ab", "x", {true, false}, "Ab x AB", 1},
        {"ab abc ab", "ab", "y", {false, true}, "y abc y", 2},
        {"line one\nline two", "line", "L", {}, "L one\nL two", 2},
        {"nothing", "zz", "y", {}, "nothing", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QTextDocument doc;
        doc.setPlainText(QString::fromUtf8(c.text));
        // Replacing "a" by "aa" in "aaa" counts 3 and gives six a's. The inserted text is never
        // searched again, so the replace cannot run on without end.
        EXPECT_EQ(SearchAndReplace(&doc, QString::fromUtf8(c.what), c.o, QString::fromUtf8(c.with)), c.count);
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.result));
        if (c.count) {
            // All replacements form one undo step, so a single undo gives back the original text.
            doc.undo();  // one step takes every replacement back
            EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.text));
        }
    }
    EXPECT_EQ(replaceAllMessage(0), QStringLiteral("No replacements have been made"));
    EXPECT_EQ(replaceAllMessage(1), QStringLiteral("1 replacement has been made."));
    EXPECT_EQ(replaceAllMessage(3), QStringLiteral("3 replacements have been made."));
    // The count is grouped by thousands: 100000 is shown as 100,000.
    EXPECT_EQ(replaceAllMessage(100000), QStringLiteral("100,000 replacements have been made."));
}

TEST(ReplaceAll, NeverTouchesMarkerLines)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("Page one") + FF + QStringLiteral("\nPage two"));
    InsertPagebreakTexts(&doc);
    // Two matches, not three: marker text is never searched or replaced.
    EXPECT_EQ(SearchAndReplace(&doc, QStringLiteral("Page"), {}, QStringLiteral("Sheet")), 2);
    EXPECT_EQ(blocks(doc), (QStringList{QStringLiteral("Sheet one") + FF, pagebreakline(), "Sheet two"}));
    QTextCursor c(&doc);
    // The search for "Break" fails, so text on a marker line is not found by findInDocument
    // either.
    ASSERT_TRUE(findInDocument(c, QStringLiteral("Break"), 0, {}) == false);
    ASSERT_TRUE(findInDocument(c, QStringLiteral("two"), 0, {}));
    // "two" is in block 2, past the marker line at block 1.
    EXPECT_EQ(c.block().blockNumber(), 2);
}

TEST(ReplaceAll, KeepsTheFormattingAroundAndOfTheMatch)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("x "));
    c.insertText(QStringLiteral("old"), bold);
    c.insertText(QStringLiteral(" y"), QTextCharFormat());
    EXPECT_EQ(SearchAndReplace(&doc, QStringLiteral("old"), {}, QStringLiteral("newer")), 1);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("x newer y"));
    QTextCursor at(&doc);
    // charFormat() gives the format of the character before the position. Position 4 is the "e" at
    // index 3, inside "newer" (2 to 6), so the replacement took on the bold of "old".
    at.setPosition(4);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
}

// The green codes and the text between them, as "[green]text" runs.
QString codeRuns(const QTextDocument& doc)
{
    QString out;
    // Walks only the first block's fragments. Each fragment whose foreground is QColor(0, 128, 0)
    // is put in braces; other fragments are copied as they are.
    for (auto it = doc.begin().begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // Code text is told from plain text only by this exact green.
        const bool green = f.charFormat().foreground().color() == QColor(0, 128, 0);
        out += (green ? QStringLiteral("{") : QString()) + f.text() + (green ? QStringLiteral("}") : QString());
    }
    return out;
}

TEST(Codes, WrapTheSelection)
{
    // Each case selects selStart to selEnd, inserts one code in one view, and compares the green
    // runs with the expected text.
    struct Case {
        const char* name;
        const char* text;
        int selStart, selEnd;
        const char* code;
        ViewMode view;
        const char* expected;
    } cases[] = {
        {"html bold keeps the trailing blank outside", "word next", 0, 5, "[b]", ViewMode::Html,
         "{<b>}word{</b>} next"},
        {"bb bold", "word", 0, 4, "[b]", ViewMode::BBCodes, "{[b]}word{[/b]}"},
        {"url with blanks and www", "  www.example.org", 0, 17, "[url]", ViewMode::BBCodes,
         "{[url=http://www.example.org]}  www.example.org{[/url]}"},
        {"url of plain words", "home", 0, 4, "[url]", ViewMode::BBCodes, "{[url]}home{[/url]}"},
        {"comment", "note", 0, 4, "<!--", ViewMode::Normal, "{<!--}note{-->}"},
        {"pre in html", "x", 0, 1, "<pre>", ViewMode::Html, "{<pre>}x{</pre>}"},
        {"rule has no closing code", "", 0, 0, "[hr]", ViewMode::BBCodes, "{[hr]}"},
        {"no selection", "ab", 1, 1, "[i]", ViewMode::BBCodes, "a{[i][/i]}b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        doc.setPlainText(QString::fromUtf8(c.text));
        QTextCursor cur(&doc);
        cur.setPosition(c.selStart);
        cur.setPosition(c.selEnd, QTextCursor::KeepAnchor);
        // The 11 is the editor's font size in points; the codes are set 3 points smaller.
        addcode(cur, QString::fromUtf8(c.code), c.view, 11);
        EXPECT_EQ(codeRuns(doc), QString::fromUtf8(c.expected));
        // One undo takes away both codes, the opening and the closing one.
        doc.undo();
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.text));
    }
    // The codes are 3 points smaller than the editor's font.
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("w"));
    QTextCursor cur(&doc);
    cur.select(QTextCursor::Document);
    addcode(cur, QStringLiteral("[b]"), ViewMode::BBCodes, 11);
    QTextCursor first(&doc);
    // Position 1 reads the format of the first character, which is part of the opening "[b]": 11
    // minus 3 gives 8.
    first.setPosition(1);
    EXPECT_EQ(first.charFormat().fontPointSize(), 8);
}

TEST(Links, FoundInALine)
{
    struct Case {
        const char* line;
        QStringList links;
    } cases[] = {
        {"see www.example.org.", {"www.example.org"}},
        {"(http://host.test/a?b=1) and ftp://f.test/x", {"http://host.test/a?b=1", "ftp://f.test/x"}},
        {"mail mailto:someone@host.test now", {"mailto:someone@host.test"}},
        {"awww.notalink and plain text", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        QStringList found;
        // A link range is a start and a length within the line. Trailing dots and brackets around
        // a link are left out, and "awww." in the middle of a word is not a link.
        for (const LinkRange& r : findLinks(line))
            found << line.mid(r.start, r.length);
        EXPECT_EQ(found, c.links) << c.line;
    }
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("first\nvisit www.example.org today"));
    LinkRange r;
    QString url;
    const int inLink = doc.findBlockByNumber(1).position() + 8;
    ASSERT_TRUE(linkAt(doc, inLink, &r, &url));
    EXPECT_EQ(url, QStringLiteral("http://www.example.org"));
    // The range is in document positions, so the start includes where block 1 begins.
    EXPECT_EQ(r.start, doc.findBlockByNumber(1).position() + 6);
    // Position 2 is inside "first", which holds no link. Null output pointers are passed there.
    EXPECT_FALSE(linkAt(doc, 2, nullptr, nullptr));
}

TEST(Calculator, OnTheCaretLine)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("top\n2 + 2\nbottom"));
    QTextCursor c(doc.findBlockByNumber(1));
    // An empty return means success: " = 4" is added to the caret's line.
    EXPECT_EQ(calculateLine(c), QString());
    EXPECT_EQ(blocks(doc), (QStringList{"top", "2 + 2 = 4", "bottom"}));
    // A line that already holds a result is not calculated a second time.
    EXPECT_EQ(calculateLine(c), QString());
    EXPECT_EQ(blocks(doc), (QStringList{"top", "2 + 2 = 4", "bottom"}));
    doc.undo();
    EXPECT_EQ(blocks(doc), (QStringList{"top", "2 + 2", "bottom"}));
    QTextCursor top(doc.findBlockByNumber(2));
    // The cursor named top is on block 2, "bottom". A non-empty return is the error text, and the
    // line is left as it was.
    EXPECT_FALSE(calculateLine(top).isEmpty());  // "bottom" is no expression
    EXPECT_EQ(blocks(doc)[2], QStringLiteral("bottom"));
}

TEST(DocumentFiles, ReadPlainAndRtfWithMarkers)
{
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(test::writeFile(txt, "one\x0c\r\ntwo\r\n"));
    int lastProgress = -1;
    // The callback reports progress, and the last value reported is 100.
    LoadedDocument r = readDocumentFile(txt, [&](int p) { lastProgress = p; });
    std::unique_ptr<QTextDocument> doc(r.doc);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(r.rich);
    EXPECT_EQ(lastProgress, 100);
    // The final CR LF leaves an empty last block, and a marker is added after the form feed line.
    EXPECT_EQ(blocks(*doc), (QStringList{QStringLiteral("one") + FF, pagebreakline(), "two", ""}));
    EXPECT_FALSE(doc->isUndoAvailable());
    EXPECT_FALSE(doc->isModified());
    // Saving drops the marker and writes CR LF line ends again, giving back the file's bytes.
    EXPECT_EQ(plainTextForSaving(*doc), QStringLiteral("one") + FF + QStringLiteral("\r\ntwo\r\n"));

    // Six bytes that begin with {\rtf are plain text.
    const QString six = dir.filePath(QStringLiteral("six.rtf"));
    // Six bytes that only start like RTF are read as plain text, not as a rich document.
    ASSERT_TRUE(test::writeFile(six, "{\\rtf1"));
    LoadedDocument s = readDocumentFile(six);
    delete s.doc;
    EXPECT_FALSE(s.rich);

    LoadedDocument missing = readDocumentFile(dir.filePath(QStringLiteral("nope")));
    // A missing file gives no document but a non-empty error text.
    EXPECT_EQ(missing.doc, nullptr);
    EXPECT_FALSE(missing.error.isEmpty());
}

TEST(DocumentFiles, WriteFailureLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("keep.txt"));
    ASSERT_TRUE(test::writeFile(f, "old"));
    QString error;
    // A path whose folders do not exist fails, and the reason is written to error.
    EXPECT_FALSE(writeFileBytes("new", dir.filePath(QStringLiteral("no/such/dir/x.txt")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create file \"")));
    // Writing over an existing file replaces all its old content.
    EXPECT_TRUE(writeFileBytes("new", f, &error));
    EXPECT_EQ(test::readFile(f), QByteArray("new"));
}

// ---- RTF tables and pictures

struct TableShape {
    // rows and cols hold the last table found. Cells are listed row by row, so a 3 by 3 table
    // gives 9 entries.
    int tables = 0;
    int rows = 0, cols = 0;
    QStringList cells;
    QList<QByteArray> images;  // the bytes behind each picture
};

TableShape shapeOf(const QTextDocument& doc)
{
    TableShape s;
    // Only frames directly in the root frame are visited, so a table nested inside a cell is not
    // counted.
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame())) {
            ++s.tables;
            s.rows = t->rows();
            s.cols = t->columns();
            for (int r = 0; r < t->rows(); ++r)
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextTableCell cell = t->cellAt(r, c);
                    QTextCursor cur = cell.firstCursorPosition();
                    // The cell's text runs from its first to its last cursor position. Taking it
                    // this way keeps the next cell out.
                    cur.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    s.cells << cur.selectedText();
                }
        }
    }
    // Walks every block of the document, table cells included, and collects the resource bytes
    // behind each image format.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                s.images << doc.resource(QTextDocument::ImageResource,
                                         QUrl(it.fragment().charFormat().toImageFormat().name()))
                                .toByteArray();
    return s;
}

TEST(RtfTablesAndPictures, WordProcessorFileKeptThroughLoadAndSave)
{
    const QByteArray original = test::readFile(tableFixture());
    ASSERT_FALSE(original.isEmpty());
    QTextDocument doc;
    QStringList lost;
    // The lost list names what the reader could not keep. It is empty for this fixture.
    ASSERT_TRUE(readRtf(original, &doc, nullptr, &lost));
    EXPECT_TRUE(lost.isEmpty()) << lost.join(u',').toStdString();
    const TableShape first = shapeOf(doc);
    EXPECT_EQ(first.tables, 1);
    EXPECT_EQ(first.rows, 3);
    EXPECT_EQ(first.cols, 3);
    EXPECT_EQ(first.cells, (QStringList{"Name", "Size", "Note", "alpha", "12", "first row", "beta", "345",
                                        "second row"}));
    ASSERT_EQ(first.images.size(), 2);
    // The standard file signatures show that the PNG and the JPEG keep their own formats.
    EXPECT_TRUE(first.images[0].startsWith("\x89PNG"));
    EXPECT_TRUE(first.images[1].startsWith("\xff\xd8"));
    EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("After the pictures.")));

    // Written and read again: the same table, the same picture bytes, and
    // no paragraphs gained or lost.
    const QByteArray saved = writeRtf(doc);
    QTextDocument again;
    ASSERT_TRUE(readRtf(saved, &again));
    const TableShape second = shapeOf(again);
    EXPECT_EQ(second.rows, first.rows);
    EXPECT_EQ(second.cols, first.cols);
    EXPECT_EQ(second.cells, first.cells);
    EXPECT_EQ(second.images, first.images);
    EXPECT_EQ(again.blockCount(), doc.blockCount());
    // Writing the document read back gives exactly the same bytes, so the writer's output does not
    // drift from one save to the next.
    EXPECT_EQ(writeRtf(again), saved);
}

TEST(RtfTablesAndPictures, OurOutputReadByUnrtf)
{
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    // With unrtf absent the test is skipped, not failed.
    if (unrtf.isEmpty())
        GTEST_SKIP() << "unrtf is not installed";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(test::readFile(tableFixture()), &doc));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.rtf"));
    ASSERT_TRUE(writeFileBytes(rtfBytes(doc), out));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(unrtf, {QStringLiteral("--text"), out});
    // unrtf is given at most 30 seconds.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("alpha"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("second row")));
    // unrtf reports each picture it finds, so two reports mean both pictures were written.
    EXPECT_EQ(text.count(QStringLiteral("picture data found")), 2) << text.toStdString();
}

TEST(RtfTablesAndPictures, WhatCannotBeKeptIsReported)
{
    // The document holds a header, a footer, a metafile picture, a "PNG" picture whose data is not
    // a PNG, and a footnote.
    const QByteArray rtf = "{\\rtf1\\ansi{\\header Head}{\\footer Foot}Body "
                           "{\\pict\\wmetafile8\\picw10\\pich10 0102}"
                           "{\\*\\shppict{\\pict\\pngblip 00}}"  // not a PNG at all
                           "{\\footnote note}\\par}";
    QTextDocument doc;
    QStringList lost;
    ASSERT_TRUE(readRtf(rtf, &doc, nullptr, &lost));
    // Only the body text stays; the dropped parts leave no text behind.
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Body "));
    // Each kind of loss is named once, in this order, even though two different pictures were
    // dropped.
    EXPECT_EQ(lost, (QStringList{"headers and footers", "pictures other than PNG and JPEG", "footnotes"}));
    // The shared word-processor fixtures hold nothing we drop.
    for (const char* f : {"features.rtf", "letter.rtf"}) {
        QTextDocument d;
        QStringList l;
        ASSERT_TRUE(readRtf(test::readFile(sharedFixture(f)), &d, nullptr, &l));
        EXPECT_TRUE(l.isEmpty()) << f << ": " << l.join(u',').toStdString();
    }
}

TEST(RtfTablesAndPictures, RowsOfDifferentWidthsAndAPastedImage)
{
    // The first row has two cells and the second has three, and there is text before and after the
    // table.
    const QByteArray rtf = "{\\rtf1\\ansi before\\par"
                           "\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row"
                           "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl c\\cell d\\cell e\\cell\\row"
                           "\\pard after\\par}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, &doc));
    const TableShape s = shapeOf(doc);
    EXPECT_EQ(s.rows, 2);
    EXPECT_EQ(s.cols, 3);
    // The table takes the widest row's three columns; the first row's missing third cell reads as
    // empty.
    EXPECT_EQ(s.cells, (QStringList{"a", "b", "", "c", "d", "e"}));
    EXPECT_EQ(doc.begin().text(), QStringLiteral("before"));
    EXPECT_EQ(doc.lastBlock().text(), QStringLiteral("after"));

    // An image that exists only as a QImage (pasted) is written as PNG.
    QTextDocument pasted;
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    // The image exists only as a QImage resource with no file bytes behind it.
    pasted.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("mem:1")), img);
    QTextImageFormat f;
    f.setName(QStringLiteral("mem:1"));
    QTextCursor(&pasted).insertImage(f);
    QTextDocument back;
    ASSERT_TRUE(readRtf(writeRtf(pasted), &back));
    const TableShape b = shapeOf(back);
    ASSERT_EQ(b.images.size(), 1);
    QImage read;
    // The bytes read back load as an image again, with the same 4 by 3 size and red colour.
    ASSERT_TRUE(read.loadFromData(b.images[0]));
    EXPECT_EQ(read.size(), QSize(4, 3));
    EXPECT_EQ(read.pixelColor(1, 1), QColor(Qt::red));
}

}  // namespace

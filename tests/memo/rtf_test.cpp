// RTF reading and writing: round trips of each kept feature, documents
// written by a word processor, our output read by unrtf, and damaged input.
#include "memo/rtf.h"

#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <functional>
#include <gtest/gtest.h>

using namespace zx;

namespace {

// Builds the path of a fixture in the "rtf" subfolder of the test fixtures folder. The name is
// taken as Latin-1. When test::fixturesDir() gives an empty string and ZX_SHARED_DIR is defined,
// the shared folder's "fixtures" directory is used instead.
QString fixture(const char* name)
{
    QString dir = test::fixturesDir();
#ifdef ZX_SHARED_DIR
    if (dir.isEmpty())  // the support library is built without the shared folder's path
        dir = QDir::cleanPath(QStringLiteral(ZX_SHARED_DIR "/fixtures"));
#endif
    return dir + QStringLiteral("/rtf/") + QString::fromLatin1(name);
}

// Returns the first font family of a format, or an empty string when none is set. Formats without
// a family therefore compare equal in describe().
QString family(const QTextCharFormat& f)
{
    const QStringList l = f.fontFamilies().toStringList();
    return l.isEmpty() ? QString() : l.first();
}

// Everything the editor keeps of a document, as comparable text: one line per
// paragraph with its properties, one per run of equal character formatting.
QString describe(const QTextDocument& doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        // Only the horizontal alignment bits are compared. The left value adds the list's indent
        // times the document's indentWidth to the block margin, so a list paragraph compares by
        // its total indent whichever of the two holds it. For example, list indent 1 with Qt's
        // default indent width of 40 and a margin of 0 prints left=40. Inside a list the
        // first-line indent prints as 0, so it is not compared there.
        out += QStringLiteral("P align=%1 left=%2 right=%3 first=%4 before=%5 after=%6")
                   .arg(int(bf.alignment() & Qt::AlignHorizontal_Mask))
                   .arg(bf.leftMargin() + (b.textList() ? b.textList()->format().indent() * doc.indentWidth() : 0))
                   .arg(bf.rightMargin())
                   .arg(b.textList() ? 0 : bf.textIndent())
                   .arg(bf.topMargin())
                   .arg(bf.bottomMargin());
        // Each tab stop prints as position/type, in the order the block format holds them.
        for (const QTextOption::Tab& t : bf.tabPositions())
            out += QStringLiteral(" tab=%1/%2").arg(t.position).arg(int(t.type));
        if (b.textList())
            out += QStringLiteral(" list=%1").arg(int(b.textList()->format().style()));
        out += u'\n';
        // Each fragment is a run of text with one character format. A property lost or gained on
        // any run therefore changes the output.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            const QTextCharFormat f = fr.charFormat();
            QString text = fr.text();
            // Form feeds and line separators are written as visible tags. Each run then stays on
            // one line of the description, and these characters cannot vanish unseen.
            text.replace(QChar(0x0C), QStringLiteral("<FF>")).replace(QChar(0x2028), QStringLiteral("<BR>"));
            // Bold means any weight from DemiBold up, so Bold and DemiBold describe alike. A
            // colour prints "-" when its property is absent, which tells an unset colour apart
            // from an explicit black.
            out += QStringLiteral("  [%1] font=%2 pt=%3 b=%4 i=%5 u=%6 s=%7 fg=%8 bg=%9 va=%10\n")
                       .arg(text, family(f))
                       .arg(f.fontPointSize())
                       .arg(f.fontWeight() >= QFont::DemiBold)
                       .arg(f.fontItalic())
                       .arg(f.fontUnderline())
                       .arg(f.fontStrikeOut())
                       .arg(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name()
                                                                         : QStringLiteral("-"))
                       .arg(f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name()
                                                                         : QStringLiteral("-"))
                       .arg(int(f.verticalAlignment()));
        }
    }
    return out;
}

// Starting format for built text. Every property describe() compares is set explicitly (DejaVu
// Sans, 11 points, no styles), so each run of the built document has a defined value for each of
// them.
QTextCharFormat base()
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans")});
    f.setFontPointSize(11);
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    f.setFontUnderline(false);
    f.setFontStrikeOut(false);
    return f;
}

// One parameter of RtfRoundTrip: a name, and a function that inserts the feature's text at the
// cursor.
struct Feature {
    const char* name;
    std::function<void(QTextCursor&)> build;
};

// gtest calls this to print a Feature parameter, so a failure names the feature instead of dumping
// its bytes.
void PrintTo(const Feature& f, std::ostream* os) { *os << f.name; }

// Each feature on its own, between plain text, so that a lost property shows.
const Feature kFeatures[] = {
    {"font", [](QTextCursor& c) {
         // Text in a serif family, then text in a family whose name holds the brace, semicolon and
         // backslash characters of RTF syntax. The font table has to carry that name through
         // unchanged.
         QTextCharFormat f = base();
         f.setFontFamilies(QStringList{QStringLiteral("DejaVu Serif")});
         c.insertText(QStringLiteral("serif"), f);
         f.setFontFamilies(QStringList{QStringLiteral("Odd {name}; with \\ signs")});
         c.insertText(QStringLiteral("odd"), f);
     }},
    {"sizes", [](QTextCursor& c) {
         // 10.5 is a half point, the finest step RTF's \fs word can hold because it counts half
         // points. 72 checks a large size.
         for (qreal pt : {8.0, 10.5, 20.0, 72.0}) {
             QTextCharFormat f = base();
             f.setFontPointSize(pt);
             c.insertText(QStringLiteral("size "), f);
         }
     }},
    {"bold italic underline strike", [](QTextCursor& c) {
         // Each setter gives one style, and the last combines three, to check that they also
         // survive together.
         const std::function<void(QTextCharFormat&)> set[] = {
             [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); },
             [](QTextCharFormat& f) { f.setFontItalic(true); },
             [](QTextCharFormat& f) { f.setFontUnderline(true); },
             [](QTextCharFormat& f) { f.setFontStrikeOut(true); },
             [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); f.setFontItalic(true); f.setFontUnderline(true); },
         };
         for (const auto& s : set) {
             QTextCharFormat f = base();
             s(f);
             c.insertText(QStringLiteral("styled"), f);
             // A plain space after each styled run keeps neighbouring styled runs apart, so each
             // keeps its own fragment.
             c.insertText(QStringLiteral(" "), base());
         }
     }},
    {"colours", [](QTextCursor& c) {
         QTextCharFormat f = base();
         f.setForeground(QColor(192, 0, 0));
         c.insertText(QStringLiteral("red"), f);
         f = base();
         f.setBackground(QColor(255, 255, 0));
         c.insertText(QStringLiteral("yellow"), f);
         // f still carries the yellow background here, so "both" has a foreground and a
         // background.
         f.setForeground(QColor(0, 112, 192));
         c.insertText(QStringLiteral("both"), f);
         f = base();
         f.setForeground(QColor(192, 0, 0));  // the same colour again: one table entry
         c.insertText(QStringLiteral("red again"), f);
     }},
    {"alignment", [](QTextCursor& c) {
         // Each alignment gets its own paragraph. Left comes after justify, so an alignment that
         // carried over to the next paragraph would show.
         for (Qt::Alignment a : {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify, Qt::AlignLeft}) {
             QTextBlockFormat bf;
             bf.setAlignment(a);
             c.insertBlock(bf, base());
             c.insertText(QStringLiteral("aligned"));
         }
     }},
    {"indents and spacing", [](QTextCursor& c) {
         // 75.6 and 37.8 are about 2 cm and 1 cm at 96 pixels per inch (2 / 2.54 * 96 ≈ 75.59),
         // the same conversion the fixture checks below use. The negative text indent makes a
         // hanging first line.
         QTextBlockFormat bf;
         bf.setLeftMargin(75.6);
         bf.setRightMargin(30);
         bf.setTextIndent(-20);
         bf.setTopMargin(4);
         bf.setBottomMargin(12);
         c.insertBlock(bf, base());
         c.insertText(QStringLiteral("indented"));
         // A fresh format, so the second paragraph has only a first-line indent and none of the
         // margins above.
         bf = QTextBlockFormat();
         bf.setTextIndent(37.8);
         c.insertBlock(bf, base());
         c.insertText(QStringLiteral("first line"));
     }},
    {"bullets and numbers", [](QTextCursor& c) {
         // createList turns the current block into a list item, and the plain insertBlock() after
         // it continues that list. Inserting a block with a new empty QTextBlockFormat leaves the
         // list, so "between" separates the bullet list from the numbered one.
         c.insertBlock(QTextBlockFormat(), base());
         c.insertText(QStringLiteral("first bullet"));
         c.createList(QTextListFormat::ListDisc);
         c.insertBlock();
         c.insertText(QStringLiteral("second bullet"));
         c.insertBlock(QTextBlockFormat(), base());
         c.insertText(QStringLiteral("between"));
         c.insertBlock(QTextBlockFormat(), base());
         c.insertText(QStringLiteral("one"));
         c.createList(QTextListFormat::ListDecimal);
         c.insertBlock();
         c.insertText(QStringLiteral("two"));
     }},
    {"tabs", [](QTextCursor& c) {
         QTextBlockFormat bf;
         // One tab stop of each of the three types, at distinct positions, used by the three tabs
         // in the text below.
         bf.setTabPositions({QTextOption::Tab(40, QTextOption::LeftTab),
                             QTextOption::Tab(200, QTextOption::RightTab),
                             QTextOption::Tab(300, QTextOption::CenterTab)});
         c.insertBlock(bf, base());
         c.insertText(QStringLiteral("a\tb\tc\td"));
     }},
    {"line, paragraph and page breaks", [](QTextCursor& c) {
         // U+2028 is a line break inside the paragraph, which describe() shows as <BR>.
         c.insertText(QStringLiteral("line one\u2028line two"), base());
         c.insertBlock();
         c.insertBlock();  // an empty paragraph
         // A form feed at the end of a paragraph stands for a page break, which describe() shows
         // as <FF>.
         c.insertText(QStringLiteral("before the break\f"));
         c.insertBlock();
         c.insertText(QStringLiteral("on the next page"));
         c.insertBlock();  // an empty last paragraph
     }},
    {"unicode and escapes", [](QTextCursor& c) {
         // Mixes BMP letters and symbols, one character outside the BMP (a surrogate pair in the
         // QString), braces and a backslash, a no-break space, a soft hyphen and a non-breaking
         // hyphen. The 7-bit rule of the test below makes the writer escape every one of them.
         c.insertText(QStringLiteral("caf\u00E9 \u20AC \u201Cq\u201D \u03A9mega \u4E2D\u6587 \u2713 \U0001F600 "
                                     "{braces} back\\slash \u00A0nbsp soft\u00ADhyphen \u2011"),
                      base());
     }},
};

// Parameterised over kFeatures. Each instance builds one feature and checks both the read-back
// document and the rewritten bytes.
class RtfRoundTrip : public ::testing::TestWithParam<Feature> {};

TEST_P(RtfRoundTrip, KeepsFeature)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    // Plain text on both sides of the feature shows whether a property leaks out of the feature's
    // runs or is lost at their edges.
    c.insertText(QStringLiteral("plain "), base());
    GetParam().build(c);
    c.insertText(QStringLiteral(" plain"), base());

    const QByteArray rtf = writeRtf(doc);
    // Output must start with the RTF header group.
    ASSERT_TRUE(rtf.startsWith("{\\rtf1"));
    // Every byte must be below 0x80, so any character beyond ASCII has to be written as an escape.
    for (char ch : rtf)
        ASSERT_LT((unsigned char)ch, 0x80) << "RTF is 7-bit text";
    QTextDocument back;
    ASSERT_TRUE(readRtf(rtf, &back));
    // On a mismatch, the RTF itself is printed after the two descriptions.
    EXPECT_EQ(describe(back).toStdString(), describe(doc).toStdString()) << rtf.constData();
    // Written again, the document gives the same bytes.
    EXPECT_EQ(writeRtf(back), rtf);
}

// Creates one test per entry of kFeatures. PrintTo supplies the feature's name in messages.
INSTANTIATE_TEST_SUITE_P(Features, RtfRoundTrip, ::testing::ValuesIn(kFeatures));

// Superscript and subscript runs side by side. Only the read-back description is compared here,
// not the rewritten bytes or the 7-bit rule.
TEST(RtfRoundTrip, SuperAndSubscript)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat f = base();
    c.insertText(QStringLiteral("E=mc"), f);
    f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QStringLiteral("2"), f);
    f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    c.insertText(QStringLiteral("0"), f);
    QTextDocument back;
    ASSERT_TRUE(readRtf(writeRtf(doc), &back));
    EXPECT_EQ(describe(back), describe(doc));
}

// The target document starts with other text. The test shows that reading replaces it, leaves
// exactly one empty block and clears the modified flag.
TEST(RtfRoundTrip, EmptyDocument)
{
    QTextDocument doc;
    QTextDocument back;
    back.setPlainText(QStringLiteral("old text"));
    ASSERT_TRUE(readRtf(writeRtf(doc), &back));
    EXPECT_EQ(back.blockCount(), 1);
    EXPECT_TRUE(back.toPlainText().isEmpty());
    EXPECT_FALSE(back.isModified());
}

// ---------------------------------------------------------------------------
// Documents written by a word processor.

QTextDocument* readFixture(const char* name, QTextDocument* doc)
{
    // A fixture that cannot be opened fails the test through EXPECT, but the read still runs on
    // the empty data, and its failure is reported as well. The document pointer is returned so the
    // call can sit inside an expression.
    QFile f(fixture(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    EXPECT_TRUE(readRtf(f.readAll(), doc));
    return doc;
}

TEST(RtfWordProcessor, FeaturesDocument)
{
    QTextDocument doc;
    readFixture("features.rtf", &doc);
    QStringList paragraphs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        paragraphs << b.text();
    const QStringList expected = {
        "Plain paragraph in DejaVu Serif 12 points.",
        "Bold, italic, underline, strike-out, and bold italic.",
        "Red text, blue text, yellow background.",
        "Twenty points.",
        "Eight points.",
        "Centred paragraph.",
        "Right-aligned paragraph.",
        "Justified paragraph with enough words to wrap across more than one line when the page is of "
        "ordinary width, so that justification shows.",
        "Left indent of two centimetres.",
        "First-line indent of one centimetre, and the rest of the paragraph continues on the next line "
        "without that indent when it wraps.",
        "First bullet",
        "Second bullet",
        QStringLiteral("Unicode: caf\u00E9, na\u00EFve, \u03A9mega, \u20ACuro, \u201Cquotes\u201D, "
                       "\u4E2D\u6587, \u2713.\f"),
        "After a page break.",
        "Monospaced line.",
    };
    // Joining the paragraphs with '|' lets one comparison show the whole sequence. The page break
    // is the form feed ending the Unicode paragraph, not a paragraph of its own.
    ASSERT_EQ(paragraphs.join(u'|').toStdString(), expected.join(u'|').toStdString());

    auto block = [&](int i) { return doc.findBlockByNumber(i); };
    // The character format of the text `word` in paragraph `i`.
    auto fmt = [&](int i, const QString& word) {
        // Finds the word's first character and returns the format of the fragment that contains
        // that position. Fragment positions count from the document start, so the block's position
        // is added. If the word or fragment is missing, a default format comes back, whose flags
        // all read false.
        const QTextBlock b = block(i);
        const int pos = int(b.text().indexOf(word));
        EXPECT_GE(pos, 0) << word.toStdString();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            if (fr.position() <= b.position() + pos && b.position() + pos < fr.position() + fr.length())
                return fr.charFormat();
        }
        return QTextCharFormat();
    };

    EXPECT_EQ(family(fmt(0, "Plain")), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(fmt(0, "Plain").fontPointSize(), 12);
    EXPECT_TRUE(fmt(1, "Bold").fontWeight() >= QFont::DemiBold);
    // indexOf finds the first ", ", right after "Bold", so this checks that bold ends with the
    // word.
    EXPECT_FALSE(fmt(1, ", ").fontWeight() >= QFont::DemiBold);
    EXPECT_TRUE(fmt(1, "italic").fontItalic());
    EXPECT_TRUE(fmt(1, "underline").fontUnderline());
    EXPECT_TRUE(fmt(1, "strike-out").fontStrikeOut());
    EXPECT_TRUE(fmt(1, "bold italic").fontItalic());
    EXPECT_TRUE(fmt(1, "bold italic").fontWeight() >= QFont::DemiBold);
    EXPECT_EQ(fmt(2, "Red").foreground().color(), QColor(0xc0, 0, 0));
    EXPECT_EQ(fmt(2, "blue").foreground().color(), QColor(0, 0x70, 0xc0));
    EXPECT_EQ(fmt(2, "yellow").background().color(), QColor(0xff, 0xff, 0));
    // The first ", " here follows "Red text". The text between the coloured words has no
    // foreground property at all, rather than black.
    EXPECT_FALSE(fmt(2, ", ").hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(fmt(3, "Twenty").fontPointSize(), 20);
    EXPECT_EQ(fmt(4, "Eight").fontPointSize(), 8);
    EXPECT_EQ(block(5).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(block(6).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(block(7).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    // Paragraph 4, "Eight points.", serves as the left-aligned case.
    EXPECT_EQ(block(4).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // Centimetres become pixels at 96 per inch: 2 / 2.54 * 96 ≈ 75.59, and 1 cm ≈ 37.80. Both must
    // match within half a pixel.
    EXPECT_NEAR(block(8).blockFormat().leftMargin(), 2 / 2.54 * 96, 0.5);   // 2 cm
    EXPECT_NEAR(block(9).blockFormat().textIndent(), 1 / 2.54 * 96, 0.5);   // 1 cm
    EXPECT_EQ(block(9).blockFormat().leftMargin(), 0);
    ASSERT_NE(block(10).textList(), nullptr);
    // Both bullets belong to one QTextList, and the list has ended by paragraph 12.
    EXPECT_EQ(block(10).textList(), block(11).textList());
    EXPECT_EQ(block(10).textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(block(12).textList(), nullptr);
    EXPECT_EQ(block(9).textList(), nullptr);
    EXPECT_EQ(family(fmt(14, "Monospaced")), QStringLiteral("DejaVu Sans Mono"));
}

// Declared here because Letter uses it before its definition further down.
QString rawText(const QTextDocument& doc);

TEST(RtfWordProcessor, Letter)
{
    QTextDocument doc;
    readFixture("letter.rtf", &doc);
    // The third paragraph holds a line break (U+2028) between the closing and the name. rawText
    // keeps it as stored, rather than as a newline.
    EXPECT_EQ(rawText(doc).toStdString(),
              QStringLiteral("Dear reader,\nThis short letter has three paragraphs. The second one has a bold "
                             "word.\nKind regards,\u2028The writer").toStdString());
    const QTextBlock second = doc.findBlockByNumber(1);
    // Every bold fragment must read "bold" and their lengths must total 4, so exactly one fragment
    // of the second paragraph is bold.
    int boldChars = 0;
    for (auto it = second.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().fontWeight() >= QFont::DemiBold) {
            EXPECT_EQ(it.fragment().text(), QStringLiteral("bold"));
            boldChars += it.fragment().length();
        }
    EXPECT_EQ(boldChars, 4);
}

TEST(RtfWordProcessor, FixturesSurviveOurRoundTrip)
{
    // Each fixture goes through our writer and reader. Only the descriptions are compared, not
    // bytes.
    for (const char* name : {"features.rtf", "letter.rtf"}) {
        QTextDocument doc;
        readFixture(name, &doc);
        QTextDocument back;
        ASSERT_TRUE(readRtf(writeRtf(doc), &back));
        EXPECT_EQ(describe(back).toStdString(), describe(doc).toStdString()) << name;
    }
}

// ---------------------------------------------------------------------------
// Our RTF read by unrtf.

QString unrtf(const QByteArray& rtf, const char* mode)
{
    // An empty result means unrtf is not on the PATH. The callers skip before that can happen.
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (exe.isEmpty())
        return QString();
    // The temporary folder and its file are removed when dir goes out of scope, after the process
    // has finished or the wait has ended.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.rtf"));
    test::writeFile(path, rtf);
    QProcess p;
    p.start(exe, {QString::fromLatin1(mode), path});
    // Waits up to 60 seconds. The output is read whatever the exit status, so a failing or hanging
    // unrtf shows up as empty or partial text.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString squeeze(QString s)
{
    // Bullets and no-break spaces become plain spaces, and simplified() collapses runs of
    // whitespace. Only the words and their order are then compared.
    s.replace(QChar(0x2022), u' ').replace(QChar(0x00A0), u' ');
    return s.simplified();
}

TEST(RtfInterop, UnrtfReadsOurText)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty())
        GTEST_SKIP() << "unrtf is not installed";
    QTextDocument doc;
    readFixture("features.rtf", &doc);
    const QByteArray rtf = writeRtf(doc);
    const QString html = unrtf(rtf, "--html");
    ASSERT_FALSE(html.isEmpty());

    // unrtf's HTML, read back through Qt's HTML reader, holds our text in order.
    QTextDocument theirs;
    theirs.setHtml(html);
    const QString got = squeeze(theirs.toPlainText());
    // from moves past each match, so every paragraph must appear after the one before it. After a
    // miss it stays put, and the later paragraphs are still searched.
    qsizetype from = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The form feed of the page-break paragraph is removed before searching, since it is not
        // text to find.
        const QString want = squeeze(b.text().remove(QChar(0x0C)));
        const qsizetype at = got.indexOf(want, from);
        EXPECT_GE(at, 0) << "missing: " << want.toStdString() << "\nin: " << got.toStdString();
        if (at >= 0)
            from = at + want.size();
    }
    // And the formatting.
    for (const char* mark : {"<b>Bold</b>", "<i>italic</i>", "<u>underline</u>", "<s>strike-out</s>",
                             "color=\"#c00000\">Red text", "background:#ffff00\">yellow background",
                             "<center>", "align=\"right\"", "align=\"justify\"", "face=\"DejaVu Sans Mono\"",
                             "font-size:20pt\">Twenty points.", "<hr>", "&bull;"})
        EXPECT_TRUE(html.contains(QString::fromLatin1(mark))) << mark;
}

TEST(RtfInterop, UnrtfTextOfPlainDocument)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty())
        GTEST_SKIP() << "unrtf is not installed";
    QTextDocument doc;
    // Braces, a backslash and a tab are characters the writer must escape or encode.
    doc.setPlainText(QStringLiteral("First line {with braces}\nSecond \\ line\tand a tab"));
    const QString text = unrtf(writeRtf(doc), "--text");
    // unrtf's text output begins with a header that ends in a line of dashes. That line and its
    // newline take 18 characters, so the body starts 18 characters after the match.
    const qsizetype body = text.indexOf(QStringLiteral("-----------------\n"));
    ASSERT_GE(body, 0) << text.toStdString();
    // unrtf writes a tab as blanks; the words and lines are ours.
    EXPECT_EQ(text.mid(body + 18).simplified(), QStringLiteral("First line {with braces} Second \\ line and a tab"))
        << text.toStdString();
    // The paragraph break must come out as a newline right after the first paragraph's text.
    EXPECT_TRUE(text.contains(QStringLiteral("{with braces}\nSecond"))) << text.toStdString();
}

// ---------------------------------------------------------------------------
// What other writers produce.

// The paragraphs' text as it is stored (line separators and no-break spaces
// kept), one line each.
QString rawText(const QTextDocument& doc)
{
    // b.text() keeps U+2028 and no-break spaces, which QTextDocument::toPlainText() would turn
    // into a newline and a plain space. An empty last paragraph shows only as a final "\n" from
    // the join.
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines.join(u'\n');
}

QString plain(const QByteArray& rtf)
{
    QTextDocument doc;
    // A failed read is reported, but the text, possibly empty, is still returned for the caller's
    // comparison.
    EXPECT_TRUE(readRtf(rtf, &doc));
    return rawText(doc);
}

TEST(RtfReader, TextOfConstructs)
{
    // Each case holds a name printed on failure, the RTF input, and the text rawText() should
    // give.
    struct R {
        const char* name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"minimal", "{\\rtf1 Hello}", "Hello"},
        {"final par adds no paragraph", "{\\rtf1 a\\par}", "a"},
        {"empty paragraphs", "{\\rtf1 a\\par\\par b\\par\\par}", "a\n\nb\n"},
        {"control symbols", "{\\rtf1 \\{x\\} \\\\ a\\~b\\-c\\_d}", QStringLiteral("{x} \\ a\u00A0b\u00ADc\u2011d")},
        {"newline in source is nothing", "{\\rtf1 a\r\nb\nc}", "abc"},
        {"escaped newline is a paragraph", "{\\rtf1 a\\\nb}", "a\nb"},
        {"special words", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
         QStringLiteral("\u2014\u2013\u2022\u2018\u2019\u201C\u201D")},
        {"tab and line", "{\\rtf1 a\\tab b\\line c}", QStringLiteral("a\tb\u2028c")},
        {"page", "{\\rtf1 a\\page b}", "a\f\nb"},
        {"page break before", "{\\rtf1 a\\par\\pard\\pagebb b\\par}", "a\f\nb"},
        {"hex in cp1252", "{\\rtf1\\ansi caf\\'e9 \\'80\\'93}", QStringLiteral("caf\u00E9 \u20AC\u201C")},
        {"raw 8-bit text", "{\\rtf1\\ansi caf\xe9}", QStringLiteral("caf\u00E9")},
        {"ansicpg 1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", QStringLiteral("\u041F\u0440\u0438")},
        {"font charset", "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}\\f1 \\'cf\\f0 \\'e9}",
         QStringLiteral("\u041F\u00E9")},
        {"shift-jis font", "{\\rtf1{\\fonttbl{\\f1\\fcharset128 MS Mincho;}}\\f1 \\'82\\'a0\\'82\\'a2}",
         QStringLiteral("\u3042\u3044")},
        {"unicode with fallback", "{\\rtf1 \\u233\\'e9t\\u-3913?}", QStringLiteral("\u00E9t\uF0B7")},
        {"uc2", "{\\rtf1\\uc2 \\u20013\\'3f\\'3fx}", QStringLiteral("\u4E2Dx")},
        {"uc0", "{\\rtf1\\uc0 \\u20013 x}", QStringLiteral("\u4E2Dx")},
        {"uc is scoped", "{\\rtf1 {\\uc2 \\u937 ??}\\u937?z}", QStringLiteral("\u03A9\u03A9z")},
        {"fallback ends with group", "{\\rtf1\\uc3 \\u937{}ab}", QStringLiteral("\u03A9ab")},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", QStringLiteral("\U0001F600")},
        {"lone surrogate", "{\\rtf1 \\u-10179?x}", QStringLiteral("\uFFFDx")},
        {"object and frame marks dropped", "{\\rtf1 a\\u-4?b\\u-560?\\u-559?c}", "abc"},
        {"unicode out of range", "{\\rtf1 \\u70000?\\u-70000?\\u99999999999999999999?x}",
         QStringLiteral("\uFFFD\uFFFD\uFFFDx")},
        {"field result kept", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}} after}",
         "link after"},
        {"ignorable destination", "{\\rtf1 a{\\*\\unknowndest hidden {nested}}b}", "ab"},
        {"known skipped destinations",
         "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}{\\header head}a"
         "{\\footnote note}b{\\listtext 1.\\tab}c}",
         "abc"},
        {"picture with binary", "{\\rtf1 a{\\pict\\wmetafile8\\bin6 }}{{\\ b}c}", "ac"},
        {"hidden text", "{\\rtf1 a{\\v hidden}b}", "ab"},
        {"unknown words ignored", "{\\rtf1\\foo\\bar12 a\\baz-3 b}", "ab"},
        {"upr keeps the unicode version", "{\\rtf1{\\upr{ansi}{\\*\\ud{uni}}}x}", "unix"},
        // A table keeps its cells (a QTextTable after the document's first, empty block).
        {"table cells", "{\\rtf1\\trowd a\\cell b\\cell\\row c\\par}", "\na\nb\nc"},
        {"text after the closing brace ignored", "{\\rtf1 a}trailing {\\b junk}", "a"},
    };
    for (const R& r : cases)
        EXPECT_EQ(plain(r.rtf).toStdString(), r.text.toStdString()) << r.name;
}

// Each \pntext group holds the visible bullet or number and does not become text. \pnlvlblt gives
// a disc list and \pndec a decimal list, and \pard without \pn ends the list.
TEST(RtfReader, WordPadBullets)
{
    QTextDocument doc;
    ASSERT_TRUE(readRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}"
                        "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
                        "\\fi-360\\li720 one\\par{\\pntext\\f1\\'B7\\tab}two\\par\\pard plain\\par"
                        "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta.}}\\li720 n\\par}",
                        &doc));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("one\ntwo\nplain\nn"));
    const QTextBlock one = doc.findBlockByNumber(0);
    ASSERT_NE(one.textList(), nullptr);
    EXPECT_EQ(one.textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(doc.findBlockByNumber(1).textList(), one.textList());
    EXPECT_EQ(doc.findBlockByNumber(2).textList(), nullptr);
    ASSERT_NE(doc.findBlockByNumber(3).textList(), nullptr);
    EXPECT_EQ(doc.findBlockByNumber(3).textList()->format().style(), QTextListFormat::ListDecimal);
}

TEST(RtfReader, WordListTable)
{
    // Word's list table: \ls1 numbers with decimals, \ls2 shows bullets.
    QTextDocument doc;
    ASSERT_TRUE(readRtf("{\\rtf1{\\*\\listtable"
                        "{\\list\\listtemplateid1{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
                        "\\listid100}"
                        "{\\list\\listtemplateid2{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}}\\listid200}}"
                        "{\\listoverridetable{\\listoverride\\listid100\\listoverridecount0\\ls1}"
                        "{\\listoverride\\listid200\\listoverridecount0\\ls2}}"
                        "\\pard\\ls1\\ilvl0 {\\listtext 1.\\tab}first\\par{\\listtext 2.\\tab}second\\par"
                        "\\pard\\ls2 {\\listtext \\'b7\\tab}dot\\par\\pard end\\par}",
                        &doc));
    // The \listtext groups are dropped from the text. \ls1 and \ls2 reach list definitions through
    // the override table's \listid 100 and 200.
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("first\nsecond\ndot\nend"));
    ASSERT_NE(doc.findBlockByNumber(0).textList(), nullptr);
    EXPECT_EQ(doc.findBlockByNumber(0).textList()->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(doc.findBlockByNumber(1).textList(), doc.findBlockByNumber(0).textList());
    ASSERT_NE(doc.findBlockByNumber(2).textList(), nullptr);
    EXPECT_EQ(doc.findBlockByNumber(2).textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(doc.findBlockByNumber(3).textList(), nullptr);
}

TEST(RtfReader, FormattingWords)
{
    QTextDocument doc;
    ASSERT_TRUE(readRtf("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman{\\*\\falt Times} Times New Roman;}}"
                        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                        "\\f1\\fs30\\b\\i\\ul\\strike\\cf1\\highlight2 x\\plain y\\b z\\b0\\ulnone\\cb1 w"
                        "\\cf0\\cb0\\chcbpat2 v}",
                        &doc));
    const QTextBlock b = doc.begin();
    auto at = [&](int i) {
        QTextCursor c(&doc);
        // QTextCursor::charFormat() gives the format of the character before the position, hence
        // the +1 to read character i.
        c.setPosition(b.position() + i + 1);
        return c.charFormat();
    };
    EXPECT_EQ(b.text(), QStringLiteral("xyzwv"));
    QTextCharFormat x = at(0);
    EXPECT_EQ(family(x), QStringLiteral("Times New Roman"));
    // \fs counts half points, so \fs30 is 15 points.
    EXPECT_EQ(x.fontPointSize(), 15);
    EXPECT_TRUE(x.fontWeight() >= QFont::DemiBold && x.fontItalic() && x.fontUnderline() && x.fontStrikeOut());
    // The colour table's first entry is empty, so \cf1 is red and \highlight2 is blue.
    EXPECT_EQ(x.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(x.background().color(), QColor(Qt::blue));
    QTextCharFormat y = at(1);  // \plain: default font, 12 points, nothing else
    EXPECT_EQ(family(y), QStringLiteral("Arial"));
    EXPECT_EQ(y.fontPointSize(), 12);
    EXPECT_FALSE(y.fontWeight() >= QFont::DemiBold || y.fontItalic() || y.fontUnderline());
    EXPECT_FALSE(y.hasProperty(QTextFormat::ForegroundBrush));
    // \b after \plain makes "z" bold again.
    EXPECT_TRUE(at(2).fontWeight() >= QFont::DemiBold);
    // \cb1 gives "w" a red background.
    EXPECT_EQ(at(3).background().color(), QColor(Qt::red));
    // \cf0 and \cb0 clear both colours, then \chcbpat2 gives "v" a blue background with no
    // foreground.
    EXPECT_EQ(at(4).background().color(), QColor(Qt::blue));
    EXPECT_FALSE(at(4).hasProperty(QTextFormat::ForegroundBrush));
}

TEST(RtfReader, ParagraphPropertiesAtTheEndCount)
{
    // The properties in force at \par are the paragraph's.
    QTextDocument doc;
    // \qc and \li1440 come after the text but before \par, and they still apply to that paragraph.
    ASSERT_TRUE(readRtf("{\\rtf1\\pard text\\qc\\li1440\\par next\\par}", &doc));
    EXPECT_EQ(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // 1440 twips is one inch, which is 96 pixels.
    EXPECT_EQ(doc.begin().blockFormat().leftMargin(), 96);
}

TEST(RtfReader, RejectsWhatIsNotRtf)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("old"));
    QString error;
    EXPECT_FALSE(readRtf("plain text", &doc, &error));
    EXPECT_FALSE(error.isEmpty());
    // The old content is gone even though the input was rejected.
    EXPECT_TRUE(doc.isEmpty());
    // An empty array is rejected too. The error pointer is optional.
    EXPECT_FALSE(readRtf(QByteArray(), &doc));
}

// ---------------------------------------------------------------------------
// Damaged and hostile input: the reader finishes, quickly, with what it can.

TEST(RtfRobustness, DamagedInput)
{
    // Each case holds a name, the damaged RTF, and the text it should still give.
    struct D {
        const char* name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"missing closing braces", "{\\rtf1 a{\\b b{\\i c", "abc"},
        {"extra closing braces", "{\\rtf1 a}}}}b", "a"},
        {"closing brace inside", "{\\rtf1 a{\\b b}}c}", "ab"},
        {"backslash at end", "{\\rtf1 a\\", "a"},
        {"hex at end", "{\\rtf1 a\\'4", "a"},
        {"hex without digits", "{\\rtf1 a\\'zz}", "azz"},
        {"absurd numbers", "{\\rtf1\\fs999999999999999999999\\li-99999999999999\\fi99999999999\\cf99999999 a"
                           "\\tx99999999999\\sb-5\\uc99999999 \\u65?bcdefghijklmnopqrst}",
         "aAqrst"},
        {"absurd bin", "{\\rtf1 a\\bin99999999999999 xyz}", "a"},
        {"negative bin", "{\\rtf1 a\\bin-5 b}", "ab"},
        {"long control word", QByteArray("{\\rtf1 \\") + QByteArray(100000, 'x') + " a}", "a"},
        {"huge tables", QByteArray("{\\rtf1{\\colortbl") + QByteArray(200000, ';') + "}{\\fonttbl"
                            + QByteArray(50000, ';') + "}a}",
         "a"},
    };
    for (const D& d : cases)
        EXPECT_EQ(plain(d.rtf).toStdString(), d.text.toStdString()) << d.name;
}

TEST(RtfRobustness, DeepNesting)
{
    // A megabyte of nested groups is read in linear time and bounded memory;
    // the text inside still arrives.
    for (const bool closed : {true, false}) {
        const int depth = 500000;
        // The unclosed variant ends inside 500000 open groups and has no closing braces at all.
        QByteArray rtf = "{\\rtf1 a" + QByteArray(depth, '{') + "\\b deep";
        if (closed)
            rtf += QByteArray(depth, '}') + " z}";
        QElapsedTimer t;
        t.start();
        QTextDocument doc;
        ASSERT_TRUE(readRtf(rtf, &doc));
        // The " z" after the groups shows that reading resumes at the outer level once they close.
        EXPECT_EQ(doc.toPlainText(), closed ? QStringLiteral("adeep z") : QStringLiteral("adeep"));
        EXPECT_LT(t.elapsed(), 20000);  // a guard against quadratic behaviour, not a speed test
    }
    // Groups beyond the depth limit share their parent's state, so closing
    // them restores it correctly.
    QByteArray rtf = "{\\rtf1 " + QByteArray(1000, '{') + "\\b " + QByteArray(1000, '}') + "plain}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, &doc));
    QTextCursor c(&doc);
    // Position 2 reads the format of the second character of "plain", which comes after all
    // thousand groups have closed.
    c.setPosition(2);
    EXPECT_FALSE(c.charFormat().fontWeight() >= QFont::DemiBold);
}

TEST(RtfRobustness, EveryTruncationOfAFixture)
{
    QFile f(fixture("features.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    QTextDocument full;
    ASSERT_TRUE(readRtf(all, &full));
    const QString fullText = full.toPlainText();
    // Tries every third length from 5 bytes upward, and each prefix must still read successfully.
    for (qsizetype n = 5; n <= all.size(); n += 3) {
        QTextDocument doc;
        ASSERT_TRUE(readRtf(all.left(n), &doc));
        // What is read of a prefix is a prefix of the text (allowing the
        // last paragraph's page-break mark and a half-read character).
        const QString got = doc.toPlainText();
        const QString common = got.left(got.size() - 2);
        ASSERT_TRUE(fullText.startsWith(common)) << "prefix " << n << ": " << got.toStdString();
    }
}

}  // namespace

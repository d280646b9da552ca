// RTF writer: the document's blocks and fragments as RTF 1.x that word
// processors and RichEdit read. Each paragraph starts with \pard and its own
// properties; each fragment whose formatting differs from the document's
// default is written as a group of its own, so no reader has to undo
// properties (some take "\cf0" or "\highlight0" for black). Bullets use
// the \pn form, which every reader understands.
#include "memo/rtf.h"
#include "memo/rtfcommon.h"

#include <QColor>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <vector>

namespace zx {

namespace {

// Unicode to Windows-1252 for the bytes 0x80 to 0x9F; 0 where none.
unsigned char toWindows1252(char16_t u)
{
    // Code points below 0x80 and from 0xA0 to 0xFF have the same value in Windows-1252, so they
    // pass through as their own byte.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return (unsigned char)u;
    switch (u) {
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    default: return 0;
    }
}

// These are the digits used to write a byte as the two-character \'hh escape.
const char kHex[] = "0123456789abcdef";

// Character formatting cut down to what the writer emits. The defaults are the document's base
// state. Colour 0 is the colour table's automatic entry. valign is 1 for superscript and -1 for
// subscript.
struct CharProps {
    int font = 0;
    int halfPoints = 24;
    int fg = 0;
    int bg = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    signed char valign = 0;
};

// A one-shot converter. run() walks the document into body_ and collects fonts and colours as they
// are met. The header tables are built from these, so they can only be written after the body is
// done.
class Writer {
public:
    explicit Writer(const QTextDocument& doc) : doc_(doc) {}
    QByteArray run();

private:
    // The writer borrows the document, so the document must outlive the writer; writeRtf keeps the
    // writer only for the length of one call.
    const QTextDocument& doc_;
    QByteArray body_;
    // Font family names are kept in table order, and fontIndex_ maps each family to its position,
    // so every \fN index equals a list position.
    QStringList fonts_;
    QHash<QString, int> fontIndex_;
    // The 24-bit colours are kept in first-use order. colorIndex_ holds the 1-based \cfN index,
    // because entry 0 of \colortbl is the empty automatic colour.
    std::vector<QRgb> colors_;
    QHash<QRgb, int> colorIndex_;
    // This is the baseline formatting; writeProps emits only what differs from it. Only run() sets
    // it (its size), so every fragment's group is relative to the document default, never to the
    // fragment before.
    CharProps cur_;
    int defaultHalfPoints_ = 24;
    QString defaultFamily_;

    int fontFor(const QString& family);
    int colorFor(const QColor& c);
    CharProps propsOf(const QTextCharFormat& f);
    void writeProps(QByteArray& w, const CharProps& p) const;
    void writeText(const QString& text, qsizetype from, qsizetype to);
    void writeParagraph(const QTextBlock& block, bool inTable = false, bool lastInCell = false);
    void writeFrame(const QTextFrame* frame);
    void writeTable(const QTextTable* table);
    void writeCellBlocks(const QTextTableCell& cell);
    void writePicture(const QTextImageFormat& f);
    static void escapeInto(QByteArray& out, const QString& text);
};

// Returns the index of a family and appends it the first time it is seen. For example, run() gives
// the default family index 0, and the next new family gets 1.
int Writer::fontFor(const QString& family)
{
    auto it = fontIndex_.constFind(family);
    if (it != fontIndex_.constEnd())
        return *it;
    const int n = int(fonts_.size());
    fonts_.append(family);
    fontIndex_.insert(family, n);
    return n;
}

int Writer::colorFor(const QColor& c)
{
    // Alpha is masked off, so colours that differ only in transparency share one table entry.
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    auto it = colorIndex_.constFind(rgb);
    if (it != colorIndex_.constEnd())
        return *it;
    colors_.push_back(rgb);
    const int n = int(colors_.size());  // index 0 is the automatic colour
    colorIndex_.insert(rgb, n);
    return n;
}

// Turns a fragment's format into CharProps. As a side effect, it registers any new font or colour
// in the tables.
CharProps Writer::propsOf(const QTextCharFormat& f)
{
    CharProps p;
    QString family;
    // The FontFamilies list takes precedence and its first entry is used; the single FontFamily
    // property is the fallback.
    const QVariant fams = f.property(QTextFormat::FontFamilies);
    if (fams.isValid()) {
        const QStringList l = fams.toStringList();
        if (!l.isEmpty())
            family = l.first();
    }
    if (family.isEmpty() && f.hasProperty(QTextFormat::FontFamily))
        family = f.property(QTextFormat::FontFamily).toString();
    // A format with no family falls back to font 0, the document default.
    p.font = family.isEmpty() ? 0 : fontFor(family);
    const qreal pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : 0;
    // Only an explicit point size overrides the default. For example, 10.5 pt gives 21 half points
    // and 11.25 pt gives lround(22.5) = 23.
    p.halfPoints = pt > 0 ? int(std::lround(pt * 2)) : defaultHalfPoints_;
    // RTF bold is only on or off, so DemiBold and heavier weights count as bold.
    p.bold = f.fontWeight() >= QFont::DemiBold;
    p.italic = f.fontItalic();
    p.underline = f.fontUnderline();
    p.strike = f.fontStrikeOut();
    const QBrush fg = f.foreground();
    // A colour is registered only when the format sets its own brush. Otherwise the colour stays 0
    // (automatic), so default text adds no colour table entry.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && fg.style() != Qt::NoBrush)
        p.fg = colorFor(fg.color());
    const QBrush bg = f.background();
    if (f.hasProperty(QTextFormat::BackgroundBrush) && bg.style() != Qt::NoBrush)
        p.bg = colorFor(bg.color());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        p.valign = 1;
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        p.valign = -1;
    return p;
}

// Appends a control word for each property that differs from cur_. For default-formatted text w
// stays empty, and writeParagraph uses that to skip the group.
void Writer::writeProps(QByteArray& w, const CharProps& p) const
{
    if (p.font != cur_.font)
        w += "\\f" + QByteArray::number(p.font);
    if (p.halfPoints != cur_.halfPoints)
        w += "\\fs" + QByteArray::number(p.halfPoints);
    if (p.bold != cur_.bold)
        w += p.bold ? "\\b" : "\\b0";
    if (p.italic != cur_.italic)
        w += p.italic ? "\\i" : "\\i0";
    if (p.underline != cur_.underline)
        w += p.underline ? "\\ul" : "\\ulnone";
    if (p.strike != cur_.strike)
        w += p.strike ? "\\strike" : "\\strike0";
    if (p.fg != cur_.fg)
        w += "\\cf" + QByteArray::number(p.fg);
    if (p.bg != cur_.bg)
        w += "\\highlight" + QByteArray::number(p.bg);
    // A zero valign against a non-zero baseline writes \nosupersub.
    if (p.valign != cur_.valign)
        w += p.valign > 0 ? "\\super" : p.valign < 0 ? "\\sub" : "\\nosupersub";
}

void Writer::escapeInto(QByteArray& out, const QString& text)
{
    // Reading raw UTF-16 units means a surrogate pair arrives here as two separate units.
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u >= 0x20 && u < 0x80) {
            if (u == '\\' || u == '{' || u == '}')
                out += '\\';
            out += char(u);
            continue;
        }
        switch (u) {
        case u'\t': out += "\\tab "; continue;
        // The page-break character becomes \page; writeParagraph then checks for it so it does not
        // add a \par as well.
        case kPageBreak: out += "\\page "; continue;
        // U+2028 maps to \line, no-break space to \~, soft hyphen to \- and non-breaking hyphen to
        // \_.
        case 0x2028: out += "\\line "; continue;
        case 0x00A0: out += "\\~"; continue;
        case 0x00AD: out += "\\-"; continue;
        case 0x2011: out += "\\_"; continue;
        case 0xFFFC: continue;  // an embedded object's place holder
        default: break;
        }
        if (u < 0x20)
            continue;  // other control characters have no place in rich text
        // Such a byte is read through the header's \ansicpg1252. For example, byte 0x93 is written
        // as \'93.
        if (const unsigned char b = toWindows1252(u)) {
            out += "\\'";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            // One \uN per UTF-16 unit (surrogate pairs as two), "?" for
            // readers without Unicode.
            out += "\\u";
            out += QByteArray::number(int(qint16(u)));
            out += "\\'3f";
        }
    }
}

void Writer::writeText(const QString& text, qsizetype from, qsizetype to)
{
    // Writes straight into body_ at the current position of the paragraph being written.
    escapeInto(body_, text.mid(from, to - from));
}

// Embeds the image resource named by f as a \shppict picture. PNG and JPEG bytes pass through
// unchanged, other data is re-encoded as PNG, and data that cannot be decoded is skipped with no
// output.
void Writer::writePicture(const QTextImageFormat& f)
{
    // The resource may come back as raw bytes, a QImage or a QPixmap.
    const QVariant res = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
    QByteArray bytes;
    QImage img;
    if (res.userType() == QMetaType::QByteArray)
        bytes = res.toByteArray();
    else if (res.userType() == QMetaType::QImage)
        img = res.value<QImage>();
    else if (res.userType() == QMetaType::QPixmap)
        img = res.value<QPixmap>().toImage();
    // The format is detected from the bytes' signature, not from the resource name.
    const bool png = bytes.startsWith("\x89PNG");
    const bool jpeg = bytes.startsWith("\xff\xd8");
    if (!png && !jpeg) {
        if (img.isNull() && !bytes.isEmpty())
            img.loadFromData(bytes);
        if (img.isNull())
            return;  // nothing to write
        // From here the bytes are the PNG encoding; both flags are still false, so \pngblip is
        // chosen.
        bytes.clear();
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    } else if (img.isNull()) {
        img.loadFromData(bytes);
    }
    const int pw = img.isNull() ? 0 : img.width();
    const int ph = img.isNull() ? 0 : img.height();
    // Each goal dimension comes from the format if set, otherwise from the natural size. For
    // example, a 200×100 image with only width 100 set gets a 100×100 goal.
    const qreal w = f.width() > 0 ? f.width() : pw;
    const qreal h = f.height() > 0 ? f.height() : ph;
    body_ += "{\\*\\shppict{\\pict";
    body_ += jpeg ? "\\jpegblip" : "\\pngblip";
    body_ += "\\picw" + QByteArray::number(pw) + "\\pich" + QByteArray::number(ph);
    body_ += "\\picwgoal" + QByteArray::number(pixelsToTwips(w)) + "\\pichgoal"
             + QByteArray::number(pixelsToTwips(h)) + '\n';
    const QByteArray hex = bytes.toHex();
    // Hex data is split into lines of 128 characters (64 bytes); readers ignore the newlines.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        body_ += hex.mid(i, 128);
        body_ += '\n';
    }
    body_ += "}}";
}

void Writer::writeCellBlocks(const QTextTableCell& cell)
{
    // Every paragraph of the cell; a table inside a cell is written as its
    // paragraphs (RTF's nested tables are not written).
    QList<QTextBlock> blocks;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (const QTextFrame* f = it.currentFrame()) {
            // A nested frame's blocks are taken by position, from its first block up to its last
            // position.
            for (QTextBlock b = f->firstCursorPosition().block(); b.isValid() && b.position() <= f->lastPosition();
                 b = b.next())
                blocks << b;
        } else if (it.currentBlock().isValid()) {
            blocks << it.currentBlock();
        }
    }
    // An empty cell still needs its \cell, so the row's cell count matches its \cellx list.
    if (blocks.isEmpty()) {
        body_ += "\\pard\\intbl \\cell\n";
        return;
    }
    // Only the last paragraph ends with \cell; the earlier ones end as ordinary paragraphs.
    for (int i = 0; i < blocks.size(); ++i)
        writeParagraph(blocks[i], true, i == blocks.size() - 1);
}

// RTF needs the row definition before every row, so it is built once and repeated. Each row is
// then written as its cells followed by \row.
void Writer::writeTable(const QTextTable* table)
{
    const QTextTableFormat tf = table->format();
    const QList<QTextLength> widths = tf.columnWidthConstraints();
    const int cols = table->columns();
    QByteArray rowdef = "\\trowd\\trgaph" + QByteArray::number(pixelsToTwips(tf.cellPadding()));
    int x = 0;
    for (int c = 0; c < cols; ++c) {
        qreal px = 0;
        // Fixed widths are taken as pixels, and percentages are scaled against 624 px. For
        // example, 25% gives 156 px.
        if (c < widths.size() && widths[c].type() == QTextLength::FixedLength)
            px = widths[c].rawValue();
        else if (c < widths.size() && widths[c].type() == QTextLength::PercentageLength)
            px = widths[c].rawValue() * 6.24;  // of a 6.5 inch text width at 96 per inch
        // Variable or missing widths get an equal share. For example, with 4 columns each gets 156
        // px.
        if (px <= 0)
            px = 624.0 / cols;
        // \cellx values are right edges measured from the left, accumulated here. Each column adds
        // at least 1 twip, so the edges always increase.
        x += std::max(1, pixelsToTwips(px));
        // Any positive border gives every cell thin single borders on all four sides; the border
        // width itself is not carried over.
        if (tf.border() > 0)
            rowdef += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
        rowdef += "\\cellx" + QByteArray::number(x);
    }
    for (int r = 0; r < table->rows(); ++r) {
        body_ += rowdef + '\n';
        for (int c = 0; c < cols; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // Inside a span, cellAt returns the spanning cell, whose origin differs from (r, c).
            // Only the origin writes the content.
            if (cell.row() != r || cell.column() != c) {
                body_ += "\\pard\\intbl \\cell\n";  // covered by a merged cell
                continue;
            }
            writeCellBlocks(cell);
        }
        body_ += "\\row\n";
    }
}

void Writer::writeFrame(const QTextFrame* frame)
{
    // The walk is depth-first in document order. Tables go to writeTable, and other frames are
    // walked recursively.
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame* child = it.currentFrame()) {
            if (const auto* table = qobject_cast<const QTextTable*>(child))
                writeTable(table);
            else
                writeFrame(child);
        } else if (it.currentBlock().isValid()) {
            writeParagraph(it.currentBlock());
        }
    }
}

// Writes one paragraph: a \pard with its properties, optional list text, the fragments, and the
// end marker chosen below.
void Writer::writeParagraph(const QTextBlock& block, bool inTable, bool lastInCell)
{
    const QTextBlockFormat bf = block.blockFormat();
    // \pard resets the paragraph properties, so nothing carries over from the previous paragraph;
    // \intbl marks the paragraph as inside a table.
    QByteArray pard = inTable ? "\\pard\\intbl" : "\\pard";
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    // Centre is checked first. Left alignment writes nothing, since it is RTF's default. Trailing
    // alignment without Left counts as right.
    if (a & Qt::AlignHCenter)
        pard += "\\qc";
    else if (a & Qt::AlignJustify)
        pard += "\\qj";
    else if ((a & Qt::AlignRight) || ((a & Qt::AlignTrailing) && !(a & Qt::AlignLeft)))
        pard += "\\qr";

    QTextList* list = block.textList();
    // Indentation is in pixels: the block margin plus its indent levels times the document's
    // indentWidth.
    qreal left = bf.leftMargin() + bf.indent() * doc_.indentWidth();
    int fi = pixelsToTwips(bf.textIndent());
    QByteArray bullet;
    if (list) {
        const QTextListFormat lf = list->format();
        // A list item always adds at least one indent level.
        left += std::max(1, lf.indent()) * doc_.indentWidth();
        const int liTwips = pixelsToTwips(left);
        // The hanging indent replaces any text indent. It pulls the first line back by at most 360
        // twips and never past the margin: li 200 gives fi -200, and li 720 gives fi -360.
        fi = -std::min(360, liTwips);
        QByteArray kind;
        QByteArray number;
        switch (lf.style()) {
        case QTextListFormat::ListDecimal: kind = "\\pnlvlbody\\pndec"; break;
        case QTextListFormat::ListLowerAlpha: kind = "\\pnlvlbody\\pnlcltr"; break;
        case QTextListFormat::ListUpperAlpha: kind = "\\pnlvlbody\\pnucltr"; break;
        case QTextListFormat::ListLowerRoman: kind = "\\pnlvlbody\\pnlcrm"; break;
        case QTextListFormat::ListUpperRoman: kind = "\\pnlvlbody\\pnucrm"; break;
        default: kind = "\\pnlvlblt"; break;
        }
        // Every style that is not numbered is written in the bullet form. \pntext carries the
        // literal marker for readers that ignore the \*\pn group.
        if (kind == "\\pnlvlblt") {
            bullet = "{\\pntext\\f0\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'95}}";
        } else {
            QByteArray itemText;
            escapeInto(itemText, list->itemText(block));
            // Numbered items carry the list's own item text in \pntext, while \pn describes the
            // numbering for readers that renumber.
            bullet = "{\\pntext\\f0 " + itemText + "\\tab}{\\*\\pn" + kind + "\\pnf0\\pnindent0\\pnstart1{\\pntxta.}}";
        }
    }
    const int li = pixelsToTwips(left);
    const int ri = pixelsToTwips(bf.rightMargin());
    const int sb = pixelsToTwips(bf.topMargin());
    const int sa = pixelsToTwips(bf.bottomMargin());
    if (li)
        pard += "\\li" + QByteArray::number(li);
    if (ri)
        pard += "\\ri" + QByteArray::number(ri);
    if (fi)
        pard += "\\fi" + QByteArray::number(fi);
    if (sb)
        pard += "\\sb" + QByteArray::number(sb);
    if (sa)
        pard += "\\sa" + QByteArray::number(sa);
    // Left tabs need only \tx; the other kinds write their type word before the position.
    for (const QTextOption::Tab& t : bf.tabPositions()) {
        if (t.type == QTextOption::RightTab)
            pard += "\\tqr";
        else if (t.type == QTextOption::CenterTab)
            pard += "\\tqc";
        else if (t.type == QTextOption::DelimiterTab)
            pard += "\\tqdec";
        pard += "\\tx" + QByteArray::number(pixelsToTwips(t.position));
    }
    body_ += pard;
    body_ += bullet;
    // A space ends the last control word of \pard when no list group follows. A group's closing
    // brace already ends it.
    if (bullet.isEmpty())
        body_ += ' ';

    bool endsWithBreak = false;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid())
            continue;
        if (frag.charFormat().isImageFormat()) {
            // Each replacement character in an image fragment stands for one image, so a fragment
            // of length 2 writes the picture twice.
            for (qsizetype i = 0; i < frag.length(); ++i)
                writePicture(frag.charFormat().toImageFormat());
            endsWithBreak = false;
            continue;
        }
        QByteArray props;
        writeProps(props, propsOf(frag.charFormat()));
        const QString text = frag.text();
        // Default-formatted text is written bare. Other text goes in its own group, so the closing
        // brace restores the defaults without any "off" words.
        if (props.isEmpty()) {
            writeText(text, 0, text.size());
        } else {
            body_ += '{' + props + ' ';
            writeText(text, 0, text.size());
            body_ += '}';
        }
        // Only the paragraph's last fragment decides this; an image after a page break resets it.
        endsWithBreak = text.endsWith(QChar(kPageBreak));
    }
    // A paragraph that ends in a page break is ended by that \page; the last
    // paragraph of a table cell by \cell.
    if (lastInCell)
        body_ += "\\cell\n";
    else if (!endsWithBreak)
        body_ += "\\par\n";
    else
        body_ += '\n';
}

// The body is built first because fonts and colours are found while writing it. The header, font
// table and colour table are then put in front of it.
QByteArray Writer::run()
{
    const QFont df = doc_.defaultFont();
    defaultFamily_ = df.family();
    // A font set in pixels reports a negative point size, so the default of 24 half points stays.
    // For example, 9 pt gives 18.
    if (df.pointSizeF() > 0)
        defaultHalfPoints_ = int(std::lround(df.pointSizeF() * 2));
    // The default family is registered as font 0 before any fragment, so \f0 and propsOf's
    // fallback both mean it. Arial is used when the family is empty.
    fontFor(defaultFamily_.isEmpty() ? QStringLiteral("Arial") : defaultFamily_);
    cur_.halfPoints = defaultHalfPoints_;

    body_.reserve(doc_.characterCount() + doc_.characterCount() / 4 + 64);
    // The body first sets the default font and size, which is the state cur_ describes.
    body_ += "\\f0\\fs" + QByteArray::number(defaultHalfPoints_) + "\n";
    writeFrame(doc_.rootFrame());

    QByteArray out;
    out.reserve(body_.size() + 512);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\\deflang1033\n{\\fonttbl";
    for (int i = 0; i < fonts_.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        QByteArray name;
        escapeInto(name, fonts_[i]);
        // A semicolon ends a font table entry, so any semicolon inside a family name is escaped.
        name.replace(';', "\\'3b");
        out += name + ";}";
    }
    out += "}\n";
    // The table is left out when no fragment set a colour. The leading ';' is the automatic entry
    // 0, which is why colorFor counts from 1.
    if (!colors_.empty()) {
        out += "{\\colortbl ;";
        for (QRgb c : colors_)
            out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue"
                   + QByteArray::number(qBlue(c)) + ';';
        out += "}\n";
    }
    out += "\\viewkind4\n";
    out += body_;
    out += "}\n";
    return out;
}

}  // namespace

// Converts the whole document into one RTF byte array, using a fresh writer for each call.
QByteArray writeRtf(const QTextDocument& doc)
{
    return Writer(doc).run();
}

}  // namespace zx

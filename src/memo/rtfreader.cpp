// RTF reader: a single pass over the bytes with a stack of group states.
//
// Text is collected in runs of equal character formatting and inserted with
// one QTextCursor; paragraphs are started lazily, so a final "\par" does not
// leave an empty paragraph behind. Destinations that carry no document text
// are skipped by counting braces, without looking at their content.
#include "memo/rtf.h"
#include "memo/rtfcommon.h"
#include "memo/utf8.h"

#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QImage>
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zx {

namespace {

// Bounds that keep damaged or hostile input from growing without limit.
constexpr int kMaxDepth = 400;          // deeper groups share their parent's state
// Upper bound on font table entries. Past it, new entries are dropped, both at a ';' in textBytes
// and when an entry's group closes without one in popGroup.
constexpr int kMaxFonts = 16384;
// Caps colors_ and is also the ceiling for \cf and \cb indexes. An index past the table's real
// size is clamped but then simply not applied by charFormat.
constexpr int kMaxColors = 16384;
// Tab stops kept per paragraph state. A \tx beyond this count is ignored but still resets
// nextTabType to left.
constexpr int kMaxTabs = 64;
// Caps both lists_ (one entry per \list) and overrides_ (one entry per \ls in the override table).
constexpr int kMaxLists = 4096;
// Clamp for \li, \ri and \fi (both signs), tab positions and, times four, \cellx. At 15 twips per
// pixel it is 2112 pixels.
constexpr int kMaxIndentTwips = 31680;  // 22 inches
// Clamp for \sb and \sa, which are never negative (0 to this).
constexpr int kMaxSpaceTwips = 31680;

// Where the current group's text bytes and control words go. textBytes, hexByte and controlWord
// switch on it, and pushGroup copies it into child groups, so a destination covers every group
// nested inside it.
enum class Dest : unsigned char {
    Text,
    FontTable,
    ColorTable,
    ListTable,
    ListOverrideTable,
    Pn,         // old-style bullets and numbering of a paragraph
    Upr,        // {\upr{ansi version}{\*\ud{unicode version}}}: only the second is read
    Pict,       // a picture's properties and hexadecimal data
};

// Character formatting of a group. appendChar compares it with runState_ to end a run, and
// charFormat packs it into a cache key. font -1 means no \f yet, and charFormat then falls back to
// \deff.
struct CharState {
    int font = -1;
    // RTF's \fs unit; charFormat divides by 2, so 24 gives 12 pt.
    int halfPoints = 24;
    // fg and bg are indexes into colors_. 0 leaves the default colour, because charFormat applies
    // only indexes above 0.
    int fg = 0;
    int bg = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    signed char valign = 0;  // 1 superscript, -1 subscript
    // The defaulted comparison covers every field; the text fast path and each appended character
    // rely on it.
    bool operator==(const CharState&) const = default;
};

enum class PnKind : unsigned char { None, Bullet, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };

// Paragraph properties as read, lengths in twips. blockFormat converts them to pixels only when a
// block is formatted.
struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    // Left, right and first-line indent, then space before and after, all clamped in controlWord.
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0;
    // ls is the \ls override number; listStyle treats 0 or less as no list. ilvl is the list
    // level, 0 to 8.
    int ls = 0, ilvl = 0;
    PnKind pn = PnKind::None;
    // Level of an old-style \pn list: \pnlvlN minus 1, clamped to 0..8.
    int pnLevel = 0;
    bool pageBreakBefore = false;
    bool intbl = false;
    QList<QTextOption::Tab> tabs;
    // Type of the next \tx only; each \tx resets it to left. operator== does not compare it.
    QTextOption::TabType nextTabType = QTextOption::LeftTab;
    // endParagraph uses this to decide whether the paragraph's end state differs from its start.
    // When they are equal, the block format set at the start stands.
    bool operator==(const ParaState& o) const
    {
        return align == o.align && li == o.li && ri == o.ri && fi == o.fi && sb == o.sb && sa == o.sa
               && ls == o.ls && ilvl == o.ilvl && pn == o.pn && pageBreakBefore == o.pageBreakBefore
               && intbl == o.intbl && tabs == o.tabs;
    }
};

// One entry per open group. pushGroup copies the parent's entry, so a '}' restores the enclosing
// formatting just by popping.
struct State {
    CharState c;
    ParaState p;
    Dest dest = Dest::Text;
    int uc = 1;  // fallback characters after \uN
};

// One \fonttbl entry, stored under its \fN number in fonts_.
struct FontEntry {
    QString name;
    // From codepageOfCharset. currentCodepage uses it for bytes in this font.
    int codepage = 0;  // 0: the document's code page
};

// One \list of the \listtable, matched by \listid through overrides_.
struct ListDef {
    int id = 0;
    // One \levelnfc per \listlevel, at most 9 levels; listStyle indexes it by \ilvl.
    std::vector<int> levelNfc;  // \levelnfc of each level
};

// Keywords the reader acts on.
enum class Kw {
    Unknown,
    // destinations
    FontTbl, ColorTbl, ListTable, ListOverrideTable, List, ListLevel, ListOverride, Pn, Upr, Ud,
    // SkipDest covers every name in the skip list built in keywords(); controlWord records the
    // loss and skips the group unread.
    SkipDest, Field, FldRslt,
    // document
    Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Bin,
    // character
    Plain, B, I, Ul, UlNone, Strike, F, Fs, Cf, Cb, Highlight, Chcbpat, Super, Sub, NoSuperSub, V, Uc, U,
    Fcharset, Red, Green, Blue, LevelNfc, ListId, Ls, Ilvl,
    // paragraph
    Pard, Ql, Qc, Qr, Qj, Li, Ri, Fi, Sb, Sa, Tx, Tqr, Tqc, Tqdec, PageBb,
    PnLvlBlt, PnLvlBody, PnLvl, PnDec, PnLcltr, PnUcltr, PnLcrm, PnUcrm,
    // special characters and breaks
    Intbl, Trowd, Cellx, NestCell, NestRow,
    Pict, ShpPict, PngBlip, JpegBlip, OtherBlip, Picw, Pich, Picwgoal, Pichgoal, Picscalex, Picscaley,
    Par, Sect, Row, Cell, Line, Tab, Page, Emdash, Endash, Emspace, Enspace, Qmspace, Bullet, Lquote,
    Rquote, Ldblquote, Rdblquote, Zwj, Zwnj, Zwbo, Ltrmark, Rtlmark,
};

// Built once on first use. Keys are string_views over string literals, so they stay valid, and
// lookups use the word's view into the input with no copy.
const std::unordered_map<std::string_view, Kw>& keywords()
{
    static const std::unordered_map<std::string_view, Kw> map = [] {
        std::unordered_map<std::string_view, Kw> m = {
            {"fonttbl", Kw::FontTbl}, {"colortbl", Kw::ColorTbl}, {"listtable", Kw::ListTable},
            {"listoverridetable", Kw::ListOverrideTable}, {"list", Kw::List}, {"listlevel", Kw::ListLevel},
            {"listoverride", Kw::ListOverride}, {"pn", Kw::Pn}, {"upr", Kw::Upr}, {"ud", Kw::Ud},
            {"field", Kw::Field}, {"fldrslt", Kw::FldRslt},
            {"ansi", Kw::Ansi}, {"mac", Kw::Mac}, {"pc", Kw::Pc}, {"pca", Kw::Pca}, {"ansicpg", Kw::AnsiCpg},
            {"deff", Kw::Deff}, {"bin", Kw::Bin},
            {"plain", Kw::Plain}, {"b", Kw::B}, {"i", Kw::I}, {"ul", Kw::Ul}, {"ulnone", Kw::UlNone},
            {"strike", Kw::Strike}, {"striked", Kw::Strike}, {"f", Kw::F}, {"fs", Kw::Fs}, {"cf", Kw::Cf},
            {"cb", Kw::Cb}, {"highlight", Kw::Highlight}, {"chcbpat", Kw::Chcbpat}, {"super", Kw::Super},
            {"sub", Kw::Sub}, {"nosupersub", Kw::NoSuperSub}, {"v", Kw::V}, {"uc", Kw::Uc}, {"u", Kw::U},
            {"fcharset", Kw::Fcharset}, {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue},
            {"levelnfc", Kw::LevelNfc}, {"levelnfcn", Kw::LevelNfc}, {"listid", Kw::ListId}, {"ls", Kw::Ls},
            {"ilvl", Kw::Ilvl},
            {"pard", Kw::Pard}, {"ql", Kw::Ql}, {"qc", Kw::Qc}, {"qr", Kw::Qr}, {"qj", Kw::Qj}, {"qd", Kw::Qj},
            {"li", Kw::Li}, {"lin", Kw::Li}, {"ri", Kw::Ri}, {"rin", Kw::Ri}, {"fi", Kw::Fi}, {"sb", Kw::Sb},
            {"sa", Kw::Sa}, {"tx", Kw::Tx}, {"tqr", Kw::Tqr}, {"tqc", Kw::Tqc}, {"tqdec", Kw::Tqdec},
            {"pagebb", Kw::PageBb},
            {"pnlvlblt", Kw::PnLvlBlt}, {"pnlvlbody", Kw::PnLvlBody}, {"pnlvl", Kw::PnLvl}, {"pndec", Kw::PnDec},
            {"pnlcltr", Kw::PnLcltr}, {"pnucltr", Kw::PnUcltr}, {"pnlcrm", Kw::PnLcrm}, {"pnucrm", Kw::PnUcrm},
            {"par", Kw::Par}, {"sect", Kw::Sect}, {"row", Kw::Row}, {"cell", Kw::Cell}, {"nestcell", Kw::NestCell},
            {"nestrow", Kw::NestRow}, {"intbl", Kw::Intbl}, {"trowd", Kw::Trowd}, {"cellx", Kw::Cellx},
            {"pict", Kw::Pict}, {"shppict", Kw::ShpPict}, {"pngblip", Kw::PngBlip}, {"jpegblip", Kw::JpegBlip},
            {"emfblip", Kw::OtherBlip}, {"wmetafile", Kw::OtherBlip}, {"macpict", Kw::OtherBlip},
            {"dibitmap", Kw::OtherBlip}, {"wbitmap", Kw::OtherBlip}, {"pmmetafile", Kw::OtherBlip},
            {"picw", Kw::Picw}, {"pich", Kw::Pich}, {"picwgoal", Kw::Picwgoal}, {"pichgoal", Kw::Pichgoal},
            {"picscalex", Kw::Picscalex}, {"picscaley", Kw::Picscaley}, {"line", Kw::Line}, {"tab", Kw::Tab}, {"page", Kw::Page},
            {"emdash", Kw::Emdash}, {"endash", Kw::Endash}, {"emspace", Kw::Emspace}, {"enspace", Kw::Enspace},
            {"qmspace", Kw::Qmspace}, {"bullet", Kw::Bullet}, {"lquote", Kw::Lquote}, {"rquote", Kw::Rquote},
            {"ldblquote", Kw::Ldblquote}, {"rdblquote", Kw::Rdblquote}, {"zwj", Kw::Zwj}, {"zwnj", Kw::Zwnj},
            {"zwbo", Kw::Zwbo}, {"ltrmark", Kw::Ltrmark}, {"rtlmark", Kw::Rtlmark},
        };
        // Destinations whose content is not document text.
        for (const char* d :
             {"stylesheet", "info", "object", "header", "headerl", "headerr", "headerf", "footer",
              "footerl", "footerr", "footerf", "footnote", "fldinst", "listtext", "pntext", "pntxta", "pntxtb",
              "xe", "tc", "txe", "rxe", "themedata", "colorschememapping", "datastore", "latentstyles",
              "xmlnstbl", "revtbl", "rsidtbl", "generator", "mmathPr", "filetbl", "template", "shp", "shpinst",
              "nonshppict", "pgdsctbl", "userprops", "docvar", "ftnsep", "ftnsepc", "aftnsep",
              "aftnsepc", "annotation", "atnid", "atnauthor", "atrfstart", "atrfend", "bkmkstart", "bkmkend",
              "objdata", "fontemb", "fontfile", "panose", "falt", "leveltext", "levelnumbers", "sp", "sn",
              "sv", "background", "formfield", "datafield", "author", "operator", "title", "subject",
              "keywords", "comment", "doccomm", "company", "category", "manager", "hlinkbase", "buptim",
              "creatim", "printim", "revtim", "pnseclvl", "listpicture", "wgrffmtfilter", "passwordhash",
              "fchars", "lchars", "pgptbl", "protusertbl", "mhtmltag", "htmltag", "blipuid", "picprop",
              "dptxbxtext", "do", "expandedcolortbl", "defchp", "defpap", "ftncn", "aftncn", "aftnsepc"})
            m.emplace(d, Kw::SkipDest);
        // emplace leaves an existing key untouched, so a name listed twice, or one already in the
        // table above, keeps its first mapping.
        return m;
    }();
    return map;
}

// What a skipped destination takes away from the document's content, as
// the user is told before the file is saved over; empty for destinations
// that hold no content of the document (style sheets, information, ...).
QString lossOfDestination(std::string_view word)
{
    // Several header and footer words share one text, so lose() reports them once.
    static const std::unordered_map<std::string_view, const char*> map = {
        {"header", "headers and footers"}, {"headerl", "headers and footers"},
        {"headerr", "headers and footers"}, {"headerf", "headers and footers"},
        {"footer", "headers and footers"}, {"footerl", "headers and footers"},
        {"footerr", "headers and footers"}, {"footerf", "headers and footers"},
        {"footnote", "footnotes"}, {"annotation", "comments"}, {"object", "embedded objects"},
        {"shp", "drawings and text boxes"}, {"do", "drawings and text boxes"},
        {"fldinst", "fields (links, page numbers; their text is kept)"},
        {"formfield", "form fields"},
    };
    const auto it = map.find(word);
    // Destinations not listed give an empty string, which lose() ignores.
    return it == map.end() ? QString() : QString::fromLatin1(it->second);
}

// The code page of an \fcharset value; 0 for the document's own.
int codepageOfCharset(int charset)
{
    // Charsets not listed, including 0, give 0, so currentCodepage falls back to the document's
    // code page.
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    default: return 0;
    }
}

// Clamps while still in long long, so a saturated parameter such as 99999999999 narrows to the
// bound instead of wrapping. For example, \li99999999999 becomes 31680.
int clampInt(long long v, int lo, int hi) { return int(std::clamp<long long>(v, lo, hi)); }

// Holds all parse state of one readRtf call. run() walks the bytes once; controlWord, textBytes
// and hexByte update the state, and flushRun, startParagraph and endParagraph write it into the
// document.
class Reader {
public:
    // data_ is held by reference and p_/end_ point into it, so the array must outlive the Reader.
    // The cursor starts at the cleared document's start.
    Reader(const QByteArray& data, QTextDocument* doc) : data_(data), doc_(doc), cursor_(doc) {}
    void run();
    QStringList losses() const { return losses_; }

private:
    const QByteArray& data_;
    QTextDocument* doc_;
    QTextCursor cursor_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;

    // Empty until the first '{'. run() ignores text and words before it, and st() must only be
    // called when the stack is non-empty.
    std::vector<State> stack_;
    // Braces opened past kMaxDepth get no state of their own. Their '}' only decrements this, so
    // words inside them change the deepest kept state for good.
    int extraDepth_ = 0;  // groups opened beyond kMaxDepth
    // Set when the outermost group closes; run() stops there and ignores any bytes after it.
    bool rootClosed_ = false;
    // Stack size when \fonttbl was read. popGroup compares against it to spot an entry group one
    // level deeper closing. For {\fonttbl{\f0 Arial}}, the table group is at size 2 and the entry
    // at 3, which pops back to 2.
    int fontTableDepth_ = -1;
    // Set by \*, read and cleared by the very next control word.
    bool starPending_ = false;

    // Document tables.
    int docCodepage_ = 1252;
    int defaultFont_ = 0;  // \deff; font 0 when the document names none
    QHash<int, FontEntry> fonts_;
    // fontEntry_ is the \fN of the entry being read (-1 none) and fontCharset_ its \fcharset.
    // fontName_ holds its name bytes, at most 256.
    int fontEntry_ = -1;
    int fontCharset_ = 0;
    QByteArray fontName_;
    // Entry 0 is the table's first ';'. An entry with none of \red, \green or \blue is an invalid
    // QColor, which charFormat skips.
    std::vector<QColor> colors_;
    // Components of the colour entry being read; colorSet_ says whether any was given before its
    // ';'.
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;
    std::vector<ListDef> lists_;
    // overrides_ is filled in the override table, where each \ls is paired with the last \listid
    // seen (overrideListId_).
    QHash<int, int> overrides_;  // \ls -> \listid
    int overrideListId_ = 0;

    // Text being collected.
    int ucSkip_ = 0;
    // A high surrogate waiting for its low half. appendChar and flushRun turn it into U+FFFD if
    // none follows.
    char16_t highSurrogate_ = 0;
    // Text with one formatting (runState_) not yet inserted. flushRun inserts it in one insertText
    // call.
    QString run_;
    CharState runState_;
    // Bytes of a code page other than 1252, decoded together by flushPendingBytes so multi-byte
    // characters stay whole.
    QByteArray pendingBytes_;  // \'hh bytes of a multi-byte code page
    int pendingCodepage_ = 0;
    // Owned pointers, created on first need per code page and deleted at the end of run().
    QHash<int, QStringDecoder*> decoders_;

    // Paragraphs.
    bool inPara_ = false;
    // The cleared document's first empty block takes the first paragraph instead of a new block
    // being inserted after it.
    bool firstBlock_ = true;
    // The state startParagraph formatted the block with; endParagraph reformats only if the state
    // has changed.
    ParaState paraStartedWith_;
    // The list the previous paragraph joined, and applyList's key for it. A paragraph outside any
    // list resets list_ to null.
    QTextList* list_ = nullptr;
    int listKey_ = 0;
    // Formats by packed CharState. It is capped at 4096 entries; beyond that, formats are built
    // anew each time.
    QHash<std::pair<quint64, quint64>, QTextCharFormat> formatCache_;

    // Tables: the one being filled, the cell the cursor is in, and what the
    // next paragraph of the table starts (a cell or a row).
    QTextTable* table_ = nullptr;
    // Row and column the cursor is in. col_ is advanced by \cell and reset by \row.
    int row_ = 0, col_ = 0;
    // Set by \trowd and cleared by \row. While set, paragraphs go into the table even without
    // \intbl.
    bool inRow_ = false;
    // cellPending_: a \cell ended a cell, so the next paragraph moves to column col_. rowPending_:
    // a \row ended a row, so the next paragraph appends a row.
    bool cellPending_ = false;
    bool rowPending_ = false;
    bool freshBlock_ = false;  // the cursor's block is empty and takes the next paragraph
    // \cellx right edges in twips of the row being defined, at most 64. Only the row that creates
    // the table uses them.
    std::vector<int> cellx_;

    // The picture being read.
    enum class Blip { None, Png, Jpeg, Other } blip_ = Blip::None;
    // Hexadecimal digits as text, or the raw bytes after \bin when pictBinary_ is set.
    QByteArray pictData_;
    bool pictBinary_ = false;
    // picw_ and pich_ are used as pixels, the goals as twips, and the scales as per cent (100 =
    // unchanged).
    int picw_ = 0, pich_ = 0, picwgoal_ = 0, pichgoal_ = 0, scalex_ = 100, scaley_ = 100;
    // Counts kept pictures, giving each image resource its own name.
    int pictures_ = 0;
    QStringList losses_;

    // Records each loss once, in order of first appearance; an empty text is ignored.
    void lose(const QString& what)
    {
        if (!what.isEmpty() && !losses_.contains(what))
            losses_ << what;
    }
    void enterTableCell();
    void leaveTable();
    void finishPicture();

    State& st() { return stack_.back(); }
    int currentCodepage();
    void pushGroup();
    void popGroup();
    void skipGroup();
    void controlWord(std::string_view word, bool hasParam, long long param);
    void controlSymbol(char c);
    void textBytes(const char* s, qsizetype n);
    void hexByte(unsigned char b);
    void appendChar(char16_t c);
    void appendUnicode(long long n);
    void flushPendingBytes();
    void flushRun();
    bool consumeSkip();
    void startParagraph();
    void endParagraph();
    QTextBlockFormat blockFormat(const ParaState& ps, int listIndent) const;
    QTextCharFormat charFormat(const CharState& cs);
    QTextListFormat::Style listStyle(const ParaState& ps) const;
    void applyList(const ParaState& ps);
};

// Uses the current font's charset code page when the font is known and gives one, and the
// document's otherwise. For example, \f1 with \fcharset204 gives 1251.
int Reader::currentCodepage()
{
    const int f = st().c.font;
    if (f >= 0) {
        auto it = fonts_.constFind(f);
        if (it != fonts_.constEnd() && it->codepage)
            return it->codepage;
    }
    return docCodepage_;
}

void Reader::run()
{
    p_ = data_.constData();
    end_ = p_ + data_.size();
    colors_.reserve(32);
    doc_->clear();
    // Undo is off while filling; after the edit block ends it is turned back on, and the document
    // is marked unmodified, so the load is not an undoable edit.
    doc_->setUndoRedoEnabled(false);
    // One edit block for the whole document: no layout work per insertion.
    cursor_.beginEditBlock();

    // Reading stops at the end of the data or once the outermost group has closed.
    while (p_ < end_ && !rootClosed_) {
        const char c = *p_;
        if (c == '{') {
            ++p_;
            // Pending bytes are decoded before the group changes, so they use the code page and
            // formatting they were read with.
            flushPendingBytes();
            ucSkip_ = 0;
            if (!stack_.empty() && st().dest == Dest::Upr) {
                // Inside \upr only the {\*\ud ...} version is read.
                static const char ud[] = "\\*\\ud";
                const qsizetype left = end_ - p_;
                if (!(left >= 5 && std::equal(ud, ud + 5, p_))) {
                    // Pushed first because skipGroup ends with popGroup, which keeps the stack
                    // balanced.
                    pushGroup();
                    skipGroup();
                    continue;
                }
            }
            pushGroup();
        } else if (c == '}') {
            ++p_;
            flushPendingBytes();
            ucSkip_ = 0;
            popGroup();
        } else if (c == '\\') {
            ++p_;
            // A backslash as the last byte ends reading.
            if (p_ >= end_)
                break;
            const char n = *p_;
            if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
                const char* w = p_;
                while (p_ < end_ && ((*p_ >= 'a' && *p_ <= 'z') || (*p_ >= 'A' && *p_ <= 'Z')))
                    ++p_;
                const std::string_view word(w, size_t(p_ - w));
                bool hasParam = false;
                long long param = 0;
                bool neg = false;
                // A '-' belongs to the word only if a digit follows. \li-720 reads as word "li"
                // with parameter -720.
                if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && p_[1] >= '0' && p_[1] <= '9') {
                    neg = true;
                    ++p_;
                }
                while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
                    hasParam = true;
                    // Once the value reaches 10^11, further digits are read but ignored, so it
                    // cannot overflow; clampInt narrows it later.
                    if (param < 100000000000LL)  // absurd numbers saturate
                        param = param * 10 + (*p_ - '0');
                    ++p_;
                }
                if (neg)
                    param = -param;
                // One space after a control word is its delimiter, not text.
                if (p_ < end_ && *p_ == ' ')
                    ++p_;
                if (stack_.empty())
                    continue;
                controlWord(word, hasParam, param);
            } else {
                ++p_;
                if (stack_.empty())
                    continue;
                // \'hh takes up to two hex digits. "\'4x" yields the byte 4, and "\'" with no hex
                // digit yields nothing.
                if (n == '\'') {
                    int value = 0, digits = 0;
                    while (digits < 2 && p_ < end_) {
                        const char h = *p_;
                        int d;
                        if (h >= '0' && h <= '9') d = h - '0';
                        else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
                        else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
                        else break;
                        value = value * 16 + d;
                        ++digits;
                        ++p_;
                    }
                    if (digits)
                        hexByte((unsigned char)value);
                } else {
                    controlSymbol(n);
                }
            }
        } else if (c == '\r' || c == '\n' || c == '\0') {
            // Line ends and NUL bytes between tokens are not text in RTF; only "\" followed by a
            // line end, handled in controlSymbol, means a paragraph.
            ++p_;
        } else {
            // A stretch of plain text.
            const char* s = p_;
            // A stretch ends at any byte that run() treats separately, so textBytes gets only
            // plain bytes.
            while (p_ < end_ && *p_ != '\\' && *p_ != '{' && *p_ != '}' && *p_ != '\r' && *p_ != '\n'
                   && *p_ != '\0')
                ++p_;
            if (!stack_.empty())
                textBytes(s, p_ - s);
        }
    }

    // A missing closing brace (a truncated file) ends the document as well.
    if (!stack_.empty()) {
        flushPendingBytes();
        // Pending text, a started paragraph or a lone high surrogate still becomes the last
        // paragraph. A clean "\par}" ending leaves none of these, so no empty paragraph is added.
        if (inPara_ || !run_.isEmpty() || highSurrogate_)
            endParagraph();
    }
    cursor_.endEditBlock();
    doc_->setUndoRedoEnabled(true);
    doc_->setModified(false);
    // The decoders were allocated with new in flushPendingBytes and are owned here.
    for (QStringDecoder* d : std::as_const(decoders_))
        delete d;
}

void Reader::pushGroup()
{
    // The first '{' creates the root state with all defaults.
    if (stack_.empty()) {
        stack_.emplace_back();
        return;
    }
    if (int(stack_.size()) >= kMaxDepth) {
        ++extraDepth_;
        return;
    }
    // The child starts as a copy of its parent, including dest, so destinations and formatting
    // carry into nested groups.
    State copy = st();
    stack_.push_back(std::move(copy));
}

void Reader::popGroup()
{
    if (extraDepth_ > 0) {
        --extraDepth_;
        return;
    }
    if (stack_.empty())
        return;
    // The root is never popped, so st() stays valid for the final flushes after the loop.
    if (stack_.size() == 1) {
        // The document's own group: its state stays for what is still pending.
        rootClosed_ = true;
        return;
    }
    const State closing = std::move(stack_.back());
    stack_.pop_back();
    // Matches only when the entry group itself closes, not deeper groups inside it.
    if (closing.dest == Dest::FontTable && fontEntry_ >= 0 && int(stack_.size()) == fontTableDepth_) {
        // {\f1 Name;} without its ";" still names the font.
        if (!fontName_.isEmpty() && !fonts_.contains(fontEntry_) && fonts_.size() < kMaxFonts)
            fonts_.insert(fontEntry_, {decodeWindows1252(fontName_.constData(), fontName_.size()).trimmed(),
                                       codepageOfCharset(fontCharset_)});
        fontName_.clear();
        fontEntry_ = -1;
    }
    // Groups nested in a \pict inherit Dest::Pict, so the picture is finished once, when the
    // outermost \pict group closes.
    if (closing.dest == Dest::Pict && (stack_.empty() || st().dest != Dest::Pict))
        finishPicture();
    // The \pn group is popped, so its list kind and level are copied up to the paragraph state it
    // describes.
    if (closing.dest == Dest::Pn && !stack_.empty()) {
        // Bullets of the old kind are properties of the enclosing paragraph.
        st().p.pn = closing.p.pn;
        st().p.pnLevel = closing.p.pnLevel;
    }
}

// Skips the rest of the current group (its opening brace already read) and
// pops its state.
void Reader::skipGroup()
{
    // Counts nested braces until the brace that closes the group opened before the call.
    int depth = 0;
    while (p_ < end_) {
        const char c = *p_++;
        if (c == '\\') {
            if (p_ >= end_)
                break;
            // Only \bin followed by digits jumps over raw bytes; the jump stops at the end of the
            // data.
            if (*p_ == 'b' && end_ - p_ >= 3 && p_[1] == 'i' && p_[2] == 'n') {
                // \binN: N raw bytes that may hold braces.
                const char* q = p_ + 3;
                long long n = 0;
                bool digits = false;
                while (q < end_ && *q >= '0' && *q <= '9') {
                    digits = true;
                    if (n < 100000000000LL)
                        n = n * 10 + (*q - '0');
                    ++q;
                }
                if (digits) {
                    if (q < end_ && *q == ' ')
                        ++q;
                    p_ = q + std::min<long long>(n, end_ - q);
                    continue;
                }
            }
            // Skips the character after a backslash. An escaped brace or backslash then does not
            // change depth, and letters of words are never braces anyway.
            ++p_;  // an escaped brace or backslash is no brace
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth-- == 0)
                break;
        }
    }
    // Pops the state pushed for this group, as its '}' would have done.
    popGroup();
}

void Reader::controlSymbol(char c)
{
    // Only the next control word sees it; controlWord clears it.
    if (c == '*') {
        starPending_ = true;
        return;
    }
    if (consumeSkip())
        return;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // Goes through textBytes, so an escaped brace or backslash also lands in font names and
        // other destinations as a plain byte.
        textBytes(&c, 1);
        break;
    case '~': appendChar(0x00A0); break;
    case '_': appendChar(0x2011); break;
    case '-': appendChar(0x00AD); break;  // optional hyphen: a soft hyphen in the text
    // A backslash before a line end means \par.
    case '\r':
    case '\n': controlWord("par", false, 0); break;
    case '\t': appendChar(u'\t'); break;
    default: break;
    }
}

bool Reader::consumeSkip()
{
    if (ucSkip_ > 0) {
        --ucSkip_;
        return true;
    }
    return false;
}

void Reader::controlWord(std::string_view word, bool hasParam, long long param)
{
    // Read and cleared first, so \* never applies beyond this word.
    const bool star = starPending_;
    starPending_ = false;
    const auto& map = keywords();
    const auto it = map.find(word);
    const Kw kw = it == map.end() ? Kw::Unknown : it->second;
    if (kw == Kw::U)
        ucSkip_ = 0;  // a \u right after another is never taken as its fallback

    // Destinations.
    switch (kw) {
    case Kw::FontTbl:
        st().dest = Dest::FontTable;
        fontTableDepth_ = int(stack_.size());
        return;
    case Kw::ColorTbl:
        st().dest = Dest::ColorTable;
        // A colour table starts with no components set.
        colorSet_ = false;
        red_ = green_ = blue_ = 0;
        return;
    case Kw::ListTable: st().dest = Dest::ListTable; return;
    case Kw::ListOverrideTable: st().dest = Dest::ListOverrideTable; return;
    case Kw::Pn:
        st().dest = Dest::Pn;
        // \pn starts as decimal numbering until \pnlvlblt or a numbering word says otherwise.
        st().p.pn = PnKind::Decimal;
        return;
    case Kw::Upr: st().dest = Dest::Upr; return;
    case Kw::Ud: st().dest = Dest::Text; return;
    case Kw::Field:
    // The field's result is read as ordinary text; its \fldinst part is skipped through the skip
    // list.
    case Kw::FldRslt: return;
    case Kw::SkipDest:
        lose(lossOfDestination(word));
        skipGroup();
        return;
    case Kw::Pict:
        st().dest = Dest::Pict;
        blip_ = Blip::None;
        pictData_.clear();
        pictBinary_ = false;
        picw_ = pich_ = picwgoal_ = pichgoal_ = 0;
        scalex_ = scaley_ = 100;
        return;
    case Kw::ShpPict: return;  // {\*\shppict{\pict ...}}: the picture inside is read
    case Kw::Unknown:
        // \* before an unknown word makes its whole group skippable.
        if (star) {  // an ignorable destination we do not know
            skipGroup();
            return;
        }
        break;
    default: break;
    }

    State& s = st();
    // n is the parameter narrowed to int for words that take any value.
    const int n = clampInt(param, -2147483647, 2147483647);
    // No parameter or a non-zero one means on, so \b sets bold and \b0 clears it.
    const bool on = !hasParam || param != 0;

    // Destination-specific words.
    switch (s.dest) {
    case Dest::FontTable:
        if (kw == Kw::F) {
            // A new entry starts with no charset and an empty name.
            fontEntry_ = n;
            fontCharset_ = 0;
            fontName_.clear();
        } else if (kw == Kw::Fcharset) {
            fontCharset_ = n;
        }
        return;
    case Dest::ColorTable:
        if (kw == Kw::Red) red_ = clampInt(param, 0, 255), colorSet_ = true;
        else if (kw == Kw::Green) green_ = clampInt(param, 0, 255), colorSet_ = true;
        else if (kw == Kw::Blue) blue_ = clampInt(param, 0, 255), colorSet_ = true;
        return;
    case Dest::ListTable:
        // \listlevel adds a level with format 0 until its \levelnfc sets it; levels past 9 are
        // ignored.
        if (kw == Kw::List && int(lists_.size()) < kMaxLists)
            lists_.emplace_back();
        else if (kw == Kw::ListLevel && !lists_.empty() && lists_.back().levelNfc.size() < 9)
            lists_.back().levelNfc.push_back(0);
        else if (kw == Kw::LevelNfc && !lists_.empty() && !lists_.back().levelNfc.empty())
            lists_.back().levelNfc.back() = n;
        else if (kw == Kw::ListId && !lists_.empty())
            lists_.back().id = n;
        return;
    case Dest::ListOverrideTable:
        // Each \ls is stored with the last \listid read in the override table.
        if (kw == Kw::ListId)
            overrideListId_ = n;
        else if (kw == Kw::Ls && overrides_.size() < kMaxLists)
            overrides_.insert(n, overrideListId_);
        return;
    case Dest::Pn:
        switch (kw) {
        case Kw::PnLvlBlt: s.p.pn = PnKind::Bullet; break;
        // \pnlvlbody marks a body-level numbered paragraph, so a bullet set before it becomes
        // decimal.
        case Kw::PnLvlBody: if (s.p.pn == PnKind::Bullet) s.p.pn = PnKind::Decimal; break;
        // \pnlvl1 is level 0; values out of range clamp to 0..8.
        case Kw::PnLvl: s.p.pnLevel = clampInt(param - 1, 0, 8); break;
        // A bullet set by \pnlvlblt wins over any numbering word in the same \pn group.
        case Kw::PnDec: if (s.p.pn != PnKind::Bullet) s.p.pn = PnKind::Decimal; break;
        case Kw::PnLcltr: if (s.p.pn != PnKind::Bullet) s.p.pn = PnKind::LowerAlpha; break;
        case Kw::PnUcltr: if (s.p.pn != PnKind::Bullet) s.p.pn = PnKind::UpperAlpha; break;
        case Kw::PnLcrm: if (s.p.pn != PnKind::Bullet) s.p.pn = PnKind::LowerRoman; break;
        case Kw::PnUcrm: if (s.p.pn != PnKind::Bullet) s.p.pn = PnKind::UpperRoman; break;
        default: break;
        }
        return;
    case Dest::Pict:
        switch (kw) {
        case Kw::PngBlip: blip_ = Blip::Png; break;
        case Kw::JpegBlip: blip_ = Blip::Jpeg; break;
        case Kw::OtherBlip: blip_ = Blip::Other; break;
        case Kw::Picw: picw_ = clampInt(param, 0, 100000); break;
        case Kw::Pich: pich_ = clampInt(param, 0, 100000); break;
        case Kw::Picwgoal: picwgoal_ = clampInt(param, 0, 1000000); break;
        case Kw::Pichgoal: pichgoal_ = clampInt(param, 0, 1000000); break;
        case Kw::Picscalex: scalex_ = clampInt(param, 1, 10000); break;
        case Kw::Picscaley: scaley_ = clampInt(param, 1, 10000); break;
        case Kw::Bin: {
            // The parameter is clamped to the bytes left, and the reading position jumps past
            // them, so the raw data is never parsed as RTF.
            const long long take = std::min<long long>(std::max<long long>(param, 0), end_ - p_);
            pictData_ = QByteArray(p_, qsizetype(take));
            pictBinary_ = true;
            p_ += take;
            break;
        }
        default: break;
        }
        return;
    case Dest::Upr:
    case Dest::Text: break;
    }

    // Words that stand for characters count as fallback text after \uN.
    switch (kw) {
    case Kw::Par: case Kw::Sect: case Kw::Row: case Kw::Cell: case Kw::Line: case Kw::Tab: case Kw::Page:
    case Kw::Emdash: case Kw::Endash: case Kw::Emspace: case Kw::Enspace: case Kw::Qmspace: case Kw::Bullet:
    case Kw::Lquote: case Kw::Rquote: case Kw::Ldblquote: case Kw::Rdblquote: case Kw::Zwj: case Kw::Zwnj:
    case Kw::Zwbo: case Kw::Ltrmark: case Kw::Rtlmark:
        if (consumeSkip())
            return;
        break;
    default: break;
    }

    CharState& c = s.c;
    ParaState& ps = s.p;
    switch (kw) {
    // document
    case Kw::Ansi: docCodepage_ = 1252; break;
    case Kw::Mac: docCodepage_ = 10000; break;
    case Kw::Pc: docCodepage_ = 437; break;
    case Kw::Pca: docCodepage_ = 850; break;
    // Only values from 1 to 99999 change the code page.
    case Kw::AnsiCpg: if (n > 0 && n < 100000) docCodepage_ = n; break;
    case Kw::Deff: defaultFont_ = n; break;
    case Kw::Bin: {
        // Raw data outside a picture is skipped unread.
        const long long skip = std::min<long long>(std::max<long long>(param, 0), end_ - p_);
        p_ += skip;
        break;
    }
    // character
    case Kw::Plain:
        // \plain resets all character formatting and selects the \deff font rather than none.
        c = CharState();
        c.font = defaultFont_;
        break;
    case Kw::B: c.bold = on; break;
    case Kw::I: c.italic = on; break;
    case Kw::Ul: c.underline = on; break;
    case Kw::UlNone: c.underline = false; break;
    case Kw::Strike: c.strike = on; break;
    case Kw::F: c.font = n; break;
    // \fs0, a negative \fs or no parameter restores 24 half-points. \fs22 gives 11 pt.
    case Kw::Fs: c.halfPoints = (hasParam && param > 0) ? clampInt(param, 2, 3276) : 24; break;
    case Kw::Cf: c.fg = clampInt(param, 0, kMaxColors); break;
    case Kw::Cb:
    case Kw::Highlight:
    // All three words set the same background index.
    case Kw::Chcbpat: c.bg = clampInt(param, 0, kMaxColors); break;
    case Kw::Super: c.valign = on ? 1 : 0; break;
    case Kw::Sub: c.valign = on ? -1 : 0; break;
    case Kw::NoSuperSub: c.valign = 0; break;
    case Kw::V: c.hidden = on; break;
    case Kw::Uc: s.uc = clampInt(param, 0, 16); break;
    case Kw::U: appendUnicode(param); break;
    case Kw::Ls: ps.ls = n; break;
    case Kw::Ilvl: ps.ilvl = clampInt(param, 0, 8); break;
    // paragraph
    case Kw::Pard: {
        // \pard resets every paragraph property, including \intbl, tab stops and list membership.
        ParaState fresh;
        ps = fresh;
        break;
    }
    case Kw::Ql: ps.align = Qt::AlignLeft; break;
    case Kw::Qc: ps.align = Qt::AlignHCenter; break;
    case Kw::Qr: ps.align = Qt::AlignRight; break;
    case Kw::Qj: ps.align = Qt::AlignJustify; break;
    case Kw::Li: ps.li = clampInt(param, -kMaxIndentTwips, kMaxIndentTwips); break;
    case Kw::Ri: ps.ri = clampInt(param, -kMaxIndentTwips, kMaxIndentTwips); break;
    case Kw::Fi: ps.fi = clampInt(param, -kMaxIndentTwips, kMaxIndentTwips); break;
    case Kw::Sb: ps.sb = clampInt(param, 0, kMaxSpaceTwips); break;
    case Kw::Sa: ps.sa = clampInt(param, 0, kMaxSpaceTwips); break;
    case Kw::Tqr: ps.nextTabType = QTextOption::RightTab; break;
    case Kw::Tqc: ps.nextTabType = QTextOption::CenterTab; break;
    case Kw::Tqdec: ps.nextTabType = QTextOption::DelimiterTab; break;
    case Kw::Tx:
        if (ps.tabs.size() < kMaxTabs) {
            // Example: \tqr\tx4320 adds a right tab at 288 px. A decimal tab aligns on '.'.
            QTextOption::Tab tab(twipsToPixels(clampInt(param, 0, kMaxIndentTwips)), ps.nextTabType,
                                 ps.nextTabType == QTextOption::DelimiterTab ? QChar(u'.') : QChar());
            ps.tabs.append(tab);
        }
        ps.nextTabType = QTextOption::LeftTab;
        break;
    case Kw::PageBb: ps.pageBreakBefore = on; break;
    // tables
    case Kw::Intbl: ps.intbl = on; break;
    case Kw::Trowd:
        // A row definition starts new \cellx edges and puts following paragraphs into the table.
        cellx_.clear();
        inRow_ = true;
        break;
    case Kw::Cellx:
        if (cellx_.size() < 64)
            cellx_.push_back(clampInt(param, 0, kMaxIndentTwips * 4));
        break;
    case Kw::NestCell:
        lose(QStringLiteral("tables inside tables"));
        // A nested table's cell boundary becomes a tab in the outer cell.
        appendChar(u'\t');
        break;
    case Kw::NestRow: endParagraph(); break;
    // breaks and special characters
    case Kw::Par:
    case Kw::Sect: endParagraph(); break;
    case Kw::Row:
        if (table_) {
            // Ends a paragraph only if one is open or text is pending; a \cell just before \row
            // has already ended it, so no empty block is added.
            if (inPara_ || !run_.isEmpty())
                endParagraph();
            // The next paragraph of the table appends a row and starts again at column 0.
            cellPending_ = false;
            rowPending_ = true;
            inRow_ = false;
            col_ = 0;
        } else {
            endParagraph();
        }
        break;
    case Kw::Cell:
        // \cell ends a cell only in a table context; elsewhere it becomes a tab.
        if (table_ || ps.intbl || inRow_) {
            endParagraph();
            ++col_;
            cellPending_ = true;
        } else {
            appendChar(u'\t');
        }
        break;
    case Kw::Page:
        // The form feed ends the paragraph that precedes the break.
        appendChar(kPageBreak);
        endParagraph();
        break;
    case Kw::Tab: appendChar(u'\t'); break;
    case Kw::Line: appendChar(QChar::LineSeparator); break;
    case Kw::Emdash: appendChar(0x2014); break;
    case Kw::Endash: appendChar(0x2013); break;
    case Kw::Emspace: appendChar(0x2003); break;
    case Kw::Enspace: appendChar(0x2002); break;
    case Kw::Qmspace: appendChar(0x2005); break;
    case Kw::Bullet: appendChar(0x2022); break;
    case Kw::Lquote: appendChar(0x2018); break;
    case Kw::Rquote: appendChar(0x2019); break;
    case Kw::Ldblquote: appendChar(0x201C); break;
    case Kw::Rdblquote: appendChar(0x201D); break;
    case Kw::Zwj: appendChar(0x200D); break;
    case Kw::Zwnj: appendChar(0x200C); break;
    case Kw::Zwbo: appendChar(0x200B); break;
    case Kw::Ltrmark: appendChar(0x200E); break;
    case Kw::Rtlmark: appendChar(0x200F); break;
    default:
        // Any other word still counts as one fallback character after \uN.
        consumeSkip();
        break;
    }
}

void Reader::textBytes(const char* s, qsizetype n)
{
    State& state = st();
    switch (state.dest) {
    case Dest::FontTable:
        for (qsizetype i = 0; i < n; ++i) {
            // ';' ends an entry and stores it under the current \fN; a later entry with the same
            // number replaces it.
            if (s[i] == ';') {
                if (fontEntry_ >= 0 && fonts_.size() < kMaxFonts)
                    fonts_.insert(fontEntry_,
                                  {decodeWindows1252(fontName_.constData(), fontName_.size()).trimmed(),
                                   codepageOfCharset(fontCharset_)});
                fontName_.clear();
            } else if (fontName_.size() < 256) {
                fontName_.append(s[i]);
            }
        }
        return;
    case Dest::ColorTable:
        for (qsizetype i = 0; i < n; ++i) {
            // Only ';' matters here; the components arrive through \red, \green and \blue.
            if (s[i] == ';') {
                if (int(colors_.size()) < kMaxColors)
                    colors_.push_back(colorSet_ ? QColor(red_, green_, blue_) : QColor());
                colorSet_ = false;
                red_ = green_ = blue_ = 0;
            }
        }
        return;
    case Dest::Text: break;
    case Dest::Pict:
        // Only hex digits are kept, so spaces and line breaks in the data vanish. Hex text is
        // capped at 256 Mi digits and ignored after \bin.
        if (!pictBinary_ && pictData_.size() < (256 << 20)) {
            for (qsizetype i = 0; i < n; ++i) {
                const char h = s[i];
                if ((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))
                    pictData_.append(h);
            }
        }
        return;
    default: return;  // lists, bullets, \upr: no document text
    }
    // Hidden text is dropped byte by byte, before any fallback counting.
    if (state.c.hidden)
        return;
    qsizetype i = 0;
    while (i < n && ucSkip_ > 0) {
        --ucSkip_;
        ++i;
    }
    if (i >= n)
        return;
    // The slow path through hexByte applies whenever code page decoding, a pending surrogate,
    // pending bytes or a formatting change must be handled in order.
    if (currentCodepage() != 1252 || highSurrogate_ || !pendingBytes_.isEmpty() || !(state.c == runState_)) {
        for (; i < n; ++i)
            hexByte((unsigned char)s[i]);
        return;
    }
    // Fast path: Windows-1252 bytes straight into the run.
    const qsizetype start = i;
    bool ascii = true;
    // If every byte is printable ASCII, the bytes are appended as Latin-1 in one call, without
    // per-character checks.
    for (qsizetype k = i; k < n && ascii; ++k)
        ascii = (unsigned char)s[k] >= 0x20 && (unsigned char)s[k] < 0x80;
    if (ascii) {
        run_.append(QLatin1StringView(s + start, n - start));
        return;
    }
    for (; i < n; ++i) {
        const unsigned char b = (unsigned char)s[i];
        // Control bytes other than tab are dropped.
        if (b >= 0x20 || b == '\t')
            run_.append(QChar(windows1252Char(b)));
    }
}

void Reader::hexByte(unsigned char b)
{
    State& state = st();
    // A font name given as \'hh bytes is collected like plain bytes.
    if (state.dest == Dest::FontTable) {
        if (fontName_.size() < 256)
            fontName_.append(char(b));
        return;
    }
    if (state.dest != Dest::Text || state.c.hidden)
        return;
    if (consumeSkip())
        return;
    const int cp = currentCodepage();
    // Single-byte 1252 needs no buffering: each byte maps to one character.
    if (cp == 1252) {
        if (b >= 0x20 || b == '\t')
            appendChar(windows1252Char(b));
        return;
    }
    // Bytes of a different code page are decoded separately, so each batch has one code page.
    if (!pendingBytes_.isEmpty() && pendingCodepage_ != cp)
        flushPendingBytes();
    pendingCodepage_ = cp;
    pendingBytes_.append(char(b));
    // Large runs of bytes are decoded in batches of 4096.
    if (pendingBytes_.size() >= 4096)
        flushPendingBytes();
}

void Reader::flushPendingBytes()
{
    if (pendingBytes_.isEmpty())
        return;
    // The buffer is moved out and cleared before appendChar, which calls back into this function,
    // can see it.
    const QByteArray bytes = std::move(pendingBytes_);
    pendingBytes_.clear();
    QString text;
    // A reference into the hash, so a decoder created below is stored for later batches.
    QStringDecoder*& dec = decoders_[pendingCodepage_];
    if (!dec) {
        // Names tried in order, for example "windows-936", then "cp936", then "ibm-936".
        const QByteArray names[] = {"windows-" + QByteArray::number(pendingCodepage_),
                                    "cp" + QByteArray::number(pendingCodepage_),
                                    "ibm-" + QByteArray::number(pendingCodepage_)};
        for (const QByteArray& name : names) {
            auto* d = new QStringDecoder(name.constData(), QStringConverter::Flag::Stateless);
            if (d->isValid()) {
                dec = d;
                break;
            }
            delete d;
        }
        if (pendingCodepage_ == 10000 && !dec)
            dec = new QStringDecoder("macintosh", QStringConverter::Flag::Stateless);
    }
    // With no decoder found, the bytes are read as Windows-1252.
    if (dec && dec->isValid())
        text = dec->decode(bytes);
    else
        text = decodeWindows1252(bytes.constData(), bytes.size());
    // Decoded control characters other than tab are dropped, as in textBytes.
    for (QChar ch : std::as_const(text))
        if (ch.unicode() >= 0x20 || ch == u'\t')
            appendChar(ch.unicode());
}

void Reader::appendUnicode(long long n)
{
    if (n < 0)
        n += 65536;
    const int skip = st().uc;
    if (st().dest == Dest::Text && !st().c.hidden) {
        // 0 or a value above 0xFFFF is not one UTF-16 unit and becomes U+FFFD.
        if (n <= 0 || n > 0xFFFF)
            appendChar(QChar::ReplacementCharacter);  // no such UTF-16 unit
        else if (n >= 0x20 || n == '\t')
            appendChar(char16_t(n));
    }
    // Set even when the character was dropped, so its fallback is still skipped.
    ucSkip_ = skip;
}

void Reader::appendChar(char16_t ch)
{
    // Pending code page bytes come first, so text keeps its order.
    flushPendingBytes();
    if (st().dest != Dest::Text)
        return;
    // Surrogates must come in pairs; a lone one becomes U+FFFD.
    if (highSurrogate_) {
        const char16_t high = highSurrogate_;
        highSurrogate_ = 0;
        if (QChar::isLowSurrogate(ch)) {
            // The pair is appended whole, after any run with other formatting has been flushed.
            if (!(st().c == runState_))
                flushRun();
            run_.append(QChar(high));
            run_.append(QChar(ch));
            return;
        }
        // The lone high surrogate becomes U+FFFD (this call also flushes any run of other
        // formatting), and then ch is handled as usual.
        appendChar(QChar::ReplacementCharacter);
    }
    if (QChar::isHighSurrogate(ch)) {
        highSurrogate_ = ch;
        return;
    }
    if (QChar::isLowSurrogate(ch))
        ch = QChar::ReplacementCharacter;
    // The document keeps these for its own objects and frames; as text they
    // would stand for objects that are not there.
    if (ch == QChar::ObjectReplacementCharacter || ch == 0xFDD0 || ch == 0xFDD1)
        return;
    // A change of formatting inserts the run collected so far before the new character starts the
    // next one.
    if (!(st().c == runState_))
        flushRun();
    runState_ = st().c;
    run_.append(QChar(ch));
}

void Reader::flushRun()
{
    // A high surrogate still waiting when text is inserted has no partner and becomes U+FFFD.
    if (highSurrogate_) {
        highSurrogate_ = 0;
        run_.append(QChar(QChar::ReplacementCharacter));
    }
    if (!run_.isEmpty()) {
        // The paragraph's block is created only now that there is text for it.
        startParagraph();
        cursor_.insertText(run_, charFormat(runState_));
        run_.clear();
    }
    // The next run starts with the current group's formatting.
    if (!stack_.empty())
        runState_ = st().c;
}

QTextCharFormat Reader::charFormat(const CharState& cs)
{
    // Bits 0 to 3 hold bold, italic, underline and strike, and bits 4 to 11 the vertical alignment
    // byte.
    const quint64 flags = quint64(cs.bold) | quint64(cs.italic) << 1 | quint64(cs.underline) << 2
                          | quint64(cs.strike) << 3 | quint64(quint8(cs.valign)) << 4;
    // The first word packs the font in bits 0 to 31, the half-points from bit 32 and the flags
    // from bit 48; the second packs fg and bg. Font 1, \fs22, bold gives 1 | 22<<32 | 1<<48.
    const std::pair<quint64, quint64> key{quint64(quint32(cs.font)) | quint64(quint16(cs.halfPoints)) << 32
                                              | flags << 48,
                                          quint64(quint32(cs.fg)) | quint64(quint32(cs.bg)) << 32};
    auto it = formatCache_.constFind(key);
    if (it != formatCache_.constEnd())
        return *it;
    QTextCharFormat f;
    // A group with no \f uses the \deff font, if the table has a name for it.
    const int font = cs.font >= 0 ? cs.font : defaultFont_;
    if (font >= 0) {
        auto fi = fonts_.constFind(font);
        if (fi != fonts_.constEnd() && !fi->name.isEmpty())
            f.setFontFamilies(QStringList{fi->name});
    }
    f.setFontPointSize(cs.halfPoints / 2.0);
    f.setFontWeight(cs.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(cs.italic);
    f.setFontUnderline(cs.underline);
    f.setFontStrikeOut(cs.strike);
    // Index 0, an index past the table and an entry without components all leave the colour unset.
    if (cs.fg > 0 && cs.fg < int(colors_.size()) && colors_[cs.fg].isValid())
        f.setForeground(colors_[cs.fg]);
    if (cs.bg > 0 && cs.bg < int(colors_.size()) && colors_[cs.bg].isValid())
        f.setBackground(colors_[cs.bg]);
    if (cs.valign > 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (cs.valign < 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (formatCache_.size() < 4096)
        formatCache_.insert(key, f);
    return f;
}

QTextListFormat::Style Reader::listStyle(const ParaState& ps) const
{
    // An old-style \pn kind takes precedence over \ls numbering.
    switch (ps.pn) {
    case PnKind::Bullet: return QTextListFormat::ListDisc;
    case PnKind::Decimal: return QTextListFormat::ListDecimal;
    case PnKind::LowerAlpha: return QTextListFormat::ListLowerAlpha;
    case PnKind::UpperAlpha: return QTextListFormat::ListUpperAlpha;
    case PnKind::LowerRoman: return QTextListFormat::ListLowerRoman;
    case PnKind::UpperRoman: return QTextListFormat::ListUpperRoman;
    case PnKind::None: break;
    }
    if (ps.ls <= 0)
        return QTextListFormat::ListStyleUndefined;
    int nfc = 23;  // a list we know nothing about shows bullets
    // An \ls missing from the override table gives -1. If no list has that \listid, the paragraph
    // keeps the bullet default.
    const int id = overrides_.value(ps.ls, -1);
    for (const ListDef& l : lists_) {
        if (l.id == id) {
            if (ps.ilvl < int(l.levelNfc.size()))
                nfc = l.levelNfc[size_t(ps.ilvl)];
            break;
        }
    }
    // Formats 0 to 4 map to the styles below, 255 to no list, and every other value to a disc.
    switch (nfc) {
    case 0: return QTextListFormat::ListDecimal;
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    case 255: return QTextListFormat::ListStyleUndefined;  // numbering without a number: no list
    default: return QTextListFormat::ListDisc;
    }
}

QTextBlockFormat Reader::blockFormat(const ParaState& ps, int listIndent) const
{
    QTextBlockFormat bf;
    bf.setAlignment(ps.align);
    // The list's own indent, in pixels. With ilvl 0, indentWidth 40 and \li720 (48 px), the left
    // margin becomes 8 px.
    const qreal indentPx = listIndent * doc_->indentWidth();
    if (listIndent > 0) {
        // The list's own indent holds the bullet; the first-line indent of a
        // list paragraph only places the bullet.
        bf.setLeftMargin(std::max<qreal>(0, twipsToPixels(ps.li) - indentPx));
    } else {
        bf.setLeftMargin(twipsToPixels(ps.li));
        bf.setTextIndent(twipsToPixels(ps.fi));
    }
    bf.setRightMargin(twipsToPixels(ps.ri));
    bf.setTopMargin(twipsToPixels(ps.sb));
    bf.setBottomMargin(twipsToPixels(ps.sa));
    if (!ps.tabs.isEmpty())
        bf.setTabPositions(ps.tabs);
    return bf;
}

void Reader::applyList(const ParaState& ps)
{
    // A paragraph outside any list also ends the current list, so a later list starts its
    // numbering anew.
    const QTextListFormat::Style style = listStyle(ps);
    if (style == QTextListFormat::ListStyleUndefined) {
        list_ = nullptr;
        return;
    }
    const int level = ps.pn != PnKind::None ? ps.pnLevel : ps.ilvl;
    // Old-style lists share ls -1. \ls2 at \ilvl1 gives 2*16+1 = 33, and paragraphs with equal key
    // and style join one QTextList, which continues its numbering.
    const int key = (ps.pn != PnKind::None ? -1 : ps.ls) * 16 + level;
    if (list_ && listKey_ == key && list_->format().style() == style) {
        list_->add(cursor_.block());
        return;
    }
    QTextListFormat lf;
    lf.setStyle(style);
    lf.setIndent(level + 1);
    // createList turns the current block into the first item of a new list.
    list_ = cursor_.createList(lf);
    listKey_ = key;
}

void Reader::enterTableCell()
{
    if (!table_) {
        // One column per \cellx of the defining row, and at least one.
        const int cols = std::max(1, int(cellx_.size()));
        QTextTableFormat tf;
        tf.setBorder(1);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setCellSpacing(0);
        tf.setCellPadding(3);
        tf.setBorderCollapse(true);
        if (!cellx_.empty()) {
            QList<QTextLength> widths;
            int left = 0;
            // Widths are the differences between right edges, at least 1 twip. Edges 2880 and 5760
            // give two columns of 192 px.
            for (int x : cellx_) {
                widths << QTextLength(QTextLength::FixedLength, twipsToPixels(std::max(x - left, 1)));
                left = std::max(left, x);
            }
            tf.setColumnWidthConstraints(widths);
        }
        // The table starts with one row; later \row ends add rows one at a time.
        table_ = cursor_.insertTable(1, cols, tf);
        row_ = col_ = 0;
        rowPending_ = cellPending_ = false;
        cursor_ = table_->cellAt(0, 0).firstCursorPosition();
    } else if (rowPending_) {
        table_->appendRows(1);
        ++row_;
        col_ = 0;
        rowPending_ = cellPending_ = false;
        cursor_ = table_->cellAt(row_, 0).firstCursorPosition();
    } else if (cellPending_) {
        // A row with more cells than columns widens the table by one column.
        if (col_ >= table_->columns())
            table_->appendColumns(1);
        cellPending_ = false;
        cursor_ = table_->cellAt(row_, col_).firstCursorPosition();
    } else {
        return;  // another paragraph of the same cell
    }
    // The cell's empty first block takes the paragraph, and list continuity never crosses a cell
    // boundary.
    firstBlock_ = false;
    freshBlock_ = true;
    list_ = nullptr;
}

void Reader::leaveTable()
{
    // The cursor moves to the block after the table, which becomes fresh and takes the next
    // paragraph.
    cursor_ = table_->lastCursorPosition();
    cursor_.movePosition(QTextCursor::NextBlock);
    table_ = nullptr;
    inRow_ = rowPending_ = cellPending_ = false;
    firstBlock_ = false;
    freshBlock_ = true;
    list_ = nullptr;
}

void Reader::finishPicture()
{
    // Hex text is decoded here; bytes from \bin are used as they are.
    const QByteArray bytes = pictBinary_ ? pictData_ : QByteArray::fromHex(pictData_);
    pictData_.clear();
    if ((blip_ == Blip::Png || blip_ == Blip::Jpeg) && !bytes.isEmpty()) {
        QImage img;
        // The picture is kept only if it decodes; otherwise it falls through to the loss below.
        if (img.loadFromData(bytes, blip_ == Blip::Png ? "PNG" : "JPEG")) {
            // Names run rtfpict1.png, rtfpict2.jpg and so on, in reading order.
            const QString name = QStringLiteral("rtfpict%1.%2")
                                     .arg(++pictures_)
                                     .arg(blip_ == Blip::Png ? QStringLiteral("png") : QStringLiteral("jpg"));
            // The file's own bytes are kept, so a save writes the same picture.
            doc_->addResource(QTextDocument::ImageResource, QUrl(name), bytes);
            QTextImageFormat f;
            f.setName(name);
            // The goal size wins, then \picw/\pich, then the image's own size. \picwgoal1440 with
            // \picscalex50 gives 96 * 0.5 = 48 px.
            qreal w = picwgoal_ > 0 ? twipsToPixels(picwgoal_) : (picw_ > 0 ? picw_ : img.width());
            qreal h = pichgoal_ > 0 ? twipsToPixels(pichgoal_) : (pich_ > 0 ? pich_ : img.height());
            f.setWidth(w * scalex_ / 100.0);
            f.setHeight(h * scaley_ / 100.0);
            // Text before the picture is inserted first, so the order is kept.
            if (!stack_.empty() && !run_.isEmpty())
                flushRun();
            startParagraph();
            cursor_.insertImage(f);
            return;
        }
    }
    // Other formats, empty data or data that fails to decode count as a loss.
    lose(QStringLiteral("pictures other than PNG and JPEG"));
}

void Reader::startParagraph()
{
    if (inPara_)
        return;
    // \intbl or an open row definition routes the paragraph into a table cell; a paragraph outside
    // both closes any open table.
    if (st().p.intbl || inRow_)
        enterTableCell();
    else if (table_)
        leaveTable();
    const ParaState& ps = st().p;
    const int listIndent = listStyle(ps) == QTextListFormat::ListStyleUndefined
                               ? 0
                               : (ps.pn != PnKind::None ? ps.pnLevel : ps.ilvl) + 1;
    const QTextBlockFormat bf = blockFormat(ps, listIndent);
    // An empty first or fresh block is formatted in place instead of a new block being inserted.
    if (firstBlock_ || freshBlock_) {
        cursor_.setBlockFormat(bf);
        // A fresh block in a cell or after a table also takes the group's character formatting for
        // empty text.
        if (freshBlock_)
            cursor_.setBlockCharFormat(charFormat(st().c));
        firstBlock_ = freshBlock_ = false;
    } else {
        if (ps.pageBreakBefore) {
            // A break before this paragraph ends the previous one with a form feed.
            const QString prev = cursor_.block().text();
            // A form feed is added only if the previous paragraph does not already end with one,
            // such as one from \page.
            if (!prev.endsWith(QChar(kPageBreak)))
                cursor_.insertText(QString(QChar(kPageBreak)), cursor_.charFormat());
        }
        // Each further paragraph is a new block inserted after the cursor's block.
        cursor_.insertBlock(bf, charFormat(st().c));
    }
    applyList(ps);
    paraStartedWith_ = ps;
    inPara_ = true;
}

void Reader::endParagraph()
{
    if (!run_.isEmpty() || highSurrogate_)
        flushRun();
    // Ensures that even an empty paragraph, as in "\par\par", gets its own block.
    startParagraph();
    // Paragraph properties are those in force at the paragraph's end.
    const ParaState& ps = st().p;
    if (!(ps == paraStartedWith_)) {
        const int listIndent = listStyle(ps) == QTextListFormat::ListStyleUndefined
                                   ? 0
                                   : (ps.pn != PnKind::None ? ps.pnLevel : ps.ilvl) + 1;
        QTextBlockFormat bf = blockFormat(ps, listIndent);
        // setBlockFormat replaces the whole format, so the list's object index is copied in to
        // keep the block in its list.
        if (QTextList* l = cursor_.block().textList())
            bf.setObjectIndex(l->objectIndex());
        cursor_.setBlockFormat(bf);
    }
    inPara_ = false;
}

}  // namespace

bool readRtf(const QByteArray& data, QTextDocument* doc, QString* error, QStringList* lost)
{
    // Cleared first, so on failure the document is left empty.
    doc->clear();
    // Only data that begins exactly with "{\rtf" counts as RTF; leading whitespace is rejected.
    if (!data.startsWith("{\\rtf")) {
        if (error)
            *error = QStringLiteral("The file is not in RTF format.");
        return false;
    }
    Reader reader(data, doc);
    reader.run();
    if (lost)
        *lost = reader.losses();
    return true;
}

}  // namespace zx

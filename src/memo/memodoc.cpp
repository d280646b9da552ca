// Page-break marker lines, find and Replace All, codes, links and the
// calculator line on a QTextDocument (see memodoc.h).
#include "memo/memodoc.h"

#include "memo/calcexpr.h"
#include "memo/rtf.h"
#include "memo/rtfcommon.h"
#include "memo/utf8.h"

#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace zx {

// Marker lines get a fixed 6-point black Arial with no style, so they look the same whatever text
// surrounds them.
QTextCharFormat markerFormat()
{
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("Arial")});
    f.setFontPointSize(6);
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    f.setFontUnderline(false);
    f.setFontStrikeOut(false);
    f.setForeground(QColor(Qt::black));
    return f;
}

static bool endsWithPageBreak(const QTextBlock& b)
{
    const QString t = b.text();
    return !t.isEmpty() && t.back() == QChar(kPageBreak);
}

// A block's length counts its line end, hence the +1. Only a line whose text is exactly the marker
// and whose previous line ends with a form feed counts; the same text anywhere else is ordinary
// text.
bool isMarkerBlock(const QTextBlock& block)
{
    if (!block.isValid() || block.length() != pagebreakline().size() + 1)
        return false;
    const QTextBlock prev = block.previous();
    return prev.isValid() && endsWithPageBreak(prev) && block.text() == pagebreakline();
}

static bool hasPageBreak(const QTextDocument* doc)
{
    // One pass over the document's text (find() would build each block's text).
    return doc->toRawText().contains(QChar(kPageBreak));
}

int InsertPagebreakTexts(QTextDocument* doc, int first, int last, bool joinUndo)
{
    // Over a range of lines the lines themselves are looked at; only the
    // whole document is first searched for a form feed at all.
    if (first == -1 && last == -1 && !hasPageBreak(doc))
        return 0;
    // first and last are line numbers, -1 meaning the document's ends. Starting one line early
    // checks the line before the range, whose marker would land on first.
    const int from = first == -1 ? 0 : std::max(0, first - 1);
    int to = last == -1 ? doc->blockCount() - 1 : last;
    const bool undo = doc->isUndoRedoEnabled();
    const bool modified = doc->isModified();
    // Without joinUndo the markers are no edit: undo is off meanwhile and the modified flag is
    // restored afterwards. With joinUndo they join the previous edit block, so one undo takes back
    // the edit and its marker together.
    if (!joinUndo)
        doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    if (joinUndo)
        c.joinPreviousEditBlock();
    else
        c.beginEditBlock();
    int inserted = 0;
    QTextBlock b = doc->findBlockByNumber(from);
    for (int i = from; b.isValid() && i <= to; ++i, b = b.next()) {
        if (!endsWithPageBreak(b))
            continue;
        const QTextBlock next = b.next();
        // A form-feed line already followed by a marker is skipped together with that marker.
        if (next.isValid() && next.text() == pagebreakline()) {
            b = next;
            ++i;
            continue;
        }
        // The new block goes in at the end of the line's text, before its line end.
        c.setPosition(b.position() + b.length() - 1);
        c.insertBlock(QTextBlockFormat(), markerFormat());
        c.insertText(pagebreakline(), markerFormat());
        b = b.next();
        ++i;
        ++to;
        ++inserted;
    }
    c.endEditBlock();
    if (!joinUndo) {
        doc->setUndoRedoEnabled(undo);
        doc->setModified(modified);
    }
    return inserted;
}

int RemovePagebreakTexts(QTextDocument* doc, int first, int last)
{
    // Removal never enters the undo history and keeps the modified flag as it was.
    if (!hasPageBreak(doc))
        return 0;
    const int from = first < 1 ? 1 : first;
    const int to = last == -1 ? doc->blockCount() - 1 : last - 1;
    const bool undo = doc->isUndoRedoEnabled();
    const bool modified = doc->isModified();
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    c.beginEditBlock();
    int removed = 0;
    QTextBlock b = doc->findBlockByNumber(from);
    for (int i = from; b.isValid() && i <= to; ++i) {
        if (isMarkerBlock(b)) {
            const QTextBlock prev = b.previous();
            // The line end of the line with the form feed and the marker go.
            c.setPosition(prev.position() + prev.length() - 1);
            c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            // After removal the line that followed the marker is looked at next.
            b = prev.next();
            ++removed;
            continue;
        }
        b = b.next();
    }
    c.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    doc->setModified(modified);
    return removed;
}

void insertPageBreak(QTextCursor& cursor)
{
    // The format at the cursor is remembered so text typed after the break keeps it.
    const QTextCharFormat remembered = cursor.charFormat();
    cursor.beginEditBlock();
    // Result: the current line ends with a form feed, a marker line follows, and the cursor starts
    // a new line after it; the edit block makes this a single undo step.
    cursor.insertText(QString(QChar(kPageBreak)));
    cursor.insertBlock(QTextBlockFormat(), markerFormat());
    cursor.insertText(pagebreakline(), markerFormat());
    // The new line takes the block format of the line holding the form feed, the block before the
    // marker.
    cursor.insertBlock(cursor.block().previous().blockFormat(), remembered);
    cursor.setCharFormat(remembered);
    cursor.endEditBlock();
}

// Lines are joined with CRLF and the last line gets none; marker lines are left out, soft line
// breaks (U+2028) become CRLF and object replacement characters are dropped.
QString plainTextForSaving(const QTextDocument& doc)
{
    QString out;
    // Reserve room for the text plus about one extra character per line for CRLF.
    out.reserve(doc.characterCount() + doc.blockCount());
    bool first = true;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (isMarkerBlock(b))
            continue;
        if (!first)
            out += QStringLiteral("\r\n");
        first = false;
        const QString t = b.text();
        for (QChar c : t) {
            if (c == QChar::LineSeparator)
                out += QStringLiteral("\r\n");
            else if (c != QChar::ObjectReplacementCharacter)
                out += c;
        }
    }
    return out;
}

QTextDocument* cloneWithoutMarkers(const QTextDocument& doc, QObject* parent)
{
    // The clone is a separate document, so stripping its markers leaves doc as it is.
    QTextDocument* copy = doc.clone(parent);
    RemovePagebreakTexts(copy, -1, -1);
    return copy;
}

QMimeData* selectionMimeData(const QTextCursor& selection)
{
    auto* mime = new QMimeData;
    // With no selection the mime data is returned empty.
    if (!selection.hasSelection())
        return mime;
    // The selection is copied into its own document with the same default font, so markers can be
    // stripped without touching the editor's text.
    QTextDocument part;
    part.setDefaultFont(selection.document()->defaultFont());
    QTextCursor(&part).insertFragment(selection.selection());
    // A marker at the very start of the selection belongs to a line outside it.
    const QTextBlock startBlock = selection.document()->findBlock(selection.selectionStart());
    bool changed = false;
    QTextCursor c(&part);
    for (QTextBlock b = part.begin(); b.isValid();) {
        // The copy's first line has no line before it in the copy, so it is judged by the original
        // line at the selection start, and only if its whole marker text was selected.
        const bool marker = b == part.begin() ? isMarkerBlock(startBlock) && b.text() == pagebreakline()
                                              : isMarkerBlock(b);
        if (!marker) {
            b = b.next();
            continue;
        }
        const QTextBlock prev = b.previous();
        // A marker with a line before it goes together with that line's end, as in
        // RemovePagebreakTexts; a first-line marker goes with its own line end instead.
        if (prev.isValid()) {
            c.setPosition(prev.position() + prev.length() - 1);
            c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
        } else {
            c.setPosition(b.position());
            c.setPosition(b.next().isValid() ? b.next().position() : b.position() + b.length() - 1,
                          QTextCursor::KeepAnchor);
        }
        c.removeSelectedText();
        changed = true;
        // Removal merges lines, so the scan continues from the line after the removed marker, or
        // from the new first line.
        b = prev.isValid() ? prev.next() : part.begin();
    }
    Q_UNUSED(changed);
    // The plain text follows the saving rules but with "\n" line ends; HTML and RTF of the same
    // stripped copy are added.
    QString text = plainTextForSaving(part);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mime->setText(text);
    mime->setHtml(part.toHtml());
    mime->setData(QStringLiteral("text/rtf"), writeRtf(part));
    return mime;
}

// ---- find and replace

static bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

int findInText(const QString& text, const QString& what, int from, FindOptions o)
{
    // An empty needle finds nothing; a negative start is taken as 0. For a whole word the
    // characters on both sides must not be letters, digits or underscores: "cat" in "concat cat"
    // is rejected at 3 and found at 7. The search then resumes one character on, so overlapping
    // candidates are tried.
    if (what.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = o.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype p = std::max(0, from);
    while ((p = text.indexOf(what, p, cs)) >= 0) {
        if (!o.wholeWord)
            return int(p);
        const bool startOk = p == 0 || !isWordChar(text.at(p - 1));
        const qsizetype e = p + what.size();
        const bool endOk = e >= text.size() || !isWordChar(text.at(e));
        if (startOk && endOk)
            return int(p);
        ++p;
    }
    return -1;
}

// The document's text with one character per position (block ends are
// U+2029), so that positions in it are document positions.
static QString positionText(const QTextDocument& doc)
{
    return doc.toRawText();
}

// The document positions of the marker lines, which searches never touch.
static QList<std::pair<int, int>> markerRanges(const QTextDocument& doc, const QString& text)
{
    QList<std::pair<int, int>> out;
    // With no form feed there can be no marker. Each occurrence of the marker text counts only if
    // it starts a block that is a marker line; ranges are half-open, [start, end).
    if (!text.contains(QChar(kPageBreak)))
        return out;
    const QString m = pagebreakline();
    for (qsizetype p = text.indexOf(m); p >= 0; p = text.indexOf(m, p + m.size())) {
        const QTextBlock b = doc.findBlock(int(p));
        if (b.position() == p && isMarkerBlock(b))
            out << std::pair<int, int>(int(p), int(p + m.size()));
    }
    return out;
}

static bool inMarker(const QList<std::pair<int, int>>& markers, int start, int end)
{
    // Half-open overlap: a match ending exactly where a marker begins doesn't touch it.
    for (const auto& r : markers)
        if (start < r.second && end > r.first)
            return true;
    return false;
}

bool findInDocument(QTextCursor& cursor, const QString& what, int from, FindOptions o)
{
    // Positions in this text equal document positions, so a hit can be selected directly.
    const QString text = positionText(*cursor.document());
    const auto markers = markerRanges(*cursor.document(), text);
    int p = findInText(text, what, from, o);
    // A hit overlapping a marker is skipped by searching again one character later.
    while (p >= 0 && inMarker(markers, p, p + int(what.size())))
        p = findInText(text, what, p + 1, o);
    if (p < 0)
        return false;
    // The match is selected with the anchor at its start; when nothing is found the cursor is left
    // unchanged.
    cursor.setPosition(p);
    cursor.setPosition(p + int(what.size()), QTextCursor::KeepAnchor);
    return true;
}

int SearchAndReplace(QTextDocument* doc, const QString& what, FindOptions o, const QString& replacement)
{
    if (what.isEmpty())
        return 0;
    const QString text = positionText(*doc);
    // Matches are found in the original text; the replacements shift the
    // document's positions by a known amount each.
    const auto markers = markerRanges(*doc, text);
    QList<int> matches;
    // Each search continues after the previous match, so matches never overlap: "aa" in "aaaa" is
    // found at 0 and 2.
    for (int p = findInText(text, what, 0, o); p >= 0; p = findInText(text, what, p + int(what.size()), o))
        if (markers.isEmpty() || !inMarker(markers, p, p + int(what.size())))
            matches << p;
    if (matches.isEmpty())
        return 0;
    // Each earlier replacement moves later positions by delta: replacing "ab" with "xyz" (delta 1)
    // at 0 and 5 edits at 0 and then 6.
    const int delta = int(replacement.size()) - int(what.size());
    QTextCursor c(doc);
    // One edit block, so Replace All is a single undo step.
    c.beginEditBlock();
    qint64 shift = 0;
    for (int p : std::as_const(matches)) {
        c.setPosition(int(p + shift));
        c.setPosition(int(p + shift + what.size()), QTextCursor::KeepAnchor);
        if (replacement.isEmpty())
            c.removeSelectedText();
        else
            c.insertText(replacement);
        shift += delta;
    }
    c.endEditBlock();
    return int(matches.size());
}

QString replaceAllMessage(int count)
{
    // 0 and 1 get their own wording; larger counts use English digit grouping, as in "1,234
    // replacements have been made."
    if (count == 0)
        return QStringLiteral("No replacements have been made");
    if (count == 1)
        return QStringLiteral("1 replacement has been made.");
    QLocale l(QLocale::English);
    return l.toString(count) + QStringLiteral(" replacements have been made.");
}

// ---- codes

void addcode(QTextCursor& cursor, QString code, ViewMode view, qreal fontSize)
{
    // In HTML view bracket codes become tags: "[b]" becomes "<b>".
    if (view == ViewMode::Html) {
        code.replace(u'[', u'<');
        code.replace(u']', u'>');
    }
    QString s = cursor.selectedText();
    QString closing;
    // The closing code puts a slash after the first character ("[b]" gives "[/b]", "<i>" gives
    // "</i>"); a comment gets "-->" and "[hr]" gets none.
    if (code == QLatin1String("<!--"))
        closing = QStringLiteral("-->");
    else if (code != QLatin1String("[hr]"))
        closing = code.left(1) + u'/' + code.mid(1);
    QString opening = code;
    if (code == QLatin1String("[url]") && (s.contains(QLatin1String("www.")) || s.contains(QLatin1String("http:")))) {
        qsizetype i = 0;
        while (i < s.size() && s.at(i) == u' ')
            ++i;
        QString target = s.mid(i);
        if (target.startsWith(QLatin1String("www.")))
            target.prepend(QStringLiteral("http://"));
        opening = QStringLiteral("[url=") + target + u']';
    }
    // One trailing space of the selection is left outside the tags: "word " is wrapped as
    // "[b]word[/b] ".
    if (cursor.hasSelection() && s.endsWith(u' ')) {
        const int a = cursor.selectionStart(), b = cursor.selectionEnd();
        cursor.setPosition(a);
        cursor.setPosition(b - 1, QTextCursor::KeepAnchor);
    }
    const QTextCharFormat remembered = cursor.charFormat();
    const QString t = cursor.selectedText();
    QTextCharFormat green = remembered;
    // Tags are green and 3 points smaller than fontSize, at least 1 point.
    green.setForeground(QColor(0, 128, 0));
    green.setFontPointSize(std::max<qreal>(1, fontSize - 3));
    QTextCharFormat body = remembered;
    if (!cursor.hasSelection()) {
        body = cursor.charFormat();
    }
    cursor.beginEditBlock();
    // The closing tag goes in first so the selection start a stays valid for the opening tag; the
    // cursor then ends after the closing tag.
    if (cursor.hasSelection()) {
        // Keep the selected text with its own formatting: wrap it.
        const int a = cursor.selectionStart(), b = cursor.selectionEnd();
        QTextCursor end(cursor.document());
        end.setPosition(b);
        if (!closing.isEmpty())
            end.insertText(closing, green);
        QTextCursor start(cursor.document());
        start.setPosition(a);
        start.insertText(opening, green);
        cursor.setPosition(a + int(opening.size()) + int(t.size()) + int(closing.size()));
    } else {
        cursor.insertText(opening, green);
        cursor.insertText(closing, green);
        // With nothing selected the cursor goes back between the tags, right after "[b]" in
        // "[b][/b]".
        cursor.setPosition(cursor.position() - int(closing.size()));
    }
    // Typed text then uses the body format instead of the green tag format.
    cursor.setCharFormat(body);
    cursor.endEditBlock();
}

// ---- links

static const QRegularExpression& linkPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"((?:(?:https?|ftp|file)://|mailto:|www\.)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

QList<LinkRange> findLinks(const QString& line)
{
    QList<LinkRange> out;
    // Most lines hold no link: a cheap test first.
    if (!line.contains(QLatin1String("://")) && !line.contains(QLatin1String("www."), Qt::CaseInsensitive)
        && !line.contains(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return out;
    auto it = linkPattern().globalMatch(line);
    while (it.hasNext()) {
        const auto m = it.next();
        int start = int(m.capturedStart());
        int len = int(m.capturedLength());
        // Without "://", a match glued to a preceding word character is skipped.
        if (start > 0 && isWordChar(line.at(start - 1)) && !m.captured().contains(QLatin1String("://")))
            continue;  // "awww.x" is no address
        // Closing punctuation after an address belongs to the sentence.
        while (len > 0 && QStringLiteral(".,;:!?)]}'").contains(line.at(start + len - 1)))
            --len;
        if (len > 4)
            out << LinkRange{start, len};
    }
    return out;
}

bool linkAt(const QTextDocument& doc, int position, LinkRange* range, QString* url)
{
    // Both output pointers are optional. The range comes back in document positions, and a link's
    // end is exclusive.
    const QTextBlock b = doc.findBlock(position);
    if (!b.isValid())
        return false;
    const int inBlock = position - b.position();
    const QString text = b.text();
    for (const LinkRange& r : findLinks(text)) {
        if (inBlock >= r.start && inBlock < r.start + r.length) {
            if (range)
                *range = LinkRange{b.position() + r.start, r.length};
            if (url)
                *url = linkTarget(text.mid(r.start, r.length));
            return true;
        }
    }
    return false;
}

QString linkTarget(const QString& text)
{
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QStringLiteral("http://") + text;
    return text;
}

// ---- calculator

QString calculateLine(QTextCursor& cursor)
{
    const QTextBlock b = cursor.block();
    // calcLine works on the current line's text; when it changes nothing its message is returned
    // and the document is untouched.
    const CalcLineResult r = calcLine(b.text());
    if (!r.changed)
        return r.message;
    // The whole line is replaced in one edit block, a single undo step, and the cursor goes after
    // the new text; the empty return means the line was changed.
    QTextCursor line(b);
    line.beginEditBlock();
    line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    line.insertText(r.line);
    line.endEditBlock();
    cursor.setPosition(line.position());
    return QString();
}

}  // namespace zx

#pragma once
// The editor's work on its document, without widgets: the page-break marker
// lines, find and Replace All, the BBCode/HTML code wrapper, link detection,
// the calculator on a line, and the text a document is saved or copied as.
//
// A "line" here is a block of the QTextDocument. A page break is a form feed
// at the end of a block; on screen the block after it is a marker line
// (pagebreakline) that never reaches a file, the printer or the clipboard.
// Everything here runs on the thread that owns the document.

#include "memo/pagebreak.h"

#include <QString>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QList>

class QTextCursor;
class QTextBlock;
class QMimeData;

namespace zx {

// Arial, 6 points, black, no style.
QTextCharFormat markerFormat();

// True when `block` is a marker line: its text is pagebreakline and the block
// before it ends in a form feed.
bool isMarkerBlock(const QTextBlock& block);

// Inserts a marker line after every block from `first` to `last` (block
// numbers; -1 for the whole document) that ends in a form feed and has none
// yet. With `joinUndo` the insertions join the previous undo step (after a
// paste); otherwise they are not recorded for undo. Returns how many were
// inserted.
int InsertPagebreakTexts(QTextDocument* doc, int first = -1, int last = -1, bool joinUndo = false);
// Removes the marker lines among the blocks `first` to `last`. Returns how
// many were removed. Not recorded for undo.
int RemovePagebreakTexts(QTextDocument* doc, int first = -1, int last = -1);

// The Page Break command: a form feed in place of the selection, the marker
// line after it, and the rest of the line below; one undo step.
void insertPageBreak(QTextCursor& cursor);

// The text of a plain-text document as saved: CR LF line ends, no marker lines.
QString plainTextForSaving(const QTextDocument& doc);
// A copy of the document without marker lines (to write it as RTF or print it).
QTextDocument* cloneWithoutMarkers(const QTextDocument& doc, QObject* parent = nullptr);
// What Copy and Cut put on the clipboard for the cursor's selection: rich
// text (HTML and RTF) and plain text, marker lines left out.
QMimeData* selectionMimeData(const QTextCursor& selection);

// ---- find and replace
struct FindOptions {
    bool matchCase = false;
    bool wholeWord = false;
};
// The first match at or after `from`: its position, or -1.
int findInText(const QString& text, const QString& what, int from, FindOptions o);
// Selects the first match at or after `from` in the document; false when none.
bool findInDocument(QTextCursor& cursor, const QString& what, int from, FindOptions o);
// Replace All: every match from the top, left to right; text inserted by a
// replacement is never searched again. One undo step. Returns the count.
int SearchAndReplace(QTextDocument* doc, const QString& what, FindOptions o, const QString& replacement);
// "No replacements have been made", "1 replacement has been made." or
// "<count with thousands separators> replacements have been made.".
QString replaceAllMessage(int count);

// ---- codes
enum class ViewMode { Normal = 0, Html = 1, BBCodes = 2, Ezboard = 3 };
// Wraps the selection in `code` and its closing code (green, the font size
// minus 3), as addcode does; one undo step. `fontSize` is the editor's font size.
void addcode(QTextCursor& cursor, QString code, ViewMode view, qreal fontSize);

// ---- links
struct LinkRange {
    int start = 0;
    int length = 0;
};
// Web addresses, mail and file links in one line of text.
QList<LinkRange> findLinks(const QString& line);
// The link at `position` of the document, if any (its range in document positions).
bool linkAt(const QTextDocument& doc, int position, LinkRange* range, QString* url);
// What the desktop is asked to open for a link's text ("www." gains "http://").
QString linkTarget(const QString& text);

// ---- calculator
// Runs the calculator on the cursor's line. Returns the message to show
// (empty when the line was replaced by its result, one undo step).
QString calculateLine(QTextCursor& cursor);

}  // namespace zx

// The editor's text control: marker lines kept out of the clipboard and put
// back after a paste, the editor's own keys, and links drawn and opened.
#include "memo/memoedit.h"

#include "memo/memoform.h"
#include "memo/memodoc.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

namespace zx {


MemoEdit::MemoEdit(Tmemoform* form) : QTextEdit(form), form_(form)
{
    // With Tab not moving focus, the Tab key reaches the editor as text input instead of moving to
    // the next widget.
    setTabChangesFocus(false);
}

void MemoEdit::keyPressEvent(QKeyEvent* e)
{
    // The form sees every key first; when reditKeyDown reports the key handled, QTextEdit's own
    // handling is skipped.
    if (form_->reditKeyDown(e))
        return;
    QTextEdit::keyPressEvent(e);
}

QMimeData* MemoEdit::createMimeDataFromSelection() const
{
    // Copy, Cut and drags take their data from here, so marker lines never reach the clipboard or
    // a drop target.
    return selectionMimeData(textCursor());
}

void MemoEdit::insertFromMimeData(const QMimeData* source)
{
    // Taken before the insertion, which replaces the selection: afterPaste gets the position where
    // the pasted text begins, so marker lines can be put back there.
    const int before = textCursor().selectionStart();
    QTextEdit::insertFromMimeData(source);
    form_->afterPaste(before);
}

void MemoEdit::mousePressEvent(QMouseEvent* e)
{
    // Only a plain left click can open a link; any other press goes to QTextEdit unchanged.
    if (e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) {
        const QTextCursor c = cursorForPosition(e->position().toPoint());
        LinkRange r;
        if (linkAt(*document(), c.position(), &r, nullptr)) {
            // Only a press on the link's own glyphs opens it.
            const QRect caret = cursorRect(c);
            // cursorForPosition also returns the nearest position for a press past the end of a
            // line or below the text, so the press must lie within one caret height of the caret's
            // centre: a caret 16 high centred at y 100 accepts presses from 84 to 116.
            if (std::abs(caret.center().y() - e->position().y()) <= caret.height()) {
                form_->openLinkAt(c.position());
                // Accepted and returned so QTextEdit neither moves the caret nor starts a
                // selection.
                e->accept();
                return;
            }
        }
    }
    QTextEdit::mousePressEvent(e);
}

void MemoEdit::paintEvent(QPaintEvent* e)
{
    // The underlines are drawn after the text so that they lie over it.
    QTextEdit::paintEvent(e);
    // Detected links are underlined in blue; only the lines on screen are
    // looked at, so a large document costs nothing here.
    QPainter p(viewport());
    p.setPen(QPen(QColor(0, 0, 238), 1));
    // Block rectangles are in document coordinates; subtracting the scroll positions turns them
    // into viewport coordinates.
    const QPoint offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    // The block at the viewport's top left is the first one visible; the loop stops at the first
    // block whose top lies below the viewport.
    QTextBlock b = cursorForPosition(QPoint(0, 0)).block();
    const int bottom = viewport()->height();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (; b.isValid(); b = b.next()) {
        const QRectF br = layout->blockBoundingRect(b).translated(offset);
        if (br.top() > bottom)
            break;
        const QList<LinkRange> links = findLinks(b.text());
        if (links.isEmpty() || !b.layout())
            continue;
        for (const LinkRange& r : links) {
            for (int i = 0; i < b.layout()->lineCount(); ++i) {
                const QTextLine line = b.layout()->lineAt(i);
                // A link can wrap over several visual lines, so each line underlines only the part
                // of the link inside its own text range.
                const int from = std::max(r.start, line.textStart());
                const int to = std::min(r.start + r.length, line.textStart() + line.textLength());
                if (from >= to)
                    continue;
                // Two pixels below the baseline.
                const qreal y = br.top() + line.y() + line.ascent() + 2;
                p.drawLine(QPointF(br.left() + line.cursorToX(from), y), QPointF(br.left() + line.cursorToX(to), y));
            }
        }
    }
}

void MemoEdit::mouseMoveEvent(QMouseEvent* e)
{
    const QTextCursor c = cursorForPosition(e->position().toPoint());
    // The pointer becomes a hand over a link and stays an I-beam everywhere else.
    viewport()->setCursor(linkAt(*document(), c.position(), nullptr, nullptr) ? Qt::PointingHandCursor
                                                                                : Qt::IBeamCursor);
    QTextEdit::mouseMoveEvent(e);
}

}  // namespace zx

#pragma once
// The layout of a large plain-text document in the editor's text control.
//
// Qt's own document layout places every paragraph of a document before it
// knows the document's height: for a text of hundreds of thousands of lines
// that is seconds of work and hundreds of megabytes. A plain text needs none
// of it: every line is one row of the editor's font (lines are not wrapped),
// so a line's place follows from its number, and only the lines on screen
// (or under the caret) are laid out, each when first needed.
#include <QAbstractTextDocumentLayout>
#include <QFont>

namespace zx {

class PlainLineLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    explicit PlainLineLayout(QTextDocument* doc);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // The height of one line (the document's default font).
    qreal lineHeight() const { return lineHeight_; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    qreal lineHeight_ = 0;
    qreal charWidth_ = 0;
    qreal margin_ = 0;
    int longest_ = 0;       // the longest line seen, in characters (for the width)
    int blocks_ = 0;
    QFont font_;

    void takeMetrics();
    // Lays the block out (one line, no wrapping) at its place, when not yet done.
    QTextLayout* ensureLaidOut(const QTextBlock& block) const;
    qreal top(int blockNumber) const { return margin_ + blockNumber * lineHeight_; }
};

}  // namespace zx

#pragma once
// The ruler above the editor's text: a centimetre scale from the text's left
// edge and the paragraph's three indents (first line and left at the bottom
// left, right at the bottom right), which the mouse can drag.

#include <QWidget>

namespace zx {

class MemoRuler : public QWidget {
    Q_OBJECT
public:
    explicit MemoRuler(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Pixels: the text's left offset in the ruler, the width of the text area,
    // and the paragraph's first-line, left and right indents.
    void setGeometryInfo(int leftOffset, int textWidth);
    void setIndents(qreal first, qreal left, qreal right);
    qreal firstIndent() const { return first_; }
    qreal leftIndent() const { return left_; }
    qreal rightIndent() const { return right_; }

Q_SIGNALS:
    void indentsChanged(qreal first, qreal left, qreal right);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int offset_ = 0;
    int width_ = 0;
    qreal first_ = 0, left_ = 0, right_ = 0;
    int dragging_ = -1;  // 0 first, 1 left, 2 right
    qreal markerX(int which) const;
};

}  // namespace zx

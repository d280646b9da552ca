#pragma once
// The editor's text control, owned by the editor window (memoform.h).

#include <QTextEdit>

namespace zx {

class Tmemoform;

// The text control: keeps marker lines out of the clipboard, puts them back
// after a paste, handles the editor's own keys and opens links.
class MemoEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit MemoEdit(Tmemoform* form);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    Tmemoform* form_;
};

}  // namespace zx

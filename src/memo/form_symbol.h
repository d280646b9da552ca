#pragma once
// The symbol picker "Insert symbol" (Tfrm_Symbols): a font box and a grid of
// the characters 32 to 255 in that font, 28 columns by 8 rows, with an
// enlarged preview of the selected one. "Insert" (or a double click) sends
// the character to the editor; the picker stays open until "Cancel".

#include <QDialog>

class QFontComboBox;
class QLabel;

namespace zx {

class SymbolGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCols = 28, kRows = 8, kCellW = 17, kCellH = 19;
    explicit SymbolGrid(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kCols * kCellW + 1, kRows * kCellH + 1}; }
    int selected() const { return selected_; }  // character code, or -1
    void select(int code);
    static int codeAt(int col, int row) { return 32 + col + kCols * row; }

Q_SIGNALS:
    void selectedChanged(int code);
    void activated(int code);
    void escapePressed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int selected_ = -1;
};

class Tfrm_Symbols : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Symbols(const QFont& gridFont, QWidget* parent = nullptr);
    SymbolGrid* grid() const { return grid_; }
    QFontComboBox* fontBox() const { return fontBox_; }
    QLabel* preview() const { return preview_; }

Q_SIGNALS:
    // TmxInsertSymbolEvent: the character and the font named in the font box.
    void insertSymbol(const QString& fontFamily, QChar ch);

private:
    SymbolGrid* grid_;
    QFontComboBox* fontBox_;
    QLabel* preview_;
    void showPreview(int code);
    void sendSelected();
};

}  // namespace zx

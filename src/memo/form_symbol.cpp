// The symbol picker and its character grid.
#include "memo/form_symbol.h"

#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zx {

// Strong focus lets the arrow, Enter and Escape keys reach keyPressEvent after a click. The fixed
// size is 28×17+1 = 477 by 8×19+1 = 153 pixels; the extra pixel holds the last right and bottom
// grid lines, since a stroked rectangle is one pen width larger than its cell.
SymbolGrid::SymbolGrid(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void SymbolGrid::select(int code)
{
    // The 224 cells hold exactly the codes 32 to 255 (codeAt(27, 7) = 32 + 27 + 196 = 255), so any
    // other code is ignored and the old selection stays. Re-selecting the current code still
    // repaints and emits selectedChanged.
    if (code < 32 || code > 255)
        return;
    selected_ = code;
    update();
    Q_EMIT selectedChanged(code);
}

void SymbolGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setFont(font());
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const QRect cell(c * kCellW, r * kCellH, kCellW, kCellH);
            // Codes run left to right, row by row: column 3 of row 1 is 32 + 3 + 28 = 63.
            const int code = codeAt(c, r);
            if (code == selected_)
                p.fillRect(cell, palette().highlight());
            p.setPen(code == selected_ ? palette().highlightedText().color() : QColor(Qt::black));
            p.drawText(cell.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QString(QChar(code)));
            p.setPen(Qt::lightGray);
            p.drawRect(cell);
        }
    }
}

void SymbolGrid::mousePressEvent(QMouseEvent* e)
{
    // Integer division maps a pixel to its cell: a click at x = 40, y = 20 is column 2, row 1,
    // code 62.
    const int c = int(e->position().x()) / kCellW, r = int(e->position().y()) / kCellH;
    if (c >= 0 && c < kCols && r >= 0 && r < kRows)
        select(codeAt(c, r));
}

void SymbolGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The press handler first selects the cell under the pointer, so the code activated is the one
    // double-clicked.
    mousePressEvent(e);
    if (selected_ >= 0)
        Q_EMIT activated(selected_);
}

void SymbolGrid::keyPressEvent(QKeyEvent* e)
{
    // With nothing selected the keys start from code 32. Left and Right step one code, running on
    // into the next or previous row because codes are consecutive; Up and Down step a whole row of
    // 28. The result is clamped, so Up from the first row lands on 32 instead of wrapping to the
    // bottom.
    int code = selected_ < 0 ? 32 : selected_;
    switch (e->key()) {
    // Returning without the base handler keeps Escape from reaching the dialog, so here it only
    // hides the preview.
    case Qt::Key_Escape: Q_EMIT escapePressed(); return;
    case Qt::Key_Left: --code; break;
    case Qt::Key_Right: ++code; break;
    case Qt::Key_Up: code -= kCols; break;
    case Qt::Key_Down: code += kCols; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selected_ >= 0)
            Q_EMIT activated(selected_);
        return;
    // Other keys go to the base handler, which can pass them on to the dialog.
    default: QWidget::keyPressEvent(e); return;
    }
    select(std::clamp(code, 32, 255));
}

Tfrm_Symbols::Tfrm_Symbols(const QFont& gridFont, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Insert symbol"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    auto* pl = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Font:"), page);
    fontBox_ = new QFontComboBox(page);
    label->setBuddy(fontBox_);
    row->addWidget(label);
    row->addWidget(fontBox_, 1);
    pl->addLayout(row);
    grid_ = new SymbolGrid(page);
    grid_->setFont(gridFont);
    pl->addWidget(grid_);
    tabs->addTab(page, QStringLiteral("Symbols"));
    lay->addWidget(tabs);
    // The preview is a child of the grid so it can be placed over the cells; it stays hidden until
    // something is selected.
    preview_ = new QLabel(grid_);
    preview_->setFixedSize(65, 65);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setAutoFillBackground(true);
    QPalette pal = preview_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    preview_->setPalette(pal);
    preview_->setFrameShape(QFrame::Box);
    preview_->hide();
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* insert = buttons->addButton(QStringLiteral("&Insert"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    insert->setDefault(true);
    lay->addWidget(buttons);
    // Only the Insert button's clicked signal is connected, not the button box's accepted, so
    // inserting sends the character and the dialog stays open; Cancel rejects it.
    connect(insert, &QPushButton::clicked, this, &Tfrm_Symbols::sendSelected);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &SymbolGrid::selectedChanged, this, &Tfrm_Symbols::showPreview);
    connect(grid_, &SymbolGrid::activated, this, &Tfrm_Symbols::sendSelected);
    connect(grid_, &SymbolGrid::escapePressed, preview_, &QWidget::hide);
    // The font box starts at the grid's font (names compared ignoring case).
    const int i = fontBox_->findText(gridFont.family(), Qt::MatchFixedString);
    if (i >= 0)
        fontBox_->setCurrentIndex(i);
    // Only the family of the grid font is replaced, so its size and other attributes stay; a
    // selected character's preview is redrawn in the new family.
    connect(fontBox_, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        QFont g = grid_->font();
        g.setFamily(f.family());
        grid_->setFont(g);
        grid_->update();
        if (grid_->selected() >= 0)
            showPreview(grid_->selected());
    });
    preview_->installEventFilter(this);
}

void Tfrm_Symbols::showPreview(int code)
{
    QFont f = grid_->font();
    // The preview font is 2.5 times the grid size, but at least 18 points: 9 pt gives 22.5, 6 pt
    // gives 18.
    f.setPointSizeF(std::max<qreal>(18, f.pointSizeF() * 2.5));
    preview_->setFont(f);
    preview_->setText(QString(QChar(code)));
    const int c = (code - 32) % SymbolGrid::kCols, r = (code - 32) / SymbolGrid::kCols;
    int x = c * SymbolGrid::kCellW, y = r * SymbolGrid::kCellH;
    // The 65-pixel label starts at the selected cell's corner and is pushed back inside the grid:
    // code 255 sits at column 27, row 7, corner (459, 133), moved to (412, 88) in the 477×153
    // grid.
    x = std::min(x, grid_->width() - preview_->width());
    y = std::min(y, grid_->height() - preview_->height());
    preview_->move(std::max(0, x), std::max(0, y));
    preview_->show();
    // Raising keeps the label above the painted cells.
    preview_->raise();
}

void Tfrm_Symbols::sendSelected()
{
    // The family comes from the font box, which the grid font follows after each change; the code
    // becomes the Latin-1 character with that value.
    if (grid_->selected() >= 0)
        Q_EMIT insertSymbol(fontBox_->currentFont().family(), QChar(grid_->selected()));
}

}  // namespace zx

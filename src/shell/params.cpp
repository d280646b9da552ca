// The parameters dialog (TParamsForm) and the insertion combo box it shares with the command box.
#include "shell/params.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

// The base handler runs first, so QLabel's own press handling is kept. clicked is then emitted on
// any mouse button press, and that press is what inserts text.
void ClickLabel::mousePressEvent(QMouseEvent* e)
{
    QLabel::mousePressEvent(e);
    Q_EMIT clicked();
}

CommandLineForm::CommandLineForm(QWidget* parent, const QString& caption, const QStringList& history,
                                 const Insertions& ins)
    : QDialog(parent), ins_(ins)
{
    setWindowTitle(caption);
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // NoInsert keeps Enter from adding the typed line to the list, so the list holds only the
    // history passed in.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // The box holds what the user typed and inserted, nothing more: the
    // history is in the list (Down, Alt+Down), never completed inline.
    ComboBox1->setCompleter(nullptr);
    ComboBox1->setMaxVisibleItems(8);
    ComboBox1->setMinimumWidth(380);
    ComboBox1->addItems(history);
    // The index is -1 and the edit text is empty, so the box starts blank. Otherwise addItems
    // would make the first history entry current and show it.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
    // The typed or inserted line is capped at 255 characters.
    ComboBox1->lineEdit()->setMaxLength(255);
    // Both the line edit and the combo box get the filter, because a key goes to whichever of the
    // two has focus. eventFilter treats both the same way.
    ComboBox1->lineEdit()->installEventFilter(this);
    ComboBox1->installEventFilter(this);
    okButton = new QPushButton(QStringLiteral("Ok"), this);
    okButton->setDefault(true);
    row->addWidget(ComboBox1, 1);
    row->addWidget(okButton);
    lay->addLayout(row);

    group = new QGroupBox(QStringLiteral("To paste the following special text at the cursor, press Alt-letter:"), this);
    auto* g = new QHBoxLayout(group);
    // Each caption's underlined letter is the Alt key that eventFilter maps to the same index: F
    // 0, L 1, M 2, R 3.
    const char* captions[4] = {"<u>F</u>ile name", "<u>L</u>eft dir", "<u>M</u>iddle dir", "<u>R</u>ight dir"};
    const char* hints[4] = {"File name", "Left directory", "Middle directory", "Right directory"};
    for (int i = 0; i < 4; ++i) {
        labels[i] = new ClickLabel(QString::fromLatin1(captions[i]), group);
        labels[i]->setToolTip(QString::fromLatin1(hints[i]));
        labels[i]->setCursor(Qt::PointingHandCursor);
        g->addWidget(labels[i]);
        // i is captured by value, so each label inserts its own text. A click does the same as its
        // Alt+letter.
        connect(labels[i], &ClickLabel::clicked, this, [this, i] { cboxinsert(i); });
    }
    lay->addWidget(group);
    connect(okButton, &QPushButton::clicked, this, [this] { okClicked(); });
    ComboBox1->setFocus();
}

void CommandLineForm::cboxinsert(int which)
{
    // Index 0 is the file name, and 1 to 3 pick dirs[0] to dirs[2]. Out-of-range values are
    // clamped: which 7 gives dirs[2] and which -5 gives dirs[0].
    const QString insertion = which == 0 ? ins_.fileName : ins_.dirs[qBound(0, which - 1, 2)];
    QLineEdit* le = ComboBox1->lineEdit();
    // The selection collapses to its start first; the text goes in there.
    const int caret = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
    // Deselecting before insert keeps QLineEdit from replacing the selected text. Example: in
    // "abcdef" with "cde" selected, the insertion goes after "ab" and "cde" stays.
    le->deselect();
    le->setCursorPosition(caret);
    le->insert(insertion);
    // A click on a label can take the focus, so it is given back to the box.
    ComboBox1->setFocus();
}

bool CommandLineForm::eventFilter(QObject* o, QEvent* e)
{
    // Accepting a ShortcutOverride keeps the Alt+letter from firing a window shortcut, and the key
    // arrives as a KeyPress instead. The text is inserted only on the KeyPress, so it goes in
    // once.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        // The keypad modifier is masked out, so only Alt may be held. Ctrl+Alt+F or Alt+Shift+F
        // fall through to the base handler.
        if ((k->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
            int which = -1;
            switch (k->key()) {
            case Qt::Key_F: which = 0; break;
            case Qt::Key_L: which = 1; break;
            case Qt::Key_M: which = 2; break;
            case Qt::Key_R: which = 3; break;
            default: break;
            }
            if (which >= 0) {
                if (e->type() == QEvent::KeyPress)
                    cboxinsert(which);
                e->accept();
                return true;
            }
            // A subclass handles its own Alt+letters in altKey. It is called for both the override
            // and the press, and press tells them apart.
            if (altKey(k->key(), e->type() == QEvent::KeyPress)) {
                e->accept();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void CommandLineForm::okClicked()
{
    // result_ is set only here, so it stays empty when the dialog is closed any other way.
    result_ = ComboBox1->currentText();
    accept();
}

void CommandLineForm::placeOver(QWidget* main)
{
    // adjustSize comes first so the frame size used below is the final one. With no main widget,
    // the size is all that changes.
    adjustSize();
    if (!main)
        return;
    const QRect m = main->frameGeometry();
    const int x = m.left() + (m.width() - frameGeometry().width()) / 2;
    // Example: a main frame 1000 tall with its bottom at row 999 gives 3 % = 30, so the target
    // bottom is row 969.
    const int bottom = m.bottom() - qRound(m.height() * 0.03);
    // QRect::bottom is top + height - 1, hence the +1. A dialog frame 200 tall moves to y 770 and
    // covers rows 770 to 969.
    move(x, bottom - frameGeometry().height() + 1);
}

TParamsForm::TParamsForm(QWidget* parent, const QStringList& history, const Insertions& ins)
    : CommandLineForm(parent, QStringLiteral("Program Parameters"), history, ins)
{
    setObjectName(QStringLiteral("ParamsForm"));
}

}  // namespace zx

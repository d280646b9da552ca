// The dialogs of copy and move (see copydialogs.h).
#include "fileops/copydialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace zx {

// The dialog's bottom-left corner goes leftPercent of the main window's width in from its left
// edge and bottomPercent of its height up from its bottom. For a frame at x=100, 800 wide, bottom
// 699, 600 high, with 10 and 20, the left edge is 180 and the bottom is 579. adjustSize comes
// first so the dialog's height is final. Without a main window the dialog is not moved.
void placeOverMainWindow(QWidget* dialog, QWidget* mainWindow, int leftPercent, int bottomPercent)
{
    if (!mainWindow)
        return;
    dialog->adjustSize();
    const QRect r = mainWindow->frameGeometry();
    const int left = r.left() + qRound(r.width() * leftPercent / 100.0);
    const int bottom = r.bottom() - qRound(r.height() * bottomPercent / 100.0);
    dialog->move(left, bottom - dialog->frameGeometry().height());
}

// --- TCopyToDrive --------------------------------------------------------------

TCopyToDrive::TCopyToDrive(QWidget* parent, const QString& caption, QChar defaultLetter, const QString& tabLetters,
                           const QMap<QChar, QString>& destinations)
    : QDialog(parent), letters_(tabLetters.toUpper()), destinations_(destinations)
{
    // letters_ is upper-cased, so tabs, lookups and the typed letter are all compared in upper
    // case; destinations_ is looked up with those upper-case letters.
    setWindowTitle(caption);
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    Label1 = new QLabel(caption, this);
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(1);
    // The box holds one character and is fixed at three widths of 'W'.
    Edit1->setFixedWidth(Edit1->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 3);
    if (!defaultLetter.isNull())
        Edit1->setText(QString(defaultLetter.toUpper()));
    Edit1->selectAll();
    row->addWidget(Label1);
    row->addWidget(Edit1);
    row->addStretch();
    lay->addLayout(row);
    copytotabs = new QTabBar(this);
    copytotabs->setExpanding(false);
    // Narrow tabs of one letter each; the letter must never be elided.
    copytotabs->setElideMode(Qt::ElideNone);
    copytotabs->setUsesScrollButtons(true);
    copytotabs->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 18px; padding: 2px 4px; }"));
    for (QChar c : letters_)
        copytotabs->addTab(QString(c));
    // A letter with no entry in destinations_ gets an empty tool tip.
    for (int i = 0; i < letters_.size(); ++i)
        copytotabs->setTabToolTip(i, destinations_.value(letters_[i]));
    // When the default letter has no tab, the tab bar keeps the first tab it got selected.
    const int sel = letters_.indexOf(defaultLetter.toUpper());
    if (sel >= 0)
        copytotabs->setCurrentIndex(sel);
    lay->addWidget(copytotabs);
    destLabel = new QLabel(this);
    destLabel->setTextFormat(Qt::PlainText);
    destLabel->setObjectName(QStringLiteral("destLabel"));
    lay->addWidget(destLabel);
    auto* buttons = new QHBoxLayout;
    okButton = new QPushButton(QStringLiteral("Ok"), this);
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    lay->addLayout(buttons);

    // Ok takes the first character of the trimmed text; an empty box makes choose() reject.
    connect(okButton, &QPushButton::clicked, this, [this] {
        const QString t = Edit1->text().trimmed();
        choose(t.isEmpty() ? QChar() : t[0]);
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        chosen_ = QChar();
        reject();
    });
    // A letter typed into the box chooses it at once.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Only ASCII letters close the dialog at once; any other character stays in the box and
        // only updates the destination line.
        if (!t.isEmpty() && t[0].isLetter() && t[0].unicode() < 128)
            choose(t[0]);
    });
    // tabBarClicked also fires on the tab that is already current, so any click on a tab chooses
    // it; i is -1 when the click misses every tab.
    connect(copytotabs, &QTabBar::tabBarClicked, this, [this](int i) {
        if (i >= 0 && i < letters_.size())
            choose(letters_[i]);
    });
    // Runs for every change, including the setText in step(), so the label and the selected tab
    // follow the box.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { showDestination(); });
    // The filter sees the arrow keys before the line edit, which would otherwise use them to move
    // its cursor.
    Edit1->installEventFilter(this);
    Edit1->setFocus();
    // Wide enough for a directory; longer ones are shortened in the middle.
    setMinimumWidth(360);
    showDestination();
}

// The line under the tabs is empty for an empty box, a "There is no drive X" message for a letter
// without a tab, or else the letter's destination, which may hold several lines.
void TCopyToDrive::showDestination()
{
    const QString t = Edit1->text().trimmed().toUpper();
    QString text;
    if (t.isEmpty())
        text = QString();
    else if (!letters_.contains(t[0]))
        text = QStringLiteral("There is no drive ") + t[0];
    else
        text = destinations_.value(t[0]);
    destLabel->setToolTip(text);
    // Long directories are shortened in the middle, line by line; the
    // whole text stays in the tool tip.
    const int avail = qMax(560, width() - 30);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l = destLabel->fontMetrics().elidedText(l, Qt::ElideMiddle, avail);
    destLabel->setText(lines.join(QLatin1Char('\n')));
    const int i = t.isEmpty() ? -1 : int(letters_.indexOf(t[0]));
    // setCurrentIndex does not emit tabBarClicked, so following the box here never chooses a
    // drive.
    if (i >= 0 && copytotabs->currentIndex() != i)
        copytotabs->setCurrentIndex(i);
}

// Moves from the box's letter by delta and stops at either end without wrapping: with tabs "CDE"
// and "D" in the box, +1 gives "E" and a second +1 keeps "E". An empty box or a letter without a
// tab takes the current tab's letter without moving.
void TCopyToDrive::step(int delta)
{
    if (letters_.isEmpty())
        return;
    const QString t = Edit1->text().trimmed().toUpper();
    int i = t.isEmpty() ? -1 : int(letters_.indexOf(t[0]));
    if (i < 0)
        i = qMax(0, copytotabs->currentIndex());
    else
        i = qBound(0, i + delta, int(letters_.size()) - 1);
    Edit1->setText(QString(letters_[i]));
    Edit1->selectAll();
}

bool TCopyToDrive::eventFilter(QObject* o, QEvent* e)
{
    // The arrow keys move the letter along the tabs (the box holds one
    // letter, so they have nothing else to do there).
    if (o == Edit1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Only plain or keypad arrows are taken; with Shift, Ctrl or Alt they go on to the base
        // handling. Returning true keeps the edit from seeing them.
        if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier) {
            if (k->key() == Qt::Key_Left || k->key() == Qt::Key_Up) {
                step(-1);
                return true;
            }
            if (k->key() == Qt::Key_Right || k->key() == Qt::Key_Down) {
                step(1);
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void TCopyToDrive::choose(QChar c)
{
    // The choice is stored in upper case; a null character means nothing was chosen and the dialog
    // rejects.
    chosen_ = c.isNull() ? QChar() : c.toUpper();
    if (chosen_.isNull())
        reject();
    else
        accept();
}

void TCopyToDrive::keyPressEvent(QKeyEvent* e)
{
    // Escape clears the choice before rejecting, and Return or Enter go through the Ok button, so
    // they follow the same path as a click on it.
    if (e->key() == Qt::Key_Escape) {
        chosen_ = QChar();
        reject();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        okButton->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

// --- TCopyToLMRForm ------------------------------------------------------------

TCopyToLMRForm::TCopyToLMRForm(QWidget* parent, int activePanel, const QStringList& dirs) : QDialog(parent)
{
    // Panels are numbered 1 to 3 for left, middle and right; the row of activePanel is disabled. A
    // missing entry in dirs gives an empty label.
    setWindowTitle(QStringLiteral("Destination Window:"));
    // Each button with the directory its panel shows beside it.
    auto* lay = new QGridLayout(this);
    const QString captions[3] = {QStringLiteral("&Left"), QStringLiteral("&Middle"), QStringLiteral("&Right")};
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new QPushButton(captions[i], this);
        buttons[i]->setAutoDefault(false);
        buttons[i]->setEnabled(i + 1 != activePanel);
        const QString dir = dirs.value(i);
        dirLabels[i] = new QLabel(this);
        dirLabels[i]->setTextFormat(Qt::PlainText);
        dirLabels[i]->setToolTip(dir);
        dirLabels[i]->setText(dirLabels[i]->fontMetrics().elidedText(dir, Qt::ElideMiddle, 420));
        dirLabels[i]->setEnabled(i + 1 != activePanel);
        lay->addWidget(buttons[i], i, 0);
        lay->addWidget(dirLabels[i], i, 1);
        // i is captured by value so each button chooses its own panel number.
        connect(buttons[i], &QPushButton::clicked, this, [this, i] { choose(i + 1); });
    }
    lay->setColumnStretch(1, 1);
}

// Panel 0 means cancel and rejects; any other number accepts.
void TCopyToLMRForm::choose(int panel)
{
    chosen_ = panel;
    if (panel)
        accept();
    else
        reject();
}

void TCopyToLMRForm::keyPressEvent(QKeyEvent* e)
{
    // Only the key is checked, so L, M and R choose a panel with or without modifiers; Escape
    // chooses 0.
    switch (e->key()) {
    case Qt::Key_L: choose(1); return;
    case Qt::Key_M: choose(2); return;
    case Qt::Key_R: choose(3); return;
    case Qt::Key_Escape: choose(0); return;
    default: QDialog::keyPressEvent(e);
    }
}

// --- TCopyOptionsForm ----------------------------------------------------------

TCopyOptionsForm::TCopyOptionsForm(QWidget* parent, const QString& fileName, const QStringList& facts)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Copy Options"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("A file of the same name already exists:"), this));
    // The quoted name is shown as plain text, so markup in a file name is not interpreted.
    nameLabel = new QLabel(QLatin1Char('"') + fileName + QLatin1Char('"'), this);
    nameLabel->setTextFormat(Qt::PlainText);
    lay->addWidget(nameLabel);
    factsLabel = new QLabel(facts.join(QLatin1Char('\n')), this);
    factsLabel->setTextFormat(Qt::PlainText);
    factsLabel->setObjectName(QStringLiteral("factsLabel"));
    // Without facts the label is hidden, so no empty line is left in the dialog.
    factsLabel->setVisible(!facts.isEmpty());
    lay->addWidget(factsLabel);
    auto* grid = new QGridLayout;
    const QString keys[5] = {QStringLiteral("&R"), QStringLiteral("&U"), QStringLiteral("&T"), QStringLiteral("&S"),
                             QStringLiteral("&F")};
    const QString texts[5] = {QStringLiteral("Replace all files that exist"), QStringLiteral("Replace (update) older files"),
                              QStringLiteral("Replace this file only"), QStringLiteral("Skip all files that exist"),
                              QStringLiteral("Skip this file only")};
    // chosen_ takes 0 to 4 in the order of these texts, and 5 for cancel.
    for (int i = 0; i < 5; ++i) {
        buttons[i] = new QPushButton(keys[i], this);
        buttons[i]->setAutoDefault(false);
        buttons[i]->setFixedWidth(buttons[i]->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 12);
        // The label beside each button chooses the same answer when clicked.
        auto* label = new QPushButton(texts[i], this);
        label->setFlat(true);
        label->setAutoDefault(false);
        label->setFocusPolicy(Qt::NoFocus);
        label->setStyleSheet(QStringLiteral("text-align: left; border: none;"));
        grid->addWidget(buttons[i], i, 0);
        grid->addWidget(label, i, 1);
        const auto pick = [this, i] {
            chosen_ = i;
            accept();
        };
        connect(buttons[i], &QPushButton::clicked, this, pick);
        connect(label, &QPushButton::clicked, this, pick);
    }
    lay->addLayout(grid);
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton->setAutoDefault(false);
    lay->addWidget(cancelButton, 0, Qt::AlignRight);
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        chosen_ = 5;
        reject();
    });
}

void TCopyOptionsForm::keyPressEvent(QKeyEvent* e)
{
    // Escape cancels only without modifiers, while the letter keys below match whatever modifiers
    // are held.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        chosen_ = 5;
        reject();
        return;
    }
    // The underlined letters, with or without Alt.
    static const int keys[5] = {Qt::Key_R, Qt::Key_U, Qt::Key_T, Qt::Key_S, Qt::Key_F};
    for (int i = 0; i < 5; ++i) {
        if (e->key() == keys[i]) {
            chosen_ = i;
            accept();
            return;
        }
    }
    // C cancels just as the Cancel button does, setting chosen_ to 5.
    if (e->key() == Qt::Key_C) {
        chosen_ = 5;
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace zx

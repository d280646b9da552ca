#pragma once
// The parameters dialog (TParamsForm, Alt+Enter) and the base it shares with
// the command box: a combo box with the history and the Alt+letter
// insertions of the current file name and the three panels' directories.

#include <QDialog>
#include <QLabel>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace zx {

// The texts Alt+F, L, M and R insert (already quoted, see insertionText).
struct Insertions {
    QString fileName;
    QString dirs[3];
};

// A label that reacts to a click.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class CommandLineForm : public QDialog {
    Q_OBJECT
public:
    CommandLineForm(QWidget* parent, const QString& caption, const QStringList& history, const Insertions& ins);

    QComboBox* ComboBox1 = nullptr;
    QPushButton* okButton = nullptr;
    QGroupBox* group = nullptr;
    ClickLabel* labels[4] = {};   // File name, Left dir, Middle dir, Right dir

    // The confirmed text; empty when the dialog was cancelled.
    QString result() const { return result_; }
    // Inserts the text of Alt+F (0), L (1), M (2) or R (3) at the caret.
    void cboxinsert(int which);

    // Centred over `main`, its bottom 3 % of main's height above main's bottom.
    void placeOver(QWidget* main);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    virtual void okClicked();
    // Another Alt+letter of the dialog's own; true when it was used.
    virtual bool altKey(int key, bool press) { return false; }
    QString result_;

private:
    Insertions ins_;
};

class TParamsForm : public CommandLineForm {
    Q_OBJECT
public:
    TParamsForm(QWidget* parent, const QStringList& history, const Insertions& ins);
};

}  // namespace zx

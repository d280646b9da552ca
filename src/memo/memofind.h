#pragma once
// The editor's non-modal Find and Replace dialogs: the search text, the
// replacement, "Match whole word only" and "Match case", and their buttons.
// The editor window does the searching.

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace zx {

class MemoFindDialog : public QDialog {
    Q_OBJECT
public:
    MemoFindDialog(bool replace, QWidget* parent);
    bool isReplace() const { return replace_; }
    QLineEdit* findEdit() const { return findEdit_; }
    QLineEdit* replaceEdit() const { return replaceEdit_; }
    QCheckBox* wholeWord() const { return wholeWord_; }
    QCheckBox* matchCase() const { return matchCase_; }
    QPushButton* findNextButton() const { return findNext_; }
    QPushButton* replaceButton() const { return replaceBtn_; }
    QPushButton* replaceAllButton() const { return replaceAll_; }

Q_SIGNALS:
    void findNext();
    void replaceOne();
    void replaceAll();

private:
    bool replace_;
    QLineEdit* findEdit_ = nullptr;
    QLineEdit* replaceEdit_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QPushButton* findNext_ = nullptr;
    QPushButton* replaceBtn_ = nullptr;
    QPushButton* replaceAll_ = nullptr;
};

}  // namespace zx

#pragma once
// The editor's spelling check: the "Spelling" dialog (Tspellingform) and the
// check that walks a QTextEdit's document with it (SpellCheck).
//
// checkSpelling() is what the editor's Tools, "&Check Spelling" calls. The
// check runs beside the window: a worker thread loads the dictionary and
// searches for rejected words, the dialog shows each one and where the check
// is, and the user's answers change the document on this thread (each change
// one undo step). The document is read-only to the user while a check runs.

#include "ui/userinterface.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QThread;

namespace zx::memo {

class SpellWorker;

// The dialog: the word "Not in dictionary:", its "Suggestions:", the buttons,
// the dictionary in use and a bar that shows where the check is.
class Tspellingform : public QDialog {
    Q_OBJECT
public:
    enum Answer { IgnoreOnce, IgnoreAll, AddToDictionary, Change, Cancel, Close };

    explicit Tspellingform(QWidget* parent = nullptr);

    // Shows a rejected word: red and bold in the edit box, the caret after it,
    // the first suggestion selected; the buttons are enabled.
    void showWord(const QString& word, const QStringList& suggestions);
    // While the check searches: no word, buttons off, the bar moving.
    void showSearching();
    // The edit box gets the focus with the caret after the word, nothing selected.
    void focusWord();
    void setProgress(int percent);
    void setDictionaries(const QStringList& names, int current);

    // The word under check, and whether the user typed in the edit box.
    QString word() const { return word_; }
    bool edited() const { return edited_; }
    // What "&Change" puts in: the edited text, else the selected suggestion
    // (empty when there is neither).
    QString replacement() const;

    // Widgets, public for tests.
    QLineEdit* wordedit;
    QListWidget* suggestionlist;
    QPushButton* ignoreoncebutton;   // "&Undo Edit" while the word is edited
    QPushButton* ignoreallbutton;
    QPushButton* addbutton;
    QPushButton* changebutton;
    QPushButton* changeallbutton;    // never shown
    QPushButton* cancelbutton;
    QComboBox* dictionarybox;
    QProgressBar* progressbar;
    QLabel* statuslabel;

Q_SIGNALS:
    void answered(Tspellingform::Answer answer);
    void dictionaryChosen(const QString& name);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;
    void showEvent(QShowEvent* e) override;

private:
    void setEdited(bool edited);
    void ignoreoncebuttonClick();
    void setButtonsEnabled(bool on);

    QString word_;
    bool edited_ = false;
    bool placed_ = false;
    bool settingDictionaries_ = false;
};

// Where the check takes its dictionaries from; tests point it at their own.
struct SpellCheckOptions {
    QStringList dictionaryDirs;   // empty: dictionaryDirs()
    QString localeName;           // empty: the user's locale
    QString personalList;         // empty: personalWordListPath()
    int showDialogAfterMs = 300;  // a search without a rejected word shows the dialog after this
};

// One run of the check over an editor's document.
class SpellCheck : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Complete, Cancelled, Closed, Failed };

    SpellCheck(QTextEdit* edit, UserInterface& ui, const SpellCheckOptions& options);
    ~SpellCheck() override;

    void start();
    Tspellingform* form() const { return form_; }
    bool isRunning() const { return running_; }
    // The words ignored with "I&gnore All" (upper case).
    QStringList ignoreList() const { return ignoreList_; }

Q_SIGNALS:
    void finished(zx::memo::SpellCheck::Outcome outcome);

private:
    void onDictionaries(const QStringList& names, int chosen, const QString& language,
                        const QString& missingPackage);
    void onLoaded(const QString& name, const QString& error);
    void onFound(int ticket, qsizetype start, const QString& word, const QStringList& suggestions);
    void onProgress(int ticket, qsizetype pos);
    void onFinished(int ticket);
    void onAnswer(Tspellingform::Answer a);
    void onDictionaryChosen(const QString& name);
    void onForeignEdit(int position, int removed, int added);
    void search(qsizetype from);
    bool change(const QString& replacement);
    void finish(Outcome outcome, bool restoreSelection);
    void showForm();
    int percentAt(qsizetype pos) const;

    QPointer<QTextEdit> edit_;
    UserInterface& ui_;
    SpellCheckOptions options_;
    QPointer<Tspellingform> form_;
    SpellWorker* worker_ = nullptr;
    QThread* thread_ = nullptr;
    QStringList dictionaries_;

    bool running_ = false;
    bool wasReadOnly_ = false;
    Qt::TextInteractionFlags wasFlags_;
    QString text_;              // the document's text as the worker has it
    bool applying_ = false;     // our own change of the document
    qsizetype selStart_ = 0, selLength_ = 0;   // the selection at the start
    bool onSelection_ = false;
    qsizetype rangeStart_ = 0, end_ = 0;       // words starting in [rangeStart_, end_) are checked
    qsizetype searchFrom_ = 0;                 // where the last search started
    qsizetype wordStart_ = -1;                 // the word on show; -1 while searching
    QString word_;
    int ticket_ = 0;
    QStringList ignoreList_;
};

// Tools, "&Check Spelling": checks the selection, or the whole document when
// nothing is selected. Returns the running check (owned by the editor; it
// deletes itself when done), or the one already running on this editor.
SpellCheck* checkSpelling(QTextEdit* edit, UserInterface& ui, const SpellCheckOptions& options = {});

}  // namespace zx::memo

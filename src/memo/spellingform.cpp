// The "Spelling" dialog and the check that drives it.
#include "memo/spellingform.h"

#include "memo/spellworker.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace zx::memo {

namespace {
const QString kComplete = QStringLiteral("The spelling check is complete");
// Shown when a typed or chosen replacement contains a word that the check would itself report,
// before it is used.
const QString kRejectedReplacement = QStringLiteral(
    "You have chosen a word that is not found in the main dictionary. Do you want to use this "
    "word and continue checking?");
// At most this many installed dictionaries are offered as buttons when the
// locale has none; the dialog's list has them all.
constexpr int kDictionaryButtons = 8;
}  // namespace

// ---------------------------------------------------------------------------
// Tspellingform

Tspellingform::Tspellingform(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Spelling"));
    // Only the window is made modal here. showForm() raises it to application modality when it
    // first appears.
    setModal(true);

    auto* notLabel = new QLabel(QStringLiteral("Not in dictionary:"), this);
    wordedit = new QLineEdit(this);
    notLabel->setBuddy(wordedit);
    auto* suggLabel = new QLabel(QStringLiteral("Suggestions:"), this);
    suggestionlist = new QListWidget(this);
    suggLabel->setBuddy(suggestionlist);

    ignoreoncebutton = new QPushButton(QStringLiteral("&Ignore Once"), this);
    ignoreallbutton = new QPushButton(QStringLiteral("I&gnore All"), this);
    addbutton = new QPushButton(QStringLiteral("&Add to Dictionary"), this);
    changebutton = new QPushButton(QStringLiteral("&Change"), this);
    changeallbutton = new QPushButton(QStringLiteral("Change A&ll"), this);
    changeallbutton->setVisible(false);
    cancelbutton = new QPushButton(QStringLiteral("Cancel"), this);
    // Only Change stays auto-default, so Enter always triggers Change and never the button that
    // happens to have focus.
    changebutton->setDefault(true);
    for (QPushButton* b : {ignoreoncebutton, ignoreallbutton, addbutton, changebutton, changeallbutton, cancelbutton})
        b->setAutoDefault(false);
    changebutton->setAutoDefault(true);

    auto* dictLabel = new QLabel(QStringLiteral("&Dictionary:"), this);
    dictionarybox = new QComboBox(this);
    dictLabel->setBuddy(dictionarybox);
    progressbar = new QProgressBar(this);
    progressbar->setRange(0, 100);
    progressbar->setTextVisible(true);
    statuslabel = new QLabel(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(notLabel, 0, 0);
    grid->addWidget(wordedit, 1, 0);
    grid->addWidget(suggLabel, 2, 0);
    // The suggestion list spans rows 3 to 6, beside the button column, which spans rows 0 to 6.
    // The dictionary row and the status row span both columns below them.
    grid->addWidget(suggestionlist, 3, 0, 4, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ignoreoncebutton, ignoreallbutton, addbutton, changebutton, changeallbutton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(cancelbutton);
    grid->addLayout(buttons, 0, 1, 7, 1);
    auto* dictRow = new QHBoxLayout;
    dictRow->addWidget(dictLabel);
    dictRow->addWidget(dictionarybox, 1);
    grid->addLayout(dictRow, 7, 0, 1, 2);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(statuslabel, 1);
    statusRow->addWidget(progressbar, 1);
    grid->addLayout(statusRow, 8, 0, 1, 2);

    // Only the first keystroke switches into edited mode, which repaints the word and turns Ignore
    // Once into Undo Edit.
    connect(wordedit, &QLineEdit::textEdited, this, [this] {
        if (!edited_)
            setEdited(true);
    });
    // Routed through a method instead of emitting directly, because the same button serves as Undo
    // Edit while the word is edited.
    connect(ignoreoncebutton, &QPushButton::clicked, this, [this] { ignoreoncebuttonClick(); });
    connect(ignoreallbutton, &QPushButton::clicked, this, [this] { Q_EMIT answered(IgnoreAll); });
    connect(addbutton, &QPushButton::clicked, this, [this] { Q_EMIT answered(AddToDictionary); });
    connect(changebutton, &QPushButton::clicked, this, [this] { Q_EMIT answered(Change); });
    connect(cancelbutton, &QPushButton::clicked, this, [this] { Q_EMIT answered(Cancel); });
    // Change is enabled only while a word is shown. This keeps a double-click during a search from
    // answering.
    connect(suggestionlist, &QListWidget::itemDoubleClicked, this, [this] {
        if (changebutton->isEnabled())
            Q_EMIT answered(Change);
    });
    // settingDictionaries_ hides the index changes caused by filling the box. Clearing the box
    // gives index -1, which is ignored too.
    connect(dictionarybox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!settingDictionaries_ && i >= 0)
            Q_EMIT dictionaryChosen(dictionarybox->itemData(i).toString());
    });
    setButtonsEnabled(false);
}

void Tspellingform::setButtonsEnabled(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(wordedit), static_cast<QWidget*>(suggestionlist),
                       static_cast<QWidget*>(ignoreoncebutton), static_cast<QWidget*>(changebutton)})
        w->setEnabled(on);
    // Ignore All and Add act on the word as found, not on typed text, so they are off while the
    // user is editing a replacement.
    ignoreallbutton->setEnabled(on && !edited_);
    addbutton->setEnabled(on && !edited_);
}

void Tspellingform::showWord(const QString& word, const QStringList& suggestions)
{
    word_ = word;
    edited_ = false;
    suggestionlist->clear();
    // The first suggestion is preselected, so replacement() returns it when Change is pressed
    // without editing.
    suggestionlist->addItems(suggestions);
    if (suggestionlist->count() > 0)
        suggestionlist->setCurrentRow(0);
    // The buttons must be enabled before setEdited(), because setEdited reads Change's enabled
    // state to decide on Ignore All and Add.
    setButtonsEnabled(true);
    setEdited(false);
    statuslabel->clear();
    focusWord();
}

void Tspellingform::focusWord()
{
    wordedit->setFocus(Qt::OtherFocusReason);
    wordedit->deselect();
    // The cursor is placed at the end with nothing selected, so typing extends the word instead of
    // replacing it.
    wordedit->setCursorPosition(int(wordedit->text().size()));
}

void Tspellingform::showSearching()
{
    word_.clear();
    edited_ = false;
    wordedit->clear();
    suggestionlist->clear();
    setButtonsEnabled(false);
    // Resets the label in case the last word was left while in edited mode, when it read Undo
    // Edit.
    ignoreoncebutton->setText(QStringLiteral("&Ignore Once"));
    statuslabel->setText(QStringLiteral("Checking..."));
    // Focus moves to Cancel because the word field is now disabled.
    cancelbutton->setFocus();
}

void Tspellingform::setProgress(int percent)
{
    progressbar->setValue(percent);
}

void Tspellingform::setDictionaries(const QStringList& names, int current)
{
    settingDictionaries_ = true;
    dictionarybox->clear();
    for (const QString& n : names)
        dictionarybox->addItem(dictionaryDisplayName(n) + QStringLiteral("  [") + n + QLatin1Char(']'), n);
    dictionarybox->setCurrentIndex(current);
    settingDictionaries_ = false;
}

QString Tspellingform::replacement() const
{
    // Typed text wins once the user has edited. Otherwise the current suggestion is used, or an
    // empty string when there are no suggestions.
    if (edited_)
        return wordedit->text();
    const QListWidgetItem* item = suggestionlist->currentItem();
    return item ? item->text() : QString();
}

void Tspellingform::setEdited(bool edited)
{
    edited_ = edited;
    QPalette pal = wordedit->palette();
    QFont f = wordedit->font();
    if (edited) {
        pal.setColor(QPalette::Text, palette().color(QPalette::Text));
        f.setBold(false);
        ignoreoncebutton->setText(QStringLiteral("&Undo Edit"));
    } else {
        // Leaving edited mode puts the found word back, in red and bold.
        wordedit->setText(word_);
        wordedit->setCursorPosition(word_.size());
        pal.setColor(QPalette::Text, Qt::red);
        f.setBold(true);
        ignoreoncebutton->setText(QStringLiteral("&Ignore Once"));
    }
    wordedit->setPalette(pal);
    wordedit->setFont(f);
    // Change's enabled state stands for "a word is shown", so this keeps the rule that
    // setButtonsEnabled applies.
    const bool on = changebutton->isEnabled();
    ignoreallbutton->setEnabled(on && !edited);
    addbutton->setEnabled(on && !edited);
}

void Tspellingform::ignoreoncebuttonClick()
{
    // As Undo Edit, the button restores the found word and sends no answer.
    if (edited_) {
        setEdited(false);
        wordedit->setFocus();
        return;
    }
    Q_EMIT answered(IgnoreOnce);
}

void Tspellingform::keyPressEvent(QKeyEvent* e)
{
    // Esc is the Cancel button; closing the window is something else.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Cancel leaves the caret after the word and does not restore the selection. Closing the
        // window goes through reject() and restores it.
        cancelbutton->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Closing the window answers Close instead of hiding the dialog, so the check ends and the
// original selection is restored.
void Tspellingform::reject()
{
    // Reached by closing the window.
    Q_EMIT answered(Close);
}

void Tspellingform::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The dialog is positioned only on its first show. Later shows keep wherever the user moved
    // it.
    if (placed_)
        return;
    placed_ = true;
    // Right of the middle of the screen, moved left when it would not fit;
    // centred vertically.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->availableGeometry();
    const QSize size = frameGeometry().size();
    // Puts the dialog's left edge at the screen's middle. On a 1920-wide screen a 600-wide dialog
    // gets x = 660 + 300 = 960 and fits. A 1200-wide dialog also gets 960, overflows, and is moved
    // to 720.
    int x = (s.width() - size.width()) / 2 + size.width() / 2;
    if (x + size.width() > s.width())
        x = s.width() - size.width();
    // Coordinates so far are relative to the available area. The std::max calls keep a dialog
    // larger than the screen at the area's top-left corner.
    move(s.left() + std::max(0, x), s.top() + std::max(0, (s.height() - size.height()) / 2));
}

// ---------------------------------------------------------------------------
// SpellCheck

SpellCheck::SpellCheck(QTextEdit* edit, UserInterface& ui, const SpellCheckOptions& options)
    : QObject(edit), edit_(edit), ui_(ui), options_(options)
{
}

SpellCheck::~SpellCheck()
{
    // worker_ is set only while the check runs, because finish() clears it. The thread's finished
    // signal then deletes both the worker and the thread.
    if (worker_) {
        worker_->stop = true;
        thread_->quit();
    }
    // The dialog's parent is the editor's window, not this object, so it has to be deleted here.
    delete form_.data();
}

int SpellCheck::percentAt(qsizetype pos) const
{
    // An empty range counts as done. For a range 100 to 300, position 150 gives 50 * 100 / 200 =
    // 25. The clamp covers a word that runs past the range end.
    const qsizetype span = end_ - rangeStart_;
    if (span <= 0)
        return 100;
    return int(std::clamp<qsizetype>((pos - rangeStart_) * 100 / span, 0, 100));
}

void SpellCheck::start()
{
    if (!edit_)
        return;
    QTextDocument* doc = edit_->document();
    const QTextCursor c = edit_->textCursor();
    selStart_ = c.selectionStart();
    selLength_ = c.selectionEnd() - c.selectionStart();
    onSelection_ = selLength_ > 0;
    // The raw text has one unit per document position, so offsets into text_ can be used directly
    // as cursor positions.
    text_ = doc->toRawText();
    const QString& text = text_;
    rangeStart_ = onSelection_ ? selStart_ : 0;
    end_ = onSelection_ ? selStart_ + selLength_ : text.size();
    // Only words that start inside the selection are checked.
    qsizetype from = rangeStart_;
    // When the selection starts inside a word, the check moves to the end of that word. With
    // "spelling" and a selection starting at 3, the call finds a word from 2 to 8, so from becomes
    // 8 and the partial word is skipped.
    if (onSelection_ && from > 0) {
        const WordSpan before = nextWord(text, from - 1, from);
        if (before.isValid() && before.start == from - 1)
            from = std::max(from, before.end());
    }

    running_ = true;
    wasReadOnly_ = edit_->isReadOnly();
    wasFlags_ = edit_->textInteractionFlags();
    // The editor is made read-only for the duration of the check. Its interaction flags are saved
    // as well, since changing read-only alters them, and finish() puts both back.
    edit_->setReadOnly(true);
    // Any change to the document during the check reaches onForeignEdit, including the check's own
    // replacements, which applying_ filters out.
    connect(doc, &QTextDocument::contentsChange, this, &SpellCheck::onForeignEdit);

    form_ = new Tspellingform(edit_->window());
    connect(form_, &Tspellingform::answered, this, &SpellCheck::onAnswer);
    connect(form_, &Tspellingform::dictionaryChosen, this, &SpellCheck::onDictionaryChosen);

    // The thread has no parent. The two deleteLater connections below free it and the worker once
    // the thread finishes.
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("spelling"));
    worker_ = new SpellWorker;
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    connect(worker_, &SpellWorker::dictionaries, this, &SpellCheck::onDictionaries);
    connect(worker_, &SpellWorker::loaded, this, &SpellCheck::onLoaded);
    connect(worker_, &SpellWorker::found, this, &SpellCheck::onFound);
    connect(worker_, &SpellWorker::progress, this, &SpellCheck::onProgress);
    connect(worker_, &SpellWorker::finished, this, &SpellCheck::onFinished);
    connect(worker_, &SpellWorker::problem, this, [this](const QString& m) { ui_.message(m, MsgKind::Warning); });
    thread_->start();

    const QStringList dirs = options_.dictionaryDirs.isEmpty() ? dictionaryDirs() : options_.dictionaryDirs;
    const QString locale = options_.localeName.isEmpty() ? QLocale::system().name() : options_.localeName;
    const QString personal = options_.personalList;
    SpellWorker* w = worker_;
    // The lambda runs on the worker's thread and holds its own copy of the text, so the worker
    // never reads text_.
    QMetaObject::invokeMethod(w, [w, dirs, locale, personal, text] {
        w->setText(text);
        w->open(dirs, locale, personal);
    });
    wordStart_ = -1;
    searchFrom_ = from;
    form_->showSearching();
    edit_->viewport()->setCursor(Qt::BusyCursor);
    // The dialog appears only after the delay, and only if the check is still running then.
    // onFound also shows it as soon as a word is reported.
    QTimer::singleShot(options_.showDialogAfterMs, this, [this] {
        if (running_)
            showForm();
    });
}

void SpellCheck::onDictionaries(const QStringList& names, int chosen, const QString& language,
                                const QString& missingPackage)
{
    // Signals arriving after finish() are ignored.
    if (!running_)
        return;
    dictionaries_ = names;
    if (names.isEmpty()) {
        ui_.message(QStringLiteral("No spelling dictionary is installed.\nTo check %1 text, install the Debian "
                                   "package %2.")
                        .arg(language, missingPackage),
                    MsgKind::Warning, QStringLiteral("Spelling"));
        // Failed with a selection restore, after telling the user which package would provide a
        // dictionary.
        finish(Outcome::Failed, true);
        return;
    }
    if (chosen < 0) {
        Question q;
        q.id = QStringLiteral("spellingdictionary");
        q.title = QStringLiteral("Spelling");
        q.text = QStringLiteral("There is no spelling dictionary for %1.\nTo check %1 text, install the Debian "
                                "package %2.\n\nCheck with one of the installed dictionaries?")
                     .arg(language, missingPackage);
        // For example, with 10 installed dictionaries the first 8 become buttons and Cancel
        // becomes button 8. Button indices match the indices in names.
        const int n = std::min<int>(names.size(), kDictionaryButtons);
        for (int i = 0; i < n; ++i)
            q.buttons << dictionaryDisplayName(names[i]) + QStringLiteral(" [") + names[i] + QLatin1Char(']');
        q.buttons << QStringLiteral("Cancel");
        q.defaultButton = 0;
        q.cancelButton = n;
        const int b = ui_.ask(q);
        // running_ is checked again, because the check may have ended while the question was open.
        if (!running_)
            return;
        // Cancel, or a negative answer, ends the check as Failed.
        if (b < 0 || b >= n) {
            finish(Outcome::Failed, true);
            return;
        }
        chosen = b;
    }
    form_->setDictionaries(names, chosen);
    const QString name = names[chosen];
    SpellWorker* w = worker_;
    // Loading happens on the worker's thread, since reading a dictionary takes a noticeable
    // moment.
    QMetaObject::invokeMethod(w, [w, name] { w->load(name, false); });
}

void SpellCheck::onLoaded(const QString& name, const QString& error)
{
    if (!running_)
        return;
    if (!error.isEmpty()) {
        ui_.message(error, MsgKind::Warning, QStringLiteral("Spelling"));
        finish(Outcome::Failed, true);
        return;
    }
    // Once the dictionary is loaded, the search resumes from searchFrom_, which is either the
    // start of the range or the word shown when the dictionary was switched.
    search(searchFrom_);
}

void SpellCheck::search(qsizetype from)
{
    // Each search gets a new ticket. found, progress and finished signals carrying an older ticket
    // are dropped in their slots.
    ++ticket_;
    searchFrom_ = from;
    wordStart_ = -1;
    word_.clear();
    if (form_) {
        form_->showSearching();
        form_->setProgress(percentAt(from));
    }
    if (edit_)
        edit_->viewport()->setCursor(Qt::BusyCursor);
    SpellWorker* w = worker_;
    const qsizetype end = end_;
    const int ticket = ticket_;
    QMetaObject::invokeMethod(w, [w, from, end, ticket] { w->find(from, end, ticket); });
}

void SpellCheck::showForm()
{
    if (form_ && !form_->isVisible()) {
        // The dialog becomes application-modal only when it is first shown, after the delay set in
        // start().
        form_->setWindowModality(Qt::ApplicationModal);
        form_->show();
        form_->raise();
        form_->activateWindow();
        // Focus goes to the word only when one is on show. During a search the focus stays on
        // Cancel.
        if (wordStart_ >= 0)
            form_->focusWord();
    }
}

void SpellCheck::onFound(int ticket, qsizetype start, const QString& word, const QStringList& suggestions)
{
    // Stale results from an earlier search, or results arriving after the check has ended, are
    // ignored.
    if (!running_ || ticket != ticket_ || !edit_)
        return;
    wordStart_ = start;
    word_ = word;
    QTextCursor c(edit_->document());
    // Selects the word in the editor. start is a text_ offset, which equals the document position.
    c.setPosition(int(start));
    c.setPosition(int(start + word.size()), QTextCursor::KeepAnchor);
    edit_->setTextCursor(c);
    edit_->ensureCursorVisible();
    edit_->viewport()->unsetCursor();
    form_->setProgress(percentAt(start));
    form_->showWord(word, suggestions);
    showForm();
}

void SpellCheck::onProgress(int ticket, qsizetype pos)
{
    if (running_ && ticket == ticket_ && form_)
        form_->setProgress(percentAt(pos));
}

void SpellCheck::onFinished(int ticket)
{
    // Only the current search can complete the check, which then reports completion to the user.
    if (running_ && ticket == ticket_)
        finish(Outcome::Complete, true);
}

void SpellCheck::onDictionaryChosen(const QString& name)
{
    if (!running_)
        return;
    // Stop a search under way; the word on show (or the search) starts over
    // with the new dictionary.
    ++ticket_;
    // The stop flag is set directly instead of through the worker's queue. The load call below is
    // queued behind whatever the worker is doing.
    worker_->stop = true;
    // A word on show is checked again from its start, with the new dictionary.
    if (wordStart_ >= 0)
        searchFrom_ = wordStart_;
    wordStart_ = -1;
    word_.clear();
    form_->showSearching();
    SpellWorker* w = worker_;
    QMetaObject::invokeMethod(w, [w, name] { w->load(name, true); });
}

bool SpellCheck::change(const QString& replacement)
{
    // A replacement that the check itself would reject is used only when the
    // user says so.
    bool rejected = false;
    SpellWorker* w = worker_;
    // The call blocks until the worker has checked the replacement. That is why rejected can be
    // captured by reference and read right after.
    QMetaObject::invokeMethod(
        w,
        [w, replacement, &rejected] {
            for (qsizetype p = 0;;) {
                const WordSpan s = nextWord(replacement, p, replacement.size());
                if (!s.isValid())
                    break;
                // For example, "teh cat" stops at "teh". One-letter words are never checked,
                // matching kShortestCheckedWord.
                if (s.length >= kShortestCheckedWord && w->isRejected(replacement.mid(s.start, s.length))) {
                    rejected = true;
                    break;
                }
                p = s.end();
            }
        },
        Qt::BlockingQueuedConnection);
    // Declining the confirmation returns false. onAnswer then ends the check.
    if (rejected && !ui_.confirm(QStringLiteral("Spelling"), kRejectedReplacement))
        return false;
    if (!edit_)
        return false;
    QTextCursor c(edit_->document());
    c.setPosition(int(wordStart_));
    c.setPosition(int(wordStart_ + word_.size()), QTextCursor::KeepAnchor);
    // applying_ makes onForeignEdit ignore this edit, which the check makes itself.
    applying_ = true;
    c.insertText(replacement);
    applying_ = false;
    // text_ stays in step with the document, so later offsets and onForeignEdit's comparisons
    // still line up.
    text_.replace(wordStart_, word_.size(), replacement);
    const qsizetype diff = replacement.size() - word_.size();
    end_ += diff;
    // On a selection, the checked range grows or shrinks with the replacement.
    if (onSelection_)
        selLength_ += diff;
    else if (wordStart_ < selStart_)
        selStart_ = std::max(wordStart_ + replacement.size(), selStart_ + diff);
    const qsizetype start = wordStart_;
    const qsizetype length = word_.size();
    QMetaObject::invokeMethod(w, [w, start, length, replacement] { w->replace(start, length, replacement); });
    // The search resumes after the replacement, so the replacement's words are not reported again.
    search(start + replacement.size());
    return true;
}

void SpellCheck::onAnswer(Tspellingform::Answer a)
{
    if (!running_)
        return;
    // after is the end of the shown word. It is only meaningful when onWord is true.
    const bool onWord = wordStart_ >= 0;
    const qsizetype after = wordStart_ + word_.size();
    switch (a) {
    case Tspellingform::IgnoreOnce:
        if (onWord)
            search(after);
        break;
    case Tspellingform::IgnoreAll:
        if (onWord) {
            // Upper-case copies let later words be matched without regard to case.
            ignoreList_ << word_.toUpper();
            SpellWorker* w = worker_;
            const QString word = word_;
            QMetaObject::invokeMethod(w, [w, word] { w->ignoreAll(word); });
            search(after);
        }
        break;
    case Tspellingform::AddToDictionary:
        if (onWord) {
            SpellWorker* w = worker_;
            const QString word = word_;
            QMetaObject::invokeMethod(w, [w, word] { w->addWord(word); });
            search(after);
        }
        break;
    case Tspellingform::Change: {
        if (!onWord)
            break;
        const QString r = form_->replacement();
        // Nothing typed and nothing suggested: nothing to change to.
        if (r.isEmpty() && !form_->edited())
            break;
        // A declined replacement, or a missing editor, ends the check as Complete.
        if (!change(r) && running_)
            finish(Outcome::Complete, true);
        break;
    }
    case Tspellingform::Cancel:
        // Cancel leaves the caret right after the current word. finish() is then told not to
        // restore the old selection.
        if (onWord && edit_) {
            QTextCursor c = edit_->textCursor();
            c.setPosition(int(after));
            edit_->setTextCursor(c);
        }
        finish(Outcome::Cancelled, false);
        break;
    case Tspellingform::Close:
        // Closing restores the selection the user had before the check started.
        finish(Outcome::Closed, true);
        break;
    }
}

void SpellCheck::onForeignEdit(int position, int removed, int added)
{
    if (!running_ || applying_ || !edit_)
        return;
    // A change of formats only (links marked, say) leaves the text as it was.
    if (removed == added) {
        QTextCursor c(edit_->document());
        c.setPosition(position);
        // The end is capped at characterCount() - 1, the last position a cursor can select.
        c.setPosition(std::min(position + added, edit_->document()->characterCount() - 1), QTextCursor::KeepAnchor);
        const QString now = c.selectedText();
        QString was = text_.mid(position, now.size());
        // The saved text has U+FDD0 and U+FDD1 mapped to U+2029 before the comparison, matching
        // how the selection reports these break characters.
        if (now == was.replace(QChar(0xFDD0), QChar(0x2029)).replace(QChar(0xFDD1), QChar(0x2029)))
            return;
    }
    // Something other than the check changed the text (an undo, a script):
    // the positions no longer hold, so the check stops where it is.
    finish(Outcome::Closed, false);
}

void SpellCheck::finish(Outcome outcome, bool restoreSelection)
{
    // Only the first call has any effect, so paths that may finish more than once stay harmless.
    if (!running_)
        return;
    running_ = false;
    // A new ticket makes any signal from the old worker still in the queue ignored.
    ++ticket_;
    if (worker_) {
        worker_->stop = true;
        thread_->quit();
        // The pointers are cleared because the thread's finished signal deletes both objects. The
        // destructor then leaves them alone.
        worker_ = nullptr;
        thread_ = nullptr;
    }
    if (edit_) {
        // Drops the contentsChange connection, so later edits no longer reach onForeignEdit.
        disconnect(edit_->document(), nullptr, this, nullptr);
        edit_->setReadOnly(wasReadOnly_);
        edit_->setTextInteractionFlags(wasFlags_);
        edit_->viewport()->unsetCursor();
        if (restoreSelection) {
            QTextCursor c(edit_->document());
            // Replacements may have shortened the document, so both ends are capped at its last
            // selectable position.
            c.setPosition(int(std::min<qsizetype>(selStart_, edit_->document()->characterCount() - 1)));
            c.setPosition(int(std::min<qsizetype>(selStart_ + selLength_, edit_->document()->characterCount() - 1)),
                          QTextCursor::KeepAnchor);
            edit_->setTextCursor(c);
        }
    }
    if (form_) {
        form_->hide();
        // deleteLater, because finish() is often reached from a slot the dialog itself triggered.
        form_->deleteLater();
    }
    if (outcome == Outcome::Complete)
        ui_.message(kComplete, MsgKind::Information, QStringLiteral("Spelling"));
    if (edit_)
        edit_->setFocus();
    Q_EMIT finished(outcome);
    // The object deletes itself after emitting finished. A pointer from checkSpelling must not be
    // used after that signal.
    deleteLater();
}

SpellCheck* checkSpelling(QTextEdit* edit, UserInterface& ui, const SpellCheckOptions& options)
{
    if (!edit)
        return nullptr;
    // One editor has at most one running check: a second call returns the running one. A finished
    // check awaiting deletion is skipped.
    for (SpellCheck* running : edit->findChildren<SpellCheck*>(Qt::FindDirectChildrenOnly))
        if (running->isRunning())
            return running;
    // The check is a child of the editor, which is how the lookup above finds it.
    auto* check = new SpellCheck(edit, ui, options);
    check->start();
    return check;
}

}  // namespace zx::memo

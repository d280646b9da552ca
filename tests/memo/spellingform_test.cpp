// The spelling check driven through its dialog, offscreen, on a QTextEdit,
// with a small dictionary written by the test.
#include "memo/spellingform.h"

#include "spelltestdict.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace zx;
using namespace zx::memo;
using zx::test::readFile;
using zx::test::waitUntil;

namespace {

// Fixture shared by every test. A temporary directory holds the test dictionary and the personal
// word list. A scripted interface answers questions and records messages. The QTextEdit is the
// text under check. Outcome holds what the check's finished signal reported. The check is held by
// a QPointer, so it reads as null once the check object is deleted.
struct SpellingDialogTest : ::testing::Test {
    QTemporaryDir dir;
    test::ScriptedUserInterface ui;
    QTextEdit edit;
    SpellCheckOptions opts;
    // Stays empty until finished fires. run() resets it, so a wait for the end of one check is not
    // met by an earlier one.
    std::optional<SpellCheck::Outcome> outcome;
    QPointer<SpellCheck> check;

    // Each test gets a fresh directory, so words added to the personal list last across run()
    // calls within one test but never reach another test.
    void SetUp() override
    {
        test::writeTestDictionary(dir.path());
        // Only the fixture's directory is searched for dictionaries. The one written here is named
        // en_US, matching the locale below; tests that change these fields do so before calling
        // run().
        opts.dictionaryDirs = {dir.path()};
        opts.localeName = QStringLiteral("en_US");
        opts.personalList = dir.path() + "/zxwords.dic";
        edit.resize(400, 300);
        edit.show();
    }

    // Starts a check over the text; selFrom..selTo selects part of it first.
    void run(const QString& text, int selFrom = -1, int selTo = -1)
    {
        // Setting the text replaces any earlier text and selection. A fresh cursor sits at
        // position 0, so without a selection the caret starts there. For example, run(text, 6, 22)
        // puts the anchor at 6 and the position at 22, selecting 16 characters.
        edit.setPlainText(text);
        QTextCursor c(edit.document());
        if (selFrom >= 0) {
            c.setPosition(selFrom);
            c.setPosition(selTo, QTextCursor::KeepAnchor);
        }
        edit.setTextCursor(c);
        // Cleared before the check starts, since the check may end without showing a dialog (no
        // dictionary, or nothing unknown).
        outcome.reset();
        check = checkSpelling(&edit, ui, opts);
        ASSERT_TRUE(check);
        // The connection is made after checkSpelling returns. Even checks that end at once, such
        // as the failed one with no dictionary, are awaited through ends(), so finished arrives
        // after this point.
        QObject::connect(check, &SpellCheck::finished, [this](SpellCheck::Outcome o) { outcome = o; });
    }

    // Null once the check is gone, so waitUntil predicates test form() before touching its
    // widgets.
    Tspellingform* form() const { return check ? check->form() : nullptr; }

    // Waits until the dialog shows `word` (buttons enabled).
    ::testing::AssertionResult shows(const QString& word)
    {
        // Change is disabled while the search runs, so an enabled Change means a word is on show.
        // An ended check also stops the wait, so that case fails quickly instead of timing out.
        const bool ok = waitUntil([&] {
            return outcome || (form() && form()->isVisible() && form()->changebutton->isEnabled());
        });
        if (!ok || outcome)
            return ::testing::AssertionFailure() << "no word shown (ended: " << bool(outcome) << ")";
        // The word must agree in three places: the form's current word, the word box, and the
        // selection in the editor.
        if (form()->word() != word || form()->wordedit->text() != word)
            return ::testing::AssertionFailure() << "shows " << form()->word().toStdString();
        if (edit.textCursor().selectedText() != word)
            return ::testing::AssertionFailure() << "selected " << edit.textCursor().selectedText().toStdString();
        return ::testing::AssertionSuccess();
    }

    bool ends() { return waitUntil([&] { return outcome.has_value(); }); }
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Items are copied in display order, so indexOf gives the row to pass to setCurrentRow.
    QStringList suggestions() const
    {
        QStringList out;
        for (int i = 0; i < form()->suggestionlist->count(); ++i)
            out << form()->suggestionlist->item(i)->text();
        return out;
    }
};

}  // namespace

TEST_F(SpellingDialogTest, ChangeToASuggestionAndIgnoreOnce)
{
    // "teh" and "the" have the same length. After the first change, the second "teh" still starts
    // at 15, which is the length of "the cat sat on ".
    run("teh cat sat on teh mat");
    ASSERT_TRUE(shows("teh"));
    Tspellingform* f = form();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Spelling"));
    EXPECT_TRUE(f->isModal());
    EXPECT_TRUE(f->changeallbutton->isHidden());
    EXPECT_TRUE(suggestions().contains("the"));
    EXPECT_EQ(f->suggestionlist->currentRow(), 0);
    EXPECT_TRUE(f->wordedit->font().bold());
    EXPECT_EQ(f->wordedit->palette().color(QPalette::Text), QColor(Qt::red));
    // The caret sits at the end of the three-letter word, and nothing in the box is selected.
    EXPECT_EQ(f->wordedit->cursorPosition(), 3);
    EXPECT_FALSE(f->wordedit->hasSelectedText());
    EXPECT_EQ(QApplication::focusWidget(), f->wordedit);
    EXPECT_TRUE(edit.isReadOnly());   // the user cannot type under the check

    // The row is chosen explicitly rather than relying on "the" being in row 0.
    f->suggestionlist->setCurrentRow(int(suggestions().indexOf("the")));
    click(f->changebutton);
    ASSERT_TRUE(shows("teh"));
    EXPECT_EQ(edit.textCursor().selectionStart(), 15);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("the cat sat on teh mat"));
    click(f->ignoreoncebutton);
    ASSERT_TRUE(ends());
    EXPECT_EQ(*outcome, SpellCheck::Outcome::Complete);
    EXPECT_EQ(ui.messages(), QStringList{"The spelling check is complete"});
    EXPECT_FALSE(edit.isReadOnly());
    // The caret returns to 0 because run() left it there with no selection.
    EXPECT_EQ(edit.textCursor().position(), 0);     // the caret is back where it was
    EXPECT_FALSE(edit.textCursor().hasSelection());
    // A single undo brings back both "teh" words' original text, so the change was recorded as one
    // step.
    edit.undo();                                    // a change is one undo step
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("teh cat sat on teh mat"));
}

TEST_F(SpellingDialogTest, IgnoreAllIgnoresTheWordOnlyAndOneLetterWordsAreNeverReported)
{
    // Positions in "teh te x Teh TEH te": te at 4 and 17, x at 7, Teh at 9, TEH at 13. Ignore All
    // on "teh" also skips Teh and TEH. The one-letter x is never shown.
    run("teh te x Teh TEH te");
    ASSERT_TRUE(shows("teh"));
    click(form()->ignoreallbutton);
    ASSERT_TRUE(shows("te"));
    EXPECT_EQ(edit.textCursor().selectionStart(), 4);
    click(form()->ignoreoncebutton);
    ASSERT_TRUE(shows("te"));        // Teh and TEH are ignored; the second te is not
    EXPECT_EQ(edit.textCursor().selectionStart(), 17);
    // Only the Ignore All word is listed, in upper case. Each te was ignored once and does not
    // appear.
    EXPECT_EQ(check->ignoreList(), QStringList{"TEH"});
    click(form()->ignoreoncebutton);
    ASSERT_TRUE(ends());
    EXPECT_TRUE(ui.shown("The spelling check is complete"));
}

TEST_F(SpellingDialogTest, AddToDictionaryKeepsTheWordForLaterChecks)
{
    run("zork cat zork");
    ASSERT_TRUE(shows("zork"));
    // Add writes "zork\n" to the personal list. The second zork is then known, so the check ends
    // without showing it.
    click(form()->addbutton);
    ASSERT_TRUE(ends());      // the second zork is known now
    EXPECT_EQ(readFile(opts.personalList), QByteArray("zork\n"));
    // Cleared so the messages checked below come only from the second check.
    ui.clear();
    // "a" is in the dictionary and one letter anyway. zork is now found through the personal list,
    // so this check shows no word.
    run("a zork");
    ASSERT_TRUE(ends());
    EXPECT_EQ(*outcome, SpellCheck::Outcome::Complete);
    EXPECT_EQ(ui.messages(), QStringList{"The spelling check is complete"});
}

TEST_F(SpellingDialogTest, EditingTheWordAndUndoEdit)
{
    run("wrold peace");
    ASSERT_TRUE(shows("wrold"));
    Tspellingform* f = form();
    // The caret is at the end of the word box, so Backspace deletes the last letter and marks the
    // word as edited.
    QTest::keyClick(f->wordedit, Qt::Key_Backspace);
    EXPECT_TRUE(f->edited());
    EXPECT_EQ(f->ignoreoncebutton->text(), QStringLiteral("&Undo Edit"));
    EXPECT_FALSE(f->ignoreallbutton->isEnabled());
    EXPECT_FALSE(f->addbutton->isEnabled());
    EXPECT_FALSE(f->wordedit->font().bold());
    click(f->ignoreoncebutton);      // Undo Edit
    EXPECT_FALSE(f->edited());
    EXPECT_EQ(f->wordedit->text(), QStringLiteral("wrold"));
    EXPECT_TRUE(f->wordedit->font().bold());
    EXPECT_EQ(f->ignoreoncebutton->text(), QStringLiteral("&Ignore Once"));
    EXPECT_TRUE(f->ignoreallbutton->isEnabled());
    EXPECT_TRUE(f->addbutton->isEnabled());

    // Typed text wins over the suggestion; Enter in the box is Change.
    f->wordedit->setFocus();
    // Ctrl+A selects the whole box, so the typed text replaces "wrold".
    QTest::keyClick(f->wordedit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f->wordedit, "World");
    QTest::keyClick(f->wordedit, Qt::Key_Return);
    // "World" is the capitalised form of the dictionary's "world" and is accepted. "peace" is not
    // in the dictionary, so it is shown next.
    ASSERT_TRUE(shows("peace"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("World peace"));
    EXPECT_TRUE(ui.log().isEmpty());    // a known word is used without a question
}

TEST_F(SpellingDialogTest, ARejectedReplacementIsQuestioned)
{
    // Yes: the word goes in and the check goes on after it.
    run("wrold teh");
    ASSERT_TRUE(shows("wrold"));
    form()->wordedit->selectAll();
    QTest::keyClicks(form()->wordedit, "wurld");
    // The answer is queued before the click. "wurld" is unknown, so Change asks for confirmation
    // first.
    ui.expectConfirm(true);
    click(form()->changebutton);
    ASSERT_TRUE(shows("teh"));
    EXPECT_TRUE(ui.shown("You have chosen a word that is not found in the main dictionary. Do you want to use "
                         "this word and continue checking?"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("wurld teh"));
    click(form()->cancelbutton);
    ASSERT_TRUE(ends());

    // No: the check ends as if it were through, the text as it was.
    ui.clear();
    run("wrold teh");
    ASSERT_TRUE(shows("wrold"));
    form()->wordedit->selectAll();
    QTest::keyClicks(form()->wordedit, "wurld");
    ui.expectConfirm(false);
    click(form()->changebutton);
    ASSERT_TRUE(ends());
    EXPECT_EQ(*outcome, SpellCheck::Outcome::Complete);
    EXPECT_TRUE(ui.shown("The spelling check is complete"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("wrold teh"));
}

TEST_F(SpellingDialogTest, ChangeWithNothingToChangeToDoesNothing)
{
    // "xqzv" gets no suggestions from the test dictionary.
    run("xqzv cat");
    ASSERT_TRUE(shows("xqzv"));
    ASSERT_EQ(form()->suggestionlist->count(), 0);
    click(form()->changebutton);
    // Gives any queued work time to run before checking that the dialog still shows the same word.
    QTest::qWait(50);
    EXPECT_TRUE(shows("xqzv"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("xqzv cat"));
}

TEST_F(SpellingDialogTest, OnlyWordsStartingInTheSelectionAndTheSelectionStays)
{
    //         0         1         2
    //         0123456789012345678901234567
    run("teh zork cat\nwrold teh zork", 6, 22);   // "rk cat\nwrold teh"
    ASSERT_TRUE(shows("wrold"));
    form()->suggestionlist->setCurrentRow(int(suggestions().indexOf("world")));
    ASSERT_GE(form()->suggestionlist->currentRow(), 0);
    click(form()->changebutton);
    ASSERT_TRUE(shows("teh"));
    EXPECT_EQ(edit.textCursor().selectionStart(), 19);
    form()->suggestionlist->setCurrentRow(int(suggestions().indexOf("the")));
    click(form()->changebutton);     // "zork" after the selection is not checked
    ASSERT_TRUE(ends());
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("teh zork cat\nworld the zork"));
    const QTextCursor c = edit.textCursor();
    // Both replacements keep their lengths, so the selection comes back at 6 with the same 16
    // characters. QTextCursor reports the newline as U+2029.
    EXPECT_EQ(c.selectionStart(), 6);
    EXPECT_EQ(c.selectedText(), QStringLiteral("rk cat\u2029world the"));
}

TEST_F(SpellingDialogTest, CancelAndClose)
{
    // Cancel (and Esc): caret after the word, no message, no selection restored.
    for (bool byKey : {false, true}) {
        ui.clear();
        // The selection 0..11 covers the whole text. After cancelling, the caret lands at 7, the
        // end of "teh" (4..7), not at the old selection.
        run("cat teh mat", 0, 11);
        ASSERT_TRUE(shows("teh"));
        if (byKey)
            QTest::keyClick(form()->suggestionlist, Qt::Key_Escape);
        else
            click(form()->cancelbutton);
        ASSERT_TRUE(ends());
        EXPECT_EQ(*outcome, SpellCheck::Outcome::Cancelled);
        EXPECT_TRUE(ui.log().isEmpty());
        EXPECT_FALSE(edit.textCursor().hasSelection());
        EXPECT_EQ(edit.textCursor().position(), 7);
    }
    // Closing the window: the selection comes back, no message.
    ui.clear();
    // Closing restores the selection 4..11, "teh mat", unlike Cancel.
    run("cat teh mat", 4, 11);
    ASSERT_TRUE(shows("teh"));
    form()->close();
    ASSERT_TRUE(ends());
    EXPECT_EQ(*outcome, SpellCheck::Outcome::Closed);
    EXPECT_TRUE(ui.log().isEmpty());
    EXPECT_EQ(edit.textCursor().selectedText(), QStringLiteral("teh mat"));
    EXPECT_FALSE(edit.isReadOnly());
}

TEST_F(SpellingDialogTest, NoDictionaryNamesTheDebianPackage)
{
    // No dictionary files exist under this path. The language name and package in the message
    // follow from the locale en_GB.UTF-8.
    opts.dictionaryDirs = {dir.path() + "/empty"};
    opts.localeName = QStringLiteral("en_GB.UTF-8");
    run("teh");
    ASSERT_TRUE(ends());
    EXPECT_EQ(*outcome, SpellCheck::Outcome::Failed);
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0], QStringLiteral("No spelling dictionary is installed.\nTo check English (United "
                                               "Kingdom) text, install the Debian package hunspell-en-gb."));
    // A failed check must not leave the editor read-only.
    EXPECT_FALSE(edit.isReadOnly());
}

TEST_F(SpellingDialogTest, LocaleWithoutDictionaryOffersTheInstalledOnes)
{
    // Two dictionaries are installed, neither for de_DE.
    opts.localeName = QStringLiteral("de_DE.UTF-8");
    test::writeTestDictionary(dir.path(), "en_GB");
    QStringList offered;
    ui.expectAsk("spellingdictionary", [&](Question& q) {
        offered = q.buttons;
        EXPECT_TRUE(q.text.contains("hunspell-de-de"));
        EXPECT_TRUE(q.text.contains("German (Germany)"));
        // Index 1 is the second button, which is en_US. The dictionary box then shows it.
        return 1;
    });
    run("cat teh");
    ASSERT_TRUE(shows("teh"));
    EXPECT_EQ(offered, (QStringList{"English (United Kingdom) [en_GB]", "English (United States) [en_US]", "Cancel"}));
    EXPECT_EQ(form()->dictionarybox->currentData().toString(), QStringLiteral("en_US"));
    click(form()->cancelbutton);
    ASSERT_TRUE(ends());

    // Cancel there: no check.
    ui.clear();
    // Index 2 is Cancel, so no check runs and the outcome is Failed.
    ui.expectAsk("spellingdictionary", 2);
    run("cat teh");
    ASSERT_TRUE(ends());
    EXPECT_EQ(*outcome, SpellCheck::Outcome::Failed);
}

TEST_F(SpellingDialogTest, ChoosingAnotherDictionaryRechecksTheWord)
{
    // A second dictionary that knows "teh".
    test::writeFile(dir.path() + "/en_GB.aff", "SET UTF-8\n");
    // This dictionary knows teh and cat but not mat.
    test::writeFile(dir.path() + "/en_GB.dic", "2\nteh\ncat\n");
    run("teh cat mat");
    ASSERT_TRUE(shows("teh"));
    QComboBox* box = form()->dictionarybox;
    ASSERT_EQ(box->count(), 2);
    // Switching dictionaries rechecks the word on show. teh and cat pass in en_GB, so mat is the
    // next word shown.
    box->setCurrentIndex(box->findData("en_GB"));
    ASSERT_TRUE(shows("mat"));    // teh is a word in en_GB, mat is not
    click(form()->cancelbutton);
    ASSERT_TRUE(ends());
    // The choice is remembered for the next check.
    run("teh");
    ASSERT_TRUE(ends());
    EXPECT_EQ(*outcome, SpellCheck::Outcome::Complete);
}

TEST_F(SpellingDialogTest, ALongDocumentKeepsTheWindowResponsive)
{
    // About 2 MB of known words, then one unknown word at the very end.
    QString text;
    // 35 characters per line of known words. The loop stops at 57143 lines (2,000,005 characters),
    // after which "zork" is the only unknown word.
    const QString line = QStringLiteral("the cat sat on a mat, hello world.\n");
    while (text.size() < 2'000'000)
        text += line;
    text += QStringLiteral("zork");
    int ticks = 0;
    QTimer timer;
    // Ticks every 10 ms. More than five ticks means the event loop ran while the search went on.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // The dialog appears 50 ms in, before the search reaches zork, so it can be seen in its
    // searching state.
    opts.showDialogAfterMs = 50;
    run(text);
    // The dialog comes up while the search is still under way and says so.
    ASSERT_TRUE(waitUntil([&] { return outcome || (form() && form()->isVisible()); }));
    // Sampled at the first moment the dialog is visible: Change disabled and the status reading
    // "Checking...".
    bool sawSearching = !form()->changebutton->isEnabled()
                        && form()->statuslabel->text() == QStringLiteral("Checking...");
    // Allows up to a minute for the search to reach the end.
    ASSERT_TRUE(waitUntil([&] { return outcome || form()->changebutton->isEnabled(); }, 60000));
    ASSERT_TRUE(shows("zork"));
    EXPECT_TRUE(sawSearching);
    EXPECT_GE(form()->progressbar->value(), 99);   // the bar is at the word, the end of the text
    EXPECT_GT(ticks, 5);   // the event loop kept running during the search
    click(form()->cancelbutton);
    ASSERT_TRUE(ends());
}

TEST_F(SpellingDialogTest, ClosingTheEditorDuringACheck)
{
    // Heap-allocated so it can be deleted while its check is running.
    auto* owner = new QTextEdit;
    owner->setPlainText("teh cat");
    QPointer<SpellCheck> c = checkSpelling(owner, ui, opts);
    ASSERT_TRUE(waitUntil([&] { return c && c->form() && c->form()->changebutton->isEnabled(); }));
    // A second request for the same editor returns the running check instead of starting another.
    EXPECT_EQ(checkSpelling(owner, ui, opts), c.data());   // one check per editor at a time
    QPointer<Tspellingform> f = c->form();
    // Deleting the editor also removes the check and its form, so both QPointers become null.
    delete owner;
    EXPECT_FALSE(c);
    EXPECT_FALSE(f);
}

TEST_F(SpellingDialogTest, FormatChangesGoOnTextChangesStopTheCheck)
{
    // Non-default flags, so the test can check they are restored exactly after the check.
    edit.setTextInteractionFlags(Qt::TextEditorInteraction | Qt::LinksAccessibleByMouse);
    run("teh cat zork");
    ASSERT_TRUE(shows("teh"));
    // Marking "cat" bold (as link detection would colour it) changes no text.
    QTextCursor c(edit.document());
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Changes formatting only. The check goes on to zork instead of ending.
    c.mergeCharFormat(bold);
    click(form()->ignoreoncebutton);
    ASSERT_TRUE(shows("zork"));
    // A text change from elsewhere ends it where it is.
    QTextCursor(edit.document()).insertText("x");
    ASSERT_TRUE(ends());
    EXPECT_EQ(*outcome, SpellCheck::Outcome::Closed);
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_EQ(edit.textInteractionFlags(), Qt::TextEditorInteraction | Qt::LinksAccessibleByMouse);
}

TEST_F(SpellingDialogTest, KeysOfTheDialog)
{
    // Alt with the underlined letter presses the button (the press shows for
    // a moment before it counts); plain letters go into the box, accented
    // ones too.
    const auto alt = [&](Qt::Key k) {
        QTest::keyClick(form()->windowHandle(), k, Qt::AltModifier);
        QTest::qWait(200);
    };
    run("teh zork wrold mat");
    ASSERT_TRUE(shows("teh"));
    // Waits until the dialog is the active window, so the key events sent below reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form()));
    alt(Qt::Key_G);    // I&gnore All
    ASSERT_TRUE(shows("zork"));
    EXPECT_EQ(check->ignoreList(), QStringList{"TEH"});
    alt(Qt::Key_A);    // &Add to Dictionary
    ASSERT_TRUE(shows("wrold"));
    EXPECT_EQ(readFile(opts.personalList), QByteArray("zork\n"));
    form()->wordedit->selectAll();
    QTest::keyClick(form()->wordedit, Qt::Key_G);
    // The key code and the text are given together, so the box receives "ä".
    QTest::sendKeyEvent(QTest::Click, form()->wordedit, Qt::Key_Adiaeresis, QStringLiteral("ä"), Qt::NoModifier);
    QTest::keyClick(form()->wordedit, Qt::Key_G);
    EXPECT_EQ(form()->wordedit->text(), QStringLiteral("gäg"));
    EXPECT_EQ(form()->ignoreoncebutton->text(), QStringLiteral("&Undo Edit"));
    // "gäg" is not in the dictionary, so Change asks. Yes applies it, and the check ends because
    // "mat" is known.
    ui.expectConfirm(true);
    alt(Qt::Key_C);    // &Change
    ASSERT_TRUE(ends());
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("teh zork gäg mat"));
}

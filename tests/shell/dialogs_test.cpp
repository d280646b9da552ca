// The parameters dialog, the command box and the associations dialog,
// offscreen, driven by keys as a keyboard sends them.
#include "shell/assoc.h"
#include "shell/commandline.h"
#include "shell/dosbox.h"
#include "shell/params.h"
#include "shell/openwithform.h"

#include <QListWidget>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zx;

namespace {

Insertions sampleInsertions()
{
    Insertions ins;
    ins.fileName = insertionText(QStringLiteral("My Notes.TXT"), true);
    ins.dirs[0] = insertionText(QStringLiteral("/home/u/Program Files"), false);
    ins.dirs[1] = insertionText(QStringLiteral("/srv/Data"), false);
    ins.dirs[2] = insertionText(QStringLiteral("/tmp/it's"), false);
    return ins;
}

// Types text into a window as the keyboard does, one key event per character.
void typeText(QWindow* w, const QString& text)
{
    for (QChar c : text) {
        const Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        const Qt::Key key = c.toUpper().unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, w, key, QString(c), mods);
    }
}

void showAndWait(QWidget& w)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

}  // namespace

TEST(ParamsForm, AltLettersInsertQuotedNamesAtTheCaret)
{
    // An empty history list is passed nowhere here: the two entries fill the combo list, yet the
    // edit starts blank, so history is offered but never preselected.
    TParamsForm dlg(nullptr, {QStringLiteral("older"), QStringLiteral("oldest")}, sampleInsertions());
    showAndWait(dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Program Parameters"));
    EXPECT_EQ(dlg.ComboBox1->currentText(), QString());
    EXPECT_EQ(dlg.ComboBox1->count(), 2);
    EXPECT_EQ(dlg.ComboBox1->lineEdit()->maxLength(), 255);
    QLineEdit* le = dlg.ComboBox1->lineEdit();

    // typeText leaves the caret at the end, after "END", so the selection set next is what decides
    // where Alt+F inserts.
    typeText(dlg.windowHandle(), QStringLiteral("-x END"));
    // "END" selected: the selection collapses to its start, nothing is replaced.
    le->setSelection(3, 3);
    // Alt+F inserts at index 3, the start of "END", and the caret ends up after the inserted text,
    // just before "END", which is where the following insertions land.
    QTest::keyClick(dlg.windowHandle(), Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(le->text(), QStringLiteral("-x \"My Notes.TXT\" END"));
    // Alt+L, Alt+M and Alt+R insert dirs[0], dirs[1] and dirs[2]; only paths holding a space or
    // quote come back quoted, and none gets a trailing space, so "END" touches the last one.
    QTest::keyClick(dlg.windowHandle(), Qt::Key_L, Qt::AltModifier);
    QTest::keyClick(dlg.windowHandle(), Qt::Key_Space);
    QTest::keyClick(dlg.windowHandle(), Qt::Key_M, Qt::AltModifier);
    QTest::keyClick(dlg.windowHandle(), Qt::Key_Space);
    QTest::keyClick(dlg.windowHandle(), Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(le->text().toStdString(), std::string("-x \"My Notes.TXT\" \"/home/u/Program Files\" /srv/Data \"/tmp/it's\"END"));
    // Shifted and accented letters are typed, not taken as commands.
    typeText(dlg.windowHandle(), QStringLiteral(" Éf"));
    // The full text is streamed on failure because only the tail is compared.
    EXPECT_TRUE(le->text().endsWith(QStringLiteral("\" ÉfEND"))) << le->text().toStdString();

    // Return accepts, and result() here yields the edited command text rather than a dialog code.
    QTest::keyClick(dlg.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), le->text());
    // Worked count: `-x ` is 3 characters, the quoted `"My Notes.TXT"` is 14, and the file name's
    // trailing space makes 18.
    EXPECT_EQ(dlg.result().left(18), QStringLiteral("-x \"My Notes.TXT\" "));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), dlg.ComboBox1->currentText());
}

TEST(ParamsForm, LabelsInsertAndEscapeCancels)
{
    TParamsForm dlg(nullptr, {}, sampleInsertions());
    showAndWait(dlg);
    // labels[0] stands for the file name and labels[1] onward for the directories, so labels[2]
    // gives dirs[1].
    QTest::mouseClick(dlg.labels[2], Qt::LeftButton);
    EXPECT_EQ(dlg.ComboBox1->currentText(), QStringLiteral("/srv/Data"));
    QTest::mouseClick(dlg.labels[0], Qt::LeftButton);
    // The second click inserts at the caret left after "/srv/Data" with no separator added, while
    // the file name keeps its own trailing space.
    EXPECT_EQ(dlg.ComboBox1->currentText(), QStringLiteral("/srv/Data\"My Notes.TXT\" "));
    // Escape is sent to the line edit, not the window, to show that the edit does not swallow it;
    // cancelling leaves result() empty.
    QTest::keyClick(dlg.ComboBox1->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QString());
    EXPECT_EQ(dlg.group->title(), QStringLiteral("To paste the following special text at the cursor, press Alt-letter:"));
}

TEST(ParamsForm, PlacedAboveTheMainWindowsBottom)
{
    QWidget main;
    main.setGeometry(100, 100, 900, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    TParamsForm dlg(&main, {}, {});
    // The dialog is never shown; placeOver only needs the main window's frame geometry.
    dlg.placeOver(&main);
    const QRect m = main.frameGeometry();
    const QRect d = dlg.frameGeometry();
    // Allows one pixel for rounding when the width difference between the two frames is odd.
    EXPECT_NEAR(d.center().x(), m.center().x(), 1);
    // The bottom edge sits 3% of the main frame's height above its bottom: for a frame 630 pixels
    // high that is qRound(18.9) = 19 pixels.
    EXPECT_EQ(d.bottom(), m.bottom() - qRound(m.height() * 0.03));
}

TEST(DosCommandForm, PauseDosPromptAndOk)
{
    int prompts = 0;
    // The flag true starts DosPause checked; the lambda counts each request for a prompt so the
    // test can tell a click from a keystroke.
    TDosCommandForm dlg(nullptr, {QStringLiteral("make")}, sampleInsertions(), true, [&] { ++prompts; });
    showAndWait(dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Dos Command:"));
    EXPECT_TRUE(dlg.DosPause->isChecked());
    EXPECT_EQ(dlg.DosPause->text(), QStringLiteral("&Pause in Dos Window"));
    EXPECT_EQ(dlg.DosPrompt->toolTip(), QStringLiteral("Command prompt console"));
    EXPECT_EQ(dlg.labels[1]->toolTip(), QStringLiteral("Left directory"));
    QLineEdit* le = dlg.ComboBox1->lineEdit();

    // "&Dos prompt" starts a prompt and the box stays open with the focus in the combo box.
    dlg.DosPrompt->click();
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(dlg.isVisible());

    // Alt+P clears the pause, Alt+D starts a prompt; typing goes on in the combo box.
    QTest::keyClick(dlg.windowHandle(), Qt::Key_P, Qt::AltModifier);
    EXPECT_FALSE(dlg.DosPause->isChecked());
    QTest::keyClick(dlg.windowHandle(), Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(prompts, 2);
    // After the prompt the focus goes back to the combo box's edit, so the typing below lands
    // there.
    EXPECT_TRUE(le->hasFocus());
    typeText(dlg.windowHandle(), QStringLiteral("wc -l "));
    QTest::keyClick(dlg.windowHandle(), Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(le->text(), QStringLiteral("wc -l \"My Notes.TXT\" "));
    QTest::keyClick(dlg.windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QStringLiteral("wc -l \"My Notes.TXT\" "));
    // Accepting leaves history() holding only the entry passed in; the new command is not appended
    // by the dialog.
    EXPECT_EQ(dlg.history(), QStringList{QStringLiteral("make")});
}

TEST(AssocForm, OkBrowseCancelAndEscape)
{
    // Each case names the action for SCOPED_TRACE, drives a fresh dialog and gives the result
    // expected once it closes.
    struct Case {
        const char* what;
        std::function<void(TAssocForm&)> act;
        QString expected;
    } cases[] = {
        {"Ok keeps the program", [](TAssocForm& d) { QTest::keyClick(d.Edit1, Qt::Key_Return); },
         QStringLiteral("/usr/share/applications/x.desktop")},
        {"Browse fills the box", [](TAssocForm& d) {
             // browse is a replaceable callback, so the button fills the edit from the returned
             // path without opening a real file chooser.
             d.browse = [] { return QStringLiteral("/opt/My Viewer/viewer"); };
             d.browseButton->click();
             d.okButton->click();
         }, QStringLiteral("/opt/My Viewer/viewer")},
        {"typed", [](TAssocForm& d) {
             // Selecting all first makes the typed keys replace the preset program rather than
             // append to it.
             d.Edit1->selectAll();
             QTest::keyClicks(d.Edit1, QStringLiteral("/usr/bin/Gedit"));
             // Key_Enter (keypad) must accept just as Key_Return does in the first case.
             QTest::keyClick(d.Edit1, Qt::Key_Enter);
         }, QStringLiteral("/usr/bin/Gedit")},
        {"Cancel", [](TAssocForm& d) { d.cancelButton->click(); }, QString()},
        {"Escape", [](TAssocForm& d) { QTest::keyClick(d.Edit1, Qt::Key_Escape); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAssocForm dlg(nullptr, QStringLiteral(".TXT (plain text document, text/plain)"),
                       QStringLiteral("/usr/share/applications/x.desktop"));
        showAndWait(dlg);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("File Associations"));
        EXPECT_EQ(dlg.typeLabel->text(), QStringLiteral(".TXT (plain text document, text/plain)"));
        // The program box shares the 255-character limit of the command boxes.
        EXPECT_EQ(dlg.Edit1->maxLength(), 255);
        c.act(dlg);
        EXPECT_EQ(dlg.result(), c.expected);
        EXPECT_FALSE(dlg.isVisible());
    }
}

// "Open with": the type's applications, then "Other application..." which
// lists every application under a filter box; keys only.
TEST(OpenWithForm, TypeApplicationsThenEveryApplicationFilteredByKeys)
{
    // The third field marks the type's default application; it is shown with " (default)"
    // appended.
    const QList<platform::AppChoice> forType = {{QStringLiteral("ed.desktop"), QStringLiteral("Editor"), true},
                                                {QStringLiteral("pad.desktop"), QStringLiteral("Notepad"), false}};
    const QList<platform::AppChoice> all = {{QStringLiteral("calc.desktop"), QStringLiteral("Calculator"), false},
                                            {QStringLiteral("ed.desktop"), QStringLiteral("Editor"), false},
                                            {QStringLiteral("gimp.desktop"), QStringLiteral("GNU Image Program"), false},
                                            {QStringLiteral("pad.desktop"), QStringLiteral("Notepad"), false},
                                            {QStringLiteral("img.desktop"), QStringLiteral("Image Viewer"), false}};
    // Collects the texts of the visible rows in order, which is what the filter changes.
    const auto rows = [](const TOpenWithForm& d) {
        QStringList out;
        for (int i = 0; i < d.appList->count(); ++i)
            out << d.appList->item(i)->text();
        return out;
    };
    {
        TOpenWithForm dlg(nullptr, QStringLiteral("Open notes.txt with:"), forType, all);
        showAndWait(dlg);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Open with"));
        EXPECT_EQ(dlg.headingLabel->text(), QStringLiteral("Open notes.txt with:"));
        EXPECT_EQ(rows(dlg), (QStringList{QStringLiteral("Editor (default)"), QStringLiteral("Notepad"),
                                          QStringLiteral("Other application...")}));
        EXPECT_FALSE(dlg.filterEdit->isVisible());
        // Down twice to "Other application...", Enter: every application.
        QTest::keyClick(dlg.windowHandle(), Qt::Key_Down);
        QTest::keyClick(dlg.windowHandle(), Qt::Key_Down);
        // Enter on "Other application..." swaps the list for all applications instead of
        // accepting.
        QTest::keyClick(dlg.windowHandle(), Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.showingAll());
        EXPECT_TRUE(dlg.filterEdit->isVisible());
        EXPECT_TRUE(dlg.filterEdit->hasFocus());
        // All five applications, without the "(default)" suffix or an "Other application..." row,
        // since every entry of all has the flag false.
        EXPECT_EQ(rows(dlg).size(), 5);
        // The filter box owns the keys: "ima" leaves the image programs.
        typeText(dlg.windowHandle(), QStringLiteral("ima"));
        EXPECT_EQ(dlg.filterEdit->text(), QStringLiteral("ima"));
        EXPECT_EQ(rows(dlg), (QStringList{QStringLiteral("GNU Image Program"), QStringLiteral("Image Viewer")}));
        // Down goes from the focused filter box to the list and moves to the second remaining row,
        // which is why "img.desktop" is chosen.
        QTest::keyClick(dlg.windowHandle(), Qt::Key_Down);
        QTest::keyClick(dlg.windowHandle(), Qt::Key_U, Qt::AltModifier);   // "&Use as default for this type"
        // The mnemonic triggers an animated click, so the check box changes only after a delay;
        // polling for up to two seconds waits for it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.defaultBox->isChecked(); }, 2000));   // an animated click
        QTest::keyClick(dlg.windowHandle(), Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
        EXPECT_EQ(dlg.chosenApp(), QStringLiteral("img.desktop"));
        EXPECT_TRUE(dlg.makeDefault());
        // Choosing from the list leaves the typed command empty.
        EXPECT_EQ(dlg.command(), QString());
    }
    {
        // No application for the type: every application at once; a typed
        // command wins over the list.
        TOpenWithForm dlg(nullptr, QStringLiteral("There is no application associated with this filename"), {}, all);
        showAndWait(dlg);
        EXPECT_TRUE(dlg.showingAll());
        EXPECT_EQ(rows(dlg).size(), 5);
        dlg.commandEdit->setFocus();
        typeText(dlg.windowHandle(), QStringLiteral("hexdump -C"));
        QTest::keyClick(dlg.windowHandle(), Qt::Key_Return);
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
        EXPECT_EQ(dlg.command(), QStringLiteral("hexdump -C"));
        // A typed command is returned alone: no application is chosen and the default flag stays
        // clear.
        EXPECT_EQ(dlg.chosenApp(), QString());
        EXPECT_FALSE(dlg.makeDefault());
    }
    {
        TOpenWithForm dlg(nullptr, QStringLiteral("Open x with:"), forType, all);
        showAndWait(dlg);
        QTest::keyClick(dlg.windowHandle(), Qt::Key_Escape);
        EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
    }
}

// No text the user did not type: the history is offered in the list, never
// completed inline into the box (typing "echo " then Alt+F and Enter must not
// run the tail of an earlier "echo ... > file").
TEST(CommandLineForm, NoInlineCompletionFromTheHistory)
{
    // The second entry differs from the first only in case, to catch completion that ignores case.
    const QStringList history = {QStringLiteral("echo old > log.txt"), QStringLiteral("Echo other")};
    struct Case {
        const char* what;
        QString typed;
        bool altF;
        QString expected;
    };
    const QList<Case> cases = {
        {"a prefix, then Alt+F", QStringLiteral("echo "), true, QStringLiteral("echo \"My Notes.TXT\" ")},
        {"a prefix alone", QStringLiteral("echo"), false, QStringLiteral("echo")},
        {"another case", QStringLiteral("ECHO o"), false, QStringLiteral("ECHO o")},
    };
    // Both forms are driven through the CommandLineForm base, which provides ComboBox1 and
    // result().
    for (bool dosBox : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (dosBox ? " (command box)" : " (parameters)"));
            std::unique_ptr<CommandLineForm> dlg;
            if (dosBox)
                dlg = std::make_unique<TDosCommandForm>(nullptr, history, sampleInsertions(), false, [] {});
            else
                dlg = std::make_unique<TParamsForm>(nullptr, history, sampleInsertions());
            showAndWait(*dlg);
            typeText(dlg->windowHandle(), c.typed);
            // The edit must hold exactly what was typed, with nothing from the history completed
            // after the caret.
            EXPECT_EQ(dlg->ComboBox1->lineEdit()->text(), c.typed);
            if (c.altF)
                QTest::keyClick(dlg->windowHandle(), Qt::Key_F, Qt::AltModifier);
            QTest::keyClick(dlg->windowHandle(), Qt::Key_Return);
            EXPECT_FALSE(dlg->isVisible());
            // Had "echo" been completed to "echo old > log.txt", Alt+F and Enter would have
            // produced a different command.
            EXPECT_EQ(dlg->result(), c.expected);
        }
    }
}

// The whole program's command surface: every subsystem's commands reach the
// main window's keys, buttons and menu.
#include "app/wiring.h"

#include "encrypt/accounts.h"
#include "encrypt/encrypt.h"
#include "mainform/mainwindow.h"
#include "mainform/panelview.h"
#include "support/programwindow.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace zx;
using zx::test::ScriptedUserInterface;
using zx::test::waitUntil;
using zx::test::writeFile;

namespace {

// Fixture that gets a fresh temporary directory holding two small files, with the whole program
// started over it; w, tmp, ui and settings are not declared here, so they come from ProgramWindow.
struct Program : ::testing::Test, zx::test::ProgramWindow {
    void SetUp() override
    {
        // The two names are looked up in panel 1 by the tests, and the contents of apple.txt are
        // compared byte for byte after the encrypt and decrypt round trip.
        writeFile(tmp.path() + QStringLiteral("/apple.txt"), "apple pie");
        writeFile(tmp.path() + QStringLiteral("/plum.txt"), "plums");
        // startProgram reports failures through assertions, so a failed start shows up only as a
        // fatal failure on the test.
        startProgram(tmp.path());
        // After a fatal failure in SetUp, gtest skips the test body, so no test runs against a
        // window that never came up.
        if (HasFatalFailure())
            return;
    }
    // Rebuilt from the model on every call, so the waitUntil predicates see each new listing of
    // panel 1 rather than a stale copy.
    QStringList names() const
    {
        QStringList out;
        for (const Entry& e : w->model(1).entries)
            out << e.name();
        return out;
    }
    // Right-clicks a row of panel 1 and, through menuHook, triggers the menu action with this
    // caption; the hook fails the test if the action is missing or disabled.
    void runMenuItem(int row, const QString& caption)
    {
        // The hook captures caption by reference, so it has to run during the click below, while
        // this call is still on the stack.
        w->menuHook = [&](QMenu* m) {
            QAction* a = zx::test::findMenuAction(m, caption);
            ASSERT_TRUE(a) << caption.toStdString();
            ASSERT_TRUE(a->isEnabled()) << caption.toStdString();
            a->trigger();
        };
        // The click goes 60 pixels into the viewport, at the vertical centre of the row's
        // rectangle, so it lands on that row and its menu opens.
        const QRect r = w->getlistbox(1)->rowRect(row);
        QTest::mouseClick(w->getlistbox(1)->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(60, r.center().y()));
    }
};

}  // namespace

// Every id in this list must be registered as a command; the id is streamed into the failure so
// the one that is missing can be seen.
TEST_F(Program, EveryMenuCommandOfTheEncryptionSubmenuIsAvailable)
{
    for (const char* id : {"encrypt", "encryptnames", "decrypt", "changepassword", "logout", "copypath", "recyclebin"})
        EXPECT_TRUE(w->hasCommand(QString::fromLatin1(id))) << id;
}

// Encrypt and Decrypt are run from the context menu, and the panel must re-list after each of them
// without being refreshed by hand.
TEST_F(Program, EncryptAndDecryptFromTheMenuReListThePanel)
{
    // Stores the account ann with a password run through cryptstring, so the scripted answer to
    // the password question below matches a known account.
    ASSERT_TRUE(encrypt::writeINIfile(QStringLiteral("ann"), encrypt::cryptstring(QStringLiteral("secret1"), true)));
    const int apple = w->model(1).myindexof(QStringLiteral("apple.txt"), true);
    ASSERT_GE(apple, 0);
    w->model(1).current = apple;
    // Scripted answer to the password question: field 0 takes the user name, field 1 the password,
    // and returning 0 picks the first button.
    ui.expectAsk(QStringLiteral("password"), [](Question& q) {
        q.fields[0].value = QStringLiteral("ann");
        q.fields[1].value = QStringLiteral("secret1");
        return 0;
    });
    runMenuItem(apple, QStringLiteral("Encrypt"));
    // The panel changes only some time after the click, so its names are polled for up to 10000 ms
    // until the encrypted name appears.
    const bool encrypted = waitUntil([&] { return names().contains(QStringLiteral("apple.txt.scrp")); }, 10000);
    ASSERT_TRUE(encrypted);
    EXPECT_FALSE(names().contains(QStringLiteral("apple.txt")));
    EXPECT_EQ(settings.lastUserName, QStringLiteral("ann"));   // kept for the next run
    // The index is looked up again because the listing changed after the encryption, so the old
    // index of apple.txt may no longer point at the same entry.
    const int enc = w->model(1).myindexof(QStringLiteral("apple.txt.scrp"), true);
    w->model(1).current = enc;
    // No question is scripted for Decrypt, so this call goes through without asking for the
    // password again.
    runMenuItem(enc, QStringLiteral("Decrypt"));
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("apple.txt")); }, 10000));
    // The decrypted file must hold exactly the bytes written in SetUp.
    EXPECT_EQ(zx::test::readFile(tmp.path() + QStringLiteral("/apple.txt")), QByteArray("apple pie"));
}


TEST_F(Program, TreeAndFindCommandsAreWired)
{
    for (const char* id : {"tree", "treenextfree", "find", "findroot"})
        EXPECT_TRUE(w->hasCommand(QString::fromLatin1(id))) << id;
    // The status bar must have a tree button, and it must be enabled.
    EXPECT_TRUE(w->statusButton(QStringLiteral("tree"))->isEnabled());
    // f opens the find window over the active panel's directory.
    QTest::keyClick(w->getlistbox(1), 'f');
    QWidget* found = nullptr;
    // Scans the top-level windows on each poll and keeps the last visible one whose title starts
    // with the search prefix.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->windowTitle().startsWith(QStringLiteral("Searching: ")))
                found = t;
        return found != nullptr;
    }));
    // The title ends with the directory of the active panel, which is the temporary directory the
    // program was started in.
    EXPECT_EQ(found->windowTitle(), QStringLiteral("Searching: ") + tmp.path());
    // Closed here so the search window does not outlive the test.
    found->close();
}

TEST_F(Program, CopyDeleteRenameAndMakeDirectoryFromTheKeys)
{
    // A destination directory is opened in panel 2, and the test waits until its listing has
    // finished and shows dest, so the copy has a target panel to land in.
    const QString dest = tmp.path() + QStringLiteral("/dest");
    QDir().mkpath(dest);
    w->opendrive(w->driveLetterOf(dest), dest, 2);
    ASSERT_TRUE(waitUntil([&] { return !w->listingPending(2) && w->model(2).st.dir == dest; }));
    w->setactive(2, 1);
    // A command passes if its status button is enabled or, when it has no button, if it is at
    // least registered as a command.
    for (const char* id : {"copy", "move", "delete", "recycle", "rename", "makedir"})
        EXPECT_TRUE(w->statusButton(QString::fromLatin1(id)) ? w->statusButton(QString::fromLatin1(id))->isEnabled()
                                                               : w->hasCommand(QString::fromLatin1(id)))
            << id;
    // Puts the bar on an entry by name; myindexof gives a negative index for a name that is not
    // listed, which fails the assertion.
    auto select = [&](const char* name) {
        w->model(1).current = w->model(1).myindexof(QString::fromLatin1(name), true);
        ASSERT_GE(w->model(1).current, 0) << name;
    };

    // c: the drive of the next panel is offered; the panel showing it receives the copy.
    select("apple.txt");
    ui.expectAsk(QStringLiteral("copytodrive"), 0);
    QTest::keyClick(w->getlistbox(1), 'c');
    // Two waits: first for the file to appear on disk, then for panel 2 to re-list and show it,
    // since the listing comes after the copy.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(dest + QStringLiteral("/apple.txt")); }));
    ASSERT_TRUE(waitUntil([&] { return w->model(2).myindexof(QStringLiteral("apple.txt"), true) >= 0; }));
    EXPECT_EQ(zx::test::readFile(dest + QStringLiteral("/apple.txt")), QByteArray("apple pie"));

    // d: the delete question, Yes.
    select("plum.txt");
    ui.expectAsk(QStringLiteral("delete"), 0);
    QTest::keyClick(w->getlistbox(1), 'd');
    // The file must be gone from disk, and then from panel 1's listing as well.
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(tmp.path() + QStringLiteral("/plum.txt")); }));
    ASSERT_TRUE(waitUntil([&] { return w->model(1).myindexof(QStringLiteral("plum.txt"), true) < 0; }));

    // r: the rename box over the row; Enter renames.
    select("apple.txt");
    // Types a name into the in-place box that key opened and presses Enter.
    auto typeIntoBox = [&](char key, const QString& name) {
        // Each poll starts from nullptr and keeps the last visible line edit among the window's
        // children; the in-place box is expected to be the only visible one.
        QTest::keyClick(w->getlistbox(1), key);
        QLineEdit* box = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            box = nullptr;
            for (QLineEdit* e : w->findChildren<QLineEdit*>())
                if (e->isVisible())
                    box = e;
            return box != nullptr;
        }));
        // Everything in the box is selected first, so the typed name replaces whatever text the
        // box proposed.
        box->selectAll();
        QTest::keyClicks(box, name);
        QTest::keyClick(box, Qt::Key_Return);
    };
    // After this, apple.txt no longer exists, and only its new name is left in the directory.
    typeIntoBox('r', QStringLiteral("Quince.txt"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(tmp.path() + QStringLiteral("/Quince.txt")); }));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/apple.txt")));

    // m: a new directory named in the same box.
    typeIntoBox('m', QStringLiteral("made"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(tmp.path() + QStringLiteral("/made")).isDir(); }));
    // Every scripted answer must have been used, so no expected question was skipped.
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// ---- the built-in editor: e, Ctrl+E and "ZX Edit", and quitting with changed text

namespace {

// Returns the visible top-level windows whose titles start with the editor's prefix, in the order
// topLevelWidgets gives them.
QList<QWidget*> editorWindows()
{
    QList<QWidget*> out;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible() && t->windowTitle().startsWith(QStringLiteral("Quick Memo")))
            out << t;
    return out;
}

}  // namespace

TEST_F(Program, EditorOpensFromKeysAndMenuAndIsAskedAtQuit)
{
    const int apple = w->model(1).myindexof(QStringLiteral("apple.txt"), true);
    ASSERT_GE(apple, 0);
    w->model(1).current = apple;
    // e opens the editor on the file under the bar, and its title carries the file's full path.
    QTest::keyClick(w->getlistbox(1), 'e');
    ASSERT_TRUE(waitUntil([] { return editorWindows().size() == 1; }));
    EXPECT_EQ(editorWindows()[0]->windowTitle(), QStringLiteral("Quick Memo - ") + tmp.path() + QStringLiteral("/apple.txt"));

    // Ctrl+E and the menu item each open one more editor, so the count goes from 1 to 2 and then
    // to 3.
    QTest::keyClick(w->getlistbox(1), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([] { return editorWindows().size() == 2; }));
    runMenuItem(apple, QStringLiteral("New file (Ctrl+E)"));
    ASSERT_TRUE(waitUntil([] { return editorWindows().size() == 3; }));

    // Changed text in the oldest editor: quitting closes the unchanged ones,
    // newest first, and asks about it; Cancel keeps it and the program open.
    QWidget* appleEditor = nullptr;
    for (QWidget* e : editorWindows())
        if (e->windowTitle().endsWith(QStringLiteral("/apple.txt")))
            appleEditor = e;
    ASSERT_TRUE(appleEditor);
    // The text area is found by its object name; inserting text marks the editor's contents as
    // changed.
    auto* edit = appleEditor->findChild<QTextEdit*>(QStringLiteral("redit"));
    ASSERT_TRUE(edit);
    edit->insertPlainText(QStringLiteral("more "));
    // Answer 2 is the Cancel of the comment above: the quit stops, so the main window has to stay
    // visible.
    ui.expectAsk(QStringLiteral("memosave"), 2);
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(ui.shown(QStringLiteral("Text has been changed.  Save changes?")));
    // The two unchanged editors close during the refused quit, so only the changed editor on
    // apple.txt is left.
    ASSERT_TRUE(waitUntil([] { return editorWindows().size() == 1; }));
    EXPECT_EQ(editorWindows()[0], appleEditor);
    // No: the editor closes and the program quits.
    ui.expectAsk(QStringLiteral("memosave"), 1);
    w->close();
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(waitUntil([] { return editorWindows().isEmpty(); }));
    // The file still holds its text from SetUp, because the changes in the editor were never
    // saved.
    EXPECT_EQ(zx::test::readFile(tmp.path() + QStringLiteral("/apple.txt")), QByteArray("apple pie"));
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// Quitting while files are encrypted: the refusal comes before any editor is
// asked about (and none is closed), and the program quits, as the message
// says, once the encryption is done; only then is the changed text asked about.
TEST_F(Program, QuitDuringEncryptionRefusesFirstThenQuitsWhenDone)
{
    // The same account as in the encryption test, so the password answer below is accepted.
    ASSERT_TRUE(encrypt::writeINIfile(QStringLiteral("ann"), encrypt::cryptstring(QStringLiteral("secret1"), true)));
    const int plum = w->model(1).myindexof(QStringLiteral("plum.txt"), true);
    ASSERT_GE(plum, 0);
    w->model(1).current = plum;
    // A changed editor is opened on plum.txt first, so the quit has an editor it could ask about.
    QTest::keyClick(w->getlistbox(1), 'e');
    ASSERT_TRUE(waitUntil([] { return editorWindows().size() == 1; }));
    QWidget* editor = editorWindows()[0];
    auto* edit = editor->findChild<QTextEdit*>(QStringLiteral("redit"));
    ASSERT_TRUE(edit);
    edit->insertPlainText(QStringLiteral("more "));

    const int apple = w->model(1).myindexof(QStringLiteral("apple.txt"), true);
    w->model(1).current = apple;
    ui.expectAsk(QStringLiteral("password"), [](Question& q) {
        q.fields[0].value = QStringLiteral("ann");
        q.fields[1].value = QStringLiteral("secret1");
        return 0;
    });
    // The quit is asked while the "Encrypting data" notice is up, that is
    // while the command runs.
    bool quitTried = false, stillOpenAfterQuit = false, editorKept = false;
    // With an interval of 0 the timer fires on every pass of the event loop, including the passes
    // made while the encryption command runs. It closes the window once, on the first pass that
    // finds a visible top-level window whose first QLabel reads "Encrypting data".
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* t : QApplication::topLevelWidgets()) {
            const auto* l = t->findChild<QLabel*>();
            // quitTried makes sure the close is tried only once, however many more passes the
            // timer gets before it is stopped.
            if (!quitTried && t->isVisible() && l && l->text() == QStringLiteral("Encrypting data")) {
                quitTried = true;
                w->close();
                // The window's visibility and the editor's are read right after close() returns,
                // before the encryption has finished.
                stillOpenAfterQuit = w->isVisible();
                editorKept = editor->isVisible();
                poll.stop();
            }
        }
    });
    poll.start();
    // Answer 1, No, so plum.txt keeps its contents on disk.
    ui.expectAsk(QStringLiteral("memosave"), 1);   // asked only after the encryption: No
    // quitTried is checked right after this call returns, so the notice must have shown up while
    // the click was still being handled.
    runMenuItem(apple, QStringLiteral("Encrypt"));
    ASSERT_TRUE(quitTried);
    EXPECT_TRUE(stillOpenAfterQuit);
    EXPECT_TRUE(editorKept) << "an editor was closed although the quit was refused";
    EXPECT_TRUE(ui.shown(QStringLiteral("Files are still being encrypted or decrypted. Zarvex closes when that is done.")));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/apple.txt.scrp")));
    // Done: the program closes by itself, asking about the changed text last.
    ASSERT_TRUE(waitUntil([&] { return !w->isVisible(); }, 10000));
    EXPECT_TRUE(ui.shown(QStringLiteral("Text has been changed.  Save changes?")));
    EXPECT_EQ(ui.pendingAnswers(), 0);
    // The No answer left plum.txt as it was written in SetUp.
    EXPECT_EQ(zx::test::readFile(tmp.path() + QStringLiteral("/plum.txt")), QByteArray("plums"));
}

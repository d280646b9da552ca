// The keyboard as a user types: real key events (with Shift, Ctrl, Caps Lock
// and accented text) go to whatever widget has the focus, as a keyboard
// delivers them, through the whole program. The in-place name box for rename
// and make directory owns every key while it is open.
#include "app/wiring.h"

#include "fileops/fileops.h"
#include "mainform/mainwindow.h"
#include "mainform/panelview.h"
#include "support/programwindow.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zx;
using zx::test::ScriptedUserInterface;
using zx::test::waitUntil;
using zx::test::writeFile;

namespace {

// The fixture is a gtest test and a ProgramWindow at once; w, tmp, ui, settings and startProgram,
// used throughout, come from ProgramWindow.
struct Keyboard : ::testing::Test, zx::test::ProgramWindow {
    void SetUp() override
    {
        // Panel 1 starts on tmp with three files and the directory sub, which holds b2.txt for the
        // test that renames inside a subdirectory.
        for (const char* n : {"apple.txt", "Ideas.md", "plum.txt"})
            writeFile(tmp.path() + QLatin1Char('/') + QLatin1String(n), "x");
        QDir(tmp.path()).mkdir(QStringLiteral("sub"));
        writeFile(tmp.path() + QStringLiteral("/sub/b2.txt"), "b2");
        startProgram(tmp.path());
        // Keys go to QApplication::focusWidget(), so the window is made active and the test waits
        // for that before sending any key.
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // More than three rows means the listing is done and shows the entries made above, so no
        // test selects in a half-filled list.
        ASSERT_TRUE(waitUntil([&] { return !w->listingPending(1) && w->model(1).count() > 3; }));
    }
    // Each test must use up every answer it queued with expectAsk.
    void TearDown() override { EXPECT_EQ(ui.pendingAnswers(), 0); }

    // The widget a keyboard would deliver to.
    QWidget* target() const
    {
        QWidget* f = QApplication::focusWidget();
        // With nothing focused, keys go to the main window, never to a null pointer.
        return f ? f : w.get();
    }
    // The target is looked up on every call, so a key after a focus change reaches the new focus
    // widget.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(target(), k, mods); }
    // A character as the keyboard sends it (text and key code).
    void type(const QString& text)
    {
        // Only ASCII letters, space, period and minus get a real key code: 'C' becomes Key_A + 2 =
        // Key_C, while 'é' or '2' send Key_unknown but still carry their text, which a line edit
        // inserts.
        for (QChar c : text) {
            const bool upper = c.isUpper();
            const int code = c.isLetter() && c.unicode() < 128 ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                             : c == QLatin1Char(' ')            ? Qt::Key_Space
                             : c == QLatin1Char('.')            ? Qt::Key_Period
                             : c == QLatin1Char('-')            ? Qt::Key_Minus
                                                                : Qt::Key_unknown;
            // An upper-case character gets Shift only while capsLock is off, as a real keyboard
            // would send it; with Caps Lock on, "AB" arrives without any modifier.
            QTest::sendKeyEvent(QTest::Click, target(), Qt::Key(code), QString(c),
                                upper && !capsLock ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }
    // QTest does not track a lock state; this flag is the fixture's own record of it, and type()
    // reads it.
    bool capsLock = false;
    void toggleCapsLock()
    {
        // The widget sees the Caps Lock key itself before the flag flips.
        key(Qt::Key_CapsLock);
        capsLock = !capsLock;
    }
    // A lone modifier pressed and let go.
    void tapModifier(Qt::Key k)
    {
        // Press and release are sent separately with no other key between them, so the widget sees
        // a lone modifier, not a shortcut.
        QTest::keyPress(target(), k);
        QTest::keyRelease(target(), k);
    }
    // Index of an entry by its name on disk; -1 when not listed.
    int indexOf(const QString& name) const
    {
        // Matches the on-disk name in entries[].real of panel 1, row by row.
        const PanelModel& m = w->model(1);
        for (int i = 0; i < m.count(); ++i)
            if (m.entries[i].real == name)
                return i;
        return -1;
    }
    void select(const QString& name)
    {
        const int i = indexOf(name);
        // A failed ASSERT here leaves only select(); the calling test goes on, with the missing
        // name in the message.
        ASSERT_GE(i, 0) << qPrintable(name);
        // Setting current and refreshing the view puts the cursor on the entry, so the next key
        // acts on it.
        w->model(1).current = i;
        w->getlistbox(1)->refreshView();
    }
    QLineEdit* box() const
    {
        // The first visible line edit among the window's children is taken to be the name box;
        // null means no box is open.
        for (QLineEdit* e : w->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    bool exists(const QString& name) const { return QFileInfo::exists(tmp.path() + QLatin1Char('/') + name); }
    QStringList onDisk() const
    {
        // QDir::Name sorts case-sensitively, so "Ideas.md" comes before "apple.txt"; the list
        // compared further down depends on that order.
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};

}  // namespace

// Each case: r on apple.txt, then the keys, then Enter.
TEST_F(Keyboard, TheRenameBoxOwnsEveryKeyUntilEnter)
{
    // Computed before any key, for the Ctrl+D case's expected name.
    const QString today = dateForName(QDate::currentDate());
    struct Case {
        const char* what;
        std::function<void(Keyboard&)> keys;
        QString expected;
    };
    // The cases run in order on one file, each renaming what the previous one made: apple.txt,
    // abCde, idées-ça.md, ABc, "Amid ", qdbc, then today's date.
    const QList<Case> cases = {
        {"Shift+C between small letters", [](Keyboard& k) {
             // Ctrl+A selects the old name, so the typed text replaces it.
             k.key(Qt::Key_A, Qt::ControlModifier);
             k.type(QStringLiteral("ab"));
             k.type(QStringLiteral("C"));   // Shift pressed, then C
             k.type(QStringLiteral("de"));
         }, QStringLiteral("abCde")},
        {"Ctrl+A, then accented text", [](Keyboard& k) {
             k.key(Qt::Key_A, Qt::ControlModifier);
             k.type(QStringLiteral("idées-ça.md"));
         }, QStringLiteral("idées-ça.md")},
        {"Shift and Ctrl alone, Caps Lock", [](Keyboard& k) {
             // A lone Shift or Ctrl must neither close the box nor insert anything.
             k.tapModifier(Qt::Key_Shift);
             k.tapModifier(Qt::Key_Control);
             k.key(Qt::Key_A, Qt::ControlModifier);
             k.toggleCapsLock();
             k.type(QStringLiteral("AB"));
             k.toggleCapsLock();
             k.type(QStringLiteral("c"));
         }, QStringLiteral("ABc")},
        {"Home, End, arrows, Page and function keys, Space", [](Keyboard& k) {
             k.key(Qt::Key_A, Qt::ControlModifier);
             k.type(QStringLiteral("mid"));
             // Traced: "mid", Home, "A" gives "Amid"; Shift+Left selects the final d and Right
             // only drops the selection; Space and z give "Amid z", Backspace leaves "Amid " with
             // its trailing space.
             k.key(Qt::Key_Home);
             k.type(QStringLiteral("A"));
             k.key(Qt::Key_End);
             k.key(Qt::Key_Up);
             k.key(Qt::Key_Down);
             k.key(Qt::Key_PageUp);
             k.key(Qt::Key_PageDown);
             k.key(Qt::Key_F5);
             k.key(Qt::Key_Left, Qt::ShiftModifier);
             k.key(Qt::Key_Right);
             k.key(Qt::Key_Space);
             k.type(QStringLiteral("z"));
             k.key(Qt::Key_Backspace);
         }, QStringLiteral("Amid ")},
        {"Alt with the letters of the buttons", [](Keyboard& k) {
             k.key(Qt::Key_A, Qt::ControlModifier);
             k.type(QStringLiteral("q"));
             k.key(Qt::Key_D, Qt::AltModifier);
             k.key(Qt::Key_B, Qt::AltModifier);
             k.key(Qt::Key_C, Qt::AltModifier);
         }, QStringLiteral("qdbc")},   // typed as the line edit takes them; no button ran
        {"Ctrl+D inserts the date", [](Keyboard& k) {
             k.key(Qt::Key_A, Qt::ControlModifier);
             // Ctrl+D replaces the selected name with the date text from dateForName.
             k.key(Qt::Key_D, Qt::ControlModifier);
         }, today},
    };
    QString current = QStringLiteral("apple.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row is found afresh by the name the previous case left.
        select(current);
        key(Qt::Key_R);
        ASSERT_TRUE(box()) << c.what;
        // The box must take the focus at once, or the case's keys would go to the panel.
        ASSERT_TRUE(box()->hasFocus());
        c.keys(*this);
        ASSERT_TRUE(box()) << "the box closed before Enter";
        key(Qt::Key_Return);
        // The rename and the relisting are waited for; on timeout the directory's contents are
        // printed.
        ASSERT_TRUE(waitUntil([&] { return exists(c.expected); })) << qPrintable(onDisk().join(QLatin1Char(' ')));
        EXPECT_FALSE(exists(current));
        EXPECT_TRUE(exists(QStringLiteral("Ideas.md")));
        EXPECT_TRUE(exists(QStringLiteral("plum.txt")));
        // The keys must have left no entry tagged in panel 1.
        EXPECT_EQ(w->model(1).numtagged(), 0);
        current = c.expected;
        // The next round's select() needs the new name in the list.
        ASSERT_TRUE(waitUntil([&] { return indexOf(current) >= 0; }));
    }
    // The scripted interface must have logged no message; value(0) gives an empty entry when the
    // log is empty.
    EXPECT_TRUE(ui.log().isEmpty()) << qPrintable(ui.log().value(0).text);
}

TEST_F(Keyboard, EscapeEndsTheBoxAndTheNameStays)
{
    select(QStringLiteral("apple.txt"));
    key(Qt::Key_R);
    ASSERT_TRUE(box());
    // No Ctrl+A here: the text typed into the box is thrown away by Escape.
    type(QStringLiteral("gone"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(box());
    EXPECT_TRUE(exists(QStringLiteral("apple.txt")));
    EXPECT_TRUE(w->isVisible());   // Escape in the box does not quit
}

// Tab, Shift+Tab and Ctrl+Tab are the box's keys too: the focus stays in
// the box, and the letters after them are the name, never panel commands
// (d after a Tab that left the box deleted the entry).
TEST_F(Keyboard, TabKeysStayInTheBox)
{
    struct Case {
        const char* what;
        Qt::Key opener;
        std::function<void(Keyboard&)> tab;
        QString typed;
    };
    const QList<Case> cases = {
        {"r, Tab", Qt::Key_R, [](Keyboard& k) { k.key(Qt::Key_Tab); }, QStringLiteral("draft")},
        {"r, Shift+Tab", Qt::Key_R, [](Keyboard& k) { k.key(Qt::Key_Backtab, Qt::ShiftModifier); },
         QStringLiteral("drafts")},
        {"r, Ctrl+Tab", Qt::Key_R, [](Keyboard& k) { k.key(Qt::Key_Tab, Qt::ControlModifier); },
         QStringLiteral("draftc")},
        {"r, Ctrl+Shift+Tab", Qt::Key_R,
         [](Keyboard& k) { k.key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); },
         QStringLiteral("draftcs")},
        {"m, Tab", Qt::Key_M, [](Keyboard& k) { k.key(Qt::Key_Tab); }, QStringLiteral("d")},
        {"m, Shift+Tab", Qt::Key_M, [](Keyboard& k) { k.key(Qt::Key_Backtab, Qt::ShiftModifier); },
         QStringLiteral("dm")},
    };
    // The r cases rename in a chain (apple.txt, draft, drafts, draftc, draftcs); the m cases add
    // the directories d and dm.
    QString current = QStringLiteral("apple.txt");
    QStringList expected = onDisk();
    expected.sort();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's relisting must finish before its result can be selected.
        ASSERT_TRUE(waitUntil([&] { return !w->listingPending(1) && indexOf(current) >= 0; }));
        select(current);
        key(c.opener);
        ASSERT_TRUE(box());
        c.tab(*this);
        ASSERT_TRUE(box()) << "the box closed on the Tab key";
        EXPECT_TRUE(box()->hasFocus());
        // Ctrl+A also clears any text the make-directory box starts with.
        key(Qt::Key_A, Qt::ControlModifier);
        type(c.typed);
        key(Qt::Key_Return);
        // Only a rename takes the old name away; make directory just adds one.
        if (c.opener == Qt::Key_R)
            expected.removeOne(current);
        expected.append(c.typed);
        expected.sort();
        const auto sortedOnDisk = [&] {
            QStringList l = onDisk();
            l.sort();
            return l;
        };
        ASSERT_TRUE(waitUntil([&] { return sortedOnDisk() == expected; }))
            << qPrintable(onDisk().join(QLatin1Char(' ')));
        if (c.opener == Qt::Key_R)
            current = c.typed;
        // A typed name is a directory exactly when m opened the box.
        EXPECT_TRUE(QFileInfo(tmp.path() + QLatin1Char('/') + c.typed).isDir() == (c.opener == Qt::Key_M));
        // The next case opens a box only after this one has closed and the list is current.
        ASSERT_TRUE(waitUntil([&] { return !box() && !w->listingPending(1); }));
    }
    EXPECT_TRUE(ui.log().isEmpty()) << qPrintable(ui.log().value(0).text);
}

TEST_F(Keyboard, MakeDirectoryTakesTheWholeTypedName)
{
    for (const QString name : {QStringLiteral("Projects"), QStringLiteral("my Docs")}) {
        key(Qt::Key_M);
        ASSERT_TRUE(box());
        // No Ctrl+A: the typed name, space included as in "my Docs", must be the whole directory
        // name.
        type(name);
        key(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(tmp.path() + QLatin1Char('/') + name).isDir(); }))
            << qPrintable(onDisk().join(QLatin1Char(' ')));
        ASSERT_TRUE(waitUntil([&] { return !box() && !w->listingPending(1); }));
    }
    // No directory with that default name may be made besides the typed ones.
    EXPECT_FALSE(exists(QStringLiteral("New Folder")));
}

TEST_F(Keyboard, FocusFollowingAndReactivationLeaveTheBoxAlone)
{
    settings.mouseTrails = true;
    select(QStringLiteral("apple.txt"));
    key(Qt::Key_R);
    ASSERT_TRUE(box());
    // The mouse moving over another row of the list, and the window losing
    // and regaining activation, do not take the focus from the box.
    QWidget* vp = w->getlistbox(1)->viewport();
    const QRect row = w->getlistbox(1)->rowRect(0);
    // Two moves one pixel apart give the viewport a real movement ending on row 0.
    QTest::mouseMove(vp, row.center() + QPoint(0, 1));
    QTest::mouseMove(vp, row.center());
    QTest::qWait(700);   // longer than the hover selection delay
    // Only an ActivationChange event is sent; the window stays active.
    QEvent deact(QEvent::ActivationChange);
    QApplication::sendEvent(w.get(), &deact);
    ASSERT_TRUE(box());
    EXPECT_TRUE(box()->hasFocus());
    type(QStringLiteral("kept"));
    key(Qt::Key_Return);
    // Either name ends the wait, so a wrong result fails in the check below instead of by timeout;
    // "kept" shows the typed text replaced the whole selected name.
    ASSERT_TRUE(waitUntil([&] { return exists(QStringLiteral("applekept.txt")) || exists(QStringLiteral("kept")); }))
        << qPrintable(onDisk().join(QLatin1Char(' ')));
    EXPECT_TRUE(exists(QStringLiteral("kept")));
}

TEST_F(Keyboard, AClickElsewhereEndsTheBox)
{
    select(QStringLiteral("apple.txt"));
    key(Qt::Key_R);
    ASSERT_TRUE(box());
    type(QStringLiteral("other"));
    const QRect row = w->getlistbox(1)->rowRect(0);
    QTest::mouseClick(w->getlistbox(1)->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    // Checked at once after the click, with no wait.
    EXPECT_FALSE(box());
    EXPECT_TRUE(exists(QStringLiteral("apple.txt")));
    EXPECT_FALSE(exists(QStringLiteral("other")));
}

// Each panel-changing action while the box is open on sub/b2.txt closes the
// box; Enter afterwards renames nothing.
TEST_F(Keyboard, EveryPanelChangeClosesTheRenameBoxFirst)
{
    struct Case {
        const char* what;
        std::function<void(Keyboard&)> act;
    };
    const QList<Case> cases = {
        {"the Back button", [](Keyboard& k) {
             QTest::mouseClick(k.w->statusButton(QStringLiteral("back")), Qt::LeftButton);
         }},
        {"the Sort button", [](Keyboard& k) {
             // Queues the answer 2 for the question the Sort button asks; TearDown requires it to
             // be used.
             k.ui.expectAsk(QStringLiteral("sort"), 2);
             QTest::mouseClick(k.w->statusButton(QStringLiteral("sort")), Qt::LeftButton);
         }},
        {"the <Size> button", [](Keyboard& k) {
             QPushButton* b = k.w->statusButton(QStringLiteral("sizebutton"));
             QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(2, b->height() / 2));
         }},
        {"a drive tab", [](Keyboard& k) {
             QWidget* tabs = reinterpret_cast<QWidget*>(k.w->gettabcontrol(1));
             QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, QPoint(5, tabs->height() / 2));
         }},
        {"another panel's list", [](Keyboard& k) {
             QTest::mouseClick(k.w->getlistbox(2)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
         }},
        {"a listing asked by another window", [](Keyboard& k) { k.w->fillb(1, k.tmp.path(), false); }},
    };
    const QString sub = tmp.path() + QStringLiteral("/sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from panel 1 listing sub, checked through the model's dir.
        w->fillb(1, sub, false);
        ASSERT_TRUE(waitUntil([&] { return !w->listingPending(1) && w->model(1).st.dir == sub; }));
        select(QStringLiteral("b2.txt"));
        key(Qt::Key_R);
        ASSERT_TRUE(box());
        type(QStringLiteral("renamed"));
        c.act(*this);
        EXPECT_FALSE(box());
        // Gives any deferred closing time to happen before the fallback below.
        QTest::qWait(50);
        if (QLineEdit* b = box()) {   // even if it stayed, Enter must not rename a stranger
            QTest::mouseClick(b, Qt::LeftButton);
            key(Qt::Key_Return);
        }
        ASSERT_TRUE(waitUntil([&] { return !w->listingPending(1); }));
        // The top directory is exactly as SetUp made it and b2.txt is still in sub, so neither
        // name was renamed to "renamed".
        EXPECT_EQ(onDisk(), (QStringList{QStringLiteral("Ideas.md"), QStringLiteral("apple.txt"),
                                         QStringLiteral("plum.txt"), QStringLiteral("sub")}));
        EXPECT_TRUE(QFileInfo::exists(sub + QStringLiteral("/b2.txt")));
        w->setactive(w->activepanel(), 1);
    }
}

// The box renames the entry it was opened on even when the rows under it move.
TEST_F(Keyboard, TheRenameIsBoundToThePathItWasOpenedOn)
{
    // plum.txt is chosen so that the rows above it can move while the box is open.
    select(QStringLiteral("plum.txt"));
    key(Qt::Key_R);
    ASSERT_TRUE(box());
    key(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("pear.txt"));
    Entry e;
    e.setName(QStringLiteral("aaa-new.txt"), true);
    // The box's row now holds a different entry; Enter must still rename plum.txt.
    w->insertEntry(1, 0, e);   // every row moves down by one
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return exists(QStringLiteral("pear.txt")); })) << qPrintable(onDisk().join(QLatin1Char(' ')));
    EXPECT_FALSE(exists(QStringLiteral("plum.txt")));
    // The other files staying shows that no entry now sitting in plum.txt's old row was renamed.
    EXPECT_TRUE(exists(QStringLiteral("apple.txt")));
    EXPECT_TRUE(exists(QStringLiteral("Ideas.md")));
}

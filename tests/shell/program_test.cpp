// The shell commands behind the main window's keys, buttons and menu, on a
// fake desktop: e, Ctrl+E, v, n, Alt+Enter, Enter on a file, and the
// right-click items.
#include "app/wiring.h"
#include "mainform/mainwindow.h"
#include "mainform/panelview.h"
#include "shell/shellcommands.h"

#include "fakedesktop.h"
#include "support/programwindow.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

struct ShellProgram : ::testing::Test, zx::test::ProgramWindow {
    FakeDesktop desk;
    QString dir;

    void SetUp() override
    {
        dir = desk.root() + QStringLiteral("/Work Dir");
        writeFile(dir + QStringLiteral("/notes.txt"), "notes\n");
        writeFile(dir + QStringLiteral("/run me.sh"),
                  "#!/bin/sh\nexec '" + desk.addRecorder(QStringLiteral("prog")).toUtf8() + "' \"$@\"\n");
        QFile::setPermissions(dir + QStringLiteral("/run me.sh"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        desk.addApplication(QStringLiteral("zxtest-text.desktop"), QStringLiteral("texteditor"),
                            {QStringLiteral("text/plain")});
        desk.setDefault(QStringLiteral("text/plain"), QStringLiteral("zxtest-text.desktop"));
        qputenv("SHELL", "/bin/sh");
        startProgram(dir, [](MainWindowOptions& o) { o.settleMs = MainWindowOptions{}.settleMs; });
        if (HasFatalFailure())
            return;
        // The wait needs the panel's listing finished and more than two entries, so both files
        // written above must be counted before any test selects one.
        ASSERT_TRUE(waitUntil([&] { return !w->listingPending(1) && w->model(1).count() > 2; }));
    }
    void TearDown() override { stopProgram(); }
    void select(const QString& name)
    {
        // Panel 1 is the one started in the work folder; every selection in these tests goes
        // through it.
        PanelModel& m = w->model(1);
        m.current = m.myindexof(name, true);
        // A negative index means the name is not listed, so the test stops there instead of acting
        // on the wrong row.
        ASSERT_GE(m.current, 0) << name.toStdString();
        // The view is refreshed so that it shows the model's new current row before a key or click
        // acts on it.
        w->getlistbox(1)->refreshView();
    }
    // A key as the keyboard sends it, to the main window.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        // Letter keys pass their text as well as the key code, as a real keyboard does; Ctrl+E is
        // sent without text.
        QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key(k), text, mods);
    }
    QStringList messages()
    {
        // The predicate is never true, so this just waits 300 ms for any late message before
        // reading them.
        waitUntil([] { return false; }, 300);
        return ui.messages();
    }
};

}  // namespace

TEST_F(ShellProgram, KeysStartTheRightPrograms)
{
    // Enter on a file: the desktop's application for its type.
    select(QStringLiteral("notes.txt"));
    key(Qt::Key_Return);
    EXPECT_EQ(desk.waitForStart(QStringLiteral("texteditor")).args, QStringList{dir + QStringLiteral("/notes.txt")});

    // Alt+Enter: the parameters dialog; its line reaches the program split as a shell would.
    select(QStringLiteral("run me.sh"));
    ui.expectAsk(kAskParams, [](Question& q) {
        // The second field starts out as the selected name, quoted because of its space, with a
        // trailing space.
        EXPECT_EQ(q.fields.value(1).value, QStringLiteral("\"run me.sh\" "));
        q.fields[0].value = QStringLiteral("-n \"two words\" 'it''s'");
        return 0;
    });
    key(Qt::Key_Return, Qt::AltModifier);
    // The recorder is the program that "run me.sh" execs, so it gets the script's arguments and
    // working folder.
    Recorded r = desk.waitForStart(QStringLiteral("prog"));
    EXPECT_EQ(r.args, (QStringList{QStringLiteral("-n"), QStringLiteral("two words"), QStringLiteral("its")}));
    EXPECT_EQ(r.cwd, dir);

    // e and Ctrl+E: without an editor program the built-in editor opens the
    // file; with one, that program gets the file, or nothing for a new one.
    select(QStringLiteral("notes.txt"));
    key(Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
    QWidget* memo = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->windowTitle() == QStringLiteral("Quick Memo - ") + dir + QStringLiteral("/notes.txt"))
                memo = t;
        return memo != nullptr;
    }));
    // An empty list means the built-in editor opened without any error or notice.
    EXPECT_TRUE(messages().isEmpty());
    memo->close();
    // From here on, e starts this recorder instead of the built-in editor.
    settings.editorProgram = desk.addRecorder(QStringLiteral("editor"));
    key(Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
    EXPECT_EQ(desk.waitForStart(QStringLiteral("editor")).args, QStringList{dir + QStringLiteral("/notes.txt")});
    key(Qt::Key_E, Qt::ControlModifier);
    // Ctrl+E, the new-file key, starts the editor with no file at all.
    EXPECT_EQ(desk.waitForStart(QStringLiteral("editor")).args, QStringList());

    // v: the viewer program.
    settings.viewerProgram = desk.addRecorder(QStringLiteral("viewer"));
    key(Qt::Key_V, Qt::NoModifier, QStringLiteral("v"));
    EXPECT_EQ(desk.waitForStart(QStringLiteral("viewer")).args, QStringList{dir + QStringLiteral("/notes.txt")});

    // n: the command box runs the command in the terminal, in the panel's directory.
    desk.addRecorder(QStringLiteral("xterm"));
    // This setting shows up as the dialog's first check box, which the answer expects to be
    // unchecked.
    settings.pauseInDos = false;
    ui.expectAsk(kAskDosCommand, [](Question& q) {
        EXPECT_FALSE(q.checks.value(0).checked);
        q.fields[0].value = QStringLiteral("ls -l");
        return 0;
    });
    key(Qt::Key_N, Qt::NoModifier, QStringLiteral("n"));
    r = desk.waitForStart(QStringLiteral("xterm"));
    // The terminal runs the typed line through $SHELL, set to /bin/sh in SetUp, with -c.
    EXPECT_EQ(r.args, (QStringList{QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                   QStringLiteral("ls -l")}));
    EXPECT_EQ(r.cwd, dir);
    // Every answer queued with expectAsk has been used, so each dialog appeared.
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

TEST_F(ShellProgram, MenuItemsAndButtonsAreWired)
{
    // Each id has to be a command the window knows, whether it is reached from a key, a button or
    // the menu.
    for (const char* id : {"edit", "newfile", "view", "runparams", "dosbox", "elevated", "createassoc", "deleteassoc",
                           "desktopshortcut", "systemproperties", "addremove", "lookup", "explorer"})
        EXPECT_TRUE(w->hasCommand(QString::fromLatin1(id))) << id;
    EXPECT_TRUE(w->statusButton(QStringLiteral("edit"))->isEnabled());
    EXPECT_TRUE(w->statusButton(QStringLiteral("dosbox"))->isEnabled());

    // "Create desktop shortcut" from the right-click menu.
    select(QStringLiteral("notes.txt"));
    // The hook gets the context menu when it is shown and triggers the item directly, so no menu
    // interaction is needed.
    w->menuHook = [&](QMenu* m) {
        QAction* a = zx::test::findMenuAction(m, QLatin1String("Create desktop shortcut"));
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
    };
    const QRect row = w->getlistbox(1)->rowRect(w->model(1).current);
    // x = 60 and the row's vertical centre put the click on the current entry.
    QTest::mouseClick(w->getlistbox(1)->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(60, row.center().y()));
    // The shortcut is written in the desktop folder as the file's name with .desktop added.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(desk.desktopFolder() + QStringLiteral("/notes.txt.desktop")); }));
}

TEST_F(ShellProgram, SystemContextMenuHoldsTheDesktopsServiceActions)
{
    const QString act = desk.addRecorder(QStringLiteral("action"));
    // This is a service menu for text/plain with one action, which passes the selected files (%F)
    // to the recorder.
    writeFile(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kio/servicemenus/count.desktop"),
              "[Desktop Entry]\nType=Service\nMimeType=text/plain;\nActions=count\n"
              "[Desktop Action count]\nName=Count words\nExec=" + act.toUtf8() + " %F\n");
    // The helper right-clicks, records every top-level caption, and triggers "Count words" if the
    // "System context menu" submenu has it. It returns the captions and whether the action was
    // found.
    auto menuOf = [&](bool onEntry) {
        QStringList captions;
        QAction* count = nullptr;
        w->menuHook = [&](QMenu* m) {
            for (QAction* a : m->actions()) {
                captions << a->text();
                if (a->text() == QLatin1String("System context menu") && a->menu())
                    for (QAction* s : a->menu()->actions())
                        if (s->text() == QLatin1String("Count words"))
                            count = s;
            }
            if (count)
                count->trigger();
        };
        const QRect row = w->getlistbox(1)->rowRect(w->model(1).current);
        const QPoint at = onEntry ? QPoint(60, row.center().y())
                                  : QPoint(60, w->getlistbox(1)->viewport()->height() - 5);
        QTest::mouseClick(w->getlistbox(1)->viewport(), Qt::RightButton, Qt::NoModifier, at);
        return std::make_pair(captions, count != nullptr);
    };
    // A text file: the action is offered and runs on it.
    select(QStringLiteral("notes.txt"));
    auto [captions, offered] = menuOf(true);
    EXPECT_TRUE(offered);
    EXPECT_EQ(desk.waitForStart(QStringLiteral("action")).args, QStringList{dir + QStringLiteral("/notes.txt")});
    // An image: nothing applies, the item is left out.
    writeFile(dir + QStringLiteral("/photo.png"), QByteArray::fromHex("89504e470d0a1a0a"));
    // The panel is listed again so that the new file appears; the wait below makes sure it has.
    w->updatedrive(1);
    ASSERT_TRUE(waitUntil([&] { return w->model(1).myindexof(QStringLiteral("photo.png"), true) >= 0; }));
    select(QStringLiteral("photo.png"));
    std::tie(captions, offered) = menuOf(true);
    EXPECT_FALSE(offered);
    // With no action that applies, the submenu itself is left out, while "Open with" stays.
    EXPECT_FALSE(captions.contains(QStringLiteral("System context menu")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Open with")));
}

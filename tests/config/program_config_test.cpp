// The configuration, help, Quick Reference and About windows reached from the
// main window's keys and buttons, with the real wiring.
#include "app/wiring.h"

#include "config/configpages.h"
#include "config/help.h"
#include "config/skinengine.h"
#include "mainform/mainwindow.h"
#include "mainform/panelview.h"
#include "support/programwindow.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QIcon>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zx;
using zx::test::ScriptedUserInterface;
using zx::test::waitUntil;

namespace {

// Fixture joining the gtest test with the ProgramWindow helper; the tests use its members w,
// settings, ui and tmp, and its startProgram and openUserSettings, directly.
struct ProgramConfig : ::testing::Test, zx::test::ProgramWindow {
    void SetUp() override
    {
        // apple.txt gives panel 1 at least one row, which the rename and theme-icon tests pick out
        // by name.
        zx::test::writeFile(tmp.path() + QStringLiteral("/apple.txt"), "apple pie");
        // Portable mode is off here, and the settings checks below read the store that
        // openUserSettings returns.
        startProgram(tmp.path(), [](MainWindowOptions& o) { o.portablemode = false; });
        // A failed assertion inside startProgram leaves w unusable, so SetUp stops before the wait
        // below touches it.
        if (HasFatalFailure())
            return;
        // Waits until panel 1 has finished listing and shows rows, so every test starts with
        // apple.txt already in the model.
        ASSERT_TRUE(waitUntil([&] { return !w->listingPending(1) && w->model(1).count() > 0; }));
    }
    void TearDown() override
    {
        // The help window outlives the dialogs that open it, and the tests check helpWindow()
        // after clicks, so each test deletes it to start without one.
        if (config::helpWindow())
            delete config::helpWindow();
    }
    // Runs `act`; when a modal window opens, hands it to `inside` (which
    // closes it, or it is closed afterwards). Returns the modal's title.
    QString withModal(const std::function<void()>& act, const std::function<void(QWidget*)>& inside = {})
    {
        // Stays empty when no modal window appears while act() runs.
        QString title;
        // act() blocks inside the modal window's own event loop, so only a timer running in that
        // loop can reach the window; it checks every 20 ms.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !m->isVisible())
                return;
            // Stopped first so the handler runs once per call, even if `inside` opens a further
            // modal window.
            poll.stop();
            title = m->windowTitle();
            if (inside)
                inside(m);
            // Escape closes whatever `inside` left open, so act() can return.
            if (m->isVisible())
                QTest::keyClick(m, Qt::Key_Escape);
        });
        poll.start();
        act();
        // Needed when act() opened no modal window, so the timer does not fire into a later test
        // step.
        poll.stop();
        return title;
    }
    // Key presses go to panel 1's list box, as a user's would; the int is cast back to Qt::Key for
    // QTest.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(w->getlistbox(1), Qt::Key(k), mods); }
};

}  // namespace

TEST_F(ProgramConfig, KeysAndButtonsOpenTheirWindows)
{
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* title;
    };
    // Each entry is a key or status button, with the title its modal window must have.
    const Case modal[] = {
        {"i", [&] { key(Qt::Key_I); }, "Configuration"},
        {"h", [&] { key(Qt::Key_H); }, "Quick Reference"},
        {"Alt+F1", [&] { key(Qt::Key_F1, Qt::AltModifier); }, "Quick Reference"},
        {"Conf&ig", [&] { w->statusButton(QStringLiteral("config"))->click(); }, "Configuration"},
        {"&Help", [&] { w->statusButton(QStringLiteral("helpbutton"))->click(); }, "Quick Reference"},
        {"&?", [&] { w->statusButton(QStringLiteral("about"))->click(); }, "About"},
    };
    for (const Case& c : modal) {
        EXPECT_EQ(withModal(c.act), QString::fromLatin1(c.title)) << c.what;
        // After the window closes, focus must return to panel 1's list box; a state with no
        // focused widget at all is also accepted.
        EXPECT_TRUE(w->getlistbox(1)->hasFocus() || !QApplication::focusWidget()) << c.what << ": focus back";
    }
    // Each status button must still be enabled after its window has closed.
    for (const char* id : {"config", "helpbutton", "about"})
        EXPECT_TRUE(w->statusButton(QString::fromLatin1(id))->isEnabled()) << id;

    // Each of these three key combinations opens the non-modal help window at its contents page.
    const std::pair<int, Qt::KeyboardModifiers> contents[] = {
        {Qt::Key_H, Qt::ControlModifier}, {Qt::Key_F1, Qt::ControlModifier}, {Qt::Key_Backspace, Qt::ControlModifier}};
    for (const auto& [k, mods] : contents) {
        // From the second pass on, the help window already exists; moving it to the find topic
        // first means a passing check proves the key itself went back to contents.
        if (config::helpWindow())
            config::helpWindow()->showTopic(config::kHelpFind);
        key(k, mods);
        ASSERT_TRUE(config::helpWindow());
        EXPECT_TRUE(config::helpWindow()->isVisible());
        EXPECT_EQ(config::helpWindow()->currentPage(), config::helpTopicUrl(config::kHelpContents)) << k;
    }
    // No messages or questions reached the scripted user interface during any of these steps.
    EXPECT_TRUE(ui.log().isEmpty());
}

TEST_F(ProgramConfig, DialogChangesReachThePanelsAndTheSettingsFile)
{
    // The value in slot 2 before the dialog opens, for comparing after Cancel.
    const quint32 background = settings.colors.c[2];
    // Cancel: a colour shown live in the panels goes back.
    withModal([&] { key(Qt::Key_I); }, [&](QWidget* m) {
        auto* dlg = qobject_cast<config::TConfigPages*>(m);
        ASSERT_TRUE(dlg);
        // Replacing the colour chooser keeps a real colour dialog from opening; every call returns
        // (0, 0, 128).
        dlg->chooseColor = [](const QColor&, QWidget*) { return std::optional<QColor>(QColor(0, 0, 128)); };
        dlg->BackgroundButton->click();
        // The choice reaches the main window's settings while the dialog is still open.
        EXPECT_EQ(w->settings().colors.c[2], ColorTable::fromQColor(QColor(0, 0, 128)));
        // Panel 3 is grabbed and sampled in the middle, 3 pixels above its bottom edge, where the
        // background shows.
        const QImage panel = w->getlistbox(3)->viewport()->grab().toImage();
        EXPECT_EQ(panel.pixelColor(panel.width() / 2, panel.height() - 3), QColor(0, 0, 128)) << "painted at once";
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    // Cancel puts the fixture's settings back to the value taken before the dialog.
    EXPECT_EQ(settings.colors.c[2], background);
    {
        std::unique_ptr<QSettings> store(openUserSettings());
        // The settings file already holds hints as "1" after Cancel, so Cancel also writes the
        // file, with the values unchanged.
        EXPECT_EQ(store->value(QStringLiteral("hints")).toString(), QStringLiteral("1")) << "written after Cancel";
    }

    // OK: tool tips off, written to the settings file.
    ASSERT_FALSE(w->statusButton(QStringLiteral("copy"))->toolTip().isEmpty());
    withModal([&] { key(Qt::Key_I); }, [&](QWidget* m) {
        auto* dlg = qobject_cast<config::TConfigPages*>(m);
        ASSERT_TRUE(dlg);
        // settingBox finds the dialog's check box by its setting key.
        dlg->settingBox(QStringLiteral("hints"))->setChecked(false);
        dlg->OKButton->click();
    });
    EXPECT_FALSE(settings.hints);
    // Turning hints off clears the status buttons' tool tips at once.
    EXPECT_TRUE(w->statusButton(QStringLiteral("copy"))->toolTip().isEmpty());
    std::unique_ptr<QSettings> store(openUserSettings());
    EXPECT_EQ(store->value(QStringLiteral("hints")).toString(), QStringLiteral("0"));
    // The skin name is stored as well, though it was not touched, so OK writes more than the
    // changed key.
    EXPECT_EQ(store->value(QStringLiteral("SkinName")).toString(), QStringLiteral("Nautilus (internal)"));
}

TEST_F(ProgramConfig, HelpButtonOfTheDialogOpensItsTopic)
{
    withModal([&] { key(Qt::Key_I); }, [&](QWidget* m) {
        auto* dlg = qobject_cast<config::TConfigPages*>(m);
        ASSERT_TRUE(dlg);
        // If the dialog stays open after Help, withModal closes it with Escape.
        dlg->HelpButton->click();
    });
    ASSERT_TRUE(config::helpWindow());
    EXPECT_EQ(config::helpWindow()->currentPage(), config::helpTopicUrl(config::kHelpConfig));
}

TEST_F(ProgramConfig, RenameBoxClosesBeforeTheDialogOpens)
{
    // Makes apple.txt the current row of panel 1; a negative index means the name was not found.
    w->model(1).current = w->model(1).myindexof(QStringLiteral("apple.txt"), true);
    ASSERT_GE(w->model(1).current, 0);
    // R opens the rename box over the current row.
    key(Qt::Key_R);
    QLineEdit* box = nullptr;
    // The rename box is taken to be whichever line edit of the main window is visible.
    ASSERT_TRUE(waitUntil([&] {
        for (QLineEdit* e : w->findChildren<QLineEdit*>())
            if (e->isVisible())
                box = e;
        return box != nullptr;
    })) << "the rename box is open";
    EXPECT_TRUE(withModal([&] { w->statusButton(QStringLiteral("config"))->click(); }) == QStringLiteral("Configuration"));
    // By the time the Configuration window had opened and closed, the rename box was hidden.
    EXPECT_FALSE(box->isVisible());
}

TEST_F(ProgramConfig, ThemeIconsShowWhenChosenAndOurPicturesOtherwise)
{
    // A one-icon theme: plain text files are a green square.
    QTemporaryDir themes;
    // The theme layout QIcon reads: index.theme lists the 16x16/mimetypes folder as a fixed
    // 16-pixel size, and text-plain.png there serves plain text files.
    const QString base = themes.path() + QStringLiteral("/zxgreen/16x16/mimetypes");
    QDir().mkpath(base);
    zx::test::writeFile(themes.path() + QStringLiteral("/zxgreen/index.theme"),
                        "[Icon Theme]\nName=zxgreen\nDirectories=16x16/mimetypes\n\n"
                        "[16x16/mimetypes]\nSize=16\nType=Fixed\n");
    QImage green(16, 16, QImage::Format_ARGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(base + QStringLiteral("/text-plain.png")));
    // The theme search path and theme name are process-wide QIcon settings, so they still hold for
    // later tests in the same run.
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("zxgreen"));

    const int apple = w->model(1).myindexof(QStringLiteral("apple.txt"), true);
    ASSERT_GE(apple, 0);
    // Scans the first 20 logical pixels of apple.txt's row for pure green; coordinates are scaled
    // by the device pixel ratio because the grabbed image is in physical pixels.
    auto greenInRow = [&] {
        const QRect row = w->getlistbox(1)->rowRect(apple);
        const QImage img = w->getlistbox(1)->viewport()->grab().toImage();
        const qreal dpr = img.devicePixelRatio();
        for (int x = row.left(); x < row.left() + 20; ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                if (img.pixelColor(int(x * dpr), int(y * dpr)) == QColor(0, 255, 0))
                    return true;
        return false;
    };
    struct Case {
        const char* button;
        bool green;
    } cases[] = {{"SymbolsTheme", true}, {"SymbolsSimple", false}, {"SymbolsNone", false}};
    for (const Case& c : cases) {
        withModal([&] { key(Qt::Key_I); }, [&](QWidget* m) {
            auto* dlg = qobject_cast<config::TConfigPages*>(m);
            ASSERT_TRUE(dlg);
            // Each choice is a radio button found by its object name.
            dlg->findChild<QRadioButton*>(QString::fromLatin1(c.button))->setChecked(true);
            // Checked before OK as well, because the choice already applies to the panels while
            // the dialog is open.
            EXPECT_EQ(greenInRow(), c.green) << c.button << ": shown while the dialog is open";
            dlg->OKButton->click();
        });
        // After OK the choice stays in effect.
        EXPECT_EQ(greenInRow(), c.green) << c.button;
    }
}

// The tree and find windows share one host; the find window's Help shows it reaches the help window.
TEST_F(ProgramConfig, HelpButtonOfTheFindWindowOpensItsTopic)
{
    key(Qt::Key_F);
    QWidget* find = nullptr;
    // The find window is recognised among the top-level windows by its title prefix.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->windowTitle().startsWith(QStringLiteral("Searching: ")))
                find = t;
        return find != nullptr;
    }));
    auto* help = find->findChild<QPushButton*>(QStringLiteral("helpbutton"));
    ASSERT_TRUE(help);
    // The find window's help button must open the help window at the find topic.
    help->click();
    ASSERT_TRUE(config::helpWindow());
    EXPECT_EQ(config::helpWindow()->currentPage(), config::helpTopicUrl(config::kHelpFind));
    find->close();
}

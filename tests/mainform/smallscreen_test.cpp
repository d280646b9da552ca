// The main window on a screen of 640 x 480: the first run shows the
// small-screen notice, the small layout is forced and cannot be left.
#include "windowfixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

using namespace zx;
using zx::test::waitUntil;

namespace {
using SmallScreen = zx::test::WindowTest;

// Compared whole against the question's text, so any change of spacing or line breaks fails the
// test.
const char* const kNotice =
    "You are currently using a low resolution video mode.  This program\n"
    "functions best  with a video mode of 800 x 600 or better. If you find\n"
    "text too small to read when using higher video modes, make use\n"
    "of the \"large fonts\" setting in the Window's display options.";
}  // namespace

TEST_F(SmallScreen, FirstRunShowsTheNoticeOnce)
{
    // The test environment must give a 640-pixel-wide primary screen. Otherwise the small layout
    // would not be forced.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().width(), 640);
    struct Case {
        const char* what;
        bool showNotice;      // "ShowSmallScreenMessage" before
        bool answerDontShow;  // the check box as the user leaves it
    };
    const Case cases[] = {
        {"the user asks not to see it again", true, true},
        {"the user leaves the box unchecked", true, false},
        {"turned off before", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Settings per case makes firstRun true again, which the wait below depends on.
        settings = Settings();
        settings.showSmallScreenMessage = c.showNotice;
        // Clears the scripted answers left over from the previous case.
        ui.clear();
        Question asked;
        if (c.showNotice)
            ui.expectAsk(QStringLiteral("smallscreen"), [&](Question& q) {
                asked = q;
                q.checks[0].checked = c.answerDontShow;
                return 0;
            });
        portable = false;
        open();
        // firstRun turning false marks that startup has finished its first-run steps.
        ASSERT_TRUE(waitUntil([&] { return !settings.firstRun; }));
        // No scripted answer is left, so the notice was asked exactly when the case expected it.
        EXPECT_EQ(ui.pendingAnswers(), 0);
        if (c.showNotice) {
            EXPECT_EQ(asked.title, QStringLiteral("Suggestion"));
            EXPECT_EQ(asked.text, QString::fromLatin1(kNotice));
            ASSERT_EQ(asked.checks.size(), 1);
            EXPECT_EQ(asked.checks[0].label, QStringLiteral("Don't show me this message again."));
            EXPECT_EQ(asked.buttons, QStringList{QStringLiteral("&Ok")});
        }
        // The notice stays on only when it was shown and its box was left unchecked.
        EXPECT_EQ(settings.showSmallScreenMessage, c.showNotice && !c.answerDontShow);
        // The small layout, forced, with its fonts under the panels.
        EXPECT_EQ(w->layout(), 0);
        EXPECT_TRUE(settings.treeSize);
        // The size button is disabled, so the small layout cannot be left.
        EXPECT_FALSE(w->statusButton(QStringLiteral("sizebutton"))->isEnabled());
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Infolabel"))->font().pointSize(), 8);
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("DirInfoLabel"))->font().pointSize(), 8);
        // The window is destroyed before the next case opens a new one.
        w.reset();
    }
}

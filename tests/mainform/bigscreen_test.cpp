// The main window on a screen of 1280 x 1024 at 96 dots per inch, where the
// large layout can be drawn: the lines under the panels take their fonts
// from the list font there.
#include "windowfixture.h"

#include <QLabel>
#include <QScreen>

using namespace zx;

namespace {
using BigScreen = zx::test::WindowTest;
}

TEST_F(BigScreen, LargeLayoutTakesTheLineFontsFromTheListFont)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().width(), 1280);
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX()), 96);
    struct Case {
        const char* what;
        int formSize;          // saved layout
        int fontSize;          // saved list font size
        Qt::Key key;           // Alt with this key, or 0
        int layout;            // layout drawn
        int fullName, total;   // point sizes of the full-name and tagged-total lines
    };
    const Case cases[] = {
        {"large layout saved with a list font of 14", 2, 14, Qt::Key(0), 2, 10, 11},
        {"shrunk to the standard layout", 2, 14, Qt::Key_Comma, 1, 8, 8},
        {"grown from standard, list font 10 becomes 12", 1, 10, Qt::Key_Period, 2, 8, 9},
        {"grown from standard, list font 13 stays", 1, 13, Qt::Key_Period, 2, 9, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings = Settings();
        settings.formSize = c.formSize;
        settings.font.size = c.fontSize;
        settings.fontRead = true;
        open();
        if (c.key)
            press(c.key, c.key == Qt::Key_Comma ? QStringLiteral(",") : QStringLiteral("."), Qt::AltModifier);
        ASSERT_EQ(w->layout(), c.layout);
        auto* full = w->findChild<QLabel*>(QStringLiteral("Infolabel"));
        auto* total = w->findChild<QLabel*>(QStringLiteral("DirInfoLabel"));
        ASSERT_TRUE(full && total);
        EXPECT_EQ(full->font().families().value(0), QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(full->font().pointSize(), c.fullName);
        EXPECT_EQ(total->font().pointSize(), c.total);
        EXPECT_GE(full->height(), QFontMetrics(full->font()).height());
        EXPECT_GE(total->height(), QFontMetrics(total->font()).height());
        w.reset();
    }
}

// Without a saved list font each layout draws its own default size (small
// 8, standard 10, large 14 points); a saved one keeps its size.
TEST_F(BigScreen, EachLayoutHasItsDefaultListFontUntilOneIsSaved)
{
    struct Case {
        int formSize;
        bool saved;
        int savedSize;
        int listFont;
    } cases[] = {{0, false, 0, 8}, {1, false, 0, 10}, {2, false, 0, 14}, {2, true, 11, 11}, {0, true, 12, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formSize);
        settings = Settings();
        settings.formSize = c.formSize;
        if (c.saved) {
            settings.font.size = c.savedSize;
            settings.fontRead = true;
        }
        open();
        ASSERT_EQ(w->layout(), c.formSize);
        EXPECT_EQ(w->getlistbox(1)->font().pointSize(), c.listFont);
        EXPECT_EQ(w->getlistbox(3)->font().pointSize(), c.listFont);
        w.reset();
    }
}

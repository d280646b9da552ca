// The main window on a screen of 900 x 700, too narrow for the large layout:
// a large layout saved on a wider screen opens as the standard one, with
// the list font taken down as shrinking would take it, and growing does
// not say it cannot.
#include "windowfixture.h"

#include <QScreen>

using namespace zx;

namespace {
using MidScreen = zx::test::WindowTest;
}

TEST_F(MidScreen, ALargeLayoutSavedOnAWiderScreenOpensAsTheStandardOne)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().width(), 900);
    struct Case {
        const char* what;
        bool saved;
        int savedSize;
        int listFont;
    } cases[] = {{"saved list font of 14", true, 14, 12}, {"no saved list font", false, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings = Settings();
        settings.formSize = 2;
        if (c.saved) {
            settings.font.size = c.savedSize;
            settings.fontRead = true;
        }
        ui.clear();
        open();
        EXPECT_EQ(w->layout(), 1);
        EXPECT_EQ(settings.formSize, 1);
        EXPECT_EQ(w->width(), 800);
        EXPECT_EQ(w->getlistbox(1)->font().pointSize(), c.listFont);
        press(Qt::Key_Period, QStringLiteral("."), Qt::AltModifier);   // grow
        EXPECT_FALSE(ui.shown(QStringLiteral("Cannot enlarge window any further")));
        EXPECT_EQ(w->layout(), 1);
        w.reset();
    }
}

// Small things a user sees in the main window, each kept from coming back:
// "," and "." reach the list, the grey space bars, the tab text colours, a
// click on the selected tab of an empty panel, the fonts of the lines under
// the panels, and the small-screen notice. Colours are read from what is
// drawn, fonts from the widgets that draw them.
#include "windowfixture.h"

#include "mainform/drivetabrow.h"
#include "mainform/format.h"
#include "mainform/scrnmsg.h"
#include "ui/dialogs.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace zx;
using zx::test::waitUntil;
using zx::test::writeFile;

namespace {

using Departures = zx::test::WindowTest;

// The pixel of a rectangle farthest from its background colour: the
// middle of the text drawn on it.
QColor inkOf(const QImage& img, const QRect& r, const QColor& background)
{
    QColor best = background;
    int bestDist = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int d = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                          qAbs(c.blue() - background.blue());
            if (d > bestDist) {
                bestDist = d;
                best = c;
            }
        }
    return best;
}

bool isWhite(const QColor& c) { return c.red() >= 0xD0 && c.green() >= 0xD0 && c.blue() >= 0xD0; }
bool isYellow(const QColor& c) { return c.red() >= 0xD0 && c.green() >= 0xD0 && c.blue() <= 0x40; }
bool isGrey(const QColor& c)
{
    return qAbs(c.red() - c.green()) <= 4 && qAbs(c.green() - c.blue()) <= 4 && c.red() >= 0x60 && c.red() <= 0xB8;
}

QString describe(const QColor& c) { return c.name(); }

}  // namespace

// "," and "." are no commands: they go on to the list, which moves to the
// next entry beginning with the character, after the current one and on
// from the top. With Alt held they also resize the window.
TEST_F(Departures, CommaAndFullStopGoOnToTheList)
{
    const QString dots = tmp.path() + QStringLiteral("/dots");
    QDir().mkpath(dots + QStringLiteral("/.cache"));
    for (const char* n : {",list", ".bashrc", "apple", "zeta"})
        writeFile(dots + QLatin1Char('/') + QLatin1String(n), "x");
    MainWindowOptions opt;
    opt.startdir = dots;
    open(opt);
    press(Qt::Key_A, QStringLiteral("A"), Qt::ShiftModifier);   // type-ahead to "apple"
    ASSERT_EQ(currentName(1), QStringLiteral("apple"));

    struct Step {
        const char* what;
        Qt::Key key;
        const char* text;
        Qt::KeyboardModifiers mods;
        const char* current;   // the current entry after the key
        int layout;            // the window layout after the key
    };
    const Step steps[] = {
        {"full stop from the last files goes on from the top", Qt::Key_Period, ".", Qt::NoModifier, "..", 1},
        {"full stop again: the next one", Qt::Key_Period, ".", Qt::NoModifier, ".cache", 1},
        {"the keypad's full stop", Qt::Key_Period, ".", Qt::KeypadModifier, ".bashrc", 1},
        {"round again to the top", Qt::Key_Period, ".", Qt::NoModifier, "..", 1},
        {"comma", Qt::Key_Comma, ",", Qt::NoModifier, ",list", 1},
        {"comma with a single match stays", Qt::Key_Comma, ",", Qt::NoModifier, ",list", 1},
        {"comma typed with AltGr shrinks and moves", Qt::Key_Comma, ",", Qt::ControlModifier | Qt::AltModifier,
         ",list", 0},
        {"full stop typed with AltGr enlarges and moves", Qt::Key_Period, ".",
         Qt::ControlModifier | Qt::AltModifier, ".bashrc", 1},
        {"Alt+comma only shrinks", Qt::Key_Comma, ",", Qt::AltModifier, ".bashrc", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        press(s.key, QString::fromLatin1(s.text), s.mods);
        EXPECT_EQ(currentName(1), QString::fromLatin1(s.current));
        EXPECT_EQ(w->layout(), s.layout);
        // The bar is in view.
        const PanelModel& m = w->model(1);
        EXPECT_GE(m.current, m.top);
        EXPECT_LT(m.current, m.top + m.visiblerows);
    }
    // No command ran: same directory, nothing tagged, nothing said.
    EXPECT_EQ(w->model(1).st.dir, dots);
    EXPECT_EQ(w->model(1).numtagged(), 0);
    EXPECT_TRUE(ui.log().isEmpty()) << qPrintable(ui.log().value(0).text);

    // A text box of the window (as the rename box) owns both keys, with
    // AltGr too: they are typed into it; the list and the window stay.
    auto* box = new QLineEdit(w.get());
    box->setGeometry(20, 20, 200, 24);
    box->show();
    box->setFocus();
    ASSERT_TRUE(waitUntil([&] { return box->hasFocus(); }));
    const int before = w->model(1).current;
    const int layout = w->layout();
    press(Qt::Key_Period, QStringLiteral("."));
    press(Qt::Key_Comma, QStringLiteral(","));
    press(Qt::Key_Comma, QStringLiteral(","), Qt::ControlModifier | Qt::AltModifier);
    press(Qt::Key_Period, QStringLiteral("."), Qt::KeypadModifier);
    EXPECT_EQ(box->text(), QStringLiteral(".,,."));
    EXPECT_EQ(w->model(1).current, before);
    EXPECT_EQ(w->layout(), layout);
}

// The search of the list, without a window: far down a long list the entry
// found is scrolled into view; nothing found leaves everything as it was.
TEST(ListCharJump, FindsTheNextEntryAndScrollsToIt)
{
    PanelModel m;
    for (const char* n : {"..", ".a", "b", "c", "d", "e", "f", "g", "h", ".z"}) {
        Entry e;
        e.setName(QString::fromLatin1(n), true);
        m.entries << e;
    }
    m.visiblerows = 4;
    m.current = 2;
    m.top = 0;
    ASSERT_TRUE(listCharJump(m, QLatin1Char('.')));
    EXPECT_EQ(m.current, 9);
    EXPECT_EQ(m.top, 6);
    ASSERT_TRUE(listCharJump(m, QLatin1Char('.')));
    EXPECT_EQ(m.current, 0);
    EXPECT_EQ(m.top, 0);
    EXPECT_FALSE(listCharJump(m, QLatin1Char(',')));
    EXPECT_EQ(m.current, 0);
    // No current entry: the search starts at the top.
    m.current = -1;
    ASSERT_TRUE(listCharJump(m, QLatin1Char('.')));
    EXPECT_EQ(m.current, 0);
}

// The drive space bars draw the used share in grey, under the style's own
// highlight colour and under a skin that changes it.
TEST_F(Departures, SpaceBarsAreGrey)
{
    open();
    // A bar of this style with its own colours: the style does use the
    // highlight, so a grey bar is not the style's doing.
    QProgressBar plain;
    plain.setOrientation(Qt::Vertical);
    plain.setRange(0, 1000);
    plain.setValue(1000);
    plain.setTextVisible(false);
    plain.resize(9, 200);
    const QImage plainImg = plain.grab().toImage();
    ASSERT_FALSE(isGrey(plainImg.pixelColor(4, 100))) << qPrintable(describe(plainImg.pixelColor(4, 100)));

    for (const bool skinPalette : {false, true}) {
        SCOPED_TRACE(skinPalette ? "after a skin changed the palette" : "the style's palette");
        if (skinPalette) {
            QPalette pal = QApplication::palette();
            pal.setColor(QPalette::Highlight, QColor(0xC0, 0x10, 0x10));
            QApplication::setPalette(pal);
        }
        for (int p = 1; p <= 3; ++p) {
            auto* bar = w->findChild<QProgressBar*>(QStringLiteral("drivespace%1").arg(p));
            ASSERT_TRUE(bar);
            bar->setValue(1000);
            const QImage img = bar->grab().toImage();
            const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
            EXPECT_TRUE(isGrey(c)) << "panel " << p << ": " << qPrintable(describe(c));
        }
    }
}

// Tab letters are white on every tab colour, the light button face of
// remote and RAM drives included; the selected tab of a listed panel is
// yellow; the selected tab of an empty panel is white like the others.
TEST_F(Departures, TabLettersAreWhiteAndTheListedDriveYellow)
{
    open();
    struct Case {
        int panel;
        int tab;
        const char* what;
        bool yellow;
    };
    const Case cases[] = {
        {1, 0, "fixed drive listed in the panel", true},
        {1, 1, "removable drive", false},
        {1, 2, "remote drive on the button face", false},
        {1, 3, "RAM drive on the button face", false},
        {2, 0, "selected tab of an empty panel", false},
        {2, 2, "remote drive of an empty panel", false},
    };
    // White (or yellow) does not read on a light button face: the letters
    // of the tabs drawn on it turn dark there.
    const auto onButtonFace = [](int tab) { return tab == 2 || tab == 3; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveTabRow* row = w->gettabcontrol(c.panel);
        // A light desktop: the button face is near white.
        QPalette pal = row->palette();
        pal.setColor(QPalette::Button, QColor(0xEF, 0xEF, 0xEF));
        pal.setColor(QPalette::ButtonText, QColor(0x10, 0x10, 0x10));
        row->setPalette(pal);
        const QImage img = row->grab().toImage();
        const QRect tab(c.tab * row->tabWidth(), 0, row->tabWidth() - 1, row->height());
        const QColor fill = img.pixelColor(tab.right() - 3, tab.center().y());
        const QColor ink = inkOf(img, tab.adjusted(1, 1, -2, -2), fill);
        if (onButtonFace(c.tab))
            EXPECT_GE(contrastRatio(ink, fill), kReadableContrast)
                << qPrintable(describe(ink) + QStringLiteral(" on ") + describe(fill));
        else if (c.yellow)
            EXPECT_TRUE(isYellow(ink)) << qPrintable(describe(ink));
        else
            EXPECT_TRUE(isWhite(ink)) << qPrintable(describe(ink) + QStringLiteral(" on ") + describe(fill));
    }
}

// A left click on the selected tab of an empty panel lists the drive's
// root; a click on another tab of an empty panel still opens where the
// neighbour on its left is, when that is on the drive.
TEST_F(Departures, ClickOnTheSelectedTabOfAnEmptyPanelListsTheRoot)
{
    struct Case {
        const char* what;
        int panel;            // the empty panel clicked
        QString leftPanelDir; // where panel 1 is first (empty: the start directory)
        char tab;             // the tab clicked
        QString expected;     // the directory listed
    };
    const QList<Case> cases = {
        {"neighbour on the same drive", 2, QString(), 'A', QStringLiteral("/")},
        {"start directory's drive, empty neighbour", 3, QString(), 'A', QStringLiteral("/")},
        {"root of another volume", 2, QString(), 'B', volB + QLatin1Char('/')},
        {"another tab follows the neighbour", 2, volB + QStringLiteral("/onb"), 'B', volB + QStringLiteral("/onb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        if (!c.leftPanelDir.isEmpty()) {
            w->fillb(1, c.leftPanelDir, false);
            waitListed();
        }
        DriveTabRow* row = w->gettabcontrol(c.panel);
        ASSERT_TRUE(w->model(c.panel).st.dir.isEmpty());
        const int index = c.tab - 'A';
        // Tab B is made the selected one first where the case says so.
        if (c.tab == 'B' && c.leftPanelDir.isEmpty())
            row->setCurrentIndex(index);
        const bool wasSelected = row->currentIndex() == index;
        EXPECT_EQ(wasSelected, c.leftPanelDir.isEmpty());
        const QPoint at(index * row->tabWidth() + row->tabWidth() / 2, row->height() / 2);
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, at);
        waitListed();
        EXPECT_EQ(w->model(c.panel).st.dir.toStdString(), c.expected.toStdString());
        EXPECT_EQ(row->currentIndex(), index);
        EXPECT_TRUE(ui.log().isEmpty()) << qPrintable(ui.log().value(0).text);
        w.reset();
    }
}

// Under the panels: the full-name line in "Verdana" 8 (DejaVu Sans here),
// the tagged-total line in 8, both tall enough for their text.
TEST_F(Departures, LinesUnderThePanelsInTheStandardLayout)
{
    open();
    ASSERT_EQ(w->layout(), 1);
    auto* full = w->findChild<QLabel*>(QStringLiteral("Infolabel"));
    auto* total = w->findChild<QLabel*>(QStringLiteral("DirInfoLabel"));
    ASSERT_TRUE(full && total);
    EXPECT_EQ(full->font().families().value(0), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QFontInfo(full->font()).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(full->font().pointSize(), 8);
    EXPECT_EQ(total->font().pointSize(), 8);
    EXPECT_GE(full->height(), QFontMetrics(full->font()).height());
    EXPECT_GE(total->height(), QFontMetrics(total->font()).height());
    EXPECT_FALSE(full->text().isEmpty());
}

// The small-screen notice: its four lines as written, each whole on its own
// line, the check box unchecked, "&Ok" the default button, and the notice
// centred on the screen, not over the window.
TEST_F(Departures, SmallScreenNoticeKeepsItsLinesAndIsCentredOnTheScreen)
{
    open();
    w->setGeometry(20, 20, 460, 300);
    const QStringList lines = {
        QStringLiteral("You are currently using a low resolution video mode.  This program"),
        QStringLiteral("functions best  with a video mode of 800 x 600 or better. If you find"),
        QStringLiteral("text too small to read when using higher video modes, make use"),
        QStringLiteral("of the \"large fonts\" setting in the Window's display options.")};
    Question q;
    q.id = QStringLiteral("smallscreen");
    q.title = QStringLiteral("Suggestion");
    q.text = lines.join(QLatin1Char('\n'));
    q.buttons = {QStringLiteral("&Ok")};
    q.cancelButton = 0;
    q.checks = {{QStringLiteral("Don't show me this message again."), false}};
    const DialogFactory dialog = registeredDialog(q.id);
    ASSERT_TRUE(dialog);

    bool looked = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        looked = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Suggestion"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_LE(qAbs(d->geometry().center().x() - screen.center().x()), 2);
        EXPECT_LE(qAbs(d->geometry().center().y() - screen.center().y()), 2);
        QStringList shown;
        for (QLabel* l : d->findChildren<QLabel*>()) {
            shown << l->text();
            EXPECT_FALSE(l->wordWrap());
            // Each line whole on one line of the label.
            EXPECT_LT(l->height(), 2 * QFontMetrics(l->font()).height()) << qPrintable(l->text());
            EXPECT_GE(l->width(), QFontMetrics(l->font()).horizontalAdvance(l->text()));
        }
        EXPECT_EQ(shown, lines);
        auto* check = d->findChild<QCheckBox*>();
        ASSERT_TRUE(check);
        EXPECT_EQ(check->text(), QStringLiteral("Don't show me this message again."));
        EXPECT_FALSE(check->isChecked());
        auto* ok = d->findChild<QPushButton*>();
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->text(), QStringLiteral("&Ok"));
        EXPECT_TRUE(ok->isDefault());
        QTest::mouseClick(check, Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(dialog(w.get(), q), 0);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(q.checks[0].checked);
}

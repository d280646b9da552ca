// The configuration dialog driven offscreen, page by page: what each control
// changes, what Cancel takes back, and the settings file read back afterwards.
#include "config/configcommand.h"
#include "config/confighost.h"
#include "config/configpages.h"
#include "config/skinengine.h"
#include "mainform/settings.h"
#include "support/scripteduserinterface.h"
#include "ui/programdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zx;
using namespace zx::config;
using zx::test::ScriptedUserInterface;

namespace {

// Types text as a keyboard sends it: one key press and release per
// character, accented letters with their own key codes.
void typeText(QWidget* w, const QString& text)
{
    // The event text carries the exact character, so "é" is inserted in lower case even though its
    // key code is that of "É"; Shift is sent only for capitals.
    for (const QChar c : text) {
        // Qt's key codes for letters, Latin-1 accented ones included, are their capitals.
        const int key = c.toUpper().unicode();
        Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, mods, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// Each host callback is only counted or recorded, so tests can check how often the dialog asked
// for it; s holds the settings, which tests seed before open().
struct FakeConfigHost : ConfigHost {
    Settings s;
    QString storePath;
    int displayApplied = 0, refits = 0, retabs = 0, writes = 0, refreshes = 0, indicatorUpdates = 0, focus = 0,
        renameClosed = 0, indicatorsShown = 0, hintsApplied = 0;
    QList<int> help;
    QList<QPair<bool, int>> timers;
    QByteArray colorsAtWrite;

    Settings& settings() override { return s; }
    void applyDisplay(const Settings& d) override
    {
        // Live display changes from the dialog land in s, so tests read them from host.s while the
        // dialog is still open.
        copyDisplaySettings(d, s);
        ++displayApplied;
    }
    void refitPanels() override { ++refits; }
    void rereadtabs() override { ++retabs; }
    int screenDpi() const override { return 96; }
    void showHelp(int topic) override { help << topic; }
    void quitrenamebox() override { ++renameClosed; }
    void setindicatorsvisible() override { ++indicatorsShown; }
    void applyHints() override { ++hintsApplied; }
    void writeSettings() override
    {
        // Writes s to the test's own INI file and snapshots the colours at that moment, so a test
        // can tell what was written from what s holds later.
        QSettings store(storePath, QSettings::IniFormat);
        s.write(store);
        store.sync();
        colorsAtWrite = s.colors.encode();
        ++writes;
    }
    // Every forget-timer request is kept as an (on, minutes) pair, in order.
    void setForgetTimer(bool on, int minutes) override { timers.append({on, minutes}); }
    void refresh() override { ++refreshes; }
    void updatedrivespaceindicators() override { ++indicatorUpdates; }
    void focusactivepanel() override { ++focus; }
};

struct ConfigDialog : ::testing::Test {
    // Each test gets its own temporary folder, and with it its own settings file.
    QTemporaryDir tmp;
    FakeConfigHost host;
    ScriptedUserInterface ui;
    std::unique_ptr<SkinEngine> skins;
    std::unique_ptr<ConfigCommand> command;
    // A QPointer, so TearDown deletes the dialog only if it still exists.
    QPointer<TConfigPages> dlg;
    // The answers the stubbed colour and font pickers give; an empty optional stands for a picker
    // closed without a choice.
    std::optional<QColor> nextColor;
    std::optional<QFont> nextFont;

    void SetUp() override
    {
        host.storePath = tmp.path() + QStringLiteral("/Zarvex.conf");
        skins = std::make_unique<SkinEngine>();
        command = std::make_unique<ConfigCommand>(host, *skins, ui);
    }
    void TearDown() override
    {
        if (dlg)
            delete dlg;
        // Switches the skin engine off before the fixture drops it.
        skins->setActive(false);
    }
    void open()
    {
        // The stored skin is applied before the dialog is built, so the dialog opens with it
        // active.
        command->applyStartSkin();
        dlg = command->open(nullptr);
        // The pickers are replaced with lambdas that return nextColor and nextFont, so no modal
        // dialog opens during a test.
        dlg->chooseColor = [this](const QColor&, QWidget*) { return nextColor; };
        dlg->chooseFont = [this](const QFont&, QWidget*) { return nextFont; };
        dlg->show();
        // Waits until the window is shown, so simulated clicks reach its widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    }
    void showPage(const char* objectName)
    {
        // Selects the tab whose page has the given object name; an unknown name leaves the current
        // tab as it is.
        for (int i = 0; i < dlg->pages->count(); ++i)
            if (dlg->pages->widget(i)->objectName() == QLatin1String(objectName))
                dlg->pages->setCurrentIndex(i);
    }
    void ok() { QTest::mouseClick(dlg->OKButton, Qt::LeftButton); }
    // Escape on the dialog takes the Cancel path.
    void cancel() { QTest::keyClick(dlg, Qt::Key_Escape); }
    Settings readBack() const
    {
        QSettings store(host.storePath, QSettings::IniFormat);
        // A fresh Settings, so only what reached the file is seen.
        Settings s;
        s.read(store);
        return s;
    }
};

}  // namespace

TEST_F(ConfigDialog, OpensOnTheGeneralPageWithEveryPageAndButton)
{
    open();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Configuration"));
    QStringList tabs;
    for (int i = 0; i < dlg->pages->count(); ++i)
        tabs << dlg->pages->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"General", "Display", "Fonts and Colors", "Programs and Directories"}));
    EXPECT_EQ(dlg->pages->currentIndex(), 0);
    EXPECT_EQ(dlg->OKButton->text(), QStringLiteral("OK"));
    EXPECT_TRUE(dlg->OKButton->isDefault());
    EXPECT_EQ(dlg->OKButton->toolTip(), QStringLiteral("Accept any changes made"));
    EXPECT_EQ(dlg->CancelButton->toolTip(), QStringLiteral("Ignore any changes made"));
    // Opening the dialog closes the rename box exactly once.
    EXPECT_EQ(host.renameClosed, 1);
    QTest::mouseClick(dlg->HelpButton, Qt::LeftButton);
    // The Help button asks the host for topic 3.
    EXPECT_EQ(host.help, QList<int>{3});
}

// Each check box of the first two pages, ticked against its setting, reaches
// the settings file through OK.
TEST_F(ConfigDialog, CheckBoxesReachTheSettingsFile)
{
    struct Case {
        const char* setting;
        bool Settings::*field;
        // The QuickEmptyDirDel box shows the opposite of its stored value, so its expected state
        // is the field value XOR inverted.
        bool inverted;
    } cases[] = {
        {"MouseTrails", &Settings::mouseTrails, false},
        {"SingleClick", &Settings::singleClick, false},
        {"Sounds", &Settings::sounds, false},
        {"ViewZips", &Settings::viewZips, false},
        {"Recycle", &Settings::recycle, false},
        {"QuickEmptyDirDel", &Settings::quickEmptyDirDel, true},
        {"SkipDirectories", &Settings::skipDirectories, false},
        {"WinPropertiesDlg", &Settings::winPropertiesDlg, false},
        {"WindowsFileFind", &Settings::windowsFileFind, false},
        {"PromptOnQuit", &Settings::promptOnQuit, false},
        {"SpaceIndicators", &Settings::spaceIndicators, false},
        {"hints", &Settings::hints, false},
        {"ShowHiddenFiles", &Settings::showHiddenFiles, false},
        {"ShowCaseOfFilenames", &Settings::showCaseOfFilenames, false},
    };
    const Settings before = host.s;
    open();
    for (const Case& c : cases) {
        QCheckBox* box = dlg->settingBox(QString::fromLatin1(c.setting));
        ASSERT_TRUE(box) << c.setting;
        EXPECT_EQ(box->isChecked(), before.*(c.field) != c.inverted) << c.setting << " loaded";
        // Switches to the page that holds the box so it can be clicked; x = 5 hits the check
        // indicator.
        showPage(box->parentWidget()->objectName().toLatin1().constData());
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
    }
    ok();
    // OK writes the settings once, however many boxes changed.
    ASSERT_EQ(host.writes, 1);
    const Settings after = readBack();
    for (const Case& c : cases)
        EXPECT_EQ(after.*(c.field), !(before.*(c.field))) << c.setting << " flipped and written";
    EXPECT_EQ(host.indicatorsShown, 1);
    EXPECT_EQ(host.hintsApplied, 1);
    // Both the hidden-files and the case setting changed, yet the panels are re-read only once.
    EXPECT_EQ(host.refreshes, 1) << "hidden files and case changed: all panels re-read";
}

TEST_F(ConfigDialog, CaptionsAndHintsOfTheGeneralPage)
{
    open();
    EXPECT_EQ(dlg->settingBox("QuickEmptyDirDel")->text(), QStringLiteral("Prompt when deleting an empty directory"));
    // The texts are compared exactly, the double space and the trailing space included.
    EXPECT_EQ(dlg->settingBox("MouseTrails")->toolTip(),
              QStringLiteral("When \"on\"  move mouse pointer over item when Ctrl key pressed to tag/select it."));
    EXPECT_EQ(dlg->settingBox("SkipDirectories")->toolTip(),
              QStringLiteral("When checked shift-letter searches go straight to files. "));
    // The dialog's tool tips follow its "Tooltips (balloon help)" box at once.
    showPage("DisplayPage");
    // Unticking "hints" empties the dialog's tool tips at once, the OK button's included.
    QTest::mouseClick(dlg->settingBox("hints"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_TRUE(dlg->settingBox("MouseTrails")->toolTip().isEmpty());
    EXPECT_TRUE(dlg->OKButton->toolTip().isEmpty());
}

TEST_F(ConfigDialog, OnlyAColourChangeRepaintsWithoutRereading)
{
    open();
    showPage("FontsPage");
    nextColor = QColor(10, 20, 30);
    QTest::mouseClick(dlg->BackgroundButton, Qt::LeftButton);
    ok();
    // A colour change alone updates the space indicators once and does not re-read the panels.
    EXPECT_EQ(host.refreshes, 0);
    EXPECT_EQ(host.indicatorUpdates, 1);
    // The picked colour is stored in slot 2, the list background, in ColorTable's form.
    EXPECT_EQ(readBack().colors.c[2], ColorTable::fromQColor(QColor(10, 20, 30)));
}

TEST_F(ConfigDialog, MinutesFieldAndItsArrows)
{
    // With forgetting off, the minutes field and its arrows start disabled, and the box enables
    // them.
    host.s.forgetPassword = false;
    host.s.forgetMinutes = 5;
    open();
    EXPECT_FALSE(dlg->MinutesEdit->isEnabled());
    EXPECT_FALSE(dlg->MinutesUp->isEnabled());
    QTest::mouseClick(dlg->ForgetBox, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    ASSERT_TRUE(dlg->MinutesEdit->isEnabled());
    // 5 up gives 6; then "2" down twice gives 1 and stays at 1.
    QTest::mouseClick(dlg->MinutesUp, Qt::LeftButton);
    EXPECT_EQ(dlg->MinutesEdit->text(), QStringLiteral("6"));
    dlg->MinutesEdit->setText(QStringLiteral("2"));
    QTest::mouseClick(dlg->MinutesDown, Qt::LeftButton);
    QTest::mouseClick(dlg->MinutesDown, Qt::LeftButton);
    EXPECT_EQ(dlg->MinutesEdit->text(), QStringLiteral("1")) << "never below 1";

    // Typed like a user: a field that is not a whole number.
    dlg->MinutesEdit->setFocus();
    dlg->MinutesEdit->selectAll();
    typeText(dlg->MinutesEdit, QStringLiteral("1é"));
    QTest::mouseClick(dlg->MinutesUp, Qt::LeftButton);
    // The arrow shows the message once and leaves the field as typed.
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Invalid number of minutes")});
    EXPECT_EQ(dlg->MinutesEdit->text(), QStringLiteral("1é"));
    ok();
    const Settings after = readBack();
    EXPECT_TRUE(after.forgetPassword);
    EXPECT_EQ(after.forgetMinutes, 5) << "OK ignores a field that is not a whole number";
    // OK keeps the stored 5 minutes and asks the host for the forget timer once, with forgetting
    // now on.
    EXPECT_EQ(host.timers, (QList<QPair<bool, int>>{{true, 5}}));
}

TEST_F(ConfigDialog, MinutesWrittenWhenWhole)
{
    open();
    // A whole number typed into the field is taken by OK and handed to the forget timer once.
    dlg->MinutesEdit->setText(QStringLiteral("12"));
    ok();
    EXPECT_EQ(readBack().forgetMinutes, 12);
    EXPECT_EQ(host.timers, (QList<QPair<bool, int>>{{true, 12}}));
}

TEST_F(ConfigDialog, SymbolsApplyAtOnceAndCancelTakesThemBack)
{
    host.s.drawIcons = true;
    host.s.useWindowsIcons = false;
    open();
    showPage("DisplayPage");
    // drawIcons without the theme flag opens with the Simple button chosen.
    EXPECT_TRUE(dlg->SymbolsSimple->isChecked());
    QTest::mouseClick(dlg->SymbolsTheme, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_TRUE(host.s.drawIcons);
    EXPECT_TRUE(host.s.useWindowsIcons) << "applied while the dialog is open";
    QTest::mouseClick(dlg->SymbolsNone, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_FALSE(host.s.drawIcons);
    // Cancel takes the symbol choice back both in host.s and in the file it writes.
    cancel();
    EXPECT_TRUE(host.s.drawIcons);
    EXPECT_FALSE(host.s.useWindowsIcons);
    const Settings after = readBack();
    EXPECT_TRUE(after.drawIcons);
    EXPECT_FALSE(after.useWindowsIcons);
}

TEST_F(ConfigDialog, CancelRestoresColoursFontAndTagMark)
{
    const QByteArray colorsBefore = host.s.colors.encode();
    const FontRecord fontBefore = host.s.font;
    open();
    showPage("FontsPage");
    // The background colour goes to the panels while the dialog is open.
    nextColor = QColor(Qt::darkBlue);
    QTest::mouseClick(dlg->BackgroundButton, Qt::LeftButton);
    EXPECT_EQ(host.s.colors.c[2], ColorTable::fromQColor(Qt::darkBlue)) << "the panels take it at once";
    // Bar and bar text both get yellow, as the picker keeps answering the same colour.
    nextColor = QColor(Qt::yellow);
    QTest::mouseClick(dlg->BarButton, Qt::LeftButton);
    QTest::mouseClick(dlg->BarTextButton, Qt::LeftButton);
    dlg->TextColorList->setCurrentRow(2);   // ".bat", slot 7
    nextColor = QColor(Qt::cyan);
    QTest::mouseClick(dlg->TextColorButton, Qt::LeftButton);
    EXPECT_EQ(host.s.colors.c[7], ColorTable::fromQColor(Qt::cyan));
    // Ticking TagSameBox sets the flag at once and disables the tag colour button.
    QTest::mouseClick(dlg->TagSameBox, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_TRUE(host.s.tagColSameAsText);
    EXPECT_FALSE(dlg->TagButton->isEnabled());
    QFont big(QStringLiteral("DejaVu Sans"), 15);
    big.setItalic(true);
    // DejaVu Sans 15 italic is stored as style 2, where the default fonts are style 1.
    nextFont = big;
    QTest::mouseClick(dlg->FontButton, Qt::LeftButton);
    EXPECT_EQ(host.s.font.name, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(host.s.font.size, 15);
    EXPECT_EQ(host.s.font.style, 2);

    // Cancel also writes the settings; colorsAtWrite proves the old colours were restored before
    // that write.
    cancel();
    EXPECT_EQ(host.s.colors.encode(), colorsBefore);
    EXPECT_EQ(host.s.font.name, fontBefore.name);
    EXPECT_EQ(host.s.font.size, fontBefore.size);
    EXPECT_FALSE(host.s.tagColSameAsText);
    EXPECT_EQ(host.writes, 1) << "written after Cancel too";
    EXPECT_EQ(host.colorsAtWrite, colorsBefore) << "the settings written hold the old colours";
    EXPECT_EQ(readBack().colors.encode(), colorsBefore);
}

TEST_F(ConfigDialog, AChosenColourDialogCancelledChangesNothing)
{
    const QByteArray before = host.s.colors.encode();
    open();
    showPage("FontsPage");
    // Both pickers answer as if closed without a choice, so nothing changes and applyDisplay is
    // never called.
    nextColor.reset();
    QTest::mouseClick(dlg->TagButton, Qt::LeftButton);
    nextFont.reset();
    QTest::mouseClick(dlg->FontButton, Qt::LeftButton);
    EXPECT_EQ(host.s.colors.encode(), before);
    EXPECT_EQ(host.displayApplied, 0);
}

TEST_F(ConfigDialog, TextColourListIsRefilledAndDrawnInItsColours)
{
    open();
    showPage("FontsPage");
    // Rows match textColorEntries, 19 of them, in the same order.
    ASSERT_EQ(dlg->TextColorList->count(), 19);
    EXPECT_EQ(dlg->TextColorList->item(0)->text(), QStringLiteral("Directories  <DIR>"));
    EXPECT_EQ(dlg->TextColorList->item(13)->text(), QStringLiteral(".gif, jpg, .bmp, .pcx, .png, .wmf, .cdr, .wpg"));
    EXPECT_LE(dlg->TextColorList->font().pointSize(), 11);
    // The list paints each entry in its slot's colour on the list background.
    nextColor = QColor(0, 200, 0);
    // Gives row 0 an unmistakable green, then moves the selection to row 5 so row 0 is not painted
    // as selected.
    dlg->TextColorList->setCurrentRow(0);
    QTest::mouseClick(dlg->TextColorButton, Qt::LeftButton);
    dlg->TextColorList->setCurrentRow(5);
    // The grab is in device pixels, so the scan below scales the row's logical coordinates by the
    // image's device pixel ratio.
    const QImage img = dlg->TextColorList->viewport()->grab().toImage();
    const QRect row0 = dlg->TextColorList->visualItemRect(dlg->TextColorList->item(0));
    bool green = false;
    for (int x = row0.left(); x < row0.right() && !green; ++x)
        for (int y = row0.top(); y < row0.bottom(); ++y)
            if (img.pixelColor(x * img.devicePixelRatio(), y * img.devicePixelRatio()) == QColor(0, 200, 0))
                green = true;
    EXPECT_TRUE(green);
}

TEST_F(ConfigDialog, SetToDefaults)
{
    // formSize 0 with the host's 96 dpi is the case that gives bold System 8 in
    // defaultPanelFont(0, 96).
    host.s.formSize = 0;
    host.s.tagColSameAsText = true;
    host.s.drawIcons = host.s.useWindowsIcons = true;
    host.s.colors.c[2] = 0x00FFFFFF;
    host.s.colors.c[20] = 0x0000FF00;
    host.s.font.name = QStringLiteral("DejaVu Serif");
    host.s.font.size = 16;
    open();
    showPage("FontsPage");
    // The Defaults button changes host.s at once, and OK then writes those values to the file.
    QTest::mouseClick(dlg->DefaultsButton, Qt::LeftButton);
    EXPECT_FALSE(dlg->TagSameBox->isChecked());
    EXPECT_TRUE(dlg->SymbolsNone->isChecked());
    // 96 pixels per inch, small layout: bold "System" 8.
    EXPECT_EQ(host.s.font.name, QStringLiteral("System"));
    EXPECT_EQ(host.s.font.size, 8);
    EXPECT_EQ(host.s.font.style, 1);
    // Slots 2, 20 and 0 are pinned to their exact default values.
    EXPECT_EQ(host.s.colors.c[2], 0u);
    EXPECT_EQ(host.s.colors.c[20], 0x000000FFu);
    EXPECT_EQ(host.s.colors.c[0], 0x00022ACCu);
    EXPECT_FALSE(host.s.drawIcons);
    ok();
    const Settings after = readBack();
    EXPECT_EQ(after.font.name, QStringLiteral("System"));
    EXPECT_FALSE(after.useWindowsIcons);
    EXPECT_FALSE(after.tagColSameAsText);
}

TEST_F(ConfigDialog, ProgramAndDirectoryFields)
{
    QTemporaryDir left, right;
    host.s.defDir[1] = QStringLiteral("/keep/me");
    open();
    showPage("ProgramsPage");
    // Every program and directory field takes at most 255 characters.
    for (QLineEdit* f : dlg->Fields)
        EXPECT_EQ(f->maxLength(), 255);
    // A directory that does not exist, with accented and spaced characters in its name.
    const QString missing = tmp.path() + QStringLiteral("/gone/Ça va");
    // Typed as a user types them, accents and all.
    typeText(dlg->Fields[0], QStringLiteral("/usr/bin/less"));
    typeText(dlg->Fields[1], QStringLiteral("/opt/Édit"));
    typeText(dlg->Fields[2], QStringLiteral("/not/checked"));
    dlg->Fields[4]->setText(left.path());
    dlg->Fields[5]->setFocus();
    dlg->Fields[5]->selectAll();
    typeText(dlg->Fields[5], missing);
    dlg->Fields[6]->setText(right.path());
    ok();
    // Only the missing default directory warns; the program and favourite fields are not checked.
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Warning: ") + missing + QStringLiteral(" not found")});
    const Settings after = readBack();
    EXPECT_EQ(after.viewerProgram, QStringLiteral("/usr/bin/less"));
    EXPECT_EQ(after.editorProgram, QStringLiteral("/opt/Édit"));
    EXPECT_EQ(after.favoriteDirectory, QStringLiteral("/not/checked")) << "favourites are stored as typed";
    EXPECT_EQ(after.defDir[0], left.path());
    // Fields 4 to 6 are defDir[0] to defDir[2]; the missing middle one keeps its previous value.
    EXPECT_EQ(after.defDir[1], QStringLiteral("/keep/me")) << "the previous default stays";
    EXPECT_EQ(after.defDir[2], right.path());
    // Empties the recorded messages before the fixture is torn down.
    ui.clear();
}

TEST_F(ConfigDialog, EmptyDefaultDirectoryClearsIt)
{
    host.s.defDir[0] = QStringLiteral("/somewhere");
    open();
    // An empty default directory field clears the setting without any warning.
    dlg->Fields[4]->clear();
    ok();
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_TRUE(readBack().defDir[0].isEmpty());
}

TEST_F(ConfigDialog, BrowseButtonsFillTheirFields)
{
    open();
    QString currentSeen;
    dlg->Fields[1]->setText(QStringLiteral("/usr/local/bin/ed"));
    // The program picker receives the field's current text, so it can start from there.
    dlg->chooseProgram = [&](const QString& current, QWidget*) {
        currentSeen = current;
        return QStringLiteral("/usr/bin/vim");
    };
    dlg->chooseDirectory = [](const QString&, QWidget*) { return QStringLiteral("/srv/data"); };
    // Button 1 uses the program picker and button 3 the directory picker.
    QTest::mouseClick(dlg->BrowseButtons[1], Qt::LeftButton);
    QTest::mouseClick(dlg->BrowseButtons[3], Qt::LeftButton);
    EXPECT_EQ(dlg->Fields[1]->text(), QStringLiteral("/usr/bin/vim"));
    EXPECT_EQ(dlg->Fields[3]->text(), QStringLiteral("/srv/data"));
    EXPECT_EQ(currentSeen, QStringLiteral("/usr/local/bin/ed"));
    // A browse dialog closed without a choice leaves the field alone.
    dlg->chooseDirectory = [](const QString&, QWidget*) { return QString(); };
    QTest::mouseClick(dlg->BrowseButtons[3], Qt::LeftButton);
    EXPECT_EQ(dlg->Fields[3]->text(), QStringLiteral("/srv/data"));
}

TEST_F(ConfigDialog, ReinitializeDriveTabsActsAtOnceAndStaysAfterCancel)
{
    open();
    showPage("DisplayPage");
    // Re-reading the drive tabs happens at once, and Cancel neither undoes it nor repeats it.
    QTest::mouseClick(dlg->RetabButton, Qt::LeftButton);
    EXPECT_EQ(host.retabs, 1);
    EXPECT_EQ(dlg->RetabButton->toolTip(), QStringLiteral("If drive letters on your system change"));
    cancel();
    EXPECT_EQ(host.retabs, 1);
}

TEST_F(ConfigDialog, SkinsSwitchLiveAndCancelPutsThemBack)
{
    host.s.skinsEnabled = true;
    // The stored name carries the suffix, while the list shows the bare name.
    host.s.skinName = QStringLiteral("Nautilus (internal)");
    open();
    EXPECT_TRUE(skins->isActive());
    const QColor nautilusWindow = QApplication::palette().color(QPalette::Window);
    showPage("DisplayPage");
    QStringList entries;
    for (int r = 0; r < dlg->SkinList->count(); ++r)
        entries << dlg->SkinList->item(r)->text();
    EXPECT_TRUE(entries.contains(QStringLiteral("Graphite")));
    EXPECT_EQ(dlg->SkinList->currentItem()->text(), QStringLiteral("Nautilus"));

    // indexOf returns a qsizetype, cast here for setCurrentRow.
    dlg->SkinList->setCurrentRow(int(entries.indexOf(QStringLiteral("Daylight"))));
    // Selecting a row switches the engine's skin and the application palette at once, and the
    // panels take its colours.
    EXPECT_EQ(skins->currentSkin(), QStringLiteral("Daylight (internal)"));
    EXPECT_NE(QApplication::palette().color(QPalette::Window), nautilusWindow) << "applied at once";
    EXPECT_EQ(host.s.colors.c[2], findSkin(QStringLiteral("Daylight (internal)"))->colors.c[2])
        << "the panels take the skin's colours";

    // Switching the engine off disables the list and refits the panels.
    QTest::mouseClick(dlg->SkinsBox, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_FALSE(skins->isActive());
    EXPECT_FALSE(dlg->SkinList->isEnabled());
    EXPECT_FALSE(host.s.skinsEnabled);

    // Cancel turns the engine back on with Nautilus and its palette, puts back the default colour
    // table and writes these settings.
    cancel();
    EXPECT_TRUE(skins->isActive());
    EXPECT_EQ(skins->currentSkin(), QStringLiteral("Nautilus (internal)"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), nautilusWindow);
    EXPECT_TRUE(host.s.skinsEnabled);
    EXPECT_EQ(host.s.colors.encode(), defaultColorTable().encode());
    const Settings after = readBack();
    EXPECT_TRUE(after.skinsEnabled);
    EXPECT_EQ(after.skinName, QStringLiteral("Nautilus (internal)"));
}

TEST_F(ConfigDialog, AcceptedSkinIsWrittenAndKept)
{
    host.s.skinsEnabled = true;
    open();
    showPage("DisplayPage");
    for (int r = 0; r < dlg->SkinList->count(); ++r)
        if (dlg->SkinList->item(r)->text() == QLatin1String("Classic"))
            dlg->SkinList->setCurrentRow(r);
    ok();
    // The accepted skin is kept by the command and stored in full; Classic switches the
    // application style to "windows".
    EXPECT_EQ(command->lastAcceptedSkin(), QStringLiteral("Classic (internal)"));
    EXPECT_EQ(readBack().skinName, QStringLiteral("Classic (internal)"));
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("windows"));
}

TEST_F(ConfigDialog, SkinsOffAtStartLeaveTheListDisabled)
{
    host.s.skinsEnabled = false;
    open();
    // With skins off at the start, the engine stays off, and its box and list open unticked and
    // disabled.
    EXPECT_FALSE(skins->isActive());
    EXPECT_FALSE(dlg->SkinList->isEnabled());
    EXPECT_FALSE(dlg->SkinsBox->isChecked());
    // Ticking the box turns the engine on at once; OK stores that, and the engine stays on.
    QTest::mouseClick(dlg->SkinsBox, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_TRUE(skins->isActive());
    ok();
    EXPECT_TRUE(readBack().skinsEnabled);
    EXPECT_TRUE(skins->isActive());
}

TEST_F(ConfigDialog, SkinChangedElsewhereMovesTheSelection)
{
    host.s.skinsEnabled = true;
    open();
    // A skin set on the engine directly moves the list's selection to its bare name.
    skins->setSkin(QStringLiteral("Graphite (internal)"));
    EXPECT_EQ(dlg->SkinList->currentItem()->text(), QStringLiteral("Graphite"));
}

TEST_F(ConfigDialog, UnknownStoredSkinKeepsTheDefault)
{
    // An unknown stored skin name falls back to Nautilus, with the engine active, even before any
    // dialog opens.
    host.s.skinName = QStringLiteral("Vienna Ext");
    host.s.skinsEnabled = true;
    command->applyStartSkin();
    EXPECT_EQ(skins->currentSkin(), QStringLiteral("Nautilus (internal)"));
    EXPECT_TRUE(skins->isActive());
}

TEST_F(ConfigDialog, FontSampleReadsOnTheSkinsBackground)
{
    host.s.skinsEnabled = true;
    open();
    const QColor silver(0xc0, 0xc0, 0xc0);
    // The font sample follows the skin: silver text on the dark default skin, black on Daylight,
    // always in the panel font.
    EXPECT_EQ(dlg->FontLabel->palette().color(QPalette::WindowText), silver) << "on the dark default skin";
    EXPECT_EQ(dlg->FontLabel->font().family(), host.s.font.toFont().family()) << "shown in the panel font";
    showPage("DisplayPage");
    for (int r = 0; r < dlg->SkinList->count(); ++r)
        if (dlg->SkinList->item(r)->text() == QLatin1String("Daylight"))
            dlg->SkinList->setCurrentRow(r);
    EXPECT_EQ(dlg->FontLabel->palette().color(QPalette::WindowText), QColor(Qt::black)) << "on a light skin";
}

// What the program browse dialog offers while "Programs" is its filter: on
// Linux a program is a file with the execute bit or a .desktop file, whatever
// its name.
TEST(ProgramChoice, ExecutablesDesktopFilesAndFoldersOnly)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    struct Case {
        const char* name;
        bool dir;
        QFileDevice::Permissions perms;
        bool offered;
    };
    // Owner read and write only; the execute bit is added per case.
    const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const Case cases[] = {
        {"vim", false, rw | QFileDevice::ExeOwner, true},
        {"tool.EXE", false, rw, false},           // a Windows name without the bit
        {"notes.txt", false, rw, false},
        {"script.sh", false, rw | QFileDevice::ExeOwner, true},
        {"org.example.Viewer.desktop", false, rw, true},
        {"bin", true, {}, true},
    };
    for (const Case& c : cases) {
        const QString path = tmp.filePath(QString::fromUtf8(c.name));
        if (c.dir) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            // The permissions are set after the file is closed, so each case has exactly the
            // listed bits.
            ASSERT_TRUE(f.setPermissions(c.perms));
        }
        // A file is offered when it has the execute bit or ends in ".desktop"; directories are
        // offered too, whatever their name.
        EXPECT_EQ(isProgramChoice(QFileInfo(path)), c.offered) << c.name;
    }
}

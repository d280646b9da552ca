// The configuration dialog's rules without windows: text colour list, minutes
// field, symbols, default font, default directories, skins, About lines.
#include "config/configlogic.h"
#include "config/skins.h"
#include "mainform/drives.h"
#include "mainform/format.h"

#include <QDir>
#include <QElapsedTimer>
#include <chrono>
#include <thread>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zx;
using namespace zx::config;

TEST(ConfigLogic, TextColorListCoversEveryTypeSlotButTheTagMark)
{
    // Collecting into a set means a repeated slot would lower the count below 19; with the loop
    // below, which wants every slot from 3 to 22 except 20 (20 values minus one), the list can
    // hold no slot outside that range.
    QSet<int> slots;
    for (const TextColorEntry& e : textColorEntries())
        slots.insert(e.slot);
    EXPECT_EQ(slots.size(), 19);
    for (int slot = 3; slot <= 22; ++slot)
        EXPECT_EQ(slots.contains(slot), slot != 20) << slot;
    // The list is not in slot order: position 2 holds slot 7 and position 18 holds slot 18, so
    // these checks pin the order the dialog shows.
    EXPECT_STREQ(textColorEntries()[0].caption, "Directories  <DIR>");
    EXPECT_EQ(textColorEntries()[2].slot, 7);    // ".bat"
    EXPECT_EQ(textColorEntries()[18].slot, 18);  // "Other"
}

// Each box and field of the dialog edits the value stored under its name:
// flipping what the box edits changes that stored value and no other.
TEST(ConfigLogic, BoxesAndFieldsEditTheSettingTheyAreNamedFor)
{
    // Each case writes its own INI file in this folder, so no values carry over from an earlier
    // write.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes the settings into a fresh INI file and returns every stored key with its value as
    // text, so two Settings can be compared key by key; keys may carry a group prefix.
    const auto stored = [&](const Settings& s, const QString& file) {
        QSettings store(dir.filePath(file), QSettings::IniFormat);
        s.write(store);
        store.sync();
        QMap<QString, QString> values;
        for (const QString& key : store.allKeys())
            values[key] = store.value(key).toString();
        return values;
    };
    const Settings base;
    const auto before = stored(base, QStringLiteral("base.ini"));
    // Only the keys written by s are walked, and each key that differs from base is kept as its
    // last path section, so the expected result is the bare setting name.
    const auto changedKeys = [&](const Settings& s, const QString& file) {
        const auto after = stored(s, file);
        QStringList changed;
        for (auto it = after.begin(); it != after.end(); ++it)
            if (before.value(it.key()) != it.value())
                changed << it.key().section(QLatin1Char('/'), -1);
        return changed;
    };

    // Gathers names from both box lists, so one setting edited by two boxes fails the duplicate
    // check.
    QSet<QString> names;
    for (const auto boxes : {generalBoxes(), displayBoxes()})
        for (const SettingBox& b : boxes) {
            EXPECT_FALSE(names.contains(QString::fromLatin1(b.setting))) << b.setting << " named twice";
            names.insert(QString::fromLatin1(b.setting));
            // A fresh copy of base for each box keeps earlier flips from counting as changes.
            Settings s = base;
            // Storing the opposite of what base shows, then reading it back through checkedIn,
            // proves that store and checkedIn work on the same value.
            b.store(s, !b.checkedIn(base));
            EXPECT_NE(b.checkedIn(s), b.checkedIn(base)) << b.setting;
            EXPECT_EQ(changedKeys(s, QString::fromLatin1(b.setting) + QStringLiteral(".ini")),
                      QStringList{QString::fromLatin1(b.setting)});
        }

    // Field index i pairs with fieldKeys[i]; the dialog test relies on the same order, with fields
    // 4 to 6 holding defDir[0] to defDir[2].
    const char* const fieldKeys[7] = {"ViewerProgram", "EditorProgram", "FavoriteDirectory", "FavoriteDirectory2",
                                      "LeftDefDir", "MiddleDefDir", "RightDefDir"};
    for (int i = 0; i < 7; ++i) {
        Settings s = base;
        *programFieldSetting(s, i) = QStringLiteral("/srv/field%1").arg(i);
        EXPECT_EQ(changedKeys(s, QStringLiteral("field%1.ini").arg(i)), QStringList{QString::fromLatin1(fieldKeys[i])})
            << programFields()[size_t(i)].label;
    }
}

TEST(ConfigLogic, MinutesArrows)
{
    // One press of an arrow: the field's text, the direction, whether the text is accepted, and
    // the resulting text.
    struct Case {
        const char* text;
        bool up;
        bool ok;
        const char* result;
    } cases[] = {
        {"5", true, true, "6"},   {"5", false, true, "4"}, {"2", false, true, "1"},
        {"1", false, true, "1"},  {"0", false, true, "0"}, {"-3", true, true, "-2"},
        {" 7 ", true, true, "8"}, {"", true, false, ""},   {"abc", false, false, ""},
        {"4.5", true, false, ""}, {"12x", true, false, ""},
    };
    // "2" down gives "1" but "1" and "0" down stay as they are, while "-3" up gives "-2": a down
    // step is not taken below 1, and values already below 1 stay there. Spaces around a number are
    // accepted; empty, lettered, decimal or trailing-junk text is refused.
    for (const Case& c : cases) {
        // Pre-filled so a refused text can be shown to leave the output string untouched.
        QString out = QStringLiteral("untouched");
        EXPECT_EQ(stepMinutes(QString::fromLatin1(c.text), c.up, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? QString::fromLatin1(c.result) : QStringLiteral("untouched")) << c.text;
    }
    // The dialog test compares the message it shows with this exact text.
    EXPECT_STREQ(kInvalidMinutes, "Invalid number of minutes");
}

TEST(ConfigLogic, SymbolButtonsAndSettings)
{
    // Opening: the theme's icons first, then simple symbols, then none.
    EXPECT_EQ(symbolsFromSettings(true, true), Symbols::Theme);
    // The theme flag alone decides Theme, whatever the draw flag says; Simple needs draw without
    // theme.
    EXPECT_EQ(symbolsFromSettings(false, true), Symbols::Theme);
    EXPECT_EQ(symbolsFromSettings(true, false), Symbols::Simple);
    EXPECT_EQ(symbolsFromSettings(false, false), Symbols::None);
    struct Case {
        Symbols s;
        bool draw, theme;
    } cases[] = {{Symbols::None, false, false}, {Symbols::Simple, true, false}, {Symbols::Theme, true, true}};
    for (const Case& c : cases) {
        // Both outputs start as the opposite of the expected values, so a flag that
        // symbolsToSettings fails to write would be caught.
        bool draw = !c.draw, theme = !c.theme;
        symbolsToSettings(c.s, &draw, &theme);
        EXPECT_EQ(draw, c.draw);
        EXPECT_EQ(theme, c.theme);
    }
}

TEST(ConfigLogic, DefaultPanelFontByLayoutAndResolution)
{
    // Layout 2 gives 14 at 96 dpi and 12 at 120; layout 1 gives 10 at both 96 and 144; layout 0
    // gives size 8 and is "System" only at 96 dpi.
    struct Case {
        int layout, dpi;
        const char* name;
        int size;
    } cases[] = {
        {2, 96, "MS Sans Serif", 14}, {2, 120, "MS Sans Serif", 12}, {1, 96, "MS Sans Serif", 10},
        {1, 144, "MS Sans Serif", 10}, {0, 96, "System", 8},         {0, 72, "MS Sans Serif", 8},
    };
    for (const Case& c : cases) {
        const FontRecord f = defaultPanelFont(c.layout, c.dpi);
        EXPECT_EQ(f.name, QString::fromLatin1(c.name)) << c.layout << " " << c.dpi;
        EXPECT_EQ(f.size, c.size) << c.layout << " " << c.dpi;
        EXPECT_EQ(f.style, 1) << "always bold";
    }
}

// takeDefaultDir returns an empty string or a warning; the setting changes only when the field is
// empty or names a directory.
TEST(ConfigLogic, DefaultDirectoryFieldsOnOk)
{
    QTemporaryDir tmp;
    const QString there = tmp.path();
    const QString missing = tmp.path() + QStringLiteral("/nowhere");
    // The real check with a 2000 ms wait.
    auto isDir = [](const QString& p) { return isDirectoryWithin(p, 2000); };

    QString setting = QStringLiteral("/old");
    EXPECT_EQ(takeDefaultDir(there, &setting, isDir), QString());
    EXPECT_EQ(setting, there);

    setting = QStringLiteral("/old");
    EXPECT_EQ(takeDefaultDir(missing, &setting, isDir), QStringLiteral("Warning: ") + missing + QStringLiteral(" not found"));
    EXPECT_EQ(setting, QStringLiteral("/old")) << "the old value stays";

    setting = QStringLiteral("/old");
    EXPECT_EQ(takeDefaultDir(QString(), &setting, isDir), QString());
    EXPECT_TRUE(setting.isEmpty()) << "an empty field clears the setting";

    // A file is not a directory.
    QFile f(tmp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    setting = QStringLiteral("/old");
    // A plain file gets a warning too, so the check is for a directory and not just for something
    // existing.
    EXPECT_FALSE(takeDefaultDir(f.fileName(), &setting, isDir).isEmpty());
    EXPECT_EQ(setting, QStringLiteral("/old"));
}

TEST(ConfigLogic, DirectoryCheckGivesUpOnAHungVolume)
{
    // An empty path is refused; the filesystem root is accepted.
    EXPECT_FALSE(isDirectoryWithin(QString(), 100));
    EXPECT_TRUE(isDirectoryWithin(QDir::rootPath(), 2000));
    // A volume that does not answer: "not found" after the wait, not after the volume.
    QElapsedTimer t;
    t.start();
    // The check would answer true, but only after 3 s; with a 200 ms wait the call must report
    // false and return in under 2000 ms, so it does not wait for the check to finish.
    auto hung = [](const QString&) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return true;
    };
    EXPECT_FALSE(isDirectoryWithin(QStringLiteral("/mnt/dead"), 200, hung));
    EXPECT_LT(t.elapsed(), 2000);
    // A slow but answering one within the wait is believed.
    auto slow = [](const QString&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    };
    // A check that answers in 50 ms, within the 2000 ms wait, has its answer used.
    EXPECT_TRUE(isDirectoryWithin(QStringLiteral("/mnt/slow"), 2000, slow));
}

TEST(ConfigLogic, AboutLines)
{
    // 16 GiB in bytes is 16384 MB; commas and no-break spaces are removed so the check does not
    // depend on the locale's digit grouping.
    EXPECT_EQ(physicalMemoryText(16LL * 1024 * 1024 * 1024).remove(QLatin1Char(',')).remove(QChar(0xa0)),
              QStringLiteral("16384 MB"));
    // A megabyte here is 1048576 bytes: 1572864 is 1.5 of them and 2621440 is 2.5.
    EXPECT_EQ(physicalMemoryText(1572864), QStringLiteral("2 MB")) << "1.5 MB rounds to the even 2";
    EXPECT_EQ(physicalMemoryText(2621440), QStringLiteral("2 MB")) << "2.5 MB rounds to the even 2";
    // The first argument is the total and the second the free part: 875 of 1000 is 87.5%, shown as
    // 88, and 1 of 200 is 0.5%, shown as 0, both halves going to the even neighbour; a zero total
    // gives "none".
    EXPECT_EQ(swapText(0, 0), QStringLiteral("none"));
    EXPECT_EQ(swapText(1000, 875), QStringLiteral("88% free"));
    EXPECT_EQ(swapText(1000, 1000), QStringLiteral("100% free"));
    EXPECT_EQ(swapText(200, 1), QStringLiteral("0% free"));
}

TEST(Skins, BuiltInSkinsAndTheirList)
{
    // findSkin wants the full name with its " (internal)" suffix, while skinListName strips the
    // suffix for display.
    ASSERT_NE(findSkin(QString::fromLatin1(kDefaultSkin)), nullptr);
    EXPECT_EQ(findSkin(QStringLiteral("Nautilus")), nullptr) << "names carry their suffix";
    EXPECT_EQ(skinListName(QStringLiteral("Nautilus (internal)")), QStringLiteral("Nautilus"));
    // One entry per built-in skin, each shown without the suffix.
    const QStringList entries = skinListEntries(builtInSkins());
    EXPECT_EQ(entries.size(), builtInSkins().size());
    EXPECT_TRUE(entries.contains(QStringLiteral("Nautilus")));
    for (const QString& e : entries)
        EXPECT_FALSE(e.contains(QLatin1String("(internal)")));
    // The default skin keeps the panels' first colours.
    EXPECT_EQ(findSkin(QString::fromLatin1(kDefaultSkin))->colors.encode(), defaultColorTable().encode());
    // Every skin keeps the tag mark visible against its list background.
    for (const Skin& s : builtInSkins())
        EXPECT_NE(s.colors.c[20], s.colors.c[2]) << s.name.toStdString();
}

TEST(Skins, NoBuiltInSkinsGivesOneEntry)
{
    // A skin named without the suffix is not listed, so both an empty list and this one leave only
    // the placeholder entry.
    EXPECT_EQ(skinListEntries({}), QStringList{QStringLiteral("No skins available")});
    Skin outside;
    outside.name = QStringLiteral("Downloaded");
    EXPECT_EQ(skinListEntries({outside}), QStringList{QStringLiteral("No skins available")});
}

// Every text of every skin reads on its background: the windows' texts, the
// panels' bar text and type colours on the list, the hover row, and the
// drive tab letters (plain and emphasised) on every tab colour.
TEST(Skins, EveryTextReadsOnItsBackground)
{
    using zx::contrastRatio;
    using zx::kReadableContrast;
    for (const zx::config::Skin& skin : zx::config::builtInSkins()) {
        // Labels each failure with the skin it came from.
        SCOPED_TRACE(skin.name.toStdString());
        const QPalette& pal = skin.palette;
        const struct {
            QPalette::ColorRole text, background;
        } pairs[] = {{QPalette::WindowText, QPalette::Window},
                     {QPalette::Text, QPalette::Base},
                     {QPalette::ButtonText, QPalette::Button},
                     {QPalette::HighlightedText, QPalette::Highlight},
                     {QPalette::ToolTipText, QPalette::ToolTipBase}};
        for (const auto& p : pairs)
            EXPECT_GE(contrastRatio(pal.color(p.text), pal.color(p.background)), kReadableContrast)
                << "palette roles " << int(p.text) << " on " << int(p.background);
        // Slot 0 is the bar, slot 1 the bar text and slot 2 the list background; type t uses slot
        // 3 + t, so type 17 lands on slot 20, the tag mark, and is skipped.
        const auto colour = [&](int slot) { return zx::ColorTable::toQColor(skin.colors.c[size_t(slot)]); };
        const QColor list = colour(2);
        EXPECT_GE(contrastRatio(colour(1), colour(0)), kReadableContrast) << "bar text on the bar";
        for (int type = 0; type <= 19; ++type) {
            if (type == 17)
                continue;   // no type uses this colour (its slot is the tag mark's)
            EXPECT_GE(contrastRatio(colour(3 + type), list), kReadableContrast) << "type colour " << type;
        }
        // The hover row's text is whatever readableOn picks from white against the list
        // background, and that pick must itself pass.
        EXPECT_GE(contrastRatio(zx::readableOn(Qt::white, list), list), kReadableContrast) << "hover row";
        // Five drive codes, each plain and emphasised, are checked as text against the fill of the
        // same tab under the skin's palette.
        for (const char code : {'f', 'h', 'm', 'c', 'r'})
            for (const bool emphasised : {false, true})
                EXPECT_GE(contrastRatio(zx::driveTabText(QLatin1Char(code), emphasised, pal),
                                        zx::driveTabFill(QLatin1Char(code), pal)),
                          kReadableContrast)
                    << "tab " << code << (emphasised ? " selected" : "");
    }
}

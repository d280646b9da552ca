/*
 * Tests the Settings round trip through an INI QSettings store: the defaults on an empty store,
 * the written text and byte forms, and reading back. It also covers how bad or out-of-range values
 * fall back, and the fixed 160-byte font record and the byte-packed colour table. Each test gets a
 * fresh Store, so no value leaks between tests or cases. Where write is checked, values are read
 * back through the same QSettings object, or through a Settings::read of it.
 */
#include "mainform/settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zx;

namespace {
// The members are declared in this order so that the temporary directory exists before QSettings
// is built on a file inside it. Each Store starts with an empty INI file.
struct Store {
    QTemporaryDir dir;
    QSettings s{dir.path() + QStringLiteral("/zx.ini"), QSettings::IniFormat};
};
}  // namespace

TEST(Settings, FirstRunKeepsEveryDefault)
{
    Store st;
    Settings s;
    // With no keys stored, read reports firstRun and keeps each default value.
    s.read(st.s);
    EXPECT_TRUE(s.firstRun);
    EXPECT_EQ(s.formSize, 1);
    EXPECT_TRUE(s.singleClick);
    EXPECT_TRUE(s.showHiddenFiles);
    EXPECT_TRUE(s.showCaseOfFilenames);
    EXPECT_TRUE(s.forgetPassword);
    EXPECT_EQ(s.forgetMinutes, 5);
    // kNotSet marks a window position that was never stored.
    EXPECT_EQ(s.left, kNotSet);
    EXPECT_EQ(s.skinName, QStringLiteral("Nautilus (internal)"));
    EXPECT_EQ(s.font.name, QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(s.font.size, 10);
    EXPECT_EQ(s.font.style, 1);
    EXPECT_EQ(s.editorFont.name, QStringLiteral("Courier New"));
    EXPECT_EQ(s.colors.c[0], 0x00022ACCu);
    EXPECT_EQ(s.colors.c[22], 0x00188028u);
    EXPECT_EQ(s.colors.c[23], 0u);
}

TEST(Settings, WrittenFormsAndRoundTrip)
{
    Store st;
    Settings s;
    s.mouseTrails = true;
    s.formSize = 2;
    s.forgetPassword = false;
    s.defDir[1] = QStringLiteral("/tmp");
    s.left = -30;
    // This is 28 letters. The written ScanDrives value is expected to hold only the first 26.
    s.scanDrives = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZXX");
    s.colors.c[5] = 0x00123456;
    s.font.name = QStringLiteral("Sans");
    s.font.size = 12;
    s.font.style = 3;
    s.write(st.s);
    // Flags are written as the text "1" or "0". SingleClick and Sounds were not changed here, so
    // their default values show up.
    EXPECT_EQ(st.s.value("MouseTrails").toString(), QStringLiteral("1"));
    EXPECT_EQ(st.s.value("SingleClick").toString(), QStringLiteral("1"));
    EXPECT_EQ(st.s.value("Sounds").toString(), QStringLiteral("0"));
    EXPECT_EQ(st.s.value("ForgetPassword").toString(), QStringLiteral("0"));
    EXPECT_EQ(st.s.value("left").toString(), QStringLiteral("-30"));
    // The colour table is written as raw bytes. The ShortColourTable test shows 4 bytes per
    // colour, so 120 bytes hold 30 colours.
    EXPECT_EQ(st.s.value("Colors1").toByteArray().size(), 120);
    // The font is stored as one 160-byte record, the same layout that FontRecord::encode gives.
    EXPECT_EQ(st.s.value("Font").toByteArray().size(), 160);
    EXPECT_EQ(st.s.value("ScanDrives").toString().size(), 26);
    EXPECT_FALSE(st.s.contains("TreeLeft"));   // the tree window was not shown

    Settings r;
    r.read(st.s);
    EXPECT_TRUE(r.mouseTrails);
    EXPECT_EQ(r.formSize, 2);
    EXPECT_FALSE(r.forgetPassword);
    EXPECT_EQ(r.defDir[1], QStringLiteral("/tmp"));
    EXPECT_EQ(r.left, -30);
    EXPECT_EQ(r.colors.c[5], 0x00123456u);
    EXPECT_EQ(r.font.name, QStringLiteral("Sans"));
    EXPECT_EQ(r.font.size, 12);
    EXPECT_EQ(r.font.style, 3);
}

TEST(Settings, MalformedValues)
{
    struct Case {
        const char* key;
        const char* value;
        std::function<void(const Settings&)> check;
    } cases[] = {
        {"FormSize", "7", [](const Settings& s) { EXPECT_EQ(s.formSize, 1); }},
        {"FormSize", "0", [](const Settings& s) { EXPECT_EQ(s.formSize, 0); }},
        {"ForgetPassword", "abc", [](const Settings& s) { EXPECT_TRUE(s.forgetPassword); EXPECT_EQ(s.forgetMinutes, 5); }},
        {"ForgetPassword", "12", [](const Settings& s) { EXPECT_TRUE(s.forgetPassword); EXPECT_EQ(s.forgetMinutes, 12); }},
        {"ForgetPassword", "0", [](const Settings& s) { EXPECT_FALSE(s.forgetPassword); }},
        {"ShowHiddenFiles", "yes", [](const Settings& s) { EXPECT_FALSE(s.showHiddenFiles); }},
        {"ShowHiddenFiles", "", [](const Settings& s) { EXPECT_TRUE(s.showHiddenFiles); }},
        {"SingleClick", "0", [](const Settings& s) { EXPECT_FALSE(s.singleClick); }},
        {"ScanDrives", "ABCDEFGHIJKLMNOPQRSTUVWXYZ12", [](const Settings& s) { EXPECT_EQ(s.scanDrives.size(), 26); }},
    };
    for (const Case& c : cases) {
        Store st;
        st.s.setValue(QLatin1String(c.key), QString::fromLatin1(c.value));
        st.s.setValue("Sounds", "0");   // the store exists
        Settings s;
        s.read(st.s);
        // The trace tags any failure with the key=value pair, since every case runs inside one
        // test.
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        c.check(s);
    }
}

TEST(Settings, BadPositionEndsThePositionStep)
{
    Store st;
    // "top" is valid but "left" is not. The test expects the whole position step to be dropped:
    // top, width, ffleft and MemoWidth all keep their unset values, not only left. Compare
    // AbsurdSizesAreKeptInBounds, where a value that is only out of range is skipped alone.
    st.s.setValue("top", "20");
    st.s.setValue("left", "x");
    st.s.setValue("width", "700");
    st.s.setValue("ffleft", "5");
    st.s.setValue("MemoWidth", "300");
    Settings s;
    s.read(st.s);
    EXPECT_EQ(s.left, kNotSet);
    EXPECT_EQ(s.top, kNotSet);
    EXPECT_EQ(s.width, kNotSet);
    EXPECT_EQ(s.ffleft, kNotSet);
    EXPECT_EQ(s.memoWidth, 0);
}

TEST(Settings, MaximizedWindowSkipsItsPosition)
{
    Store st;
    // When the window is stored as maximized, the main window's left is not read. The tree
    // window's position is still read.
    st.s.setValue("MAX", "1");
    st.s.setValue("left", "40");
    st.s.setValue("TreeLeft", "77");
    Settings s;
    s.read(st.s);
    EXPECT_TRUE(s.max);
    EXPECT_EQ(s.left, kNotSet);
    EXPECT_EQ(s.treeLeft, 77);
}

TEST(Settings, FontRecordLayout)
{
    FontRecord f;
    f.name = QStringLiteral("Verdana");
    f.size = 11;
    f.style = 0x05;
    f.color = 0x00112233;
    // The layout is checked by offset. Byte 0 holds the name length, bytes 1 onward hold the name,
    // byte 151 the size, byte 155 the style and byte 156 the low byte of the colour (0x33 of
    // 0x00112233).
    const QByteArray b = f.encode();
    ASSERT_EQ(b.size(), 160);
    EXPECT_EQ(quint8(b[0]), 7);
    EXPECT_EQ(b.mid(1, 7), QByteArray("Verdana"));
    EXPECT_EQ(quint8(b[151]), 11);
    EXPECT_EQ(quint8(b[155]), 5);
    EXPECT_EQ(quint8(b[156]), 0x33);
    FontRecord back;
    ASSERT_TRUE(FontRecord::decode(b, &back));
    EXPECT_EQ(back.name, f.name);
    EXPECT_EQ(back.color, f.color);

    // A record shorter than 160 bytes does not decode.
    EXPECT_FALSE(FontRecord::decode(b.left(100), &back));
    QByteArray bad = b;
    // A length byte of 200 is over the 150 the name field allows, so decoding fails.
    bad[0] = char(200);
    EXPECT_FALSE(FontRecord::decode(bad, &back));

    // A 200-character name is cut to 150 bytes. The record stays 160 bytes, so the size byte at
    // 151 does not move.
    f.name = QString(200, QLatin1Char('x'));
    const QByteArray cut = f.encode();
    EXPECT_EQ(cut.size(), 160);
    EXPECT_EQ(quint8(cut[0]), 150);
}

TEST(Settings, MalformedFontKeepsDefault)
{
    Store st;
    // A 20-byte value fails to decode, and the default font stays in place.
    st.s.setValue("Font", QByteArray(20, 'z'));
    Settings s;
    s.read(st.s);
    EXPECT_EQ(s.font.name, QStringLiteral("MS Sans Serif"));
}

TEST(Settings, ShortColourTableReplacesOnlyWhatItHolds)
{
    ColorTable t = defaultColorTable();
    // Eight bytes cover only c[0] and c[1], so c[3] keeps its default. The 0xFF in byte 0 becomes
    // c[0] == 0xFF, which shows the low byte comes first.
    QByteArray b(8, '\0');
    b[0] = char(0xFF);
    t.decode(b);
    EXPECT_EQ(t.c[0], 0xFFu);
    EXPECT_EQ(t.c[1], 0u);
    EXPECT_EQ(t.c[3], 0x00C85AD1u);
    // The low byte is red. So 0x00022ACC gives red 0xCC, green 0x2A and blue 0x02.
    EXPECT_EQ(ColorTable::toQColor(0x00022ACC), QColor(0xCC, 0x2A, 0x02));
}

// The panel "Font" record's colour field is not used for drawing, but it is
// written back as it was read; a new store writes the default's 0.
TEST(Settings, PanelFontColourIsWrittenBackAsRead)
{
    for (const quint32 colour : {0x00112233u, 0x00FFFFFFu, 0u}) {
        SCOPED_TRACE(colour);
        Store st;
        FontRecord stored;
        stored.name = QStringLiteral("DejaVu Serif");
        stored.size = 12;
        stored.style = 2;
        stored.color = colour;
        st.s.setValue(QStringLiteral("Font"), stored.encode());
        Settings s;
        s.read(st.s);
        EXPECT_EQ(s.font.name, stored.name);
        // The panel font changes (as the configuration dialog changes it).
        s.font.size = 14;
        Store out;
        s.write(out.s);
        FontRecord back;
        ASSERT_TRUE(FontRecord::decode(out.s.value(QStringLiteral("Font")).toByteArray(), &back));
        // The colour comes back as stored even though the size was changed before writing.
        EXPECT_EQ(back.color, colour);
        EXPECT_EQ(back.size, 14);
        EXPECT_EQ(back.style, 2);
    }
}

// "WinPropertiesDlg" defaults to on when the screen is at least 800 pixels
// wide; a stored value wins over the default.
TEST(Settings, WinPropertiesDlgDefaultFollowsTheScreen)
{
    struct Case {
        int width;
        const char* stored;   // nullptr: never written
        bool expected;
    };
    const Case cases[] = {
        {640, nullptr, false}, {799, nullptr, false}, {800, nullptr, true}, {1280, nullptr, true},
        {640, "1", true},      {1280, "0", false},    {640, "", false},     {1280, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << (c.stored ? c.stored : "(none)"));
        Store st;
        st.s.setValue(QStringLiteral("FirstRun"), QStringLiteral("0"));
        if (c.stored)
            st.s.setValue(QStringLiteral("WinPropertiesDlg"), QString::fromLatin1(c.stored));
        Settings s;
        // screenDefaults runs before read, so a stored value can override the default that the
        // screen width chose.
        s.screenDefaults(c.width);
        s.read(st.s);
        EXPECT_EQ(s.winPropertiesDlg, c.expected);
    }
}

// Every flag and text under its stored name: changed, written, read back.
TEST(Settings, EveryFlagAndTextKeepsItsNameBothWays)
{
    // Each stored key is paired with its member pointer, so one table drives the change, the
    // write, the raw check and the read-back.
    const std::pair<const char*, bool Settings::*> flags[] = {
        {"MAX", &Settings::max},
        {"MouseTrails", &Settings::mouseTrails},
        {"Sounds", &Settings::sounds},
        {"SkinsEnabled", &Settings::skinsEnabled},
        {"JumpOnMatch", &Settings::jumpOnMatch},
        {"SpaceIndicators", &Settings::spaceIndicators},
        {"ViewZips", &Settings::viewZips},
        {"SkipDirectories", &Settings::skipDirectories},
        {"hints", &Settings::hints},
        {"ShowHiddenFiles", &Settings::showHiddenFiles},
        {"ShowCaseOfFilenames", &Settings::showCaseOfFilenames},
        {"PromptOnQuit", &Settings::promptOnQuit},
        {"TreeSize", &Settings::treeSize},
        {"SingleClick", &Settings::singleClick},
        {"PauseInDos", &Settings::pauseInDos},
        {"Recycle", &Settings::recycle},
        {"ShowSmallScreenMessage", &Settings::showSmallScreenMessage},
        {"FirstRun", &Settings::firstRun},
        {"WinPropertiesDlg", &Settings::winPropertiesDlg},
        {"QuickEmptyDirDel", &Settings::quickEmptyDirDel},
        {"WindowsFileFind", &Settings::windowsFileFind},
        {"FFcasesensitive", &Settings::ffCaseSensitive},
        {"FFRecursive", &Settings::ffRecursive},
        {"TagColSameAsText", &Settings::tagColSameAsText},
        {"DrawIcons", &Settings::drawIcons},
        {"UseWindowsIcons", &Settings::useWindowsIcons},
    };
    const std::pair<const char*, QString Settings::*> texts[] = {
        {"ViewerProgram", &Settings::viewerProgram},
        {"EditorProgram", &Settings::editorProgram},
        {"SkinName", &Settings::skinName},
        {"LastUserName", &Settings::lastUserName},
        {"FavoriteDirectory", &Settings::favoriteDirectory},
        {"FavoriteDirectory2", &Settings::favoriteDirectory2},
    };
    const Settings defaults;
    Store st;
    Settings changed;
    for (const auto& [key, member] : flags)
        changed.*member = !(defaults.*member);
    for (const auto& [key, member] : texts)
        changed.*member = QStringLiteral("value of ") + QLatin1String(key);
    changed.write(st.s);
    for (const auto& [key, member] : flags)
        EXPECT_EQ(st.s.value(key).toString(), changed.*member ? QStringLiteral("1") : QStringLiteral("0")) << key;
    for (const auto& [key, member] : texts)
        EXPECT_EQ(st.s.value(key).toString(), changed.*member) << key;

    Settings back;
    back.read(st.s);
    for (const auto& [key, member] : flags)
        EXPECT_EQ(back.*member, changed.*member) << key;
    for (const auto& [key, member] : texts)
        EXPECT_EQ(back.*member, changed.*member) << key;
}

// Sizes no screen has (a height of 32767, a font of 1000 points) are not
// taken on reading, the values after them still are, and they are never
// written back.
TEST(Settings, AbsurdSizesAreKeptInBounds)
{
    Store st;
    // Each bad size is rejected on its own: height 32767 is dropped, but width 700 after it is
    // still taken. In the same way, MemoHeight 100000 is dropped while MemoWidth 640 is kept.
    st.s.setValue("height", "32767");
    st.s.setValue("width", "700");
    st.s.setValue("left", "99999");
    st.s.setValue("top", "-10000");
    st.s.setValue("ffwidth", "-5");
    st.s.setValue("MemoHeight", "100000");
    st.s.setValue("MemoWidth", "640");
    FontRecord big;
    big.name = QStringLiteral("Verdana");
    // A 1000-point panel font is rejected as a whole record: the test expects the default name as
    // well as the default size.
    big.size = 1000;
    st.s.setValue("Font", big.encode());
    big.size = -1000;
    st.s.setValue("EditorFont", big.encode());
    Settings s;
    const Settings defaults;
    s.read(st.s);
    EXPECT_EQ(s.height, kNotSet);
    EXPECT_EQ(s.width, 700);
    EXPECT_EQ(s.left, kNotSet);
    EXPECT_EQ(s.top, kNotSet);
    EXPECT_EQ(s.ffwidth, kNotSet);
    EXPECT_EQ(s.memoHeight, 0);
    EXPECT_EQ(s.memoWidth, 640);
    EXPECT_EQ(s.font.size, defaults.font.size);
    EXPECT_EQ(s.font.name, defaults.font.name);
    EXPECT_EQ(s.editorFont.size, defaults.editorFont.size);

    Store out;
    s.write(out.s);
    // The rejected values are not written back, and the written font size stays within
    // kMaxFontPoints.
    EXPECT_NE(out.s.value("height").toString(), QStringLiteral("32767"));
    EXPECT_NE(out.s.value("MemoHeight").toString(), QStringLiteral("100000"));
    FontRecord back;
    ASSERT_TRUE(FontRecord::decode(out.s.value("Font").toByteArray(), &back));
    EXPECT_LE(back.size, kMaxFontPoints);
}

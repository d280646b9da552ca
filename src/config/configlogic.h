#pragma once
// The configuration dialog's rules without its widgets: the check boxes and
// program fields and the settings they edit, the text colour list,
// the minutes field and its arrows, the symbol choice, the default panel font,
// the default-directory check of OK, and the About window's memory lines.

#include "mainform/settings.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <span>

namespace zx::config {

// A check box of the General or Display page and the flag it edits (an
// inverted box is checked when the flag is off).
struct SettingBox {
    const char* caption;
    const char* hint;      // nullptr: none
    const char* setting;   // the stored setting's name; also the box's object name
    bool Settings::*field;
    bool inverted;

    bool checkedIn(const Settings& s) const { return s.*field != inverted; }
    void store(Settings& s, bool checked) const { s.*field = checked != inverted; }
};
std::span<const SettingBox> generalBoxes();
std::span<const SettingBox> displayBoxes();

// The fields of "Programs and Directories", in the page's order: the viewer,
// the editor, the two favourite directories and the three panels' default
// directories.
struct ProgramField {
    const char* label;
    const char* hint;   // nullptr: none
    bool directory;     // "..." chooses a directory rather than a program
};
const std::array<ProgramField, 7>& programFields();
// The setting field i of programFields() edits.
QString* programFieldSetting(Settings& s, int i);

// One line of "Text color for file types:" and the colour table slot it edits.
struct TextColorEntry {
    const char* caption;
    int slot;
};
const std::array<TextColorEntry, 19>& textColorEntries();

// Colour table slots the dialog edits directly.
constexpr int kSlotHighlightBar = 0;
constexpr int kSlotHighlightText = 1;
constexpr int kSlotBackground = 2;
constexpr int kSlotTagMark = 20;

// The settings the dialog shows live, while it is open: the colour table,
// "DrawIcons", "UseWindowsIcons", "TagColSameAsText", the panel font and
// "SkinsEnabled". Copies them from `from` into `to`, nothing else.
void copyDisplaySettings(const Settings& from, Settings& to);

// "Symbols (icons)": the three buttons and the two settings behind them.
enum class Symbols { None, Simple, Theme };
// When the dialog opens: the theme's icons, then simple symbols, then none.
Symbols symbolsFromSettings(bool drawIcons, bool useWindowsIcons);
void symbolsToSettings(Symbols s, bool* drawIcons, bool* useWindowsIcons);

// The minutes field: a whole number, or nothing.
bool parseMinutes(const QString& text, int* minutes);
// An arrow of the minutes field: up adds 1, down subtracts 1 while above 1.
// False (and nothing changes) when the field does not hold a whole number.
bool stepMinutes(const QString& text, bool up, QString* result);
extern const char* const kInvalidMinutes;   // "Invalid number of minutes"

// The panel font of "Set to defaults", by the window layout (0 small,
// 1 standard, 2 large) and the screen's logical pixels per inch. Always bold.
FontRecord defaultPanelFont(int formSize, int dpi);

// OK on a default directory field: an empty field clears the setting, an
// existing directory is stored, anything else keeps the old value and gives
// the warning returned (empty when there is none).
QString takeDefaultDir(const QString& field, QString* setting,
                       const std::function<bool(const QString&)>& isDirectory);
QString defaultDirWarning(const QString& field);

// Asks whether a path is a directory on a thread of its own, waiting at most
// timeoutMs: a volume that hangs answers "no" instead of freezing the window.
// `probe` does the asking (default: the file system; tests give a slow one).
bool isDirectoryWithin(const QString& path, int timeoutMs,
                       std::function<bool(const QString&)> probe = {});

// The About window's lines for the computer.
QString physicalMemoryText(qint64 bytes);                    // "15,893 MB"
QString swapText(qint64 totalBytes, qint64 freeBytes);       // "87% free", "none"

}  // namespace zx::config

// The configuration dialog's rules without widgets.
#include "config/configlogic.h"

#include "mainform/format.h"

#include <QFileInfo>
#include <cmath>
#include <limits>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace zx::config {

namespace {

// Each row gives caption, hint, stored name, flag and inverted; QuickEmptyDirDel is the only
// inverted row, so its box is checked when the flag is false.
const SettingBox kGeneralBoxes[] = {
    {"Mouse trails (highlight follows mouse pointer)",
     "When \"on\"  move mouse pointer over item when Ctrl key pressed to tag/select it.", "MouseTrails",
     &Settings::mouseTrails, false},
    {"Single click to execute/open", "Single or double click mouse to execute/open", "SingleClick",
     &Settings::singleClick, false},
    {"Speaker sounds", "A click to let you know something is happening.", "Sounds", &Settings::sounds, false},
    {"View .ZIP file contents with this program on \"Open\"",
     "Use Zarvex's ZIP handling, rather than another program, like WINZIP.", "ViewZips", &Settings::viewZips,
     false},
    {"Send deleted files to the recycle bin by default", "Use the recycle bin for safety. Slower.", "Recycle",
     &Settings::recycle, false},
    {"Prompt when deleting an empty directory", nullptr, "QuickEmptyDirDel", &Settings::quickEmptyDirDel, true},
    {"Skip directories on shift-letter searches.", "When checked shift-letter searches go straight to files. ",
     "SkipDirectories", &Settings::skipDirectories, false},
    {"Use standard Windows file properties dialog", nullptr, "WinPropertiesDlg", &Settings::winPropertiesDlg,
     false},
    {"Use standard Windows file find dialog", nullptr, "WindowsFileFind", &Settings::windowsFileFind, false},
    {"Prompt before quitting", nullptr, "PromptOnQuit", &Settings::promptOnQuit, false},
};

const SettingBox kDisplayBoxes[] = {
    {"Drive space indicators", "Thermometer lines to the left of each list box.", "SpaceIndicators",
     &Settings::spaceIndicators, false},
    {"Tooltips (balloon help)", "Whether to show these hints", "hints", &Settings::hints, false},
    {"Show hidden files", "Show files that are marked as \"hidden\"", "ShowHiddenFiles", &Settings::showHiddenFiles,
     false},
    {"Display actual case of filenames", nullptr, "ShowCaseOfFilenames", &Settings::showCaseOfFilenames, false},
};

// The directory flag decides whether "..." opens the directory chooser or the program chooser.
const std::array<ProgramField, 7> kFields = {{
    {"Multi-purpose file viewer program:", "Use a multi-purpose viewer program for handy viewing.", false},
    {"Editor: (leave blank to use ZX's internal quick editor)", "Insert the editor of your choice here.", false},
    {"Favorite directory/folder: (F9)", "Access your most-used directory with a single keypress", true},
    {"2nd favorite directory/folder: (Alt-F9)", "Access your most-used directory with a single keypress", true},
    {"Default left directory:", nullptr, true},
    {"Default middle directory:", nullptr, true},
    {"Default right directory:", nullptr, true},
}};

}  // namespace

std::span<const SettingBox> generalBoxes() { return kGeneralBoxes; }
std::span<const SettingBox> displayBoxes() { return kDisplayBoxes; }
const std::array<ProgramField, 7>& programFields() { return kFields; }

// skinsEnabled is included, so reject restores the skin switch along with the colours and the
// font.
void copyDisplaySettings(const Settings& from, Settings& to)
{
    to.colors = from.colors;
    to.drawIcons = from.drawIcons;
    to.useWindowsIcons = from.useWindowsIcons;
    to.tagColSameAsText = from.tagColSameAsText;
    to.font = from.font;
    to.skinsEnabled = from.skinsEnabled;
}

// Indexes 0 to 3 are named settings, and 4 to 6 map to defDir[0..2]; for example, i = 5 gives
// defDir[1].
QString* programFieldSetting(Settings& s, int i)
{
    switch (i) {
    case 0: return &s.viewerProgram;
    case 1: return &s.editorProgram;
    case 2: return &s.favoriteDirectory;
    case 3: return &s.favoriteDirectory2;
    default: return &s.defDir[i - 4];
    }
}

const char* const kInvalidMinutes = "Invalid number of minutes";

// Each slot indexes the colour table; the slots the dialog edits separately (0, 1, 2, 20) do not
// appear in this list.
const std::array<TextColorEntry, 19>& textColorEntries()
{
    static const std::array<TextColorEntry, 19> entries = {{
        {"Directories  <DIR>", 3},
        {".exe, .com", 4},
        {".bat", 7},
        {".doc", 5},
        {".txt", 6},
        {".rtf", 14},
        {".pdf", 21},
        {".dll", 22},
        {".diz", 17},
        {".htm, .html", 8},
        {".hlp, .chm", 16},
        {".pas, .dpr", 10},
        {".bak", 15},
        {".gif, jpg, .bmp, .pcx, .png, .wmf, .cdr, .wpg", 13},
        {".zip, .arj, .lha, .rar, .tar", 11},
        {".sys", 9},
        {".mid, .wav, .ra, .mp3, .wma, .mod, .s3m,", 12},
        {".mpg, .avi, .rm, .mov, .flv", 19},
        {"Other", 18},
    }};
    return entries;
}

Symbols symbolsFromSettings(bool drawIcons, bool useWindowsIcons)
{
    // The theme's icons win when both flags are set, so drawIcons = true with useWindowsIcons =
    // true gives Theme.
    if (useWindowsIcons)
        return Symbols::Theme;
    if (drawIcons)
        return Symbols::Simple;
    return Symbols::None;
}

// This is the inverse of symbolsFromSettings: None clears both flags, Simple sets only drawIcons,
// and Theme sets both, so a round trip keeps the choice.
void symbolsToSettings(Symbols s, bool* drawIcons, bool* useWindowsIcons)
{
    *drawIcons = s != Symbols::None;
    *useWindowsIcons = s == Symbols::Theme;
}

bool parseMinutes(const QString& text, int* minutes)
{
    bool ok = false;
    // Surrounding spaces are ignored, so " 15 " gives 15; a sign is accepted, and empty or
    // non-numeric text fails, leaving *minutes untouched.
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        return false;
    *minutes = n;
    return true;
}

bool stepMinutes(const QString& text, bool up, QString* result)
{
    int n = 0;
    if (!parseMinutes(text, &n))
        return false;
    // Up stops at INT_MAX instead of overflowing; down stops at 1, so "1" stays "1" and "0" stays
    // "0".
    if (up) {
        if (n < std::numeric_limits<int>::max())
            ++n;
    } else if (n > 1) {
        --n;
    }
    *result = QString::number(n);
    return true;
}

FontRecord defaultPanelFont(int formSize, int dpi)
{
    FontRecord f;
    f.style = 1;   // bold
    const bool at96 = dpi == 96;
    // 2 is large (12 pt, or 14 at exactly 96 dpi), 0 is small (8 pt, with the face chosen by dpi),
    // and any other value gets 10 pt.
    switch (formSize) {
    case 2:
        f.name = QStringLiteral("MS Sans Serif");
        f.size = at96 ? 14 : 12;
        break;
    case 0:
        f.name = at96 ? QStringLiteral("System") : QStringLiteral("MS Sans Serif");
        f.size = 8;
        break;
    default:
        f.name = QStringLiteral("MS Sans Serif");
        f.size = 10;
        break;
    }
    return f;
}

QString defaultDirWarning(const QString& field)
{
    return QStringLiteral("Warning: ") + field + QStringLiteral(" not found");
}

QString takeDefaultDir(const QString& field, QString* setting,
                       const std::function<bool(const QString&)>& isDirectory)
{
    // The empty check comes first, so an empty field clears the setting without probing the file
    // system.
    if (field.isEmpty()) {
        setting->clear();
        return QString();
    }
    if (isDirectory(field)) {
        *setting = field;
        return QString();
    }
    return defaultDirWarning(field);
}

bool isDirectoryWithin(const QString& path, int timeoutMs, std::function<bool(const QString&)> probe)
{
    if (!probe)
        probe = [](const QString& p) { return QFileInfo(p).isDir(); };
    // An empty path answers false at once without starting a thread.
    if (path.isEmpty())
        return false;
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool result = false;
    };
    // State is shared through a shared_ptr, so it outlives this call after a timeout; the late
    // thread still writes into it safely.
    auto shared = std::make_shared<Shared>();
    // Detached: a hung volume keeps only this thread, never the window.
    std::thread([shared, path, probe] {
        const bool isDir = probe(path);
        std::lock_guard<std::mutex> lock(shared->m);
        shared->result = isDir;
        shared->done = true;
        shared->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(shared->m);
    // The predicate covers both a probe that finished before the wait started and spurious
    // wakeups.
    shared->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return shared->done; });
    // After a timeout the answer is false, even if the probe later finds a directory.
    return shared->done && shared->result;
}

QString physicalMemoryText(qint64 bytes)
{
    // Rounds to the nearest mebibyte; for example, 1,800,000 bytes is 1.72, which gives "2 MB",
    // with thousands separators from commas.
    const qint64 mb = qint64(std::nearbyint(double(bytes) / 1048576.0));
    return commas(mb) + QStringLiteral(" MB");
}

QString swapText(qint64 totalBytes, qint64 freeBytes)
{
    // A total of zero or less reads "none", which also avoids dividing by zero.
    if (totalBytes <= 0)
        return QStringLiteral("none");
    // Free space is a rounded share of the total; for example, 2 GiB free of 8 GiB gives "25%
    // free".
    const int percent = int(std::nearbyint(100.0 * double(freeBytes) / double(totalBytes)));
    return QString::number(percent) + QStringLiteral("% free");
}

}  // namespace zx::config

// Reading and writing the program's settings (see settings.h).
#include "mainform/settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QtEndian>
#include <vector>

namespace zx {

// ---- font record -------------------------------------------------------

QByteArray FontRecord::encode() const
{
    // The record is 160 bytes. Byte 0 holds the name length, bytes 1 to 150 the UTF-8 name, bytes
    // 151 to 154 the size as little-endian int32, byte 155 the style bits and bytes 156 to 159 the
    // colour.
    QByteArray out(160, '\0');
    QByteArray n = name.toUtf8();
    if (n.size() > 150) {
        // Cut at a character boundary.
        int cut = 150;
        // n[cut] is the first byte that would be dropped. If it is a continuation byte, the cut
        // moves back to that character's start. A three-byte character in bytes 149 to 151 is
        // dropped whole, leaving 149 bytes.
        while (cut > 0 && (quint8(n[cut]) & 0xC0) == 0x80)
            --cut;
        n.truncate(cut);
    }
    out[0] = char(n.size());
    memcpy(out.data() + 1, n.constData(), size_t(n.size()));
    // The size is written as held. decode also takes a negative size and stores its magnitude.
    qToLittleEndian<qint32>(size, out.data() + 151);
    // Only the four style bits are kept, matching decode's mask.
    out[155] = char(style & 0x0F);
    qToLittleEndian<quint32>(color, out.data() + 156);
    return out;
}

bool FontRecord::decode(const QByteArray& bytes, FontRecord* out)
{
    // Any length other than exactly 160 bytes is refused, so a short or padded value keeps the
    // default font.
    if (bytes.size() != 160)
        return false;
    const int len = quint8(bytes[0]);
    if (len > 150)
        return false;
    const qint32 sz = qFromLittleEndian<qint32>(bytes.constData() + 151);
    // Sizes beyond what a screen can show are not taken (nor written back).
    if (sz == 0 || sz < -kMaxFontPoints || sz > kMaxFontPoints)
        return false;
    FontRecord r;
    r.name = QString::fromUtf8(bytes.constData() + 1, len);
    if (r.name.isEmpty())
        return false;
    // A negative size becomes its magnitude: -12 is read as 12.
    r.size = sz < 0 ? -sz : sz;
    r.style = quint8(bytes[155]) & 0x0F;
    r.color = qFromLittleEndian<quint32>(bytes.constData() + 156);
    *out = r;
    return true;
}

QFont windowsFont(const QString& family, int pointSize)
{
    QFont f;
    // Fonts of the old design are not installed here; the desktop's sans or
    // monospaced family stands in for them.
    if (family == QLatin1String("MS Sans Serif") || family == QLatin1String("Verdana"))
        f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    else if (family == QLatin1String("Courier New"))
        f.setFamilies({QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    else
        f.setFamily(family);
    // A size of zero or less becomes 10 points.
    f.setPointSize(pointSize > 0 ? pointSize : 10);
    return f;
}

QFont FontRecord::toFont() const
{
    QFont f = windowsFont(name, size);
    // Style bit 1 is bold, 2 italic, 4 underline and 8 strike-out. fromFont builds the same bits
    // back.
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    return f;
}

FontRecord FontRecord::fromFont(const QFont& f, quint32 color)
{
    FontRecord r;
    r.name = f.family();
    // pointSize() is -1 for a font sized in pixels, and that case is stored as 10.
    r.size = f.pointSize() > 0 ? f.pointSize() : 10;
    r.style = quint8((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0));
    r.color = color;
    return r;
}

// ---- colour table ------------------------------------------------------

QByteArray ColorTable::encode() const
{
    // Thirty entries, each four bytes little-endian, give the 120 bytes that read expects.
    QByteArray out(120, '\0');
    for (int i = 0; i < 30; ++i)
        qToLittleEndian<quint32>(c[size_t(i)], out.data() + 4 * i);
    return out;
}

void ColorTable::decode(const QByteArray& bytes)
{
    // Reads only whole four-byte entries, up to 30. A 50-byte value sets entries 0 to 11 and
    // leaves the rest as they were.
    const int n = qMin(30, int(bytes.size() / 4));
    for (int i = 0; i < n; ++i)
        c[size_t(i)] = qFromLittleEndian<quint32>(bytes.constData() + 4 * i);
}

QColor ColorTable::toQColor(quint32 bgr)
{
    // The low byte is red, then green, then blue: 0x00102030 gives red 0x30, green 0x20 and blue
    // 0x10.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

quint32 ColorTable::fromQColor(const QColor& c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

ColorTable defaultColorTable()
{
    // Only the first 23 entries are filled here. The rest keep ColorTable's own initial values.
    static const quint32 defaults[23] = {
        0x00022ACC, 0x00000000, 0x00000000, 0x00C85AD1, 0x001FC602, 0x00F2C800, 0x00CD9C0A, 0x000A9806,
        0x00AA8796, 0x0000FF00, 0x00BD7C03, 0x0099C602, 0x00C847B4, 0x00558AEF, 0x00C8B400, 0x00078991,
        0x00E193F5, 0x00BE960A, 0x00808080, 0x00860DFF, 0x000000FF, 0x009EA436, 0x00188028};
    ColorTable t;
    for (int i = 0; i < 23; ++i)
        t.c[size_t(i)] = defaults[i];
    return t;
}

// ---- settings ----------------------------------------------------------

Settings::Settings()
{
    // These defaults stay in force for every key read does not find or rejects.
    colors = defaultColorTable();
    font.name = QStringLiteral("MS Sans Serif");
    font.size = 10;
    font.style = 1;
    editorFont.name = QStringLiteral("Courier New");
    editorFont.size = 11;
    editorFont.style = 0;
    editorFont.color = 0;
}

void Settings::screenDefaults(int screenWidth)
{
    // The window-properties dialog defaults on only for screens at least 800 pixels wide.
    winPropertiesDlg = screenWidth >= 800;
}

namespace {

// ---- the table of stored settings: one row per value, read and written by
// the same code so that a name or a form cannot differ between the two.

enum class Kind {
    Flag,            // "0" / "1"
    Text,            // kept as it was read when not empty
    DefDir,          // a panel's default directory: read whenever present, even empty
    Drives,          // at most 26 letters
    FormSize,        // "0", "1", "2"
    ForgetPassword,  // "0", or the minutes after which it is forgotten
    Colors,          // the 120-byte colour table
    Font,            // a 160-byte font record
    Position,        // a window position or size: a number; the first value that is
                     // not one ends the reading of the positions
};

// Only the member pointer that matches kind is set, and the others stay null. FormSize,
// ForgetPassword, Drives and Colors are handled by their kind alone in read and write.
struct Field {
    const char* key;
    Kind kind;
    bool Settings::*flag = nullptr;
    QString Settings::*text = nullptr;
    int Settings::*number = nullptr;
    FontRecord Settings::*font = nullptr;
    int panel = 0;              // DefDir
    bool mainWindow = false;    // Position: skipped on reading when maximised
    bool treeWindow = false;    // Position: written only when the tree window was shown
};

// Positional aggregate initialisation: flag fills the third member and text the fourth, leaving
// the rest at their defaults.
Field flag(const char* key, bool Settings::*f) { return {key, Kind::Flag, f}; }
Field text(const char* key, QString Settings::*t) { return {key, Kind::Text, nullptr, t}; }
Field pos(const char* key, int Settings::*n, bool main = false, bool tree = false)
{
    // The remaining members take their defaults before the assignments below.
    Field f{key, Kind::Position};
    f.number = n;
    f.mainWindow = main;
    f.treeWindow = tree;
    return f;
}
Field defDir(const char* key, int panel)
{
    Field f{key, Kind::DefDir};
    f.panel = panel;
    return f;
}
Field font(const char* key, FontRecord Settings::*r)
{
    Field f{key, Kind::Font};
    f.font = r;
    return f;
}

const std::vector<Field>& fields()
{
    // Built once, and read and write both walk it in this order. "MAX" must come before the main
    // window's positions, because read consults max to skip them. A non-numeric position stops all
    // later ones, so positions come last.
    static const std::vector<Field> table = {
        {"FormSize", Kind::FormSize},
        text("FavoriteDirectory", &Settings::favoriteDirectory),
        text("FavoriteDirectory2", &Settings::favoriteDirectory2),
        text("ViewerProgram", &Settings::viewerProgram),
        text("EditorProgram", &Settings::editorProgram),
        text("SkinName", &Settings::skinName),
        flag("FirstRun", &Settings::firstRun),
        flag("MouseTrails", &Settings::mouseTrails),
        flag("JumpOnMatch", &Settings::jumpOnMatch),
        flag("PromptOnQuit", &Settings::promptOnQuit),
        flag("TreeSize", &Settings::treeSize),
        flag("Sounds", &Settings::sounds),
        flag("SkipDirectories", &Settings::skipDirectories),
        flag("ShowHiddenFiles", &Settings::showHiddenFiles),
        flag("ShowCaseOfFilenames", &Settings::showCaseOfFilenames),
        flag("SingleClick", &Settings::singleClick),
        flag("ShowSmallScreenMessage", &Settings::showSmallScreenMessage),
        flag("hints", &Settings::hints),
        flag("PauseInDos", &Settings::pauseInDos),
        flag("Recycle", &Settings::recycle),
        flag("SpaceIndicators", &Settings::spaceIndicators),
        flag("ViewZips", &Settings::viewZips),
        flag("WinPropertiesDlg", &Settings::winPropertiesDlg),
        flag("QuickEmptyDirDel", &Settings::quickEmptyDirDel),
        flag("DrawIcons", &Settings::drawIcons),
        flag("TagColSameAsText", &Settings::tagColSameAsText),
        flag("WindowsFileFind", &Settings::windowsFileFind),
        flag("FFcasesensitive", &Settings::ffCaseSensitive),
        flag("FFRecursive", &Settings::ffRecursive),
        flag("SkinsEnabled", &Settings::skinsEnabled),
        {"ForgetPassword", Kind::ForgetPassword},
        text("LastUserName", &Settings::lastUserName),
        flag("UseWindowsIcons", &Settings::useWindowsIcons),
        {"ScanDrives", Kind::Drives},
        defDir("LeftDefDir", 0),
        defDir("MiddleDefDir", 1),
        defDir("RightDefDir", 2),
        {"Colors1", Kind::Colors},
        font("EditorFont", &Settings::editorFont),
        font("Font", &Settings::font),
        flag("MAX", &Settings::max),
        // The positions last, in this order (see Kind::Position).
        pos("left", &Settings::left, true),
        pos("top", &Settings::top, true),
        pos("width", &Settings::width, true),
        pos("height", &Settings::height, true),
        pos("zipleft", &Settings::zipleft),
        pos("ziptop", &Settings::ziptop),
        pos("ffleft", &Settings::ffleft),
        pos("fftop", &Settings::fftop),
        pos("ffheight", &Settings::ffheight),
        pos("ffwidth", &Settings::ffwidth),
        pos("TreeLeft", &Settings::treeLeft, false, true),
        pos("TreeTop", &Settings::treeTop, false, true),
        pos("MemoWidth", &Settings::memoWidth),
        pos("MemoHeight", &Settings::memoHeight),
    };
    return table;
}

QString str(QSettings& s, const char* key)
{
    const QVariant v = s.value(QLatin1String(key));
    // An absent key gives an empty string, so most kinds treat "missing" and "empty" alike.
    return v.isValid() ? v.toString() : QString();
}

QByteArray bytesOf(QSettings& s, const char* key)
{
    const QVariant v = s.value(QLatin1String(key));
    if (!v.isValid())
        return {};
    return v.toByteArray();
}

}  // namespace

namespace {
bool isWindowSize(const char* key)
{
    // These keys are sizes and take the 0-to-kMaxWindowPixels bound. All other position keys are
    // places.
    for (const char* k : {"width", "height", "ffheight", "ffwidth", "MemoWidth", "MemoHeight"})
        if (qstrcmp(key, k) == 0)
            return true;
    return false;
}
}  // namespace

// A size must be 0 to kMaxWindowPixels. A place may also be negative or exactly kNotSet.
bool positionInBounds(bool isSize, int n)
{
    if (isSize)
        return n >= 0 && n <= kMaxWindowPixels;
    return n == kNotSet || (n >= -kMaxWindowPixels && n <= kMaxWindowPixels);
}

void Settings::read(QSettings& s)
{
    // A store that has never been written: first run, defaults everywhere.
    if (s.allKeys().isEmpty())
        return;

    // Once set, this stays set for the rest of the loop, so every later position keeps its
    // default.
    bool positionsEnded = false;
    for (const Field& f : fields()) {
        switch (f.kind) {
        case Kind::Flag: {
            const QString v = str(s, f.key);
            if (!v.isEmpty())
                this->*f.flag = v == QLatin1String("1");
            break;
        }
        case Kind::Text: {
            const QString v = str(s, f.key);
            if (!v.isEmpty())
                this->*f.text = v;
            break;
        }
        case Kind::DefDir:
            // Taken even when the stored value is empty, so a blank saved default directory
            // overrides the built-in one.
            if (s.contains(QLatin1String(f.key)))
                defDir[f.panel] = str(s, f.key);
            break;
        case Kind::Drives: {
            const QString v = str(s, f.key);
            // Keeps at most 26 characters, the same cut write applies.
            if (!v.isEmpty())
                scanDrives = v.left(26);
            break;
        }
        case Kind::FormSize: {
            const QString v = str(s, f.key);
            if (!v.isEmpty())
                formSize = v == QLatin1String("2") ? 2 : v == QLatin1String("0") ? 0 : 1;
            break;
        }
        case Kind::ForgetPassword: {
            const QString v = str(s, f.key);
            if (v.isEmpty())
                break;
            // "0" turns the option off. "15" turns it on with 15 minutes. "abc" turns it on and
            // keeps the previous minutes.
            forgetPassword = v != QLatin1String("0");
            bool ok = false;
            const int m = v.toInt(&ok);
            if (forgetPassword && ok && m > 0)
                forgetMinutes = m;
            break;
        }
        case Kind::Colors: {
            const QByteArray col = bytesOf(s, f.key);
            // Anything past 120 bytes is ignored, and decode takes as many whole entries as the
            // value holds.
            if (!col.isEmpty())
                colors.decode(col.left(120));
            break;
        }
        case Kind::Font: {
            // The panels' font keeps its colour only to write it back as it was read.
            FontRecord r;
            if (FontRecord::decode(bytesOf(s, f.key), &r)) {
                this->*f.font = r;
                if (f.font == &Settings::font)
                    fontRead = true;   // a saved list font: its size holds in every layout
            }
            break;
        }
        case Kind::Position: {
            // When the main window was saved maximised, its four positions are not read and keep
            // their defaults.
            if (positionsEnded || (max && f.mainWindow))
                break;
            const QString v = str(s, f.key);
            if (v.isEmpty())
                break;
            bool ok = false;
            // Surrounding spaces are allowed. An empty value is skipped above without ending the
            // positions.
            const int n = v.trimmed().toInt(&ok);
            // Example: if "width" holds "abc", then height and every zip, find, tree and memo
            // position keep their defaults.
            if (!ok)
                positionsEnded = true;
            else if (positionInBounds(isWindowSize(f.key), n))   // a size or place no screen has keeps its default
                this->*f.number = n;
            break;
        }
        }
    }
}

void Settings::write(QSettings& s) const
{
    // Every field is written on each call, whether or not it was read.
    auto put = [&s](const char* key, const QVariant& v) { s.setValue(QLatin1String(key), v); };
    for (const Field& f : fields()) {
        switch (f.kind) {
        // Flags are written as "1" or "0", which read turns back into the same bool.
        case Kind::Flag: put(f.key, this->*f.flag ? QStringLiteral("1") : QStringLiteral("0")); break;
        case Kind::Text: put(f.key, this->*f.text); break;
        case Kind::DefDir: put(f.key, defDir[f.panel]); break;
        case Kind::Drives: put(f.key, scanDrives.left(26)); break;
        case Kind::FormSize: put(f.key, QString::number(formSize)); break;
        case Kind::ForgetPassword:
            // Writes the minutes when the option is on and "0" when off, which read splits back
            // into the flag and the minutes.
            put(f.key, forgetPassword ? QString::number(forgetMinutes) : QStringLiteral("0"));
            break;
        case Kind::Colors: put(f.key, colors.encode()); break;
        case Kind::Font: put(f.key, (this->*f.font).encode()); break;
        case Kind::Position:
            // The tree window's place is written only when the tree was shown this run and has a
            // place. Otherwise the stored values are left as they were.
            if (f.treeWindow && !(treeShownThisRun && treeLeft != kNotSet))
                break;
            put(f.key, QString::number(this->*f.number));
            break;
        }
    }
    // Flushes the store immediately rather than waiting for the object's destruction.
    s.sync();
}

QSettings* openUserSettings()
{
    // Allocated on the heap with the native format in the user scope. The caller owns the object
    // and must delete it.
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("HathelSoftware"),
                         QStringLiteral("Zarvex"));
}

}  // namespace zx

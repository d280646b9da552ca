// Drive tab texts, hints and the next free panel (see drives.h).
#include "mainform/drives.h"

#include "mainform/format.h"

namespace zx {

// Each string is the volume's letter followed by its type code. A label is appended with no space,
// and only for Fixed, Remote and Ram volumes, so other volume types show the letter and code
// alone. The output keeps the order of volumes.
QStringList tabStrings(const QList<platform::Volume>& volumes)
{
    QStringList out;
    for (const platform::Volume& v : volumes) {
        QString s = QString(v.letter) + platform::driveTypeCode(v.type);
        if (v.type == platform::DriveType::Fixed || v.type == platform::DriveType::Remote ||
            v.type == platform::DriveType::Ram)
            s += v.label;
        out << s;
    }
    return out;
}

// Reads a tab string back: character 1 is the type code and the rest is the label, trimmed.
// Example: "EhDATA" gives label "DATA" and type Fixed, so the result is "DATA", a space, then
// Fixed's hint word. An unknown code is treated as Fixed, and a string shorter than 2 gives an
// empty hint.
QString tabHint(const QString& tab)
{
    if (tab.size() < 2)
        return QString();
    platform::DriveType t = platform::DriveType::Fixed;
    switch (tab.at(1).unicode()) {
    case 'f': t = platform::DriveType::Removable; break;
    case 'h': t = platform::DriveType::Fixed; break;
    case 'm': t = platform::DriveType::Remote; break;
    case 'c': t = platform::DriveType::Optical; break;
    case 'r': t = platform::DriveType::Ram; break;
    default: break;
    }
    const QString label = tab.mid(2).trimmed();
    const QString word = platform::driveTypeHintWord(t);
    return label.isEmpty() ? word : label + QLatin1Char(' ') + word;
}

QString volumeHint(const platform::Volume& v)
{
    return (v.label.isEmpty() ? v.root : v.label) + QLatin1Char(' ') + platform::driveTypeHintWord(v.type);
}

QStringList tabHintsOf(const QList<platform::Volume>& volumes)
{
    QStringList out;
    for (const platform::Volume& v : volumes)
        out << volumeHint(v);
    return out;
}

// 3 leads to 1 and 2 leads to 3. From any other panel, 3 is chosen only when panel 2 lists a
// directory and panel 3 does not; otherwise 2. Example: active 1, panel 2 listed, panel 3 empty
// gives 3.
int nextfree(int activepanel, bool panel2HasDir, bool panel3HasDir)
{
    if (activepanel == 3)
        return 1;
    if (activepanel == 2)
        return 3;
    return (panel2HasDir && !panel3HasDir) ? 3 : 2;
}

QColor driveTabFill(QChar code, const QPalette& pal)
{
    switch (code.unicode()) {
    case 'f': return QColor(0x5A, 0x5A, 0x28);   // 0x00285A5A
    case 'h': return QColor(0x32, 0x50, 0x5A);   // 0x005A5032
    case 'c': return QColor(0x3C, 0x78, 0x5A);   // 0x005A783C
    default: return pal.color(QPalette::Button);
    }
}

QColor driveTabText(QChar code, bool emphasised, const QPalette& pal)
{
    // The wanted colour is checked against this tab's own fill, so the text colour can differ from
    // tab to tab.
    const QColor wanted = emphasised ? QColor(0xFF, 0xFF, 0x00) : QColor(0xFF, 0xFF, 0xFF);
    return readableOn(wanted, driveTabFill(code, pal));
}

}  // namespace zx

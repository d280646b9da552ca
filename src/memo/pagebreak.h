#pragma once
// The editor's page break, in one place for the editor, spelling and
// printing: a form feed at the end of a paragraph, and on screen the marker
// line that follows it. The marker never reaches a file, the printer or the
// clipboard, and spelling never checks it.
#include <QString>
#include <QStringView>

namespace zx {

// A page break in the document: a form feed at the end of a paragraph.
constexpr char16_t kPageBreak = 0x000C;

// The marker line: 19 middle dots, "Page Break", 19 middle dots.
constexpr int kPageBreakDots = 19;
inline const QString& pagebreakline()
{
    static const QString line = QString(kPageBreakDots, QChar(0x00B7)) + QStringLiteral("Page Break") +
                                QString(kPageBreakDots, QChar(0x00B7));
    return line;
}

// True when `word`, starting at `start` of `text`, is one of the two words
// of a marker line there.
inline bool isPageBreakMarkerWord(QStringView text, qsizetype start, QStringView word)
{
    qsizetype from = -1;
    if (word == QLatin1String("Page"))
        from = start - kPageBreakDots;
    else if (word == QLatin1String("Break"))
        from = start - kPageBreakDots - 5;
    return from >= 0 && text.mid(from).startsWith(pagebreakline());
}

}  // namespace zx

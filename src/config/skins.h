#pragma once
// The built-in skins: each is a Qt style, a palette for the windows and a
// colour table for the panels. A skin changes only how the program looks.
// Names end in " (internal)" as stored in "SkinName"; lists show them without it.

#include "mainform/settings.h"

#include <QList>
#include <QPalette>
#include <QString>

namespace zx::config {

struct Skin {
    QString name;         // "Nautilus (internal)"
    QString style;        // Qt style key ("Fusion", "Windows")
    QPalette palette;
    ColorTable colors;    // the panels' colours that come with the skin
};

const QList<Skin>& builtInSkins();
const Skin* findSkin(const QString& name);
// "Nautilus (internal)" -> "Nautilus"
QString skinListName(const QString& name);
// The entries of the dialog's skin list: every built-in skin without its
// suffix; "No skins available" when there is none.
QStringList skinListEntries(const QList<Skin>& skins);
extern const char* const kNoSkins;
extern const char* const kDefaultSkin;   // "Nautilus (internal)"

}  // namespace zx::config

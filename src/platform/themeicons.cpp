// Theme icons for file names, by content type, cached per type.
#include "platform/themeicons.h"

#include <QFileInfo>
#include <QIcon>

namespace zx::platform {

QString ThemeIcons::contentTypeOf(const QString& name) const
{
    return db_.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
}

// Without a desktop session Qt knows no icon theme but hicolor, which holds no
// file-type icons: a common theme that is installed stands in then.
void ThemeIcons::chooseTheme()
{
    themeChosen_ = true;
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    for (const char* name : {"Adwaita", "breeze", "gnome", "oxygen", "Tango"})
        for (const QString& dir : QIcon::themeSearchPaths())
            if (QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(QLatin1String(name));
                return;
            }
}

QPixmap ThemeIcons::fileIcon(const QString& name, int size)
{
    if (!themeChosen_)
        chooseTheme();
    const QMimeType type = db_.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    const QString key = type.name() + QLatin1Char('@') + QString::number(size);
    const auto it = icons_.constFind(key);
    if (it != icons_.constEnd())
        return *it;
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    const QPixmap pm = icon.isNull() ? QPixmap() : icon.pixmap(size, size);
    icons_.insert(key, pm);
    return pm;
}

}  // namespace zx::platform

// Theme icons for file names, by content type, cached per type.
#include "platform/themeicons.h"

#include <QIcon>

namespace zx::platform {

QString ThemeIcons::contentTypeOf(const QString& name) const
{
    return db_.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
}

QPixmap ThemeIcons::fileIcon(const QString& name, int size)
{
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

#pragma once
// The desktop icon theme's icon for a file, by its name alone: the content
// type is guessed from the name (QMimeDatabase, no file is opened or read),
// its icon is looked up in the theme (QIcon::fromTheme, then the type's
// generic icon), and pictures are kept per content type and size. The panels
// ask only for the rows they paint. User-interface thread only.

#include <QHash>
#include <QMimeDatabase>
#include <QPixmap>
#include <QString>

namespace zx::platform {

class ThemeIcons {
public:
    // The icon of a file named `name` at size x size pixels; a null pixmap
    // when the theme has none for its type (the caller draws its own).
    QPixmap fileIcon(const QString& name, int size);
    // The content type guessed from a name ("text/plain").
    QString contentTypeOf(const QString& name) const;
    int cachedTypes() const { return int(icons_.size()); }
    // Forgets every picture (the icon theme changed).
    void clear() { icons_.clear(); }

private:
    void chooseTheme();
    bool themeChosen_ = false;
    QMimeDatabase db_;
    QHash<QString, QPixmap> icons_;   // "type@size" -> picture (null: the theme has none)
};

}  // namespace zx::platform

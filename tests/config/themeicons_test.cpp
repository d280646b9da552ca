// Theme icons for the panels' rows, against a small icon theme made here.
#include "platform/themeicons.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zx::platform::ThemeIcons;

namespace {

// An icon theme "zxtest" with a plain-text icon (red) and a generic text icon (blue).
struct SmallTheme {
    QTemporaryDir dir;
    SmallTheme()
    {
        const QString base = dir.path() + QStringLiteral("/zxtest");
        QDir().mkpath(base + QStringLiteral("/16x16/mimetypes"));
        QFile index(base + QStringLiteral("/index.theme"));
        index.open(QIODevice::WriteOnly);
        index.write("[Icon Theme]\nName=zxtest\nDirectories=16x16/mimetypes\n\n"
                    "[16x16/mimetypes]\nSize=16\nType=Fixed\n");
        index.close();
        save(base + QStringLiteral("/16x16/mimetypes/text-plain.png"), Qt::red);
        save(base + QStringLiteral("/16x16/mimetypes/text-x-generic.png"), Qt::blue);
        QIcon::setThemeSearchPaths({dir.path()});
        QIcon::setFallbackSearchPaths({});
        QIcon::setFallbackThemeName(QStringLiteral("zxtest"));
        QIcon::setThemeName(QStringLiteral("zxtest"));
    }
    static void save(const QString& path, QColor c)
    {
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(c);
        img.save(path);
    }
};

QColor centre(const QPixmap& pm)
{
    const QImage img = pm.toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

}  // namespace

TEST(ThemeIcons, IconPerContentTypeByNameOnly)
{
    SmallTheme theme;
    ThemeIcons icons;
    // No such files exist: the name alone decides.
    EXPECT_EQ(icons.contentTypeOf(QStringLiteral("/nowhere/notes.txt")), QStringLiteral("text/plain"));
    const QPixmap txt = icons.fileIcon(QStringLiteral("notes.txt"), 16);
    ASSERT_FALSE(txt.isNull());
    EXPECT_EQ(centre(txt), QColor(Qt::red));
    // A type without an icon of its own takes its generic one.
    const QPixmap c = icons.fileIcon(QStringLiteral("main.c"), 16);
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(centre(c), QColor(Qt::blue));
    // A type the theme knows nothing about: the caller draws its own picture.
    EXPECT_TRUE(icons.fileIcon(QStringLiteral("archive.zip"), 16).isNull());
}

TEST(ThemeIcons, CachedPerTypeNotPerFile)
{
    SmallTheme theme;
    ThemeIcons icons;
    for (int i = 0; i < 500; ++i)
        icons.fileIcon(QStringLiteral("file%1.txt").arg(i), 16);
    icons.fileIcon(QStringLiteral("README.TXT"), 16);
    EXPECT_EQ(icons.cachedTypes(), 1);
    icons.fileIcon(QStringLiteral("a.c"), 16);
    icons.fileIcon(QStringLiteral("b.zip"), 16);
    EXPECT_EQ(icons.cachedTypes(), 3) << "types without an icon are remembered too";
}

TEST(ThemeIcons, WithoutADesktopThemeAnInstalledCommonOneStandsIn)
{
    SmallTheme theme;   // search path with "zxtest"; now also an "Adwaita" there
    const QString base = theme.dir.path() + QStringLiteral("/Adwaita");
    QDir().mkpath(base + QStringLiteral("/16x16/mimetypes"));
    QFile index(base + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Adwaita\nDirectories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n");
    index.close();
    SmallTheme::save(base + QStringLiteral("/16x16/mimetypes/text-plain.png"), Qt::green);
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    QIcon::setThemeName(QStringLiteral("hicolor"));
    ThemeIcons icons;
    const QPixmap txt = icons.fileIcon(QStringLiteral("notes.txt"), 16);
    ASSERT_FALSE(txt.isNull());
    EXPECT_EQ(centre(txt), QColor(Qt::green));

    // A theme the desktop chose is kept.
    QIcon::setThemeName(QStringLiteral("zxtest"));
    ThemeIcons chosen;
    EXPECT_EQ(centre(chosen.fileIcon(QStringLiteral("notes.txt"), 16)), QColor(Qt::red));
}

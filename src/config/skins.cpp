// The built-in skins: style, window palette and panel colours of each.
#include "config/skins.h"

namespace zx::config {

// Defines the four built-in skins and the helpers that look them up and turn their names into list
// entries. makeSkins builds each skin from a window palette made by makePalette and a panel colour
// table copied from defaultColorTable, with a few slots overridden. builtInSkins builds that list
// once and returns the same list afterwards, so pointers from findSkin stay valid for the
// program's lifetime. kDefaultSkin is both the first skin's name and the name SkinEngine starts
// with.
const char* const kNoSkins = "No skins available";
const char* const kDefaultSkin = "Nautilus (internal)";

namespace {

// The thirteen colours are given by position in makeSkins, so this field order is the order of
// every initializer list below. Reordering the fields swaps colours without any error.
struct PaletteColors {
    QColor window, windowText, base, alternateBase, text, button, buttonText, highlight, highlightedText,
        link, tip, tipText, disabledText;
};

// Roles not passed in are derived: the bevel shades come from the button colour, and visited links
// from the link colour. For Nautilus the button is 0x4a5770, whose HSV value is 112. lighter(150)
// raises that to 168 for Light, and darker(300) lowers it to about 37 for Shadow.
QPalette makePalette(const PaletteColors& c)
{
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.windowText);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternateBase);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, c.buttonText);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlightedText);
    p.setColor(QPalette::Link, c.link);
    p.setColor(QPalette::LinkVisited, c.link.darker(120));
    p.setColor(QPalette::ToolTipBase, c.tip);
    p.setColor(QPalette::ToolTipText, c.tipText);
    p.setColor(QPalette::PlaceholderText, c.disabledText);
    p.setColor(QPalette::Light, c.button.lighter(150));
    p.setColor(QPalette::Midlight, c.button.lighter(125));
    p.setColor(QPalette::Mid, c.button.darker(130));
    p.setColor(QPalette::Dark, c.button.darker(160));
    p.setColor(QPalette::Shadow, c.button.darker(300));
    // Only the Disabled group gets the dimmed text; Active and Inactive keep the colours set
    // above.
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, c.disabledText);
    return p;
}

// The default type colours made darker, for light list backgrounds.
ColorTable forLightBackground(ColorTable t)
{
    // Slots 3 to 22 are darkened and slots 0 to 2 are left to the caller. darker(170) divides the
    // HSV value by 1.7, so a value of 255 becomes 150.
    for (int slot = 3; slot <= 22; ++slot) {
        if (slot == 20)
            continue;   // the tag mark stays red
        const QColor c = ColorTable::toQColor(t.c[size_t(slot)]).darker(170);
        t.c[size_t(slot)] = ColorTable::fromQColor(c);
    }
    return t;
}

QList<Skin> makeSkins()
{
    QList<Skin> skins;
    // Every skin starts from this same table, so any slot a skin does not set keeps its default
    // colour.
    const ColorTable base = defaultColorTable();

    // Slate blue, dark: the colours the panels had from the start.
    Skin nautilus;
    nautilus.name = QString::fromLatin1(kDefaultSkin);
    nautilus.style = QStringLiteral("Fusion");
    nautilus.palette = makePalette({QColor(0x3a, 0x45, 0x5a), QColor(0xe8, 0xec, 0xf2), QColor(0x26, 0x2e, 0x3d),
                                    QColor(0x30, 0x39, 0x4b), QColor(0xe8, 0xec, 0xf2), QColor(0x4a, 0x57, 0x70),
                                    QColor(0xf2, 0xf4, 0xf8), QColor(0xcc, 0x2a, 0x02), Qt::white,
                                    QColor(0x8c, 0xc4, 0xff), QColor(0xff, 0xfb, 0xd6), Qt::black,
                                    QColor(0x8a, 0x93, 0xa3)});
    nautilus.colors = base;
    skins << nautilus;

    // Graphite: dark grey windows, dark grey lists, a blue bar.
    Skin graphite;
    graphite.name = QStringLiteral("Graphite (internal)");
    graphite.style = QStringLiteral("Fusion");
    graphite.palette = makePalette({QColor(0x35, 0x35, 0x35), QColor(0xe6, 0xe6, 0xe6), QColor(0x24, 0x24, 0x24),
                                    QColor(0x2c, 0x2c, 0x2c), QColor(0xe6, 0xe6, 0xe6), QColor(0x45, 0x45, 0x45),
                                    QColor(0xf0, 0xf0, 0xf0), QColor(0x2a, 0x82, 0xda), Qt::white,
                                    QColor(0x6c, 0xb4, 0xff), QColor(0x45, 0x45, 0x45), QColor(0xf0, 0xf0, 0xf0),
                                    QColor(0x80, 0x80, 0x80)});
    graphite.colors = base;
    graphite.colors.c[0] = ColorTable::fromQColor(QColor(0x2a, 0x82, 0xda));
    graphite.colors.c[1] = ColorTable::fromQColor(Qt::white);
    graphite.colors.c[2] = ColorTable::fromQColor(QColor(0x24, 0x24, 0x24));
    skins << graphite;

    // Daylight: light windows, white lists, darker type colours.
    Skin daylight;
    daylight.name = QStringLiteral("Daylight (internal)");
    daylight.style = QStringLiteral("Fusion");
    daylight.palette = makePalette({QColor(0xef, 0xef, 0xef), Qt::black, Qt::white, QColor(0xf5, 0xf5, 0xf5),
                                    Qt::black, QColor(0xe4, 0xe4, 0xe4), Qt::black, QColor(0x30, 0x8c, 0xc6),
                                    Qt::white, QColor(0x00, 0x55, 0xaa), QColor(0xff, 0xff, 0xdc), Qt::black,
                                    QColor(0x90, 0x90, 0x90)});
    daylight.colors = forLightBackground(base);
    daylight.colors.c[0] = ColorTable::fromQColor(QColor(0x30, 0x8c, 0xc6));
    daylight.colors.c[1] = ColorTable::fromQColor(Qt::white);
    daylight.colors.c[2] = ColorTable::fromQColor(Qt::white);
    skins << daylight;

    // Classic: grey three-dimensional controls, a navy list and a teal bar.
    Skin classic;
    classic.name = QStringLiteral("Classic (internal)");
    classic.style = QStringLiteral("Windows");
    classic.palette = makePalette({QColor(0xc0, 0xc0, 0xc0), Qt::black, Qt::white, QColor(0xe0, 0xe0, 0xe0),
                                   Qt::black, QColor(0xc0, 0xc0, 0xc0), Qt::black, QColor(0x00, 0x00, 0x80),
                                   Qt::white, QColor(0x00, 0x00, 0xee), QColor(0xff, 0xff, 0xe1), Qt::black,
                                   QColor(0x80, 0x80, 0x80)});
    classic.colors = base;
    classic.colors.c[0] = ColorTable::fromQColor(QColor(0x00, 0x80, 0x80));
    classic.colors.c[1] = ColorTable::fromQColor(Qt::black);
    classic.colors.c[2] = ColorTable::fromQColor(QColor(0x00, 0x00, 0x80));
    skins << classic;
    return skins;
}

}  // namespace

const QList<Skin>& builtInSkins()
{
    // Built on the first call. C++ runs this initialization once even with concurrent callers, and
    // the list is never changed afterwards.
    static const QList<Skin> skins = makeSkins();
    return skins;
}

const Skin* findSkin(const QString& name)
{
    // Exact, case-sensitive match on the full name, suffix included; null for an unknown name.
    for (const Skin& s : builtInSkins())
        if (s.name == name)
            return &s;
    return nullptr;
}

QString skinListName(const QString& name)
{
    static const QString suffix = QStringLiteral(" (internal)");
    // Only a trailing " (internal)" is cut: "Graphite (internal)" gives "Graphite", and any other
    // name comes back unchanged.
    return name.endsWith(suffix) ? name.left(name.size() - suffix.size()) : name;
}

QStringList skinListEntries(const QList<Skin>& skins)
{
    QStringList out;
    // Skins whose names do not end in (internal) are left out of the list.
    for (const Skin& s : skins)
        if (s.name.endsWith(QLatin1String("(internal)")))
            out << skinListName(s.name);
    // An empty list, from no skins or none with the suffix, still yields one entry, the kNoSkins
    // text.
    if (out.isEmpty())
        out << QString::fromLatin1(kNoSkins);
    return out;
}

}  // namespace zx::config

// Applying the built-in skins to the running program.
#include "config/skinengine.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace zx::config {

// Switches the application between its starting look and a built-in skin. The constructor records
// the style name and palette current at creation, and apply() restores them whenever the engine is
// off. setActive and setSkin call apply() only when something changed. The style is recreated only
// when its key differs case-insensitively from the current one, and an unknown key leaves it as it
// is; the palette is set on every apply().
SkinEngine::SkinEngine(QObject* parent) : QObject(parent), current_(QString::fromLatin1(kDefaultSkin))
{
    if (QStyle* s = QApplication::style())
        originalStyle_ = s->name();
    originalPalette_ = QApplication::palette();
}

void SkinEngine::setActive(bool on)
{
    if (on == active_)
        return;
    active_ = on;
    apply();
}

bool SkinEngine::setSkin(const QString& name)
{
    if (!findSkin(name))
        return false;
    if (name == current_)
        return true;
    current_ = name;
    if (active_)
        apply();
    Q_EMIT skinChanged(current_);
    return true;
}

void SkinEngine::apply()
{
    const Skin* skin = active_ ? findSkin(current_) : nullptr;
    const QString styleKey = skin ? skin->style : originalStyle_;
    if (!styleKey.isEmpty() && (!QApplication::style() || QApplication::style()->name().compare(styleKey, Qt::CaseInsensitive) != 0)) {
        if (QStyle* st = QStyleFactory::create(styleKey))
            QApplication::setStyle(st);
    }
    QApplication::setPalette(skin ? skin->palette : originalPalette_);
}

}  // namespace zx::config

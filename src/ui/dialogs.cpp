// The registry of dedicated question dialogs (see dialogs.h).
#include "ui/dialogs.h"

#include <QHash>

namespace zx {

namespace {
QHash<QString, DialogFactory>& factories()
{
    static QHash<QString, DialogFactory> f;
    return f;
}
}  // namespace

void registerDialog(const QString& id, DialogFactory f)
{
    factories().insert(id, std::move(f));
}

DialogFactory registeredDialog(const QString& id)
{
    return factories().value(id);
}

}  // namespace zx

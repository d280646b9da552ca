// The registry of dedicated question dialogs (see dialogs.h).
#include "ui/dialogs.h"

#include <QHash>

namespace zx {

namespace {
// The registry is a function-local static, so it is built on its first use, whichever file
// registers first.
QHash<QString, DialogFactory>& factories()
{
    static QHash<QString, DialogFactory> f;
    return f;
}
}  // namespace

void registerDialog(const QString& id, DialogFactory f)
{
    // Registering an id a second time replaces the earlier factory.
    factories().insert(id, std::move(f));
}

DialogFactory registeredDialog(const QString& id)
{
    // QHash::value returns a default-constructed, empty factory for an id never registered.
    return factories().value(id);
}

Question driveNotReadyQuestion(QChar letter)
{
    Question q;
    q.id = QStringLiteral("notready");
    q.title = QStringLiteral("Zarvex");
    q.text = QStringLiteral("Drive ") + letter + QStringLiteral(": is not ready. Retry?");
    q.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    q.defaultButton = 0;
    q.cancelButton = 1;
    return q;
}

}  // namespace zx

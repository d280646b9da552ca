// The desktop file manager over D-Bus (see filemanager1.h).
#include "platform/filemanager1.h"

#include "platform/filenames.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QTimer>
#include <QUrl>

namespace zx::platform {

namespace {

void call(const char* method, const QStringList& paths, QObject* context, std::function<void(bool)> answered,
          int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // With no bus the answer is still delivered later through the event loop, never inside
        // this call, and not at all once context is destroyed.
        QTimer::singleShot(0, context, [answered] { answered(false); });
        return;
    }
    QStringList uris;
    for (const QString& p : paths)
        uris << fileUri(p);
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QString::fromLatin1(method));
    // FileManager1 methods take a list of URIs and a start-up id string.
    m << uris << QString();   // no start-up notification id
    // Parenting the watcher to context, and connecting with context as receiver, means the lambda
    // never runs and the watcher is freed if context goes first.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, answered](QDBusPendingCallWatcher*) {
                         // A timeout or a missing service also comes back as an error reply,
                         // giving answered(false).
                         const bool ok = !watcher->isError();
                         watcher->deleteLater();
                         answered(ok);
                     });
}

}  // namespace

QString fileUri(const QString& path)
{
    const QByteArray bytes = encodeFileName(path);
    return QString::fromLatin1(QByteArray("file://") + bytes.toPercentEncoding("/"));
}

void showItemProperties(const QStringList& paths, QObject* context, std::function<void(bool)> answered, int timeoutMs)
{
    call("ShowItemProperties", paths, context, std::move(answered), timeoutMs);
}

void showFolders(const QStringList& paths, QObject* context, std::function<void(bool)> answered, int timeoutMs)
{
    call("ShowFolders", paths, context, std::move(answered), timeoutMs);
}

}  // namespace zx::platform

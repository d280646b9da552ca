#pragma once
// A desktop file manager for tests: a private session bus (dbus-daemon) for
// the test process, and an object answering org.freedesktop.FileManager1 on
// it that records what it was asked to show.

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace zx::test {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList properties, folders;

    // Registers on the bus at address; false when that is not possible.
    bool attach(const QString& address)
    {
        conn_ = QDBusConnection::connectToBus(address, QStringLiteral("fakefm"));
        return conn_.isConnected() &&
               conn_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                    QDBusConnection::ExportAllSlots) &&
               conn_.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FakeFileManager() override
    {
        if (conn_.isConnected())
            QDBusConnection::disconnectFromBus(QStringLiteral("fakefm"));
    }

public Q_SLOTS:
    void ShowItemProperties(const QStringList& uris, const QString&) { properties << uris; }
    void ShowFolders(const QStringList& uris, const QString&) { folders << uris; }
    void ShowItems(const QStringList&, const QString&) {}

private:
    QDBusConnection conn_{QString()};
};

// A session bus of this test process's own; set before the first use of the
// session bus. address is empty when dbus-daemon is missing.
class PrivateBus {
public:
    QString address;
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        proc_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!proc_.waitForStarted(5000))
            return;
        for (int i = 0; i < 100 && !proc_.canReadLine(); ++i)
            proc_.waitForReadyRead(100);
        address = QString::fromUtf8(proc_.readLine()).trimmed();
        if (!address.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    ~PrivateBus()
    {
        proc_.kill();
        proc_.waitForFinished(2000);
    }

private:
    QProcess proc_;
};

}  // namespace zx::test

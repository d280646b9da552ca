#pragma once
// "Connect to server..." and "Disconnect": files on other machines through
// GIO and gvfs (platform/servers.h). The address and the password are asked
// through the UserInterface; the mount runs on a thread of its own while the
// window goes on; the new connection appears as a remote drive tab of its
// own (its hint the address) and is listed in the next free panel.

#include "ui/userinterface.h"
#include "platform/servers.h"
#include "platform/volumes.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace zx {

// The questions' ids. "connectserver": field 0 the address (in/out); button
// 0 Connect. "serverpassword": text GIO's words; fields by label "User name",
// "Domain", "Password" (only those the server needs); checks "Remember the
// password" (disabled when no keyring answers) and, where the server allows
// it, "Connect anonymously"; button 0 Connect. "serverquestion": text GIO's
// question, buttons its answers.
inline const QString kAskConnectServer = QStringLiteral("connectserver");
inline const QString kAskServerPassword = QStringLiteral("serverpassword");
inline const QString kAskServerQuestion = QStringLiteral("serverquestion");

// What the server commands need from the main window.
class ServerHost {
public:
    virtual ~ServerHost() = default;
    virtual QList<platform::Volume> volumes() const = 0;
    // Opens path on the drive letter in the next free panel.
    virtual void openInNextFreePanel(QChar letter, const QString& path) = 0;
    // A short note in the status line (empty: the usual text again).
    virtual void setStatusText(const QString& text) = 0;
};

class ServerCommands : public QObject {
    Q_OBJECT
public:
    ServerCommands(ServerHost& host, UserInterface& ui, QObject* parent = nullptr);
    ~ServerCommands() override;

    // "Connect to server...".
    void connectToServer();
    // Connects to an address (normalised first); what the command does
    // after asking for it.
    void connect(const QString& address);
    // "Disconnect" for the server connection of a drive letter.
    void disconnect(QChar letter);
    // True when the volume of the letter is a server connection.
    bool isServer(QChar letter) const;

    // True while a connection or disconnection is on its way (tests).
    bool busy() const { return running_ > 0; }
    // How long a new connection's tab is waited for.
    int tabWaitMs = 8000;
    // Shown while connecting, when windows are on the screen: a small window
    // with Cancel (the program sets it; tests leave it empty).
    std::function<QWidget*(const QString& text, std::function<void()> cancel)> showWaitWindow;

    // The last address typed, offered the next time.
    QString lastAddress;

Q_SIGNALS:
    // A connection or disconnection ended (tests).
    void finished(bool ok);

private:
    void connected(const QString& uri, const platform::MountResult& r);
    void openWhenListed(const QString& path, int waitedMs);
    ServerHost& host_;
    UserInterface& ui_;
    int running_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace zx

#pragma once
// ExFile: the one way the program starts anything. Each start runs on a
// thread of its own (a start may touch a hung volume; the window never
// waits for it, and no shared pool can fill up); a failure comes back to the
// user-interface thread and is shown with the message of its code.

#include "ui/userinterface.h"
#include "platform/launch.h"

#include <QObject>
#include <functional>

namespace zx {

// The question before an untrusted launcher runs, and its buttons.
inline const QString kAskUntrusted = QStringLiteral("untrustedlauncher");
enum UntrustedButton { UntrustedRun = 0, UntrustedNo, UntrustedOpenAsText };
// "NAME is an untrusted application launcher. Run it anyway?"
QString untrustedQuestion(const QString& name);

struct StartOutcome {
    platform::StartResult result = platform::StartResult::Failed;
    QString missing;   // FileNotFound: what is missing
    QString detail;    // the system's own words
    QString message;   // when set, shown instead of the code's message
    MsgKind kind = MsgKind::Error;
    bool quiet = false;   // the caller deals with the failure itself (no message)
    // Untrusted: what was asked to start, to start it after all when the
    // user says so.
    platform::StartRequest request;
};

class Launcher : public QObject {
    Q_OBJECT
public:
    explicit Launcher(UserInterface& ui, QObject* parent = nullptr);

    // Starts file (see platform::startFile) with the arguments, each passed as
    // it is; reports a failure. `done` runs on the user-interface thread after it.
    void ExFile(const QString& file, const QStringList& args, bool elevate, const QString& workdir,
                std::function<void(platform::StartResult)> done = {});
    // Runs any start on its own thread and reports its outcome the same way.
    void run(std::function<StartOutcome()> job, std::function<void(platform::StartResult)> done = {});

    // Runs work on a thread of its own (it may touch a hung volume), then
    // the continuation it returns on the user-interface thread; the
    // continuation is dropped when the launcher is gone.
    void offThread(std::function<std::function<void()>()> work);

    // Starts and continuations still on their way (tests wait for none).
    int pending() const { return pending_; }

    // The message and kind of a failed start; empty for a start that worked.
    static QString messageFor(platform::StartResult r, const QString& missing, bool elevate, MsgKind* kind);

private:
    // Asks before an untrusted launcher runs: Run, No (the default), or
    // open it as text.
    void askUntrusted(const platform::StartRequest& request, std::function<void(platform::StartResult)> done);

    UserInterface& ui_;
    int pending_ = 0;
};

}  // namespace zx


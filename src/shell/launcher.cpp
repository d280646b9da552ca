// ExFile: starting files and programs on threads of their own, failures turned into messages.
#include "shell/launcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <thread>

namespace zx {

using platform::StartResult;

Launcher::Launcher(UserInterface& ui, QObject* parent) : QObject(parent), ui_(ui) {}

QString untrustedQuestion(const QString& name)
{
    return name + QStringLiteral(" is an untrusted application launcher. Run it anyway?");
}

QString Launcher::messageFor(StartResult r, const QString& missing, bool elevate, MsgKind* kind)
{
    // platform::startFailureText reports whether the text is informational, and that flag picks
    // Information or Error. kind must not be null.
    bool informational = false;
    const QString text = platform::startFailureText(r, missing, elevate, QString(), &informational);
    *kind = informational ? MsgKind::Information : MsgKind::Error;
    return text;
}

void Launcher::ExFile(const QString& file, const QStringList& args, bool elevate, const QString& workdir,
                      std::function<void(StartResult)> done)
{
    // Everything is captured by value because the job runs on another thread after ExFile has
    // returned.
    run([file, args, elevate, workdir] {
        StartOutcome o;
        o.request = {file, args, elevate, workdir};
        o.result = platform::startFile(o.request, &o.missing, &o.detail);
        // The message is built on the worker thread, and only for a failed start.
        if (o.result != StartResult::Started)
            o.message = messageFor(o.result, o.missing, elevate, &o.kind);
        return o;
    }, std::move(done));
}

void Launcher::run(std::function<StartOutcome()> job, std::function<void(StartResult)> done)
{
    // pending_ is only touched on the user-interface thread: it is raised here and lowered in the
    // queued call, before done runs.
    ++pending_;
    QPointer<Launcher> self(this);
    // The thread is detached and never joined, so a start that blocks keeps only its own thread
    // waiting.
    std::thread([self, job = std::move(job), done = std::move(done)]() mutable {
        StartOutcome o = job();
        // The application object outlives every launcher; the launcher itself
        // is looked at only on the user-interface thread.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;   // the program has ended
        // Queued to the application object, so the lambda runs on the application's thread. It
        // checks the QPointer there because the launcher may have been deleted meanwhile.
        QMetaObject::invokeMethod(app, [self, o, done = std::move(done)] {
            // If the launcher is gone, nothing is shown and done is dropped.
            if (!self)
                return;
            --self->pending_;
            // Only an outcome that carries its request can be asked about. The outcomes of jobs
            // that leave the request empty fall through to an ordinary message.
            if (o.result == StartResult::Untrusted && !o.request.file.isEmpty()) {
                self->askUntrusted(o.request, std::move(done));
                return;
            }
            if (o.result != StartResult::Started) {
                MsgKind kind = o.kind;
                QString text = o.message;
                // A job that set no message gets the code's own message, built with elevate false.
                if (text.isEmpty())
                    text = messageFor(o.result, o.missing, false, &kind);
                self->ui_.message(text, kind);
            }
            if (done)
                done(o.result);
        }, Qt::QueuedConnection);
    }).detach();
}

void Launcher::askUntrusted(const platform::StartRequest& request, std::function<void(StartResult)> done)
{
    Question q;
    q.id = kAskUntrusted;
    q.title = QStringLiteral("Untrusted application launcher");
    // section(-1) keeps the last path part: "/home/u/app.desktop" becomes "app.desktop".
    q.text = untrustedQuestion(request.file.section(QLatin1Char('/'), -1));
    q.buttons = {QStringLiteral("&Run"), QStringLiteral("&No"), QStringLiteral("Open as &Text")};
    q.defaultButton = UntrustedNo;
    q.cancelButton = UntrustedNo;
    const int b = ui_.ask(q);
    if (b == UntrustedRun) {
        platform::StartRequest r = request;
        r.trusted = true;
        // The trusted copy goes through run(), so its outcome is reported the same way. This job
        // leaves o.request empty, so a second Untrusted result becomes a message and is not asked
        // again.
        run([r] {
            StartOutcome o;
            o.result = platform::startFile(r, &o.missing, &o.detail);
            if (o.result != StartResult::Started)
                o.message = messageFor(o.result, o.missing, r.elevate, &o.kind);
            return o;
        }, std::move(done));
    } else if (b == UntrustedOpenAsText) {
        // A relative file is joined to the working directory: "app.desktop" in "/home/u" becomes
        // "/home/u/app.desktop".
        const QString path = request.file.startsWith(QLatin1Char('/'))
                                 ? request.file
                                 : request.workdir + QLatin1Char('/') + request.file;
        const QString workdir = request.workdir;
        run([path, workdir] {
            StartOutcome o;
            o.result = platform::openAsText(path, workdir, &o.detail);
            if (o.result != StartResult::Started)
                o.message = messageFor(o.result, o.missing, false, &o.kind);
            return o;
        }, std::move(done));
    } else if (done) {
        // No, which is also the answer on cancel, reports Untrusted to done without a message.
        done(StartResult::Untrusted);
    }
}

void Launcher::offThread(std::function<std::function<void()>()> work)
{
    // Unlike run(), pending_ is lowered only after the continuation has run, so pending() stays
    // above zero until the continuation has finished.
    ++pending_;
    QPointer<Launcher> self(this);
    std::thread([self, work = std::move(work)]() {
        // work runs on the worker thread. Only the continuation it returns runs on the
        // user-interface thread.
        std::function<void()> then = work();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;   // the program has ended
        QMetaObject::invokeMethod(app, [self, then = std::move(then)] {
            if (!self)
                return;
            if (then)
                then();
            --self->pending_;
        }, Qt::QueuedConnection);
    }).detach();
}

}  // namespace zx

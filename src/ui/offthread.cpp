// Waiting for work on a thread of its own (see offthread.h).
#include "ui/offthread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace zx {

namespace {

// While waiting: user input waits, except Escape, which stops the wait.
// Keys are held back, never dropped: they are delivered, in order, once
// the wait is over.
class EscapeStops : public QObject {
public:
    // stop_ runs at most once: the first bare Escape moves it out and clears it.
    explicit EscapeStops(std::function<void()> stop) : stop_(std::move(stop)) {}
    ~EscapeStops() override
    {
        // Key clones still held when the filter dies are deleted here; after deliverHeldKeys the
        // list is empty, so nothing is freed twice.
        for (auto& k : held_)
            delete k.second;
    }
    // Posts the keys held back to where they were going.
    void deliverHeldKeys()
    {
        // The QPointer turns null when the target was destroyed during the wait, and then its key
        // is deleted rather than posted; postEvent takes ownership of the events it is given.
        for (auto& k : held_) {
            if (k.first)
                QCoreApplication::postEvent(k.first, k.second);
            else
                delete k.second;
        }
        held_.clear();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            // Only Escape without modifiers stops the wait; any later Escape is held back like
            // other keys.
            if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier && stop_) {
                auto stop = std::move(stop_);
                stop_ = nullptr;
                stop();
                return true;
            }
            // The event belongs to Qt, so a clone is kept; returning true keeps the original from
            // its target.
            held_.append({QPointer<QObject>(o), k->clone()});
            return true;
        }
        case QEvent::KeyRelease:
            held_.append({QPointer<QObject>(o), static_cast<QKeyEvent*>(e)->clone()});
            return true;
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::InputMethod:
        // Input and Close are swallowed, while paint and timer events fall through to default and
        // keep flowing.
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }

private:
    std::function<void()> stop_;
    QList<std::pair<QPointer<QObject>, QEvent*>> held_;
};

}  // namespace

void runWithEventsRunning(const std::function<void()>& work)
{
    QEventLoop loop;
    QThread* worker = QThread::create([&] {
        work();
        // Queued, so quit runs on the caller's thread; if work ends before exec starts, the posted
        // call waits in the queue and ends exec at once.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    worker->start();
    loop.exec();
    // The thread has queued the quit but may still be running; wait before deleting the QThread it
    // runs on.
    worker->wait();
    delete worker;
}

QString waitingForDiskText()
{
    return QStringLiteral("Waiting for the disk (Esc stops)");
}

bool waitWithEscape(const std::function<bool()>& done, const WaitOptions& options)
{
    // When done() already holds, no loop, filter or timer is set up.
    if (done())
        return true;
    QEventLoop loop;
    bool stopped = false;
    EscapeStops escape([&] {
        stopped = true;
        loop.quit();
    });
    // Installed on the application, the filter sees input meant for every window.
    qApp->installEventFilter(&escape);
    QElapsedTimer clock;
    clock.start();
    bool stallShown = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (options.onTick)
            options.onTick();
        // stallShown keeps onStall to one call per wait, at the first tick at or after stallMs;
        // with the defaults that is about the 60th tick.
        if (!stallShown && options.onStall && clock.elapsed() >= options.stallMs) {
            stallShown = true;
            options.onStall();
        }
        if (done())
            loop.quit();
    });
    tick.start(options.tickMs);
    loop.exec();
    qApp->removeEventFilter(&escape);
    // Held keys are posted only after the filter is removed, so they are not caught again.
    escape.deliverHeldKeys();
    // An Escape that came just as the work finished still reports success when done() now holds.
    return !stopped || done();
}

}  // namespace zx

// fileops_bench copy|replace|move SOURCE... DESTDIR
// fileops_bench delete PATH...
// "replace" copies over files that exist, answering "Replace all".
// Runs the program's own engine (worker thread, event loop, progress kept)
// with no questions expected; prints nothing on success.
#include "ui/userinterface.h"
#include "fileops/copyengine.h"
#include "fileops/deleteengine.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
// Answers every prompt in the negative and counts each one in shown, so main can fail a run that
// raised any; with replaceAll set, the copy-options question alone gets OwR and is not counted.
class NoQuestions : public zx::UserInterface {
public:
    // Raised by each message, confirm and ask that reaches stderr; main treats anything above zero
    // as a failed run.
    int shown = 0;
    bool replaceAll = false;
    void message(const QString& text, zx::MsgKind, const QString&) override
    {
        ++shown;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool confirm(const QString&, const QString& instruction, const QString&) override
    {
        ++shown;
        std::fprintf(stderr, "question: %s\n", qPrintable(instruction));
        return false;
    }
    int ask(zx::Question& q) override
    {
        // Only kAskCopyOptions is answered; any other question still falls through, is counted and
        // gets its cancel button.
        if (replaceAll && q.id == zx::kAskCopyOptions)
            return zx::OwR;
        ++shown;
        std::fprintf(stderr, "question: %s\n", qPrintable(q.text));
        return q.cancelButton;
    }
};
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: fileops_bench copy|replace|move SOURCE... DESTDIR | delete PATH...\n");
        return 2;
    }
    NoQuestions ui;
    const QString mode = args[0];
    if (mode == QLatin1String("delete")) {
        const auto failures = zx::runDeletion(ui, args.mid(1));
        return failures.isEmpty() ? 0 : 1;
    }
    if (args.size() < 3)
        return 2;
    // Sources are every argument between the mode and the last one, which is DESTDIR: "copy a b
    // /d" gives args [copy, a, b, /d] and mid(1, 2) = [a, b].
    const QStringList sources = args.mid(1, args.size() - 2);
    ui.replaceAll = mode == QLatin1String("replace");
    const zx::TransferResult r = zx::runTransfer(ui, sources, args.last(),
                                                 mode == QLatin1String("move") ? zx::Operation::Move : zx::Operation::Copy);
    // Success needs all three: no failed items, no stop, and no prompt shown at all.
    return r.failures == 0 && !r.stopped && ui.shown == 0 ? 0 : 1;
}

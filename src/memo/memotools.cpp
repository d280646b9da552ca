// Spelling and printing behind the editor window's menu entries.
#include "memo/memotools.h"

#include "memo/memoform.h"
#include "memo/printing.h"
#include "memo/printpreview.h"
#include "memo/spellingform.h"

#include <QPointer>

namespace zx::memo {

void attachSpellingAndPrinting(UserInterface& ui)
{
    // Registers a hook that runs for each editor window created afterwards. ui is captured by
    // reference and must outlive every form.
    Tmemoform::addExtension([&ui](Tmemoform& form) {
        // QPointer turns null when the form is destroyed, so each command does nothing for a form
        // that has gone.
        const QPointer<Tmemoform> f(&form);
        form.setCommand(QStringLiteral("spelling"), [f, &ui] {
            if (f)
                checkSpelling(f->redit(), ui);
        });
        form.setCommand(QStringLiteral("pagesetup"), [f] {
            if (f)
                pageSetup(f);
        });
        form.setCommand(QStringLiteral("printoptions"), [f] {
            if (f)
                printOptions(f, f->redit()->textCursor().hasSelection());
        });
        form.setCommand(QStringLiteral("print"), [f, &ui] {
            if (f)
                printDocument(f->redit(), f->docname(), ui);
        });
        form.setCommand(QStringLiteral("printpreview"), [f, &ui] {
            if (f)
                printPreview(f->redit(), f->docname(), ui);
        });
    });
}

}  // namespace zx::memo

// The editor window's find and replace: the dialog, "Find again", replacing
// one match and replacing all.
#include "memo/memoform.h"

#include "memo/memoedit.h"
#include "ui/userinterface.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

namespace zx {

// ---- find and replace

void Tmemoform::showFindDialog(bool replace)
{
    // A dialog of the other kind (find versus replace) is closed and released so that one with the
    // requested layout is built below; deleteLater defers the deletion until control returns to
    // the event loop.
    if (findDialog_ && findDialog_->isReplace() != replace) {
        findDialog_->close();
        findDialog_->deleteLater();
        findDialog_ = nullptr;
    }
    if (!findDialog_) {
        findDialog_ = new MemoFindDialog(replace, this);
        findDialog_->setAttribute(Qt::WA_DeleteOnClose);
        // The new dialog starts from the search text, options and replacement the window kept from
        // the last search, so they carry over between dialogs.
        findDialog_->findEdit()->setText(findText_);
        findDialog_->matchCase()->setChecked(findOptions_.matchCase);
        findDialog_->wholeWord()->setChecked(findOptions_.wholeWord);
        if (replace)
            findDialog_->replaceEdit()->setText(replaceText_);
        // take copies the dialog's fields into the window's state before every command, so
        // findAgain and replaceAll later use the same values; the replaceEdit check covers a
        // dialog whose replace field is null.
        auto take = [this] {
            findText_ = findDialog_->findEdit()->text();
            findOptions_.matchCase = findDialog_->matchCase()->isChecked();
            findOptions_.wholeWord = findDialog_->wholeWord()->isChecked();
            if (findDialog_->replaceEdit())
                replaceText_ = findDialog_->replaceEdit()->text();
        };
        connect(findDialog_, &MemoFindDialog::findNext, this, [this, take] {
            take();
            if (!waitForWholeText())
                return;
            QTextCursor c = redit_->textCursor();
            // With a selection the search starts after it, so repeated Find Next steps from one
            // match to the next; without a selection it starts at the beginning of the document,
            // not at the caret.
            const int from = c.hasSelection() ? c.selectionEnd() : 0;
            if (findInDocument(c, findText_, from, findOptions_)) {
                redit_->setTextCursor(c);
                if (findDialog_->isReplace())
                    redit_->setFocus();
                return;
            }
            // When no match is found the dialog closes, focus returns to the editor and a message
            // reports it.
            findDialog_->close();
            redit_->setFocus();
            ui_.message(QStringLiteral("Nothing found"), MsgKind::Information);
        });
        connect(findDialog_, &MemoFindDialog::replaceOne, this, [this, take] {
            take();
            replaceOne();
        });
        connect(findDialog_, &MemoFindDialog::replaceAll, this, [this, take] {
            take();
            replaceAll();
        });
        // The dialog is placed 50 pixels right of and 70 below the window's top-left corner, and
        // only when it is first created.
        findDialog_->move(geometry().left() + 50, geometry().top() + 70);
    }
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
    findDialog_->findEdit()->setFocus();
}

void Tmemoform::findAgain()
{
    // Without an earlier search text nothing happens.
    if (findText_.isEmpty() || !waitForWholeText())
        return;
    QTextCursor c = redit_->textCursor();
    const int from = c.hasSelection() ? c.selectionEnd() : 0;
    if (findInDocument(c, findText_, from, findOptions_)) {
        redit_->setTextCursor(c);
        activateWindow();
        redit_->setFocus();
    }
}

void Tmemoform::replaceOne()
{
    if (!waitForWholeText())
        return;
    QTextCursor c = redit_->textCursor();
    // The selection is replaced only when it equals the search text compared without regard to
    // case, whatever matchCase holds; otherwise the call only moves on to the next match.
    if (c.hasSelection() && c.selectedText().compare(findText_, Qt::CaseInsensitive) == 0) {
        c.insertText(replaceText_);
        redit_->setTextCursor(c);
    }
    // The next match after the caret.
    const int from = c.hasSelection() ? c.selectionEnd() : c.position();
    // After insertText the cursor has no selection, so this search starts right after the inserted
    // text.
    if (findInDocument(c, findText_, from, findOptions_)) {
        redit_->setTextCursor(c);
        return;
    }
    if (findDialog_)
        findDialog_->close();
    redit_->setFocus();
    ui_.message(QStringLiteral("Nothing found"), MsgKind::Information);
}

void Tmemoform::replaceAll()
{
    if (findDialog_)
        findDialog_->close();
    if (!waitForWholeText())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Repainting is off and markerupdate_ is set during the bulk replace, so onSelectionChanged
    // and noteRemoval skip their marker handling; both are undone in reverse order afterwards.
    redit_->setUpdatesEnabled(false);
    markerupdate_ = true;
    const int count = SearchAndReplace(redit_->document(), findText_, findOptions_, replaceText_);
    markerupdate_ = false;
    redit_->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    // Focus returns to the editor only when at least one replacement was made.
    if (count > 0)
        redit_->setFocus();
    ui_.message(replaceAllMessage(count), MsgKind::Information);
}

}  // namespace zx

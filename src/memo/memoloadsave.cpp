// The editor window's document and its file: loading, saving, Save As, the
// questions before a document is dropped, and noticing when another program
// changed the file on disk. Files are read and written on worker threads.
#include "memo/memoform.h"

#include "memo/memoedit.h"
#include "memo/plainlayout.h"
#include "ui/offthread.h"
#include "ui/userinterface.h"
#include "memo/memofile.h"
#include "memo/rtfcommon.h"
#include "memo/utf8.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

namespace zx {

// ---- documents

void Tmemoform::setNotefile(const QString& f)
{
    // An empty name only clears note mode; docname_, rich_ and the title stay as they are.
    notefile_ = f;
    if (!f.isEmpty()) {
        docname_ = f;
        // A note is a text file: one not made yet is written as plain text,
        // not as RTF under a .txt name.
        rich_ = false;
        redit_->setAcceptRichText(false);
        setTitle();
    }
}

// The modified flag lives on the QTextDocument, so swapping documents in takeDocument also swaps
// the flag.
bool Tmemoform::isModified() const
{
    return redit_->document()->isModified();
}

void Tmemoform::setModifiedFlag(bool m)
{
    redit_->document()->setModified(m);
}

void Tmemoform::setTitle()
{
    setWindowTitle(basecaption_ + QStringLiteral(" - ") + docname_);
}

void Tmemoform::connectDocument()
{
    // Runs after every document swap: the new document gets the control's font, its own
    // contentsChange link to noteRemoval, undo turned back on and the margins set again.
    QTextDocument* d = redit_->document();
    d->setDefaultFont(redit_->font());
    connect(d, &QTextDocument::contentsChange, this,
            [this](int from, int removed, int added) { noteRemoval(from, removed, added); });
    redit_->setUndoRedoEnabled(true);
    setrichmargins();
}

void Tmemoform::takeDocument(QTextDocument* doc)
{
    // The control deletes a document it made itself; one of ours goes here.
    QPointer<QTextDocument> old = redit_->document();
    // Parenting the new document to the control lets the old-document check below tell our own
    // documents from any other.
    doc->setParent(redit_);
    // markerupdate_ is raised only while the swap runs, the same way loadSlice raises it around
    // inserted slices, and markerupdate() reports it to the rest of the window.
    markerupdate_ = true;
    redit_->setDocument(doc);
    markerupdate_ = false;
    // Only a document owned by the control, and not the one just taken, is deleted. deleteLater
    // defers this until code still holding the old document has returned.
    if (old && old->parent() == redit_ && old != doc)
        old->deleteLater();
    connectDocument();
    prevcaretline_ = 0;
    enableEditActions();
}

// Runs `work` on a thread of its own and waits for it in a local event loop:
// the window keeps painting and the busy cursor shows. A disk that does not
// answer is named in the status line after a while, and Escape stops the
// wait (no value then; the work finishes alone, unseen).
template <typename T>
static std::optional<T> waitForWorker(std::function<T()> work, QLabel* status)
{
    WaitOptions wait;
    QPointer<QLabel> sb = status;
    // The status text is saved before the wait so that a stall message written by onStall does not
    // outlive the wait.
    const QString before = status ? status->text() : QString();
    wait.onStall = [sb] {
        if (sb)
            sb->setText(QLatin1Char(' ') + waitingForDiskText());
    };
    std::optional<T> result = waitOffThread<T>(std::move(work), wait);
    if (sb)
        sb->setText(before);
    return result;
}

struct DiskStamp {
    bool exists = false;
    bool regular = false;   // a regular file (links followed)
    QDateTime time;
    qint64 size = -1;
};

static DiskStamp stampOf(const QString& fileName)
{
    // When the file is missing, time stays invalid and size stays -1, the same values New1Click
    // uses for "no stamp".
    DiskStamp s;
    const QFileInfo fi(fileName);
    s.exists = fi.exists();
    s.regular = fi.isFile();
    if (s.exists) {
        s.time = fi.lastModified();
        s.size = fi.size();
    }
    return s;
}

bool Tmemoform::loadfile(const QString& filename, const QString& dir)
{
    // savedir_ is set even when nothing loads; dosaveas uses it as the folder of an untitled
    // document.
    savedir_ = dir;
    if (filename.isEmpty()) {
        rich_ = true;
        redit_->setAcceptRichText(true);
        // Here the name is bare, without programDir(), unlike New1Click. dosaveas treats only this
        // exact bare name as "use savedir_".
        docname_ = QStringLiteral("UNTITLED.RTF");
        return false;
    }
    // A load runs a local event loop, so a second load could start from it; this guard refuses
    // that.
    if (loading_)
        return false;
    // Only a regular file is read (a device or a pipe would be read without
    // end), and a very large one only when the user says so.
    {
        const std::optional<DiskStamp> first =
            waitForWorker<DiskStamp>([filename] { return stampOf(filename); }, sb1_);
        if (!first)
            return false;
        if (first->exists && !first->regular) {
            ui_.message(QFileInfo(filename).fileName() +
                            QStringLiteral(" is not a regular file (a device, a pipe or a socket): the editor "
                                           "does not open it."),
                        MsgKind::Information);
            return false;
        }
        // size >> 20 gives whole megabytes, e.g. 314572800 bytes shows as "300 MB".
        if (first->exists && first->size > kLargeDocumentBytes &&
            !ui_.confirm(QStringLiteral("Quick Memo"),
                         QFileInfo(filename).fileName() + QStringLiteral(" is ") +
                             QString::number(first->size >> 20) + QStringLiteral(" MB large."),
                         QStringLiteral("Open it in the editor anyway?")))
            return false;
    }
    // A new load drops the slices of a previous one without keeping the part that was shown.
    if (loadingRest_)
        stopLoading(false);
    loading_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    redit_->setReadOnly(true);
    progress_->setValue(0);
    progress_->show();
    sb1_->setText(QStringLiteral(" Loading..."));
    QPointer<QProgressBar> bar = progress_;
    // Taken on the UI thread so that the worker can hand the finished document back to this
    // thread.
    QThread* ui = QThread::currentThread();
    struct Result {
        LoadedDocument doc;
        DiskStamp stamp;
    };
    // Shared with the worker lambda so the flag outlives this function when Escape ends the wait
    // early.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::optional<Result> waited = waitForWorker<Result>([filename, bar, ui, stop] {
        Result out;
        // The stamp is read again on the worker: it is the one recorded, and it matches the bytes
        // actually read, even if the file changed after the first check.
        out.stamp = stampOf(filename);
        if (!out.stamp.exists || !out.stamp.regular)
            return out;
        out.doc = readDocumentFile(filename, [bar](int v) {
            // Progress is sent back as queued calls; the QPointer check skips them once the bar is
            // gone.
            QMetaObject::invokeMethod(bar, [bar, v] { if (bar) bar->setValue(v); }, Qt::QueuedConnection);
        }, stop.get(), true);
        LoadedDocument& d = out.doc;
        if (!d.rich && d.error.isEmpty() && !d.slicer && d.longestLine <= kLongestEditorLine) {
            // A text of ordinary size is made into a document here, whole.
            auto doc = std::make_unique<QTextDocument>();
            // Undo is off while the text goes in, so the load itself is never an undo step.
            doc->setUndoRedoEnabled(false);
            doc->setPlainText(d.text);
            if (d.text.contains(QChar(kPageBreak)))
                InsertPagebreakTexts(doc.get(), -1, -1);
            doc->setUndoRedoEnabled(true);
            doc->setModified(false);
            d.text = QString();
            d.doc = doc.release();
        }
        // A QTextDocument made on the worker belongs to that thread until it is moved; without
        // this the UI thread could not safely use it.
        if (d.doc)
            d.doc->moveToThread(ui);
        return out;
    }, sb1_);
    if (!waited)
        stop->store(true);   // stopped with Escape: the reading ends and frees what it read
    progress_->hide();
    sb1_->clear();
    redit_->setReadOnly(false);
    QApplication::restoreOverrideCursor();
    loading_ = false;
    if (!waited)
        return false;
    Result r = std::move(*waited);
    // A plain text that got no document and no slicer, with no error, from a regular file, is
    // refused here only for its longest line; otherwise it falls through to the checks below.
    if (!r.doc.doc && !r.doc.rich && r.doc.error.isEmpty() && r.stamp.regular) {
        if (r.doc.longestLine > kLongestEditorLine) {
            // Laid out whole, a line of millions of characters would hold the
            // window for minutes: such a file is for the viewer.
            ui_.message(QFileInfo(filename).fileName() + QStringLiteral(" has a line of ") +
                            QLocale(QLocale::English).toString(qlonglong(r.doc.longestLine)) +
                            QStringLiteral(" characters. The editor opens texts whose lines are at most ") +
                            QLocale(QLocale::English).toString(qlonglong(kLongestEditorLine)) +
                            QStringLiteral(" characters long; the viewer (v) shows this file."),
                        MsgKind::Information);
            return false;
        }
    }
    if (!r.doc.doc && r.doc.slicer) {
        // A large text: the first screenful now, the rest in slices from
        // the event loop, each laid out only when it comes into view.
        auto* doc = new QTextDocument;
        doc->setUndoRedoEnabled(false);
        doc->setDocumentLayout(new PlainLineLayout(doc));
        rest_ = std::move(r.doc.slicer);
        restFile_ = filename;
        r.doc.doc = doc;
    }
    // A missing or non-regular file also ends here: the worker returned an empty result for it.
    if (!r.doc.doc)
        return false;  // missing, unreadable or stopped: nothing changes, no message
    rich_ = r.doc.rich;
    redit_->setAcceptRichText(rich_);
    const bool sliced = rest_ != nullptr;
    // A sliced text is shown without wrapping.
    redit_->setLineWrapMode(sliced ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    takeDocument(r.doc.doc);
    // lost_, loadedFrom_ and loadedForm_ are what confirmLosses and dosave compare a later save
    // target against.
    lost_ = r.doc.lost;
    loadedFrom_ = filename;
    loadedForm_ = r.doc.form;
    stampTime_ = r.stamp.time;
    stampSize_ = r.stamp.size;
    docname_ = filename;
    setTitle();
    if (sliced) {
        loadingRest_ = true;
        // Slices must not become undo steps; finishLoading turns undo back on.
        redit_->setUndoRedoEnabled(false);
        loadSlice();   // the first screenful
    }
    // Cleared after the first slice, so the shown text starts unmodified; loadSlice keeps whatever
    // flag it finds.
    setModifiedFlag(false);
    redit_->moveCursor(QTextCursor::Start);
    dostatus();
    return true;
}

void Tmemoform::loadSlice()
{
    if (!loadingRest_)
        return;
    QTextDocument* doc = redit_->document();
    // The flag is saved and restored around each slice, so inserted text never marks the document
    // changed, while an edit the user made between slices still shows.
    const bool modified = doc->isModified();
    QElapsedTimer clock;
    clock.start();
    // The first slice fills a screen; later ones take the time a frame has.
    const bool first = doc->isEmpty();
    // The first call takes one piece of 16384 and stops. Later calls take pieces of 65536 until
    // the text ends or 12 ms have passed, so keys and painting get their turn between calls.
    do {
        const QString piece = rest_->next(first ? 16384 : 65536);
        QTextCursor c(doc);
        c.movePosition(QTextCursor::End);
        // The block range of this piece limits the page-break work to the blocks just added.
        const int firstBlock = c.blockNumber();
        markerupdate_ = true;
        c.insertText(piece);
        if (piece.contains(QChar(kPageBreak)))
            InsertPagebreakTexts(doc, firstBlock, c.blockNumber());
        markerupdate_ = false;
    } while (!first && !rest_->atEnd() && clock.elapsed() < 12);
    doc->setModified(modified);
    if (rest_->atEnd()) {
        finishLoading();
        return;
    }
    // Percent of bytes read, e.g. 30 MB of 120 MB gives 25. The max with 1 keeps an empty total
    // from dividing by zero.
    progress_->setValue(int(rest_->bytesDone() * 100 / std::max<qsizetype>(1, rest_->bytesTotal())));
    if (first) {
        progress_->show();
        sb1_->setText(QStringLiteral(" Loading... (Esc stops)"));
    }
    // A zero timer puts the next slice behind the events already waiting, which is what keeps the
    // window answering keys.
    QTimer::singleShot(0, this, [this] { loadSlice(); });
}

void Tmemoform::finishLoading()
{
    loadingRest_ = false;
    rest_.reset();   // the file's bytes go
    redit_->setUndoRedoEnabled(true);
    progress_->hide();
    // Only a loading message is removed, so a message written since then stays.
    if (sb1_->text().startsWith(QStringLiteral(" Loading")))
        sb1_->clear();
}

void Tmemoform::stopLoading(bool keepPart)
{
    if (!loadingRest_)
        return;
    // Read before finishLoading, which resets rest_.
    const qsizetype shown = rest_ ? rest_->bytesDone() : 0;
    const qsizetype whole = rest_ ? rest_->bytesTotal() : 0;
    finishLoading();
    if (!keepPart)
        return;
    // What is shown is the start of the file only: it keeps no claim to the
    // file's name, so that no save can cut the file short.
    const QString file = restFile_;
    // The folder is kept so that Save As opens where the file was.
    savedir_ = QFileInfo(file).path();
    // With the untitled name, dosave goes to dosaveas, and with loadedFrom_ and the stamp cleared,
    // no save or disk check ties this text to the file again.
    docname_ = host_.programDir() + QStringLiteral("/UNTITLED.RTF");
    loadedFrom_.clear();
    stampSize_ = -1;
    stampTime_ = QDateTime();
    setTitle();
    sb1_->setText(QStringLiteral(" Loading stopped"));
    ui_.message(QStringLiteral("Loading stopped: the editor shows the first %1% of %2. This text is not the whole "
                               "file; it is saved only under a new name.")
                    .arg(whole > 0 ? int(shown * 100 / whole) : 100)
                    .arg(QFileInfo(file).fileName()),
                MsgKind::Information);
}

bool Tmemoform::waitForWholeText()
{
    if (!loadingRest_)
        return true;
    WaitOptions wait;
    QPointer<QLabel> sb = sb1_;
    wait.onTick = [sb] {
        if (sb)
            sb->setText(QStringLiteral(" Loading the rest of the text... (Esc stops waiting)"));
    };
    // The predicate turns true when loadSlice calls finishLoading; waitWithEscape returns false
    // when Escape ends the wait first.
    const bool whole = waitWithEscape([this] { return !loadingRest_; }, wait);
    if (sb1_->text().startsWith(QStringLiteral(" Loading")))
        sb1_->clear();
    return whole;
}

void Tmemoform::recordStamp(const QString& fileName)
{
    const std::optional<DiskStamp> waited = waitForWorker<DiskStamp>([fileName] { return stampOf(fileName); }, sb1_);
    // If Escape ends the wait, the previous stamp stays in place.
    if (!waited)
        return;
    const DiskStamp& s = *waited;
    stampTime_ = s.time;
    // A file that is gone after the write gets -1, which turns off the checks in dosave and
    // checkDiskChange.
    stampSize_ = s.exists ? s.size : -1;
}

bool Tmemoform::writeOffUi(const QByteArray& bytes, const QString& fileName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // saving_ keeps checkDiskChange from running while the write waits in the local event loop.
    saving_ = true;
    struct Out {
        bool ok = false;
        QString error;
    };
    // Saves of a file are written in the order asked: one stopped with
    // Escape that finishes later never writes over this one.
    const SaveTicket ticket = takeSaveTicket(fileName);
    // If Escape ends the wait, value_or turns it into a failed save with a message, and the
    // modified flag is left alone by the callers.
    const Out out = waitForWorker<Out>([bytes, ticket] {
        Out o;
        bool superseded = false;
        o.ok = writeFileInOrder(ticket, bytes, &o.error, &superseded);
        return o;
    }, sb1_).value_or(Out{false, QStringLiteral("Saving %1 did not finish: the disk does not answer. "
                                                 "The text is still in this window.").arg(fileName)});
    // The stamp is taken after our own write, so our write does not count as a change by another
    // program.
    if (out.ok)
        recordStamp(fileName);
    saving_ = false;
    QApplication::restoreOverrideCursor();
    if (!out.ok) {
        ui_.message(out.error, MsgKind::Error);
        return false;
    }
    return true;
}

static bool isUntitled(const QString& docname)
{
    // Compares only the file name, ignoring case: "C:/x/Untitled.rtf" and the bare "UNTITLED.RTF"
    // both count as untitled.
    return QFileInfo(docname).fileName().toUpper() == QLatin1String("UNTITLED.RTF");
}

bool Tmemoform::confirmLosses(const QString& target, bool* saveAs)
{
    *saveAs = false;
    // Asks only when saving over the very file the losses were read from; any other target needs
    // no question.
    if (lost_.isEmpty() || target != loadedFrom_)
        return true;
    Question q;
    q.id = QString::fromLatin1(kAskLosses);
    q.title = QStringLiteral("Quick Memo");
    q.text = QStringLiteral("\"%1\" holds things this editor cannot keep: %2.\n"
                            "Saving over the file will lose them.")
                 .arg(QFileInfo(target).fileName(), lost_.join(QStringLiteral(", ")));
    q.buttons = {QStringLiteral("&Save anyway"), QStringLiteral("Save &as..."), QStringLiteral("Cancel")};
    // Save as is the default, so Enter does not drop the lost parts.
    q.defaultButton = 1;
    q.cancelButton = 2;
    const int b = ui_.ask(q);
    if (b == 0)
        return true;
    if (b == 1)
        *saveAs = true;
    // Save as returns false with *saveAs set; Cancel or a closed dialog returns false with it
    // clear.
    return false;
}

bool Tmemoform::dosave()
{
    if (!waitForWholeText())
        return false;
    // Called on every path before a question, so the checks and the written bytes see no orphan
    // page-break markers.
    removeOrphanMarkers();
    if (isUntitled(docname_)) {
        const bool r = dosaveas();
        redit_->setFocus();
        return r;
    }
    if (rich_) {
        bool saveAs = false;
        if (!confirmLosses(docname_, &saveAs)) {
            const bool r = saveAs && dosaveas();
            redit_->setFocus();
            return r;
        }
    }
    // Changed on disk by another program since it was read or saved here:
    // asked first, never overwritten without a word.
    if (stampSize_ >= 0) {
        const QString name = docname_;
        const std::optional<DiskStamp> now = waitForWorker<DiskStamp>([name] { return stampOf(name); }, sb1_);
        if (!now) {
            redit_->setFocus();
            return false;
        }
        // A file that no longer exists is written without a question.
        if (now->exists && (now->time != stampTime_ || now->size != stampSize_)) {
            Question q;
            q.id = QString::fromLatin1(kAskChanged);
            q.title = QStringLiteral("Quick Memo");
            q.text = QStringLiteral("\"%1\" has been changed by another program since it was read or saved here.\n"
                                    "Overwrite it with this text?")
                         .arg(name);
            q.buttons = {QStringLiteral("&Overwrite"), QStringLiteral("Save &as..."), QStringLiteral("Cancel")};
            // Cancel is the default, so Enter never overwrites another program's change.
            q.defaultButton = 2;
            q.cancelButton = 2;
            const int b = ui_.ask(q);
            if (b == 1) {
                const bool r = dosaveas();
                redit_->setFocus();
                return r;
            }
            if (b != 0) {
                redit_->setFocus();
                return false;
            }
        }
    }
    // A plain text saved back to the file it came from keeps the form it was read in
    // (loadedForm_); any other plain target gets plainBytesAuto.
    const QByteArray bytes = rich_                      ? rtfBytes(*redit_->document())
                             : docname_ == loadedFrom_ ? plainBytesKeepingForm(*redit_->document(), loadedForm_, &ui_)
                                                       : plainBytesAuto(*redit_->document(), &ui_);
    if (!writeOffUi(bytes, docname_)) {
        redit_->setFocus();
        return false;
    }
    // Only a rich save over the source file clears lost_; a write elsewhere leaves the source
    // still holding them.
    if (rich_ && docname_ == loadedFrom_)
        lost_.clear();  // the file no longer holds them
    setModifiedFlag(false);
    sb1_->setText(QStringLiteral(" - Saved -"));
    redit_->setFocus();
    return true;
}

bool Tmemoform::dosaveas()
{
    if (!waitForWholeText())
        return false;
    removeOrphanMarkers();
    Question q;
    q.id = QString::fromLatin1(kAskSaveAs);
    q.title = QStringLiteral("Save text as . . .");
    QString folder, name;
    // Only the bare "UNTITLED.RTF" set by loadfile with an empty name takes savedir_. New1Click's
    // programDir()/UNTITLED.RTF splits into programDir() and the name.
    if (savedir_.isEmpty() || docname_ != QLatin1String("UNTITLED.RTF")) {
        const QFileInfo fi(docname_);
        folder = fi.path();
        name = fi.fileName();
    } else {
        folder = savedir_;
        name = docname_;
    }
    // Made only for plain text; a rich document's encoding is preselected from toPlainText()
    // instead.
    const QString text = rich_ ? QString() : plainTextForSaving(*redit_->document());
    q.fields = {{QStringLiteral("File name"), QDir(folder).filePath(name), false},
                {QStringLiteral("Format"), rich_ ? QStringLiteral("0") : QStringLiteral("1"), false},
                {QStringLiteral("Encoding"),
                 QString::number(int(preselectedSaveAsEncoding(rich_ ? redit_->toPlainText() : text))), false}};
    q.buttons = {QStringLiteral("&Save"), QStringLiteral("Cancel")};
    q.cancelButton = 1;
    if (ui_.ask(q) != 0 || q.fields[0].value.isEmpty()) {
        redit_->setFocus();
        return false;
    }
    QString target = q.fields[0].value;
    // A name with no dot gets ".txt" appended, e.g. "notes" becomes "notes.txt". Since the dialog
    // checked the name without it, the new name's existence is checked here, off the UI thread.
    if (!target.contains(u'.')) {
        target += QStringLiteral(".txt");
        // The dialog asked about the name without ".txt": the name written
        // is asked about now, should it exist.
        const std::optional<bool> exists = waitOffThread<bool>([target] { return QFileInfo::exists(target); });
        // A stopped existence check counts as a refusal, like answering no.
        if (!exists || (*exists && !ui_.confirm(QStringLiteral("Save text as . . ."),
                                                QFileInfo(target).fileName() + QStringLiteral(" already exists."),
                                                QStringLiteral("Do you want to replace it?")))) {
            redit_->setFocus();
            return false;
        }
    }
    const bool asRtf = q.fields[1].value == QLatin1String("0");
    // The field is text from the dialog; clamping keeps it in 0..6 whatever came back.
    const int encoding = std::clamp(q.fields[2].value.toInt(), 0, 6);
    if (asRtf) {
        bool saveAs = false;
        if (!confirmLosses(target, &saveAs)) {
            // The nested dosaveas asks the whole question again, and its answer is this call's
            // result.
            const bool r = saveAs && dosaveas();
            redit_->setFocus();
            return r;
        }
    }
    // The format chosen here becomes the document's format from now on, so later plain saves and
    // pastes follow it.
    rich_ = asRtf;
    redit_->setAcceptRichText(rich_);
    const QByteArray bytes = asRtf ? rtfBytes(*redit_->document())
                                   : plainBytesForSaveAs(*redit_->document(), encoding, &ui_);
    if (!writeOffUi(bytes, target)) {
        redit_->setFocus();
        return false;
    }
    if (target == loadedFrom_)
        lost_.clear();
    docname_ = target;
    // After a Save As the window no longer works on the note file.
    notefile_.clear();
    setTitle();
    sb1_->setText(QStringLiteral(" - Saved -"));
    setModifiedFlag(false);
    redit_->setFocus();
    return true;
}

int Tmemoform::askSaveChanges()
{
    Question q;
    q.id = QString::fromLatin1(kAskSave);
    q.title = QStringLiteral("Quick Memo");
    q.text = QStringLiteral("Text has been changed.  Save changes?");
    q.buttons = {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel")};
    // Answers are 0 Yes, 1 No, 2 Cancel; callers treat any negative answer as Cancel.
    q.defaultButton = 0;
    q.cancelButton = 2;
    return ui_.ask(q);
}

bool Tmemoform::oktoquit()
{
    if (!isModified())
        return true;
    switch (askSaveChanges()) {
    // Quitting is allowed only if the save succeeds; a failed or cancelled save keeps the window.
    case 0: return dosave();
    case 1: return true;
    default: return false;
    }
}

void Tmemoform::New1Click()
{
    // An empty document is dropped without a question even if flagged modified.
    if (isModified() && !redit_->document()->isEmpty()) {
        const int b = askSaveChanges();
        if (b == 2 || b < 0)
            return;
        if (b == 0 && !dosave())
            return;
    }
    // A load still arriving in slices is dropped without keeping the shown part.
    stopLoading(false);
    auto* doc = new QTextDocument;
    redit_->setLineWrapMode(QTextEdit::WidgetWidth);
    takeDocument(doc);
    prevcaretline_ = 0;
    settooriginalfont();
    rich_ = true;
    redit_->setAcceptRichText(true);
    dostatus();
    setModifiedFlag(false);
    lost_.clear();
    loadedFrom_.clear();
    loadedForm_ = PlainForm();
    stampSize_ = -1;
    stampTime_ = QDateTime();
    // Unlike the bare name from loadfile, this one carries programDir(), so dosaveas starts Save
    // As there.
    docname_ = host_.programDir() + QStringLiteral("/UNTITLED.RTF");
    setTitle();
    redit_->setFocus();
}

void Tmemoform::Open1Click()
{
    if (isModified()) {
        const int b = askSaveChanges();
        if (b == 2 || b < 0)
            return;
        if (b == 0 && !dosave())
            return;
    }
    Question q;
    q.id = QString::fromLatin1(kAskOpen);
    q.title = QStringLiteral("Open text file");
    const QString start = isUntitled(docname_) ? host_.programDir() : QFileInfo(docname_).path();
    q.fields = {{QStringLiteral("File name"), start, false}};
    q.buttons = {QStringLiteral("&Open"), QStringLiteral("Cancel")};
    q.cancelButton = 1;
    if (ui_.ask(q) != 0 || q.fields[0].value.isEmpty())
        return;
    // An empty dir leaves savedir_ empty.
    loadfile(q.fields[0].value, QString());
    redit_->setFocus();
}

void Tmemoform::checkDiskChange()
{
    // checkingDisk_ stops a second check from starting inside this one's event loop. Untitled
    // documents and those without a stamp (stampSize_ < 0) are never checked.
    if (checkingDisk_ || loading_ || loadingRest_ || saving_ || isUntitled(docname_) || stampSize_ < 0)
        return;
    checkingDisk_ = true;
    const QString name = docname_;
    const std::optional<DiskStamp> waited = waitForWorker<DiskStamp>([name] { return stampOf(name); }, sb1_);
    // A stopped wait gives a stamp with exists false, so nothing is asked.
    const DiskStamp s = waited.value_or(DiskStamp{});
    // docname_ is compared again because the wait's event loop may have switched documents
    // meanwhile.
    if (name == docname_ && s.exists && (s.time != stampTime_ || s.size != stampSize_)) {
        stampTime_ = s.time;
        // Stored before asking, so answering Keep is not followed by the same question on the next
        // check.
        stampSize_ = s.size;  // asked once per change
        Question q;
        q.id = QString::fromLatin1(kAskReload);
        q.title = QStringLiteral("Quick Memo");
        q.text = QStringLiteral("\"%1\" has been changed by another program.\nReload it?").arg(name);
        if (isModified())
            q.text += QStringLiteral("\nYour changes in this window will be lost.");
        q.buttons = {QStringLiteral("&Reload"), QStringLiteral("&Keep this text")};
        // With unsaved changes Keep is the default, so Enter does not throw them away.
        q.defaultButton = isModified() ? 1 : 0;
        q.cancelButton = 1;
        // Reloading uses the same name and savedir_, so the window keeps its save folder.
        if (ui_.ask(q) == 0)
            loadfile(name, savedir_);
    }
    checkingDisk_ = false;
}

}  // namespace zx

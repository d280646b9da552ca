// The archive commands.
#include "archives/archivecommands.h"

#include "ui/offthread.h"
#include "platform/filenames.h"
#include "ui/userinterface.h"
#include "archives/create.h"
#include "archives/zipview.h"
#include "mainform/format.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <sys/stat.h>
#include <limits>
#include <cstdlib>
#include <thread>

namespace zx::archives {

// Checks run in a fixed order and only the first failing one is reported; an empty result means
// the password may be used. The mismatch test comes before the length test, so "abcd" and "abce"
// get the mismatch message, while "abc" typed twice gets the too-short one. Length is
// QString::size, counted in UTF-16 units. "\r" breaks the message into lines.
QString checkZipPassword(const QString& password, const QString& confirm)
{
    if (password.isEmpty())
        return QStringLiteral("You need to type a password");
    if (confirm.isEmpty())
        return QStringLiteral("You need to confirm the password");
    if (password != confirm)
        return QStringLiteral("The passwords you entered do not match.\r\rPlease enter them again");
    if (password.size() < 4)
        return QStringLiteral("The password you entered is too short!\rPasswords must be at least 4 characters.\r\r"
                              "Please enter them again");
    return QString();
}

// Builds commas(count) followed by " file was" for a count of 1 and " files were" for any other
// count, including 0. Example: count 1 and "added" give commas(1) + " file was added".
QString countMessage(int count, const QString& verb)
{
    return commas(count) + QStringLiteral(" file") + (count == 1 ? QStringLiteral(" was") : QStringLiteral("s were")) +
           QLatin1Char(' ') + verb;
}

// The problem part of an extraction message, empty when the report holds no error, no names in any
// list and no cancel. Callers treat an empty result as "nothing went wrong" and choose Information
// over Warning on that basis. The order is fixed: the error text, then the sections in the order
// listed here, then "Cancelled.".
QString problemText(const ExtractReport& r)
{
    QString s;
    // One section per non-empty list, with its size in the heading and at most ten names. Example:
    // thirteen refused names show the first ten, then "... and " + commas(3) + " more". An empty
    // list adds nothing, not even its heading.
    auto section = [&s](const QString& head, const QStringList& names) {
        if (names.isEmpty())
            return;
        s += QStringLiteral("\r\r") + head + QStringLiteral(" (") + commas(names.size()) + QStringLiteral("):");
        for (int i = 0; i < names.size() && i < 10; ++i)
            s += QLatin1Char('\r') + names[i];
        if (names.size() > 10)
            s += QStringLiteral("\r... and ") + commas(names.size() - 10) + QStringLiteral(" more");
    };
    if (!r.error.isEmpty())
        s += QStringLiteral("\r\r") + r.error;
    section(QStringLiteral("Refused: the name or link leads out of the target directory"), r.refused);
    section(QStringLiteral("Wrong password, not extracted"), r.wrongPassword);
    section(r.kind == ArchiveKind::Rar ? QStringLiteral("Encrypted RAR entries cannot be read here")
                                       : QStringLiteral("Encrypted entries cannot be read here"),
            r.cannotDecrypt);
    section(QStringLiteral("Damaged, not extracted"), r.damaged);
    section(QStringLiteral("Could not be written"), r.failed);
    section(QStringLiteral("Not extracted: an earlier file of the same name was kept"), r.sameName);
    section(QStringLiteral("Not created: device nodes, FIFOs and sockets"), r.special);
    section(QStringLiteral("Extracted without their setuid, setgid or sticky bits"), r.defused);
    if (r.cancelled)
        s += QStringLiteral("\r\rCancelled.");
    return s;
}

// The headline switches to the caller's failure text only when nothing was extracted. Otherwise
// the counts are given. Example: 3 of 5 reads "3 of 5 files were extracted", and 1 of 1 reads "1
// of 1 file was extracted", with the problem sections appended in both cases.
QString partialFailureText(const ExtractReport& r, const QString& failed)
{
    // The headline says "failed" only when nothing was extracted.
    if (r.extracted == 0)
        return failed + problemText(r);
    return commas(r.extracted) + QStringLiteral(" of ") + commas(r.expected) +
           (r.expected == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
           (r.extracted == 1 ? QStringLiteral(" was") : QStringLiteral(" were")) + QStringLiteral(" extracted") +
           problemText(r);
}

// Keeps references only, so host and ui must outlive this object.
ArchiveCommands::ArchiveCommands(ArchiveHost& host, UserInterface& ui) : host_(host), ui_(ui) {}

// Only the names recorded in tempfiles_ are removed, relative to tempdir_. QDir::rmdir removes
// only an empty directory, so anything else in the directory keeps it in place.
ArchiveCommands::~ArchiveCommands()
{
    // The files extracted for viewing go with the program.
    if (tempdir_.isEmpty())
        return;
    QDir d(tempdir_);
    for (const QString& f : std::as_const(tempfiles_))
        d.remove(f);
    QDir().rmdir(tempdir_);
}

// The directory is made on first use and made again if it has disappeared since. mkdtemp writes
// the chosen name over the XXXXXX in templ's buffer, which is why templ is decoded after the call.
// When mkdtemp fails, tempdir_ keeps its previous value.
QString ArchiveCommands::tempdir()
{
    if (tempdir_.isEmpty() || !QFileInfo(tempdir_).isDir()) {
        // Private to this user (mode 0700) and unpredictable.
        QByteArray templ = QFile::encodeName(QDir::tempPath() + QStringLiteral("/zarvex-view-XXXXXX"));
        if (::mkdtemp(templ.data()))
            tempdir_ = QFile::decodeName(templ);
    }
    return tempdir_;
}

// busy_ is set around each long operation. A true result means the caller must return without
// starting anything.
bool ArchiveCommands::refuseWhenBusy()
{
    if (!busy_)
        return false;
    ui_.message(QStringLiteral("Please wait until the running archive command has finished."), MsgKind::Information);
    return true;
}

// The path of the active panel's current entry. It is empty when the panel shows no directory or
// the cursor is outside the entry list, and in that case isDir and name are left untouched.
// Example: directory "/d" with current entry "a.zip" gives "/d/a.zip".
QString ArchiveCommands::currentPath(bool* isDir, QString* name) const
{
    const int p = host_.activePanel();
    const QList<ArchivePanelEntry> entries = host_.entries(p);
    const int cur = host_.currentIndex(p);
    const QString dir = host_.panelDir(p);
    if (dir.isEmpty() || cur < 0 || cur >= entries.size())
        return QString();
    if (isDir)
        *isDir = entries[cur].isdir;
    if (name)
        *name = entries[cur].name;
    return QDir(dir).filePath(entries[cur].name);
}

// Blocks until work has finished. The progress window can be cancelled meanwhile, but the work
// must poll progress.cancel for that to have any effect.
void ArchiveCommands::runWork(const QString& caption, ArchiveProgress& progress, const std::function<void()>& work)
{
    withProgressWindow(caption, progress, [&] { runWithEventsRunning(work); });
}

// Unlike runWork, the caller can stop waiting. Returns false only when Cancel was pressed and the
// work had still not finished two seconds later. The thread is detached and may keep running after
// this returns, so everything it touches is held by the shared pointers and copies captured here.
bool ArchiveCommands::runDetached(const QString& caption, const std::shared_ptr<ArchiveProgress>& progress,
                                  std::function<void()> work)
{
    // Shared rather than local, because the thread may set it after this function has returned.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([done, progress, work = std::move(work)] {
        work();
        done->store(true);
    }).detach();
    // Polled every 20 ms on this thread's event loop, so the window stays responsive while the
    // thread works.
    bool abandoned = false;
    withProgressWindow(caption, *progress, [&] {
        QEventLoop loop;
        QElapsedTimer sinceCancel;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (done->load()) {
                loop.quit();
                return;
            }
            // The two-second clock starts at the first tick that sees the cancel flag, and is
            // never restarted.
            if (!sinceCancel.isValid() && progress->cancel.load())
                sinceCancel.start();
            // Cancelled, and the work does not come back (a disk that does not answer): stop waiting.
            if (sinceCancel.isValid() && sinceCancel.elapsed() > 2000) {
                abandoned = true;
                loop.quit();
            }
        });
        tick.start(20);
        loop.exec();
    });
    return !abandoned;
}

// Runs wait() behind an application-modal progress dialog and a wait cursor. The dialog stays
// hidden for 400 ms, so quick work shows nothing, and every 100 ms it shows the share of
// progress.done in progress.total. Nested calls save the outer dialog pointer and restore it
// afterwards, which askDuringWork relies on to know which window to hide.
void ArchiveCommands::withProgressWindow(const QString& caption, ArchiveProgress& progress,
                                         const std::function<void()>& wait)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QProgressDialog dlg(caption, QStringLiteral("&Cancel"), 0, 100, host_.mainWindow());
    dlg.setWindowTitle(caption);
    dlg.setWindowModality(Qt::ApplicationModal);
    // Shown by the timer below, and never over a question the work asks:
    // an application-modal window shown later would block the question.
    dlg.setMinimumDuration(std::numeric_limits<int>::max());
    // Without these, reaching 100 percent would reset or close the dialog while work may still be
    // running.
    dlg.setAutoReset(false);
    dlg.setAutoClose(false);
    dlg.setValue(0);
    dlg.hide();
    // Cancel only raises the flag; the dialog stays until wait() returns.
    QObject::connect(&dlg, &QProgressDialog::canceled, &dlg, [&progress] { progress.cancel = true; });
    QProgressDialog* const outer = progressWindow_;
    progressWindow_ = &dlg;
    progressDue_ = false;
    QTimer showSoon;
    showSoon.setSingleShot(true);
    // progressDue_ records that the delay has passed. If a question is open at that moment,
    // askDuringWork shows the window once the last question has closed.
    QObject::connect(&showSoon, &QTimer::timeout, &dlg, [&] {
        progressDue_ = true;
        if (asking_ == 0)
            dlg.show();
    });
    showSoon.start(400);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &dlg, [&] {
        // Example: done 30 of total 120 sets 25. done is clamped to total, so the bar never passes
        // 100. While total is 0 the bar stays where it was.
        const qint64 total = progress.total.load(), done = progress.done.load();
        if (total > 0)
            dlg.setValue(int(std::nearbyint(100.0 * double(std::min(done, total)) / double(total))));
    });
    tick.start(100);
    wait();
    tick.stop();
    showSoon.stop();
    dlg.hide();
    progressWindow_ = outer;
    QApplication::restoreOverrideCursor();
}

// asking_ counts open questions so that nested questions reshow the progress window only after the
// outermost one closes, and only if its 400 ms delay has already passed. The arrow cursor is
// pushed over the wait cursor and popped afterwards, which brings back the wait cursor.
void ArchiveCommands::askDuringWork(const std::function<void()>& question)
{
    // The progress window steps aside while the user answers, and the
    // pointer is a pointer again.
    ++asking_;
    if (progressWindow_)
        progressWindow_->hide();
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    question();
    QApplication::restoreOverrideCursor();
    --asking_;
    if (progressWindow_ && progressDue_ && asking_ == 0)
        progressWindow_->show();
}

// Lists the whole archive behind the progress window. Returns no value on cancel, or on an error
// with no entries read, and only the latter shows a message. An error that comes with some entries
// still returns those entries without any message.
std::optional<ArchiveListing> ArchiveCommands::readListing(ArchiveKind kind, const QString& path, const QString& name)
{
    busy_ = true;
    ArchiveProgress progress;
    ArchiveListing listing;
    runWork(QStringLiteral("Reading ") + name, progress, [&] { listing = listArchive(kind, path, &progress); });
    busy_ = false;
    if (listing.cancelled)
        return std::nullopt;
    if (!listing.error.isEmpty() && listing.entries.isEmpty()) {
        ui_.message(cannotReadText(kind, name, listing.error), MsgKind::Warning);
        return std::nullopt;
    }
    return listing;
}

// stat runs off the window's thread, so a disk that does not answer does not freeze the window. A
// directory also counts as existing. No value ends the calling command without a message.
std::optional<bool> ArchiveCommands::fileExists(const QString& path)
{
    return waitOffThread<bool>([path] {
        struct stat st;
        return ::stat(platform::encodeFileName(path).constData(), &st) == 0;
    });
}

// The content decides the kind. Example: "a.zip" whose bytes are a RAR archive gives Rar. A file
// whose content is no known archive keeps byName, and no value from the wait gives no value here.
std::optional<ArchiveKind> ArchiveCommands::contentKind(const QString& path, ArchiveKind byName)
{
    const std::optional<std::optional<ArchiveKind>> found =
        waitOffThread<std::optional<ArchiveKind>>([path] { return detectArchiveKind(path); });
    if (!found)
        return std::nullopt;
    return found->value_or(byName);
}

// The RAR text carries neither the archive name nor the error.
QString ArchiveCommands::cannotReadText(ArchiveKind kind, const QString& name, const QString& error)
{
    switch (kind) {
    case ArchiveKind::Zip: return QStringLiteral("Cannot read the Zip file ") + name + QStringLiteral(":\r") + error;
    case ArchiveKind::Rar: return QStringLiteral("Cannot open RAR file");
    default: return QStringLiteral("Cannot read the archive ") + name + QStringLiteral(":\r") + error;
    }
}

// The worker's question callback is replaced by one that runs the original on the window's thread,
// inside askDuringWork so the progress window steps aside. The answer is handed back through r.
ExtractReport ArchiveCommands::runExtract(ExtractRequest req, const QString& caption)
{
    ArchiveProgress progress;
    ExtractReport report;
    if (req.ask) {
        // Questions come from the worker; they are asked on this thread.
        auto ask = req.ask;
        req.ask = [this, ask](const QString& name) {
            bool r = false;
            runOnUiThread([&] { askDuringWork([&] { r = ask(name); }); });
            return r;
        };
    }
    runWork(caption, progress, [&] { report = extract(req, &progress); });
    return report;
}

// The all-answer flags are cleared at the start of each command. Yes to All answers yes to every
// later name. Cancel, or any other result such as closing the dialog, answers no to this name and
// to every later one.
bool ArchiveCommands::Ask(const QString& name)
{
    if (noToAll_)
        return false;
    if (yesToAll_)
        return true;
    Question q;
    q.id = QStringLiteral("delete");   // the delete dialog, borrowed without its Recycle box
    q.title = QStringLiteral("Unzip Confirm");
    q.text = name + QStringLiteral(" already exits.  Overwrite it?");
    q.buttons = {QStringLiteral("&Yes"), QStringLiteral("Yes to &All"), QStringLiteral("&No"), QStringLiteral("&Cancel")};
    q.defaultButton = 0;
    q.cancelButton = 3;
    switch (ui_.ask(q)) {
    case 0: return true;
    case 1: yesToAll_ = true; return true;
    case 2: return false;
    default: noToAll_ = true; return false;
    }
}

// Returns the panel number, 1 to 3, or 0 for no choice. Left is always enabled; Middle and Right
// only when panels 2 and 3 show a directory. The button index is checked against the letters of
// enabled. Example: enabled "LR" and the Middle button (index 1) gives 'M', which is not in "LR",
// so the result is 0.
int ArchiveCommands::askDestination(const QString& prompt)
{
    Question q;
    q.id = kAskUnzipDestination;
    q.title = prompt;
    q.text = prompt;
    q.buttons = {QStringLiteral("&Left"), QStringLiteral("&Middle"), QStringLiteral("&Right")};
    q.defaultButton = -1;
    q.cancelButton = -1;
    QString enabled = QStringLiteral("L");
    if (!host_.panelDir(2).isEmpty())
        enabled += QLatin1Char('M');
    if (!host_.panelDir(3).isEmpty())
        enabled += QLatin1Char('R');
    q.fields = {{QStringLiteral("Enabled"), enabled}};
    const int b = ui_.ask(q);
    if (b < 0 || b > 2 || !enabled.contains(QStringLiteral("LMR")[b]))
        return 0;
    return b + 1;
}

// False for anything but Ok, and the caller then stops. The typed password is cut to its first 80
// QString units before being encoded as UTF-8.
bool ArchiveCommands::askUnzipPassword(QByteArray* password)
{
    Question q;
    q.id = kAskUnzipPassword;
    q.title = QStringLiteral("Unzip password");
    q.text = QStringLiteral("The password will be applied to all files being\rextracted in the current operation.");
    q.buttons = {QStringLiteral("&Ok"), QStringLiteral("&Cancel")};
    q.defaultButton = 0;
    q.cancelButton = 1;
    q.fields = {{QStringLiteral("Password:"), QString(), true}};
    q.checks = {{QStringLiteral("Mask password"), true}};
    if (ui_.ask(q) != 0)
        return false;
    *password = q.fields.value(0).value.left(80).toUtf8();
    return true;
}

// ---- Showing an archive ------------------------------------------------------

void ArchiveCommands::viewzip()
{
    showArchive(ArchiveKind::Zip);
}

void ArchiveCommands::viewrar()
{
    showArchive(ArchiveKind::Rar);
}

// The name only suggests a kind, with Tar when it suggests none; showArchive reads the content and
// lets that decide.
void ArchiveCommands::viewarchive()
{
    QString name;
    currentPath(nullptr, &name);
    showArchive(archiveKindOfName(name).value_or(ArchiveKind::Tar));
}

// Order of steps: busy check, reset of the all-answer flags, the current file, its existence, the
// ".ZIP" name check for Zip, the kind by content, the listing, then the modal window. Extraction
// runs only after the window has closed with result 1.
void ArchiveCommands::showArchive(ArchiveKind kind)
{
    if (refuseWhenBusy())
        return;
    yesToAll_ = noToAll_ = false;
    bool isDir = false;
    QString name;
    const QString path = currentPath(&isDir, &name);
    const int panel = host_.activePanel();
    if (path.isEmpty() || isDir)
        return;
    const std::optional<bool> exists = fileExists(path);
    if (!exists)
        return;
    // Only the Zip command reports a missing file; the other kinds return silently.
    if (!*exists) {
        if (kind == ArchiveKind::Zip)
            ui_.message(QStringLiteral("File does not exist"), MsgKind::Information);
        return;
    }
    // ".ZIP" may appear anywhere in the path, in any case, so "a.zip.bak" passes this check.
    if (kind == ArchiveKind::Zip && !path.toUpper().contains(QLatin1String(".ZIP"))) {
        ui_.message(QStringLiteral("File is not a zip (.ZIP) file"), MsgKind::Information);
        return;
    }
    // The content decides the kind; the name's kind when the content is no archive.
    const std::optional<ArchiveKind> found = contentKind(path, kind);
    if (!found)
        return;
    kind = *found;
    const std::optional<ArchiveListing> read = readListing(kind, path, name);
    if (!read)
        return;
    const ArchiveListing& listing = *read;
    // An empty archive shows nothing; an empty RAR listing shows an empty window.
    if (kind != ArchiveKind::Rar && listing.entries.isEmpty())
        return;

    Tzipview view(host_.mainWindow(), ui_, kind, listing.entries, recreateDirs);
    view.setWindowTitle(QStringLiteral("Contents of ") + name);
    QWidget* main = host_.mainWindow();
    if (main) {
        // A stored left of -10000 means there is no saved position. The window is then centred
        // horizontally on the main window, with its bottom 10 px above the main window's bottom.
        // Example: main left 100, main width 800 and view width 400 give x = 300.
        if (host_.zipleft() == -10000) {
            const QRect m = main->frameGeometry();
            QPoint at(m.left() + (m.width() - view.width()) / 2, m.bottom() - 10 - view.frameGeometry().height());
            // Kept on the screen when the window is bigger than the main window.
            if (QScreen* s = main->screen()) {
                const QRect sr = s->availableGeometry();
                // The max keeps the clamp's upper bound at or above its lower bound when the
                // window is wider or taller than the screen; the window is then pinned to the
                // screen's left or top edge.
                at.setX(std::clamp(at.x(), sr.left(), std::max(sr.left(), sr.right() - view.width())));
                at.setY(std::clamp(at.y(), sr.top(), std::max(sr.top(), sr.bottom() - view.height())));
            }
            view.move(at);
        } else if (QScreen* s = main->screen();
                   s && host_.zipleft() < s->geometry().width() - 40 && host_.ziptop() < s->geometry().height() - 40) {
            view.move(host_.zipleft(), host_.ziptop());
        }
    }
    QObject::connect(view.dirscheckbox, &QCheckBox::toggled, &view, [this](bool on) { recreateDirs = on; });
    // kind and path are captured by reference, which holds because view.exec() returns before this
    // function does.
    view.onView = [&](const ArchiveEntry& e) { viewEntry(kind, path, e, false); };
    view.onOpen = [&](const ArchiveEntry& e) { viewEntry(kind, path, e, true); };
    if (onWindowShown)
        QTimer::singleShot(0, &view, [this, &view] { onWindowShown(view); });
    view.exec();
    // The position is stored before any extraction, so the next window opens where this one was
    // closed.
    host_.setZipPosition(view.x(), view.y());
    recreateDirs = view.recreateDirs();
    if (view.dialogResult() == 1)
        extractFromWindow(kind, path, view.selectedEntries(), view.recreateDirs());
    host_.drawhighlightbar(panel);
}

// Extracts only the chosen entries, by their archive index, into the panel picked in the
// destination dialog. A password is asked only for Zip, and only when at least one chosen entry is
// encrypted. For RAR a message appears only when something went wrong.
void ArchiveCommands::extractFromWindow(ArchiveKind kind, const QString& archive, const QList<ArchiveEntry>& chosen,
                                        bool recreate)
{
    const int panel = askDestination(QStringLiteral("Unzip destination:"));
    if (panel == 0)
        return;
    const QString dest = host_.panelDir(panel);
    ExtractRequest req;
    req.kind = kind;
    req.archive = archive;
    req.targetDir = dest;
    req.recreateDirs = recreate;
    bool encrypted = false;
    for (const ArchiveEntry& e : chosen) {
        req.indices << e.index;
        encrypted = encrypted || e.encrypted;
    }
    // Declining the password reports "0 files were extracted".
    if (kind == ArchiveKind::Zip && encrypted && !askUnzipPassword(&req.password)) {
        ui_.message(countMessage(0, QStringLiteral("extracted")), MsgKind::Information);
        return;
    }
    // Fewer than 100 files are asked about one by one; a batch replaces.
    if (kind != ArchiveKind::Rar && chosen.size() < 100)
        req.ask = [this](const QString& name) { return Ask(name); };
    busy_ = true;
    // Updating of the destination panel is paused during the extraction, then updatedrive
    // refreshes it with what landed.
    host_.disableupdating(panel);
    const ExtractReport r = runExtract(req, QStringLiteral("Extracting"));
    host_.enableupdating(panel);
    host_.updatedrive(panel);
    busy_ = false;
    const QString extra = problemText(r);
    if (kind == ArchiveKind::Rar) {
        // RAR reports only a failure, with what did land.
        if (!r.error.isEmpty() || !extra.isEmpty())
            ui_.message(partialFailureText(r, QStringLiteral("Failed to extract files")), MsgKind::Information);
        return;
    }
    ui_.message(countMessage(r.extracted, QStringLiteral("extracted")) + extra,
                extra.isEmpty() ? MsgKind::Information : MsgKind::Warning);
}

// Extracts one entry, without its directories, into the private viewing directory, then hands the
// file to the viewer or to the program that opens it. The name is recorded so the destructor can
// remove it. Example: entry "docs/a.txt" lands as "a.txt", so entries of the same file name in
// different directories share one file.
void ArchiveCommands::viewEntry(ArchiveKind kind, const QString& archive, const ArchiveEntry& e, bool open)
{
    const QString dir = tempdir();
    if (dir.isEmpty()) {
        ui_.message(QStringLiteral("Cannot make the viewing directory"), MsgKind::Error);
        return;
    }
    ExtractRequest req;
    req.kind = kind;
    req.archive = archive;
    req.targetDir = dir;
    req.recreateDirs = false;
    req.indices = {e.index};
    if (kind == ArchiveKind::Zip && e.encrypted && !askUnzipPassword(&req.password))
        return;
    busy_ = true;
    const ExtractReport r = runExtract(req, QStringLiteral("Extracting"));
    busy_ = false;
    // Anything but exactly one extracted file counts as failure, including a cancel.
    if (r.extracted != 1) {
        ui_.message(QStringLiteral("Cannot extract ") + e.name + problemText(r), MsgKind::Warning);
        return;
    }
    const QString file = entryFileName(safeEntryPath(e.name));
    // Viewing the same entry twice records its name once.
    if (!tempfiles_.contains(file))
        tempfiles_ << file;
    const QString full = QDir(dir).filePath(file);
    if (open)
        host_.openFile(full, dir);
    else
        host_.viewFile(full);
}

// ---- Whole archives --------------------------------------------------------------

void ArchiveCommands::myunzip(int mode)
{
    // A name ending in ".RAR" goes to RAR. Any other name uses the kind its name suggests, with
    // Zip as the fallback; wholeArchive then checks the content.
    QString name;
    currentPath(nullptr, &name);
    if (name.toUpper().endsWith(QLatin1String(".RAR")))
        wholeArchive(ArchiveKind::Rar, mode);
    else
        wholeArchive(archiveKindOfName(name).value_or(ArchiveKind::Zip), mode);
}

void ArchiveCommands::myunrar(int mode)
{
    wholeArchive(ArchiveKind::Rar, mode);
}

// For the kinds read in one pass. Builds a listing of at most one entry, named after the archive
// file and carrying the first entry's encryption. Callers use it only for "is it empty" and "is it
// encrypted", so entry counts taken from it are 0 or 1.
std::optional<ArchiveListing> ArchiveCommands::readFirstEntry(ArchiveKind kind, const QString& path,
                                                              const QString& name)
{
    // Kinds read in one pass are not listed first (that would read a big
    // compressed tarball twice): the first entry tells enough.
    const std::optional<StreamProbe> probe = waitOffThread<StreamProbe>([kind, path] { return probeStream(kind, path); });
    if (!probe)
        return std::nullopt;
    if (!probe->error.isEmpty()) {
        ui_.message(cannotReadText(kind, name, probe->error), MsgKind::Warning);
        return std::nullopt;
    }
    ArchiveListing l;
    if (!probe->empty) {
        ArchiveEntry e;
        e.name = name;
        e.encrypted = probe->encrypted;
        l.entries << e;
    }
    return l;
}

// mode 'z' extracts into a new directory beside the archive, named after it, after a confirmation.
// Any other mode asks for a destination panel. The kind is then taken from the content, and the
// archive is listed in full or, for one-pass kinds, through its first entry.
void ArchiveCommands::wholeArchive(ArchiveKind byName, int mode)
{
    if (refuseWhenBusy())
        return;
    yesToAll_ = noToAll_ = false;
    bool isDir = false;
    QString name;
    const QString path = currentPath(&isDir, &name);
    if (path.isEmpty())
        return;
    const int active = host_.activePanel();
    if (isDir) {
        ui_.message(byName == ArchiveKind::Rar ? QStringLiteral("Cannot unrar a directory")
                                               : QStringLiteral("Cannot unzip a directory"),
                    MsgKind::Information);
        return;
    }
    const std::optional<bool> exists = fileExists(path);
    if (!exists)
        return;
    if (!*exists) {
        ui_.message(QStringLiteral("File does not exist"), MsgKind::Information);
        return;
    }
    const std::optional<ArchiveKind> found = contentKind(path, byName);
    if (!found)
        return;
    const ArchiveKind kind = *found;
    const bool rar = kind == ArchiveKind::Rar;
    const bool stream = isStreamKind(kind);
    const std::optional<ArchiveListing> read =
        stream ? readFirstEntry(kind, path, name) : readListing(kind, path, name);
    if (!read)
        return;
    const ArchiveListing& listing = *read;
    // A RAR listing may be empty and the command still goes on.
    if (!rar && listing.entries.isEmpty()) {
        ui_.message(QStringLiteral("Zip file has no contents"), MsgKind::Information);
        return;
    }

    QString target;
    int destPanel = active;
    if (mode == 'z') {
        // The path without its ending; a name with the ending elsewhere is its own target.
        QString ending = rar ? QStringLiteral(".RAR") : QStringLiteral(".ZIP");
        if (stream)
            ending = archiveEnding(name).toUpper();
        // Example: "/d/a.zip" with ending ".ZIP" finds it at index 4, and 4 + 4 equals the length
        // 8, so the target is "/d/a". In "/d/a.zip.old" the ending is not at the end, and the
        // target is the path itself. An empty ending gives -1, which also keeps the path.
        const int at = ending.isEmpty() ? -1 : int(path.toUpper().lastIndexOf(ending));
        target = (at > 0 && at + ending.size() == path.size()) ? path.left(at) : path;
        const QString instruction = rar ? QStringLiteral("Extract contents of a RAR file")
                                        : QStringLiteral("Extract contents of a ZIP file");
        const QString content = (rar ? QStringLiteral("Unpack ") : QStringLiteral("Unzip ")) + name +
                                QStringLiteral(" into the \rdirectory ") + target + QStringLiteral(" ?");
        if (!ui_.confirm(QStringLiteral("Verify"), instruction, content))
            return;
        // Made off the window's thread: 0 there already, 1 made, -1 failed.
        const std::optional<int> made = waitOffThread<int>([target] {
            const QByteArray t = platform::encodeFileName(target);
            struct stat st;
            if (::stat(t.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                return 0;
            return ::mkdir(t.constData(), 0777) == 0 ? 1 : -1;
        });
        if (!made)
            return;
        if (*made < 0) {
            ui_.message(QStringLiteral("Cannot make directory"), MsgKind::Error);
            return;
        }
        // Only a directory made just now is added to the active panel, under the last part of
        // target.
        if (*made == 1)
            host_.adddir(host_.panelDir(active), target.section(QLatin1Char('/'), -1));
    } else {
        destPanel = askDestination(rar ? QStringLiteral("Extract contents of rar file to:") : QStringLiteral("Unzip file to:"));
        if (destPanel == 0)
            return;
        target = host_.panelDir(destPanel);
    }

    ExtractRequest req;
    req.kind = kind;
    req.archive = path;
    req.targetDir = target;
    bool encrypted = false;
    // For one-pass kinds only the first entry's flag is known, so a password is asked only when
    // that first entry is encrypted.
    for (const ArchiveEntry& e : listing.entries)
        encrypted = encrypted || e.encrypted;
    if (kind == ArchiveKind::Zip && encrypted && !askUnzipPassword(&req.password)) {
        ui_.message(countMessage(0, QStringLiteral("extracted")), MsgKind::Information);
        return;
    }
    // Small Zip archives are asked about file by file; the kinds read in one
    // pass cannot be counted first, so they are always asked (Yes to All answers the rest).
    if ((kind == ArchiveKind::Zip && listing.entries.size() <= 99) || stream)
        req.ask = [this](const QString& n) { return Ask(n); };
    busy_ = true;
    host_.disableupdating(destPanel);
    const ExtractReport r = runExtract(req, QStringLiteral("Extracting ") + name);
    host_.enableupdating(destPanel);
    host_.updatedrive(destPanel);
    host_.drawhighlightbar(active);
    busy_ = false;
    const QString extra = problemText(r);
    // Non-RAR kinds always get the count message. RAR gets a message only when problemText is
    // non-empty, which includes an error text.
    if (!rar) {
        ui_.message(countMessage(r.extracted, QStringLiteral("extracted")) + extra,
                    extra.isEmpty() ? MsgKind::Information : MsgKind::Warning);
    } else if (!extra.isEmpty()) {
        ui_.message(partialFailureText(r, QStringLiteral("Failed to extract files from RAR archive")),
                    MsgKind::Information);
    }
}

// ---- Adding, testing, self-extractors ------------------------------------------

void ArchiveCommands::Createazipfile1Click()
{
    // The sources are the tagged entries other than "." and "..", or, when none are tagged, the
    // current entry, unless that is "." or "..". Options from the dialog are kept in zipOptions_
    // and the name in lastZipName_, so the next run starts from them.
    if (refuseWhenBusy())
        return;
    const int p = host_.activePanel();
    const QString dir = host_.panelDir(p);
    const QList<ArchivePanelEntry> entries = host_.entries(p);
    const int cur = host_.currentIndex(p);
    if (dir.isEmpty() || cur < 0 || cur >= entries.size())
        return;
    QList<ZipSource> sources;
    for (const ArchivePanelEntry& e : entries)
        if (e.tagged && e.name != QLatin1String("..") && e.name != QLatin1String("."))
            sources << ZipSource{e.name, e.isdir};
    const bool tagged = !sources.isEmpty();
    if (!tagged) {
        const ArchivePanelEntry& e = entries[cur];
        if (e.name == QLatin1String("..") || e.name == QLatin1String("."))
            return;
        sources << ZipSource{e.name, e.isdir};
    }
    // Directories first, as the add operation takes them.
    std::stable_sort(sources.begin(), sources.end(), [](const ZipSource& a, const ZipSource& b) {
        // a goes before b only when a is a directory and b is not. stable_sort keeps the panel
        // order within each group.
        return a.isDir && !b.isDir;
    });
    // The proposal looks at the disk: not on the window's thread.
    const std::optional<QString> proposal =
        waitOffThread<QString>([dir, tagged, name = entries[cur].name] { return proposeZipName(dir, tagged, name); });
    if (!proposal)
        return;
    lastZipName_ = *proposal;

    Question q;
    q.id = kAskZipOptions;
    q.title = QStringLiteral("Zip options");
    q.text = QStringLiteral("Zip file name to add to:");
    q.buttons = {QStringLiteral("&Ok"), QStringLiteral("&Cancel")};
    q.defaultButton = 0;
    q.cancelButton = 1;
    q.fields = {{QStringLiteral("Zip file name to add to:"), lastZipName_}, {QStringLiteral("Directory"), dir}};
    q.checks = {{QStringLiteral("Save pathnames of files (to be able to restore the original directory structure)"),
                 zipOptions_.pathnames},
                {QStringLiteral("Update (will only update those files that have been changed)"), zipOptions_.update},
                {QStringLiteral("Recurse subdirectories (include files nested in subdirectories)"), zipOptions_.recurse},
                {QStringLiteral("Password protect"), zipOptions_.password},
                {QStringLiteral("Absolute paths"), zipOptions_.absolute}};
    // The dialog comes back until a non-blank name is given, or until the user cancels.
    while (true) {
        if (ui_.ask(q) != 0)
            return;
        if (!q.fields.value(0).value.trimmed().isEmpty())
            break;
        ui_.message(QStringLiteral("No file name specified"), MsgKind::Information);
    }
    lastZipName_ = q.fields[0].value.trimmed();
    // The Opt constants must index the checks in the order they were listed above.
    zipOptions_.pathnames = q.checks[OptPathnames].checked;
    zipOptions_.update = q.checks[OptUpdate].checked;
    zipOptions_.recurse = q.checks[OptRecurse].checked;
    zipOptions_.password = q.checks[OptPassword].checked;
    zipOptions_.absolute = q.checks[OptAbsolute].checked;

    ZipAddRequest req;
    // A name with a "/" is used as it stands; otherwise it lands in the panel's directory.
    // Example: "x.zip" in "/d" becomes "/d/x.zip".
    req.archive = lastZipName_.contains(QLatin1Char('/')) ? lastZipName_ : QDir(dir).filePath(lastZipName_);
    req.rootDir = dir;
    req.sources = sources;
    req.savePaths = zipOptions_.pathnames;
    req.absolutePaths = zipOptions_.absolute;
    req.recurse = zipOptions_.recurse;
    req.update = zipOptions_.update;
    // A name ending in .tar.gz, .tar.xz, .tar.zst or .7z makes that kind.
    const std::optional<CreateKind> otherKind = createKindOfName(req.archive);
    // Passwords are refused for the other kinds before any question about the password is asked.
    if (otherKind && zipOptions_.password) {
        ui_.message(QStringLiteral("A ") + createKindName(*otherKind) +
                        QStringLiteral(" archive cannot be password protected here: only Zip archives can.\r\r"
                                       "Untick \"Password protect\", or choose a name ending in .zip."),
                    MsgKind::Information);
        return;
    }
    if (!otherKind && zipOptions_.password) {
        Question pq;
        pq.id = kAskZipPassword;
        pq.title = QStringLiteral("Enter Zip Password");
        pq.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
        pq.defaultButton = 0;
        pq.cancelButton = 1;
        pq.fields = {{QStringLiteral("Enter password:"), QString(), true},
                     {QStringLiteral("Confirm password:"), QString(), true}};
        pq.checks = {{QStringLiteral("Mask password"), true}};
        // The password dialog comes back until checkZipPassword accepts, or until the user
        // cancels. Unlike the unzip password, this one is not cut to 80 units.
        while (true) {
            if (ui_.ask(pq) != 0)
                return;
            const QString msg = checkZipPassword(pq.fields[0].value, pq.fields[1].value);
            if (msg.isEmpty())
                break;
            ui_.message(msg, MsgKind::Information);
        }
        req.password = pq.fields[0].value.toUtf8();
    }

    busy_ = true;
    host_.disableupdating(p);
    ArchiveProgress progress;
    ZipAddReport r;
    runWork(QStringLiteral("Adding files to ") + QFileInfo(req.archive).fileName(), progress,
            [&] { r = otherKind ? createArchive(req, *otherKind, &progress) : addToZip(req, &progress); });
    host_.enableupdating(p);
    host_.updatedrive(p);
    busy_ = false;
    // Precedence: an error text replaces a cancel, and a cancel replaces the count. The failed
    // names follow, at most ten of them, with no line for the rest.
    QString text = countMessage(r.added, QStringLiteral("added"));
    if (r.cancelled)
        text = countMessage(0, QStringLiteral("added")) + QStringLiteral("\r\rCancelled: the archive is unchanged.");
    if (!r.error.isEmpty())
        text = countMessage(0, QStringLiteral("added")) + QStringLiteral("\r\r") + r.error +
               QStringLiteral("\rThe archive is unchanged.");
    if (!r.failed.isEmpty()) {
        text += QStringLiteral("\r\rNot added (") + commas(r.failed.size()) + QStringLiteral("):");
        for (int i = 0; i < r.failed.size() && i < 10; ++i)
            text += QLatin1Char('\r') + r.failed[i];
    }
    // Failures or an error give a warning; a cancel alone stays informational.
    ui_.message(text, r.failed.isEmpty() && r.error.isEmpty() ? MsgKind::Information : MsgKind::Warning);
}

// Finds the kind as myunzip does, then extracts with testOnly set, so no target directory is
// given. RAR passes only with no damaged entries, no error and no cancel. Other kinds pass when
// every expected entry came through and nothing was reported.
void ArchiveCommands::TestZipfileintegrity1Click()
{
    if (refuseWhenBusy())
        return;
    bool isDir = false;
    QString name;
    const QString path = currentPath(&isDir, &name);
    if (path.isEmpty() || isDir)
        return;
    const ArchiveKind byName = name.toUpper().endsWith(QLatin1String(".RAR"))
                                   ? ArchiveKind::Rar
                                   : archiveKindOfName(name).value_or(ArchiveKind::Zip);
    const std::optional<ArchiveKind> found = contentKind(path, byName);
    if (!found)
        return;
    const ArchiveKind kind = *found;
    const bool rar = kind == ArchiveKind::Rar;
    const std::optional<ArchiveListing> read =
        isStreamKind(kind) ? readFirstEntry(kind, path, name) : readListing(kind, path, name);
    if (!read)
        return;
    const ArchiveListing& listing = *read;
    if (!rar && listing.entries.isEmpty()) {
        ui_.message(QStringLiteral("Error - nothing to Test"), MsgKind::Information);
        return;
    }
    ExtractRequest req;
    req.kind = kind;
    req.archive = path;
    req.testOnly = true;
    bool encrypted = false;
    for (const ArchiveEntry& e : listing.entries)
        encrypted = encrypted || e.encrypted;
    if (kind == ArchiveKind::Zip && encrypted && !askUnzipPassword(&req.password))
        return;
    busy_ = true;
    const ExtractReport r = runExtract(req, QStringLiteral("Testing ") + name);
    busy_ = false;
    const QString extra = problemText(r);
    if (rar) {
        if (r.damaged.isEmpty() && r.error.isEmpty() && !r.cancelled)
            ui_.message(QStringLiteral("RAR archive tested OK.") + extra, MsgKind::Information);
        else
            ui_.message(QStringLiteral("RAR archive is damaged") + extra, MsgKind::Warning);
        return;
    }
    if (r.extracted == r.expected && extra.isEmpty())
        ui_.message(QStringLiteral("All ") + QString::number(r.expected) + QStringLiteral(" files tested OK"),
                    MsgKind::Information);
    else
        ui_.message(QStringLiteral("ERROR: ") + QString::number(isStreamKind(kind) ? std::max(1, r.expected - r.extracted) : r.expected - r.extracted) +
                        QStringLiteral(" files tested as bad, or skipped!") + extra,
                    MsgKind::Information);
}

// Lists the Zip directory off the window's thread and stops when it is empty. It asks for the
// options and keeps them in sfxOptions_ before anything is made, so even a failed run keeps them
// for the next one. The copy then runs on a detached thread that the user can abandon.
void ArchiveCommands::MakeaZipfileintoaselfextractingexecutable1Click()
{
    if (refuseWhenBusy())
        return;
    bool isDir = false;
    QString name;
    const QString path = currentPath(&isDir, &name);
    if (path.isEmpty() || isDir)
        return;
    // The directory only: quick even for big archives, but still a disk read.
    const std::optional<ArchiveListing> read = waitOffThread<ArchiveListing>([path] { return listZip(path); });
    if (!read)
        return;
    const ArchiveListing& listing = *read;
    if (listing.entries.isEmpty()) {
        ui_.message(QStringLiteral("Error: no files in archive"), MsgKind::Information);
        return;
    }
    Question q;
    q.id = kAskMakeSfx;
    q.title = QStringLiteral("Make Self Extracting Archive");
    q.buttons = {QStringLiteral("Do It Now"), QStringLiteral("Cancel")};
    q.defaultButton = 0;
    q.cancelButton = 1;
    const SfxOptions& o = sfxOptions_;
    q.checks = {{QStringLiteral("Allow User to avoid running the command line"), o.askCmdLine},
                {QStringLiteral("Allow User to modify the file list to be extracted"), o.askFiles},
                {QStringLiteral("Hide the Overwrite Action group box at run time"), o.hideOverwriteBox},
                {QStringLiteral("Create an AutoRun SFX"), o.autoRun},
                {QStringLiteral("Do Not show the success Msg after file extraction"), o.noSuccessMsg}};
    q.fields = {{QStringLiteral("Default Overwrite Action"), QString::number(int(o.overwrite))},
                {QStringLiteral("Caption"), o.caption},
                {QStringLiteral("Default Extract Path"), o.defaultDir},
                {QStringLiteral("Command line to Execute after Extraction"), o.commandLine},
                {QStringLiteral("Startup Message"), o.message}};
    if (ui_.ask(q) != 0)
        return;
    SfxOptions n;
    n.askCmdLine = q.checks[0].checked;
    n.askFiles = q.checks[1].checked;
    n.hideOverwriteBox = q.checks[2].checked;
    n.autoRun = q.checks[3].checked;
    n.noSuccessMsg = q.checks[4].checked;
    // toInt gives 0 for text that is not a number. Example: "1" gives Always, "2" gives Never, and
    // "0", "7" or "x" give Confirm.
    const int ow = q.fields[0].value.toInt();
    n.overwrite = ow == 1 ? SfxOptions::Always : ow == 2 ? SfxOptions::Never : SfxOptions::Confirm;
    n.caption = q.fields[1].value;
    n.defaultDir = q.fields[2].value;
    n.commandLine = q.fields[3].value;
    n.message = q.fields[4].value.left(256);
    sfxOptions_ = n;

    // The copy of the whole archive runs on a thread of its own.
    struct Outcome {
        int result = 0;
        QString made, error;
    };
    // Both are shared with the detached thread, so it writes into live objects even after the wait
    // has been abandoned. The stub is copied into the lambda for the same reason.
    auto outcome = std::make_shared<Outcome>();
    auto progress = std::make_shared<ArchiveProgress>();
    busy_ = true;
    const bool finished =
        runDetached(QStringLiteral("Making ") + QFileInfo(sfxNameFor(path)).fileName(), progress,
                    [outcome, progress, path, stub = sfxStub_, n] {
                        outcome->result = makeSfx(path, stub, n, &outcome->made, &outcome->error, progress.get());
                    });
    busy_ = false;
    // The thread may still finish afterwards; its outcome is then never read.
    if (!finished) {
        ui_.message(QStringLiteral("The self-extractor was not made: the disk does not answer."), MsgKind::Warning);
        return;
    }
    const int result = outcome->result;
    const QString made = outcome->made, error = outcome->error;
    // makeSfx's 5 means cancelled, which is ended without a message; any other non-zero value is
    // shown with the error text.
    if (result == 5)
        return;   // cancelled: nothing was made
    if (result != 0) {
        ui_.message(QStringLiteral("Error ") + QString::number(result) + QStringLiteral(" occured in making .EXE file") +
                        QStringLiteral("\r") + error,
                    MsgKind::Error);
        return;
    }
    host_.updatedrive(host_.activePanel());
    ui_.message(QStringLiteral("Filename is now: ") + made, MsgKind::Information);
}

}  // namespace zx::archives

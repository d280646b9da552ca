// The copy, move and delete commands of the main window (see fileops.h).
#include "fileops/fileops.h"

#include "ui/dialogs.h"
#include "fileops/deleteengine.h"
#include "fileops/fswait.h"
#include "platform/dirlist.h"
#include "platform/filesync.h"
#include "platform/paths.h"
#include "platform/trash.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <memory>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx {

using platform::makefullname;

bool backdir(const QString& name)
{
    // The two navigational names; commands skip or refuse them.
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// Index of the first entry whose name matches, case-sensitively or not; -1 when none matches.
int myindexof(const QList<PanelEntry>& entries, const QString& name, bool caseSensitive)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].name.compare(name, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Tries "New Folder", then "New Folder (2)", "New Folder (3)" and so on. It returns the first name
// whose full path is not a directory.
QString newFolderName(const QString& dir)
{
    QString name = QStringLiteral("New Folder");
    for (int n = 2; platform::isDirectory(makefullname(dir, name)); ++n)
        name = QStringLiteral("New Folder (") + QString::number(n) + QLatin1Char(')');
    return name;
}

// Every character outside 0–9 in the locale's short date becomes '-'. For example, "12/31/24"
// becomes "12-31-24", a form a file name can hold.
QString dateForName(const QDate& date, const QLocale& locale)
{
    QString s = locale.toString(date, QLocale::ShortFormat);
    for (QChar& c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            c = QLatin1Char('-');
    }
    return s;
}

// Only an ASCII a–z first letter is raised; any other first character, and the rest of the name,
// stay as they are.
QString upperFirst(const QString& name)
{
    if (name.isEmpty())
        return name;
    QString s = name;
    if (s[0] >= QLatin1Char('a') && s[0] <= QLatin1Char('z'))
        s[0] = s[0].toUpper();
    return s;
}

QString deleteQuestion(const QString& name, bool readOnly, const std::function<bool(const QString&)>& fits)
{
    const auto text = [readOnly](const QString& n) -> QString {
        return readOnly ? QStringLiteral("WARNING: ") + n + QStringLiteral(" is marked \"Read only\". Delete ?")
                        : QStringLiteral("Delete ") + n + QStringLiteral(" ?");
    };
    // The plain question decides the length; each round drops the last two
    // characters and ends the name with "~".
    QString n = name;
    // The name shrinks by one character net per round and stops at four characters even if it
    // still does not fit. For example, "abcdefgh" goes to "abcdef~", then "abcde~", then "abcd~",
    // then "abc~".
    while (!fits(QStringLiteral("Delete ") + n + QStringLiteral(" ?")) && n.size() > 4)
        n = n.left(n.size() - 2) + QLatin1Char('~');
    return text(n);
}

QString renameBoxText(const QString& name)
{
    // Names are case-sensitive: the box starts with the name exactly as it
    // is on disk, whatever the lists show.
    return name;
}

FileOps::FileOps(FileOpsHost& host, UserInterface& ui) : host_(host), ui_(ui)
{
    // A question fits when its width in the application font is at most 280 pixels.
    questionFits = [](const QString& text) {
        QFont f = QGuiApplication::font();
        return QFontMetrics(f).horizontalAdvance(text) <= 300 - 20;
    };
}

// Upper-cased letter of the volume holding the path; a null QChar for an empty path or when no
// volume holds it.
QChar FileOps::letterOfPath(const QString& path) const
{
    if (path.isEmpty())
        return QChar();
    const QList<platform::Volume> vols = host_.volumes();
    const platform::Volume* v = platform::volumeOfPath(vols, path);
    return v ? v->letter.toUpper() : QChar();
}

namespace {
// Marks a command as running for as long as it lasts (its waits let other
// commands run), and puts the mark back as it was.
class BusyMark {
public:
    // Saves the earlier value, so a nested mark (copyfilelist inside copyandmovefiles) puts back
    // true rather than false when it ends.
    explicit BusyMark(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~BusyMark() { flag_ = was_; }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

private:
    bool& flag_;
    bool was_;
};
}  // namespace

// True, after telling the user, while a copy, move or delete is running; commands then return at
// once.
bool FileOps::refuseWhenBusy()
{
    if (!busy_)
        return false;
    ui_.message(QStringLiteral("Please wait until the running copy, move or delete has finished."),
                MsgKind::Information);
    return true;
}

QChar FileOps::askDrive(Operation op, QChar letter)
{
    Question q;
    q.id = kAskCopyToDrive;
    q.title = op == Operation::Copy ? QStringLiteral("Copy to Drive:") : QStringLiteral("Move to Drive:");
    q.text = q.title;
    q.buttons = {QStringLiteral("Ok"), QStringLiteral("Cancel")};
    q.defaultButton = 0;
    q.cancelButton = 1;
    QString tabs;
    for (const platform::Volume& v : host_.volumes())
        tabs += v.letter;
    // The field starts with the default letter; the second field carries the letters of all
    // volumes.
    q.fields = {{QStringLiteral("Drive"), letter.isNull() ? QString() : QString(letter)},
                {QStringLiteral("Drives"), tabs}};
    const int b = ui_.ask(q);
    // Any button but Ok, or an empty field, gives a null QChar, which the caller takes as cancel.
    // Otherwise the first character comes back upper-cased.
    if (b != 0)
        return QChar();
    const QString v = q.fields.value(0).value.trimmed();
    return v.isEmpty() ? QChar() : v[0].toUpper();
}

int FileOps::askPanel(int activePanel)
{
    Question q;
    q.id = kAskCopyToLMR;
    q.title = QStringLiteral("Destination Window:");
    q.buttons = {QStringLiteral("&Left"), QStringLiteral("&Middle"), QStringLiteral("&Right")};
    q.defaultButton = -1;
    q.cancelButton = -1;
    // The active panel's button is shown disabled.
    q.fields = {{QStringLiteral("Active panel"), QString::number(activePanel)}};
    const int b = ui_.ask(q);
    // Buttons 0–2 map to panels 1–3; anything else, such as a closed window, gives 0, meaning
    // cancel.
    return b >= 0 && b <= 2 ? b + 1 : 0;
}

// Asks for a drive until another panel shows it, picks the destination panel, then copies or moves
// the tagged entries (or the current one) into that panel's directory through copyfilelist.
void FileOps::copyandmovefiles(Operation op)
{
    if (refuseWhenBusy())
        return;
    const BusyMark mark(busy_);
    const bool copy = op == Operation::Copy;
    const int p = host_.activePanel();
    const QString srcDir = host_.panelDir(p);
    const QList<PanelEntry> entries = host_.entries(p);
    const int cur = host_.currentIndex(p);
    if (srcDir.isEmpty() || cur < 0 || cur >= entries.size())
        return;
    if (backdir(entries[cur].name)) {
        ui_.message(QStringLiteral("Cannot copy or move this (navigational) entry"), MsgKind::Information);
        return;
    }
    // The default drive: the panel to the right (wrapping round).
    const int right = p % 3 + 1;
    if (!host_.panelDir(right).isEmpty())
        defaultLetter = letterOfPath(host_.panelDir(right));
    else if (p == 1)
        defaultLetter = letterOfPath(host_.startDir());
    else if (p == 2)
        defaultLetter = letterOfPath(host_.panelDir(1));

    int dest = 0;
    for (;;) {
        const QChar letter = askDrive(op, defaultLetter);
        host_.drawhighlightbar(p);
        if (letter.isNull())
            return;
        const QList<platform::Volume> vols = host_.volumes();
        const platform::Volume* vol = platform::volumeOfLetter(vols, letter);
        if (!vol)
            return;
        // A drive that is not ready: ask to try again, never return silently.
        const QString root = vol->root;
        // The readiness check runs through fsCall with false as its fallback, so a volume that
        // does not answer counts as not ready and the retry question comes up.
        while (!fsCall<bool>(ui_, host_.progressView(), root, [root] { return platform::isDirectory(root); }, false)) {
            Question q = driveNotReadyQuestion(letter);
            if (ui_.ask(q) != 0)
                return;
        }
        // The panels other than the source that show a directory on the chosen drive.
        QList<int> showing;
        for (int q = 1; q <= 3; ++q) {
            if (q != p && !host_.panelDir(q).isEmpty() && letterOfPath(host_.panelDir(q)) == letter)
                showing << q;
        }
        // The drive just opened now shows in a panel, so the next round finds it there with the
        // same letter offered again.
        if (showing.isEmpty()) {
            // Open the drive in the next free panel and ask again.
            host_.opendriveInNextFree(letter);
            host_.setactive(p, cur);
            defaultLetter = letter;
            continue;
        }
        if (showing.size() == 1) {
            dest = showing[0];
        } else {
            dest = askPanel(p);
            if (dest == 0)
                return;
        }
        break;
    }
    const QString destDir = host_.panelDir(dest);
    if (!fsCall<bool>(ui_, host_.progressView(), destDir, [destDir] { return platform::isDirectory(destDir); },
                      false)) {
        ui_.message(QStringLiteral("Destination directory does not exist"), MsgKind::Information);
        return;
    }
    // Compares the path strings only.
    if (destDir == srcDir) {
        ui_.message(copy ? QStringLiteral("Cannot copy to same directory") : QStringLiteral("Cannot move to same directory"),
                    MsgKind::Information);
        return;
    }
    host_.drawhighlightbar(p);
    transferList_.clear();
    // The tagged entries, or the current one when none is tagged, as full paths.
    for (const PanelEntry& e : entries) {
        if (e.tagged && !backdir(e.name))
            transferList_ << makefullname(srcDir, e.name);
    }
    if (transferList_.isEmpty())
        transferList_ << makefullname(srcDir, entries[cur].name);
    copyfilelist(dest, destDir, op, p);
    transferList_.clear();
    host_.drawhighlightbar(p);
    host_.updatedrivespaceindicators();
    host_.focusactivepanel();
}

// Unlike copyandmovefiles, this sets no busy mark itself; copyfilelist sets it for the transfer.
// sourcePanel 0 keeps copyfilelist from touching any source panel.
void FileOps::dropfiles(const QStringList& paths, int destPanel, const QString& destDir, Operation op)
{
    if (refuseWhenBusy())
        return;
    const int active = host_.activePanel();
    transferList_ = paths;
    // The panels showing a folder the entries leave (a move).
    QList<int> sources;
    // A panel counts as a source when one of the dropped paths lies directly in the directory it
    // shows. Its updating stays off until the move ends.
    if (op != Operation::Copy) {
        for (int q = 1; q <= 3; ++q) {
            const QString d = host_.panelDir(q);
            if (d.isEmpty() || q == destPanel || d == destDir)
                continue;
            for (const QString& p : paths)
                if (platform::makefullname(d, QFileInfo(p).fileName()) == p) {
                    sources << q;
                    host_.disableupdating(q);
                    break;
                }
        }
    }
    copyfilelist(destPanel, destDir, op, 0);
    transferList_.clear();
    // Only when the active panel does not show the destination are the other panels that do show
    // it turned back on and re-listed.
    if (destDir != host_.panelDir(active)) {
        for (int q = 1; q <= 3; ++q) {
            if (q != active && host_.panelDir(q) == destDir) {
                host_.enableupdating(q);
                host_.updatedrive(q);
            }
        }
    }
    for (int q : sources) {
        host_.enableupdating(q);
        host_.updatedrive(q);
    }
}

void FileOps::copyfilelist(int destPanel, const QString& destDir, Operation op, int sourcePanel)
{
    if (transferList_.isEmpty())
        return;
    const QList<platform::Volume> vols = host_.volumes();
    const platform::Volume* srcVol = platform::volumeOfPath(vols, transferList_.first());
    // Whether the source is an optical disc is judged from the first path's volume alone.
    const bool optical = srcVol && srcVol->type == platform::DriveType::Optical;
    // Panel numbers below 1 (the 0 of dropfiles) mean no panel to freeze or refresh.
    if (destPanel >= 1)
        host_.disableupdating(destPanel);
    if (sourcePanel >= 1)
        host_.disableupdating(sourcePanel);
    const BusyMark mark(busy_);
    const QStringList list = transferList_;   // never changed under the running transfer
    lastTransfer = runTransfer(ui_, list, destDir, op, host_.progressView(), io, optical);
    // Keep the directory tree in step.
    for (const QString& d : lastTransfer.dirsRemoved)
        host_.removedir(d);
    for (const QString& d : lastTransfer.dirsCreated) {
        const QFileInfo fi(d);
        host_.adddir(fi.absolutePath(), fi.fileName());
    }
    if (destPanel >= 1) {
        host_.enableupdating(destPanel);
        host_.updatedrive(destPanel);
    }
    if (sourcePanel >= 1) {
        host_.enableupdating(sourcePanel);
        // A copy leaves the source unchanged, so only a move re-lists it.
        if (op != Operation::Copy)
            host_.updatedrive(sourcePanel);
    }
}

// --- Delete ----------------------------------------------------------------

void FileOps::moveOtherPanelsOff(int activePanel, const QString& dir)
{
    // Every other panel showing dir, or a directory below it, is sent to the root of its volume,
    // or to "/" when no volume holds it, before dir goes.
    for (int q = 1; q <= 3; ++q) {
        if (q == activePanel)
            continue;
        const QString d = host_.panelDir(q);
        if (d.isEmpty())
            continue;
        // The added '/' keeps "/a/bc" from counting as inside "/a/b".
        if (d == dir || d.startsWith(dir + QLatin1Char('/'))) {
            const QList<platform::Volume> vols = host_.volumes();
            const platform::Volume* v = platform::volumeOfPath(vols, d);
            host_.fillb(q, v ? v->root : QStringLiteral("/"));
        }
    }
}

// Returns true when anything failed or the user declined the confirmation, and false when all
// went.
bool FileOps::removePaths(const QStringList& paths, bool allowUndo)
{
    bool failed = false;
    if (allowUndo) {
        // To the trash on the worker, with the progress window and Cancel.
        const BusyMark mark(busy_);
        const QStringList errors = runTrashing(ui_, paths, host_.progressView());
        if (!errors.isEmpty()) {
            // At most ten reasons are listed. For example, 14 errors give ten lines and "... and 4
            // more".
            const int shown = std::min<int>(int(errors.size()), 10);
            QString text = errors.mid(0, shown).join(QLatin1Char('\r'));
            if (errors.size() > shown)
                text += QStringLiteral("\r... and ") + QString::number(errors.size() - shown) + QStringLiteral(" more");
            ui_.message(text, MsgKind::Error);
            failed = true;
        }
        return failed;
    }
    // Deleting for good: a directory with contents is confirmed once. Which
    // ones hold something is asked off this thread.
    const QStringList full = fsCall<QStringList>(
        ui_, host_.progressView(), paths.value(0),
        [paths] {
            QStringList out;
            for (const QString& p : paths)
                if (isNonEmptyDir(p))
                    out << p;
            return out;
        },
        paths);
    // If the wait is given up, fsCall's fallback is paths itself, so every path counts as full and
    // the question is asked rather than skipped.
    if (!full.isEmpty()) {
        const QString text = full.size() == 1
                                 ? QStringLiteral("Delete the directory ") + shownPath(QFileInfo(full[0]).fileName()) +
                                       QStringLiteral(" and everything in it?")
                                 : QStringLiteral("Delete the ") + QString::number(full.size()) +
                                       QStringLiteral(" directories and everything in them?");
        if (!ui_.confirm(QStringLiteral("Delete"), text, QString()))
            return true;   // aborted
    }
    QList<DeleteFailure> failures;
    {
        const BusyMark mark(busy_);
        failures = runDeletion(ui_, paths, host_.progressView());
    }
    if (!failures.isEmpty()) {
        QString text;
        const int shown = std::min<int>(int(failures.size()), 10);
        for (int i = 0; i < shown; ++i) {
            if (i)
                text += QLatin1Char('\r');
            text += QStringLiteral("Cannot delete ") + shownPath(failures[i].path) + QStringLiteral(" (") +
                    systemReason(failures[i].error) + QLatin1Char(')');
        }
        if (failures.size() > shown)
            text += QStringLiteral("\r... and ") + QString::number(failures.size() - shown) + QStringLiteral(" more");
        ui_.message(text, MsgKind::Error);
        failed = true;
    }
    return failed;
}

// Deletes the tagged entries between first and last, or the current one when none is tagged.
// System entries are refused, and other panels are moved off directories first. Afterwards it
// drops from the tree each directory that is really gone. It returns removePaths's failure flag,
// or false when nothing was taken.
bool FileOps::shelldelete(int panel, const QList<PanelEntry>& entries, int first, int last, bool allowUndo,
                          int currentIndex)
{
    const QString dir = host_.panelDir(panel);
    QStringList from;
    QList<int> indices;
    const auto add = [&](int i) {
        const PanelEntry& e = entries[i];
        if (e.attr & AttrSystem) {
            ui_.message(QStringLiteral("Cannot delete ") + e.name.toUpper() +
                            QStringLiteral(".\rIt is marked as a system file."),
                        MsgKind::Information);
            return;
        }
        const QString full = makefullname(dir, e.name);
        from << full;
        indices << i;
        if (e.isdir)
            moveOtherPanelsOff(panel, full);
    };
    // last is clipped to the list, so callers may pass the end of the list.
    for (int i = first; i <= last && i < entries.size(); ++i) {
        if (entries[i].tagged && !backdir(entries[i].name))
            add(i);
    }
    if (from.isEmpty() && currentIndex >= 0 && currentIndex < entries.size() && !backdir(entries[currentIndex].name))
        add(currentIndex);
    const bool failed = from.isEmpty() ? false : removePaths(from, allowUndo);
    QStringList dirs;
    for (int k = 0; k < from.size(); ++k)
        if (entries[indices[k]].isdir)
            dirs << from[k];
    // The directories that are gone leave the tree cache.
    const QStringList gone = fsCall<QStringList>(
        ui_, host_.progressView(), dir,
        [dirs] {
            QStringList out;
            for (const QString& d : dirs) {
                struct stat st;
                // Only ENOENT counts as gone; any other lstat error leaves the directory in the
                // tree.
                if (::lstat(fsPath(d).constData(), &st) != 0 && errno == ENOENT)
                    out << d;
            }
            return out;
        },
        QStringList());
    for (const QString& d : gone)
        host_.removedir(d);
    // Both are set on every call, so the end of Deletefile re-lists the panel even when nothing
    // could be deleted.
    ++deleted_;
    relist_ = true;
    return failed;
}

// Deletes the tagged entries, or the current one, of the active panel. Through the Trash, or when
// the setting asks for it, this is one confirmation and shelldelete. Otherwise each entry is asked
// about in turn and removed through FileIO off this thread. The panel's updating stays off until
// end().
void FileOps::Deletefile(bool toRecycleBin)
{
    if (refuseWhenBusy())
        return;
    const BusyMark mark(busy_);
    const int p = host_.activePanel();
    const QString dir = host_.panelDir(p);
    host_.disableupdating(p);
    deleted_ = 0;
    relist_ = false;
    QList<PanelEntry> entries = host_.entries(p);
    const int cur = host_.currentIndex(p);
    // Turns updating back on and re-lists only when something may have changed.
    const auto end = [&] {
        host_.enableupdating(p);
        if (relist_ && deleted_ > 0)
            host_.updatedrive(p);
        host_.drawhighlightbar(p);
    };
    if (dir.isEmpty() || cur < 0 || cur >= entries.size()) {
        end();
        return;
    }
    int tagged = 0;
    for (const PanelEntry& e : entries)
        if (e.tagged && !backdir(e.name))
            ++tagged;

    if (toRecycleBin || host_.recycleSetting()) {
        if (tagged == 0 && backdir(entries[cur].name)) {
            ui_.message(QStringLiteral("Cannot delete this (navigational) entry"), MsgKind::Information);
        } else if (!ui_.confirm(QStringLiteral("Delete"),
                                tagged == 0 ? QStringLiteral("Move ") + shownPath(entries[cur].name) +
                                                  QStringLiteral(" to the Trash?")
                                            : QStringLiteral("Move the ") + QString::number(tagged) +
                                                  QStringLiteral(" tagged entries to the Trash?"))) {
            // Nothing happens without a yes.
        } else if (shelldelete(p, entries, 0, int(entries.size()) - 1, true, cur)) {
            // Clearing relist_ keeps end() from listing the panel a second time after the explicit
            // re-list below.
            relist_ = false;
            // The entries that did go are still shown: re-list anyway.
            host_.enableupdating(p);
            host_.updatedrive(p);
        }
        end();
        return;
    }

    int count = tagged;
    int taggedForCommand = -1;
    if (count == 0) {
        if (backdir(entries[cur].name)) {
            ui_.message(QStringLiteral("Cannot delete this (navigational) entry"), MsgKind::Information);
            end();
            return;
        }
        // With nothing tagged, the current entry is tagged for the loop to find; the loop untags
        // it again when it reaches it.
        host_.setTagged(p, cur, true);
        entries[cur].tagged = true;
        taggedForCommand = cur;
        count = 1;
    }

    // Questions and file-system waits let other commands run meanwhile (a
    // re-listing, another directory): rows are found again by name each
    // time, and left alone once the panel shows another directory.
    const auto rowNow = [&](const QString& name) {
        // -1 once the panel shows another directory or the name is no longer listed.
        if (host_.panelDir(p) != dir)
            return -1;
        const QList<PanelEntry> now = host_.entries(p);
        for (int k = 0; k < now.size(); ++k)
            if (now[k].name == name)
                return k;
        return -1;
    };
    const auto untag = [&](const QString& name) {
        const int row = rowNow(name);
        if (row >= 0)
            host_.setTagged(p, row, false);
    };
    const auto takeOut = [&](const QString& name) {
        // A row that cannot be found is left for a full re-list at the end instead.
        const int row = rowNow(name);
        if (row >= 0)
            host_.removelistentry(p, row);
        else
            relist_ = true;
    };
    // The io of FileOps when one is set (a test's), else the shared PosixFileIO.
    FileIO* const fio = io ? io : defaultFileIO();
    ProgressView* const view = host_.progressView();
    // Many entries: one progress window and one Cancel for the whole command.
    std::unique_ptr<CommandWait> many;
    if (count > 1)
        many = std::make_unique<CommandWait>(ui_, view, QStringLiteral("Deleting"));
    // One file-system call off this thread: 0 or the errno; ECANCELED when
    // the user gave up waiting (the call may still finish later).
    const auto fsDo = [&](const QString& path, std::function<int()> call) {
        // The shared wait once it exists, else a wait of its own for this one call; either way
        // ECANCELED when given up.
        if (many)
            return many->call<int>(path, std::move(call), ECANCELED);
        return fsCall<int>(ui_, view, path, std::move(call), ECANCELED);
    };
    // The entry whose call was given up: never reported as failed, as it
    // may still go.
    QString unfinished;

    // Its state carries from one question to the next within the command, so a tick once made
    // stays for later entries.
    bool recycleBox = false;   // the dialog's "&Recycle" box, cleared for every command
    bool yesToAll = false, yesToAllReadOnly = false;
    const bool showCase = host_.showCaseOfFilenames();
    for (int i = 0; i < entries.size(); ++i) {
        if (many && many->cancelled())
            break;
        const PanelEntry e = entries[i];
        if (!e.tagged || backdir(e.name))
            continue;
        if (i == taggedForCommand)
            untag(e.name);
        if (e.attr & AttrSystem) {
            ui_.message(QStringLiteral("Cannot delete ") + e.name.toUpper() +
                            QStringLiteral(".\rIt is marked as a system file."),
                        MsgKind::Information);
            continue;
        }
        const QString shownName = showCase ? e.name : upperFirst(e.name);
        const QString full = makefullname(dir, e.name);

        const QByteArray fullBytes = fsPath(full);
        const auto removeDir = [&] {
            return fsDo(full, [fio, fullBytes] {
                return fio->unlinkAt(AT_FDCWD, fullBytes.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
            });
        };

        // A single empty directory goes at once.
        if (count == 1 && e.isdir && host_.quickEmptyDirDel()) {
            // rmdir fails on a directory with contents; the entry then goes on to the question
            // below. Only ECANCELED stops the command.
            const int rc = removeDir();
            if (rc == 0) {
                host_.removedir(full);
                takeOut(e.name);
                ++deleted_;
                continue;
            }
            if (rc == ECANCELED) {
                unfinished = full;
                break;
            }
        }

        const bool readOnly = e.attr & AttrReadOnly;
        // A plain "Yes to All" does not cover read-only entries. Given on a read-only entry, it
        // covers both kinds from then on.
        const bool show = readOnly ? !yesToAllReadOnly : !yesToAll;
        if (show) {
            Question q;
            q.id = kAskDelete;
            q.title = QStringLiteral("Delete");
            q.text = deleteQuestion(shownName, readOnly, questionFits);
            q.buttons = {QStringLiteral("&Yes"), QStringLiteral("Yes to &All"), QStringLiteral("&No"),
                         QStringLiteral("&Cancel")};
            q.defaultButton = DelYes;
            q.cancelButton = DelCancel;
            q.checks = {{QStringLiteral("&Recycle"), recycleBox, true}};
            const int b = ui_.ask(q);
            recycleBox = q.checks.value(0).checked;
            // No skips this entry; Cancel and any other answer end the command.
            if (b != DelYes && b != DelYesToAll) {
                if (b == DelNo)
                    continue;
                break;   // Cancel, Escape, closed
            }
            if (b == DelYesToAll) {
                if (readOnly)
                    yesToAllReadOnly = true;
                yesToAll = true;
            }
        }

        // Recycled entries and directories go through rmdir or shelldelete; plain files are
        // unlinked below.
        if (recycleBox || e.isdir) {
            if (yesToAll) {
                // This entry and every later tagged one in one go.
                entries[i].tagged = true;
                const bool undo = recycleBox;
                QList<PanelEntry> rest = entries;
                if (i == taggedForCommand)
                    rest[i].tagged = true;
                // Hands this entry and every later tagged one to shelldelete, to the Trash when
                // the box is ticked. shelldelete asks once for directories with contents and
                // refuses system entries itself.
                shelldelete(p, rest, i, int(entries.size()) - 1, undo, i);
                break;
            }
            // -1 only marks that no rmdir was tried, because the entry goes to the Trash.
            const int rc = recycleBox ? -1 : removeDir();
            if (rc == ECANCELED) {
                unfinished = full;
                break;
            }
            if (recycleBox) {
                QList<PanelEntry> one = entries;
                for (int k = 0; k < one.size(); ++k)
                    one[k].tagged = k == i;
                shelldelete(p, one, i, i, true, i);
            } else if (rc == 0) {
                host_.removedir(full);
                ++deleted_;
                if (count == 1)
                    takeOut(e.name);
                else
                    relist_ = true;
            } else {
                // rmdir failed (for instance, the directory has contents): shelldelete deletes
                // this one entry for good, after asking once about its contents.
                QList<PanelEntry> one = entries;
                for (int k = 0; k < one.size(); ++k)
                    one[k].tagged = k == i;
                shelldelete(p, one, i, i, false, i);
            }
            // A single entry is re-listed at once; with several, end() does it.
            if (count == 1) {
                host_.enableupdating(p);
                host_.updatedrive(p);
            }
            continue;
        }

        // A plain file (or a link, pipe, socket: the entry itself goes).
        const int err = fsDo(full, [fio, fullBytes, readOnly] {
            struct stat st;
            // A read-only entry gets its owner write bit first. Links are skipped, as chmod would
            // change their target.
            if (readOnly && fio->statAt(AT_FDCWD, fullBytes.constData(), &st) == 0 && !S_ISLNK(st.st_mode))
                ::chmod(fullBytes.constData(), (st.st_mode & 07777) | S_IWUSR);
            return fio->unlinkAt(AT_FDCWD, fullBytes.constData(), 0) == 0 ? 0 : errno;
        });
        if (err == 0) {
            ++deleted_;
            if (count == 1)
                takeOut(e.name);
            else
                relist_ = true;
            continue;
        }
        if (err == ECANCELED) {
            unfinished = full;
            break;
        }
        // With several entries the message names the file and suggests a cause; ENOENT on a single
        // entry gets its own short message.
        if (count > 1) {
            ui_.message(QStringLiteral("Cannot delete ") + shownPath(full) +
                            QStringLiteral("\r(The file may be in use, or has a corrupted file name)\r") +
                            systemReason(err),
                        MsgKind::Error);
        } else if (err == ENOENT) {
            ui_.message(QStringLiteral("Cannot find file"), MsgKind::Error);
        } else {
            ui_.message(QStringLiteral("Cannot delete ") + shownPath(full) + QLatin1Char('\r') + systemReason(err),
                        MsgKind::Error);
        }
    }
    many.reset();   // the command's progress window goes
    // The entry may vanish later, so the panel is re-listed and the user is told.
    if (!unfinished.isEmpty()) {
        relist_ = true;
        ++deleted_;   // re-list: it may be gone by then
        ui_.message(QStringLiteral("Deleting was cancelled while ") + shownPath(unfinished) +
                        QStringLiteral(" was waited for: its volume does not answer. It may still be deleted "
                                       "once the volume answers."),
                    MsgKind::Information);
    }
    end();
}

// --- Rename and make directory -------------------------------------------

namespace {
// Renames without ever replacing another file, a change of case only
// included: on a case-sensitive file system "Notes.txt" may be another file
// than "notes.txt", made after the panel was listed.
bool renameNoReplace(const QString& from, const QString& to)
{
    // Tries a rename that never replaces; renameNoReplace returns true on success.
    const QByteArray a = fsPath(from), b = fsPath(to);
    if (platform::renameNoReplace(AT_FDCWD, a.constData(), AT_FDCWD, b.constData()) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // A file system that ignores case finds the entry itself under the new
    // name: that is no other file, and the rename only changes case.
    struct stat sa, sb;
    // True only when both names lead to the same device and inode, that is, the same entry; then a
    // plain rename changes just the case.
    return ::lstat(a.constData(), &sa) == 0 && ::lstat(b.constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino && ::rename(a.constData(), b.constData()) == 0;
}
}  // namespace

// Applies the name typed for row index of the panel; it returns true only when the entry was
// renamed. Names already listed are refused. The comparison is case-sensitive only when
// showCaseOfFilenames is on. For a new folder (makingdir) a change of case alone is refused
// without a message.
bool finishRename(FileOpsHost& host, UserInterface& ui, int panel, int index, const QString& newName,
                  bool makingdir)
{
    const QList<PanelEntry> entries = host.entries(panel);
    const QString dir = host.panelDir(panel);
    const bool showCase = host.showCaseOfFilenames();
    if (index < 0 || index >= entries.size())
        return false;
    const QString oldName = entries[index].name;
    bool renamed = false;
    if (myindexof(entries, newName, showCase) >= 0) {
        if (makingdir) {
            if (oldName.compare(newName, Qt::CaseInsensitive) != 0)
                ui.message(QStringLiteral("A folder by that name already exists."), MsgKind::Information);
        } else {
            ui.message(QStringLiteral("A file by that name already exists."), MsgKind::Information);
        }
    } else if (!newName.isEmpty()) {
        const QString oldPath = makefullname(dir, oldName);
        const QString newPath = makefullname(dir, newName);
        // A name with a "/" would move the entry elsewhere; an existing name
        // that is not listed (a hidden file) must not be replaced.
        if (newName.contains(QLatin1Char('/')) || newName == QLatin1String(".") ||
            newName == QLatin1String("..") ||
            !fsCall<bool>(ui, host.progressView(), oldPath,
                          [oldPath, newPath] { return renameNoReplace(oldPath, newPath); }, false)) {
            ui.message(QStringLiteral("Could not rename file"), MsgKind::Error);
        } else {
            // A stale record of the new path goes first, so that it cannot
            // be mistaken for the renamed directory afterwards.
            if (host.findintree(newPath))
                host.removedir(newPath);
            // The tree and the panel row take the new name only after the rename on disk
            // succeeded.
            host.changename(oldPath, newName);
            host.setEntryName(panel, index, newName);
            renamed = true;
        }
    }
    if (makingdir) {
        host.enableupdating(panel);
        host.updatedrive(panel);
        const int cur = host.currentIndex(panel);
        const int top = host.topIndex(panel);
        // A current row outside the visible window brings the top to one row above it. For
        // example, current 40 with top 0 and 20 rows gives top 39.
        if (cur > top + host.visibleRows(panel) || cur < top)
            host.setTopIndex(panel, cur > 0 ? cur - 1 : 0);
    }
    host.focusactivepanel();
    host.drawhighlightbar(panel);
    // Updating is turned on in every case, also after a refused name, so the panel frozen by
    // makedirEntry or the rename comes back.
    host.enableupdating(panel);
    return renamed;
}

// Makes a new folder in the panel's directory and inserts its row right after "..". It returns
// that row, or -1 when the folder could not be made or read back. On success the panel's updating
// stays off; finishRename with makingdir turns it back on and re-lists.
int makedirEntry(FileOpsHost& host, UserInterface& ui, int panel)
{
    host.disableupdating(panel);
    const QString dir = host.panelDir(panel);
    // Choosing the name, making the folder and reading it back happen off
    // this thread.
    struct Made {
        QString name;
        bool made = false;
        platform::RawEntry info;
        bool found = false;
    };
    // An empty directory, or a wait given up (fallback Made()), leaves made false, and the user is
    // told.
    const Made made = dir.isEmpty() ? Made()
                                    : fsCall<Made>(
                                          ui, host.progressView(), dir,
                                          [dir] {
                                              Made m;
                                              m.name = newFolderName(dir);
                                              const QString path = makefullname(dir, m.name);
                                              // The kernel masks 0777 with the process umask.
                                              m.made = ::mkdir(fsPath(path).constData(), 0777) == 0;
                                              m.found = m.made && platform::statPath(path, &m.info) && m.info.isdir;
                                              return m;
                                          },
                                          Made());
    if (!made.made) {
        ui.message(QStringLiteral("Cannot make directory"), MsgKind::Error);
        host.enableupdating(panel);
        return -1;
    }
    host.adddir(dir, made.name);
    const QList<PanelEntry> entries = host.entries(panel);
    // Row 0 when the list is empty or does not begin with a navigational entry, else row 1.
    const int at = !entries.isEmpty() && backdir(entries[0].name) ? 1 : 0;
    host.setTopIndex(panel, 0);
    // The folder exists and is in the tree, but with no entry read back no row is inserted.
    if (!made.found)
        return -1;
    PanelEntry e;
    e.name = made.info.name;
    e.isdir = true;
    // Only the read-only bit is taken over from the entry read back.
    e.attr = AttrDirectory | (made.info.attr & AttrReadOnly);
    e.lastwrite = made.info.mtimeMs;
    host.insertEntry(panel, at, e);
    host.setCurrentIndex(panel, at);
    return at;
}

}  // namespace zx

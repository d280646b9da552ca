#pragma once
// The archive commands of the panels: showing an archive (viewzip, viewrar),
// extracting a whole archive (myunzip, myunrar), adding files to a Zip
// archive (Createazipfile1Click), testing (TestZipfileintegrity1Click) and
// making a self-extractor (MakeaZipfileintoaselfextractingexecutable1Click).
//
// Each command asks its questions through the UserInterface, runs the long
// work (listing, extracting, adding, testing) on a worker thread while a
// progress window with Cancel keeps the program responsive, and reports
// through the messages of its command. Files extracted for viewing go to a
// private directory (tempdir) and are erased when this object goes.

#include "archives/archive.h"
#include "archives/archivehost.h"
#include "archives/extract.h"
#include "archives/sfx.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace zx {
class UserInterface;
}

namespace zx::archives {

class Tzipview;

// Question ids of the archive commands' own dialogs.
inline const QString kAskUnzipPassword = QStringLiteral("unzippassword");
inline const QString kAskZipOptions = QStringLiteral("zipoptions");
inline const QString kAskZipPassword = QStringLiteral("zippassword");
inline const QString kAskUnzipDestination = QStringLiteral("unzipdestination");
inline const QString kAskMakeSfx = QStringLiteral("makesfx");

// Check boxes of the "zipoptions" question, in order.
enum ZipOptionCheck { OptPathnames = 0, OptUpdate, OptRecurse, OptPassword, OptAbsolute };

// The Zip password dialog's check: empty when the two fields are acceptable,
// else the message to show.
QString checkZipPassword(const QString& password, const QString& confirm);

// "1 file was extracted", "3 files were added", ...
QString countMessage(int count, const QString& verb);

// The lines added to a count message for what went wrong.
QString problemText(const ExtractReport& r);

// The message of an extraction that went partly wrong: the count of what was
// extracted ("2 of 3 files were extracted"), or `failed` when nothing was,
// then the problems.
QString partialFailureText(const ExtractReport& r, const QString& failed);

class ArchiveCommands {
public:
    ArchiveCommands(ArchiveHost& host, UserInterface& ui);
    ~ArchiveCommands();

    // The active panel's current entry.
    void viewzip();
    void viewrar();
    // Any other kind (tarballs, 7z, ISO, ...): the kind is read from the content.
    void viewarchive();
    // mode 'z': into a directory named after the archive; 26 (Ctrl+Z): into a
    // panel's directory. Names ending in ".rar" (any case) go to myunrar.
    void myunzip(int mode);
    void myunrar(int mode);
    void Createazipfile1Click();
    void TestZipfileintegrity1Click();
    void MakeaZipfileintoaselfextractingexecutable1Click();

    // True while a command runs (the main window refuses to close then).
    bool busy() const { return busy_; }

    // The stub program of self-extractors.
    void setSfxStub(const QString& path) { sfxStub_ = path; }
    // The private viewing directory (made on first use) and the files extracted into it.
    QString tempdir();
    QStringList tempfiles() const { return tempfiles_; }
    // Tests: called with the archive window once it is shown.
    std::function<void(Tzipview&)> onWindowShown;
    // "Re-create directory structure", kept while the program runs.
    bool recreateDirs = false;

private:
    struct ZipOptions {
        bool update = false, pathnames = false, recurse = false, password = false, absolute = false;
    };

    bool refuseWhenBusy();
    // The active panel's current entry as a full path; empty when there is none.
    QString currentPath(bool* isDir = nullptr, QString* name = nullptr) const;
    void showArchive(ArchiveKind kind);
    bool Ask(const QString& name);
    int askDestination(const QString& prompt);
    bool askUnzipPassword(QByteArray* password);
    // Runs work on a worker thread; a progress window with Cancel appears when it takes long.
    void runWork(const QString& caption, ArchiveProgress& progress, const std::function<void()>& work);
    // Work that owns everything it touches, on a thread of its own, with the
    // progress window; after Cancel, when the work does not end within a
    // moment (a disk that does not answer), the wait ends and the work goes
    // on alone. False then.
    bool runDetached(const QString& caption, const std::shared_ptr<ArchiveProgress>& progress,
                     std::function<void()> work);
    // The progress window (after a short delay, never over a question; Cancel
    // sets progress.cancel) while wait() waits.
    void withProgressWindow(const QString& caption, ArchiveProgress& progress, const std::function<void()>& wait);
    // Asks a question while work runs: the progress window steps aside until it is answered.
    void askDuringWork(const std::function<void()>& question);
    ExtractReport runExtract(ExtractRequest req, const QString& caption);
    // Reads the archive's listing on a worker (progress, Cancel); says why
    // when it cannot be read. No value then, nor when cancelled.
    std::optional<ArchiveListing> readListing(ArchiveKind kind, const QString& path, const QString& name);
    // Whether path is there, asked off the window's thread; no value when
    // the user stopped a wait on a disk that does not answer.
    static std::optional<bool> fileExists(const QString& path);
    // The kind by the file's content (byName when the content is no archive
    // this reads); no value when the user stopped the wait.
    static std::optional<ArchiveKind> contentKind(const QString& path, ArchiveKind byName);
    static QString cannotReadText(ArchiveKind kind, const QString& name, const QString& error);
    // For the kinds read in one pass: whether there is an entry and whether
    // it is encrypted, as a listing of at most one entry.
    std::optional<ArchiveListing> readFirstEntry(ArchiveKind kind, const QString& path, const QString& name);
    void extractFromWindow(ArchiveKind kind, const QString& archive, const QList<ArchiveEntry>& chosen,
                           bool recreate);
    void viewEntry(ArchiveKind kind, const QString& archive, const ArchiveEntry& e, bool open);
    void wholeArchive(ArchiveKind byName, int mode);

    ArchiveHost& host_;
    UserInterface& ui_;
    bool busy_ = false;
    QProgressDialog* progressWindow_ = nullptr;   // the running work's, while it runs
    bool progressDue_ = false;                         // its delay has passed
    int asking_ = 0;                                   // questions open during work
    bool yesToAll_ = false, noToAll_ = false;
    ZipOptions zipOptions_;
    QString lastZipName_;
    SfxOptions sfxOptions_;
    QString sfxStub_;
    QString tempdir_;
    QStringList tempfiles_;
};

}  // namespace zx::archives

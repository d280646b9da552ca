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

class ArchiveCommands {
public:
    ArchiveCommands(ArchiveHost& host, UserInterface& ui);
    ~ArchiveCommands();

    // The active panel's current entry.
    void viewzip();
    void viewrar();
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
    ExtractReport runExtract(ExtractRequest req, const QString& caption);
    // Reads the archive's listing on a worker (progress, Cancel); says why
    // when it cannot be read. No value then, nor when cancelled.
    std::optional<ArchiveListing> readListing(ArchiveKind kind, const QString& path, const QString& name);
    // Whether path is there, asked off the window's thread; no value when
    // the user stopped a wait on a disk that does not answer.
    static std::optional<bool> fileExists(const QString& path);
    void extractFromWindow(ArchiveKind kind, const QString& archive, const QList<ArchiveEntry>& chosen,
                           bool recreate);
    void viewEntry(ArchiveKind kind, const QString& archive, const ArchiveEntry& e, bool open);
    void wholeArchive(ArchiveKind kind, int mode);

    ArchiveHost& host_;
    UserInterface& ui_;
    bool busy_ = false;
    bool yesToAll_ = false, noToAll_ = false;
    ZipOptions zipOptions_;
    QString lastZipName_;
    SfxOptions sfxOptions_;
    QString sfxStub_;
    QString tempdir_;
    QStringList tempfiles_;
};

}  // namespace zx::archives

#pragma once
// The copy and move engine.
//
// A Transfer copies or moves a list of files, links and directory trees into
// one destination directory. It runs on a worker thread; every question and
// message goes to the user-interface thread through runOnUiThread, in the
// order the user would meet them in a sequential copy. File I/O goes through
// a FileIO object so that tests can inject faults.
//
// Files are copied chunk by chunk (QCopyFile) into a temporary name beside
// the destination, and renamed to their own name only when complete and
// their size checked: a file that is not copied completely (read failure,
// full disk, failed write, cancel, size mismatch, the program killed) never
// stays behind under its name, and a file being replaced stays as it was
// until its replacement is whole. A move inside one file system is a rename;
// across file systems every file is copied, checked, and only then removed
// from its source.
//
// Trees are walked from open directories (openat and friends), so their
// depth is no limit, and names go to the kernel as the bytes they are on
// disk. Every entry that cannot be copied is reported.

#include "ui/userinterface.h"
#include "fileops/fileio.h"
#include "fileops/progress.h"

#include <QDateTime>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <vector>
#include <sys/stat.h>

namespace zx {

// The callers pass the operation as a character code: C for copy, O for
// move. Anything but C is a move.
enum class Operation : char { Copy = 'C', Move = 'O' };

// Size of one chunk of the copy loop (320 KiB).
constexpr qint64 kCopyBufferSize = 327680;
// Attempts at reading one chunk before the read counts as failed.
constexpr int kReadTries = 6;

// The overwrite choices of one command.
struct OverwriteState {
    bool replaceAll = false;    // R
    bool replaceOlder = false;  // U
    bool skipAll = false;       // S
    QChar lastAnswer;           // R, U, T, S, F, or null for none
};

// Button order of the "copyoptions" question.
enum OverwriteButton { OwR = 0, OwU, OwT, OwS, OwF, OwCancel };

// The question ids this engine asks (the program shows its own dialogs for them).
inline const QString kAskCopyOptions = QStringLiteral("copyoptions");
inline const QString kAskCannotCreate = QStringLiteral("cannotcreate");
inline const QString kAskReadError = QStringLiteral("readerror");
inline const QString kAskWriteError = QStringLiteral("writeerror");

// MS-DOS packed date and time (local time, 2-second resolution).
quint32 dosDateTime(const QDateTime& t);

// The lines under the name in the overwrite question: both files' size and
// modification time, and which of them is newer, judged as "Replace (update)
// older files" judges it (the existing file is older when its time is
// earlier at the 2-second resolution). Field labels of the question.
inline const QString kFileNameField = QStringLiteral("File name");
inline const QString kExistingFileField = QStringLiteral("Existing file");
inline const QString kSourceFileField = QStringLiteral("Source file");
inline const QString kNewerField = QStringLiteral("Newer");
// "12,345 bytes, 12/13/2026  1:40AM" (the panels' number and time forms).
QString fileFactsText(qint64 size, qint64 mtimeMs);
// Which file is newer: "The source file is newer", "The existing file is
// newer", or "Both files have the same modification time".
QString newerText(qint64 sourceMtimeMs, qint64 existingMtimeMs);

// True when dest was last written strictly before src, compared at the
// 2-second resolution of the MS-DOS form; false when either cannot be opened.
bool destisolder(const QString& src, const QString& dest);

// What happened to the entries of a transfer (for the tree cache and the
// panels).
struct TransferResult {
    bool cancelled = false;          // stopped by Cancel
    bool stopped = false;            // ended early for any reason
    int filesDone = 0;               // files copied or moved completely
    int failures = 0;                // entries reported as failed
    QStringList dirsCreated;         // top-level directories created at the destination
    QStringList dirsRemoved;         // top-level source directories that are gone after a move
};

class Transfer {
public:
    Transfer(UserInterface& ui, ProgressState& progress, FileIO* io = nullptr);

    // The source is on an optical volume: copies lose their read-only state.
    bool sourceIsOptical = false;
    // Hidden while the overwrite dialog is up; may be null.
    ProgressView* view = nullptr;

    // The whole transfer of sources into destDir. Call on the worker thread
    // (or directly in tests).
    TransferResult run(const QStringList& sources, const QString& destDir, Operation op);

    // One file into destination (a directory, to which the source's name is
    // appended, or a full file name). Returns false only when the user chose
    // Cancel after a failure (or cancelled the transfer); *ok tells whether
    // the destination now holds a complete copy.
    bool QCopyFile(const QString& src, const QString& destination, bool destExists, qint64 srcSize,
                   bool* ok = nullptr);

    enum class Decision { Copy, Skip, EndTransfer };
    // The overwrite decision for one destination path; *exists tells whether
    // it exists.
    Decision askoverwrite(const QString& src, const QString& dest, bool* exists);

    OverwriteState overwrite;
    qint64 processed() const { return progress_.totalDone.load(); }

    // Sum of the sizes of the regular files under paths (links not followed).
    qint64 totalSize(const QStringList& paths);

    // The caller has stopped waiting for this transfer (cancelled while a
    // call hung): from now on it asks and tells the user nothing.
    void abandon() { abandoned_.store(true); }

    // One entry: the directory that holds it (open), its name there, and
    // its full path for messages and results.
    struct Place {
        int dir = -1;
        QByteArray name;
        QString path;
    };

private:
    void message(const QString& text, MsgKind kind);
    bool confirmUi(const QString& title, const QString& instruction, const QString& content);
    int askUi(Question& q);
    bool okCancel(const QString& id, const QString& text, MsgKind kind);   // true for Cancel

    Decision askoverwrite(const Place& src, const Place& dest, bool* exists);
    bool copyFileTo(const Place& src, const Place& dest, bool destExists, qint64 srcSize, bool* ok,
                    bool createNew);
    void copyEntry(const Place& src, const Place& dest, const struct stat& st);
    void copyTree(const Place& src, const Place& dest, const struct stat& st, bool move);
    bool beginTree(const Place& src, const Place& dest, const struct stat& st, bool move);
    void endTree();
    void unwindTo(size_t depth);   // finishes the directories below the walk's depth
    bool copyLink(const Place& src, const Place& dest, const struct stat& st);
    bool copySpecial(const Place& src, const Place& dest, const struct stat& st);
    bool moveEntry(const Place& src, const Place& dest, const struct stat& st);
    bool removeSource(const Place& src);
    qint64 treeSize(int dir, const QByteArray& name, const struct stat& st);
    void cannotCreate(const QString& path, int err, const QString& why = QString());
    void reportChunk(qint64 n, qint64 nsecs, bool read);
    bool stopping() const;

    UserInterface& ui_;
    ProgressState& progress_;
    FileIO* io_;
    mode_t umask_;   // the process's, read once
    std::atomic<bool> stop_{false};
    bool move_ = false;
    bool freshDest_ = false;     // inside a directory this transfer created
    // The read-only file the user already agreed to replace (device, inode):
    // a move across volumes asks once, not again when it copies.
    dev_t agreedDev_ = 0;
    ino_t agreedIno_ = 0;
    TransferResult result_;
    std::atomic<bool> abandoned_{false};
    // The directories of the tree being walked, outermost first.
    struct TreeFrame {
        int to = -1;                  // the destination directory (open)
        int srcDir = -1;              // the source's parent (open) and its name there
        QByteArray srcName;
        QString srcPath, destPath;
        struct stat st {};            // the source directory's status
        bool exists = false;          // the destination was there before
        bool move = false;            // entries are moved (renamed where they can be)
        bool fresh = false;           // made by this transfer: nothing in it to ask about
        bool entered = false;         // the walk has gone into it
        QList<QByteArray> removeAfter;   // moved-out source folders, removed when the walk leaves it
    };
    std::vector<TreeFrame> frames_;
    // Files copied on threads of their own while the walk goes on (see
    // copyengine.cpp); the counts of the result are shared with them.
    struct FileJob;
    struct FilePool;
    FilePool* pool_ = nullptr;
    std::mutex resultLock_;
    void countFailure();
    void countDone();
    void startPool();
    void stopPool();
    void submitFile(FileJob j);
    void drainFiles();
    void runFileJob(const FileJob& j);
    class TreeWalker;
    class SizeWalker;
    friend class TreeWalker;
    friend class SizeWalker;
};

// Runs a transfer on a worker thread while the calling (user-interface)
// thread keeps processing events; shows the progress window through view
// (after a short delay, whatever the number of entries, before any of them
// is looked at) and returns when the transfer has ended. When the user
// cancels while a file-system call hangs, the command ends after a few
// seconds and leaves the call (and the transfer's thread) to end on its
// own; io (and state, when given) must then outlive it.
// How long a transfer runs before its progress window shows, and how long
// after Cancel a call that does not return is waited for.
constexpr int kShowProgressAfterMs = 400;
constexpr int kAbandonAfterCancelMs = 2000;

TransferResult runTransfer(UserInterface& ui, const QStringList& sources, const QString& destDir,
                           Operation op, ProgressView* view = nullptr, FileIO* io = nullptr,
                           bool sourceIsOptical = false, ProgressState* state = nullptr);

}  // namespace zx

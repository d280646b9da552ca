#pragma once
// Extracting and testing the entries of an archive.
//
// Runs on a worker thread (tests call it directly). Zip entries are
// independent, so they are written by several threads, each with its own
// libzip handle; RAR is read in one sequential pass through libarchive, and
// so are the other kinds (tarballs, 7z, ISO, cpio, ar, a compressed file),
// which are extracted in that one pass without a listing first.
//
// Guarantees:
// - nothing is written outside the target directory: names with "..",
//   absolute names, names with control characters and links that point out of
//   the target are refused; directories are entered without following links,
//   so a link extracted earlier can never lead a later entry outside;
// - a file is written under a temporary name beside its target and renamed
//   over it only when it is complete and its CRC checked: a damaged entry, a
//   wrong password, a full disk or a cancel leave no partial file and never
//   touch the file that was there;
// - before anything is written the expanded size is compared with the free
//   room of the target; a zip bomb is reported, not unpacked. Kinds read in
//   one pass are checked as they go: the extraction stops when what it
//   writes would pass the free room it found at the start;
// - hard links only to files extracted below the target; device nodes,
//   FIFOs and sockets are not created; setuid, setgid and sticky bits are
//   dropped; permissions otherwise as stored, under the user's umask.

#include "archives/archive.h"

#include <QByteArray>
#include <QStringList>
#include <functional>

namespace zx::archives {

struct ExtractRequest {
    ArchiveKind kind = ArchiveKind::Zip;
    QString archive;             // full path
    QString targetDir;           // must exist (unless testOnly)
    QList<qint64> indices;       // entries (ArchiveEntry::index) to extract; empty: all
    bool recreateDirs = true;    // false: every file directly into targetDir
    bool testOnly = false;       // read and check every entry, write nothing
    QByteArray password;         // for encrypted Zip entries
    // Asked, in entry order and before anything is written, for each file
    // whose target exists; true replaces it. Not set: existing files are
    // replaced. Called on the thread that runs extract(). For the kinds read
    // in one pass it is asked just before that entry is written.
    std::function<bool(const QString& entryName)> ask;
    int threads = 0;             // 0: one per core
    // The free room of the target in bytes; not set: asked of the file system.
    std::function<qint64()> freeRoom;
};

struct ExtractReport {
    QString error;               // the archive could not be read, or no room: nothing was done
    int expected = 0;            // files (not directories) that were to be extracted or tested
    int extracted = 0;           // files written, or tested intact
    QStringList refused;         // unsafe names and links (entry names)
    QStringList wrongPassword;   // encrypted Zip entries that the password did not open
    QStringList cannotDecrypt;   // encrypted RAR entries (not readable here)
    QStringList damaged;         // entries whose data is damaged
    QStringList failed;          // entries that could not be written: "name: reason"
    QStringList skipped;         // existing files the user kept
    QStringList sameName;        // not written: an earlier entry lands on the same name
    QStringList special;         // device nodes, FIFOs and sockets: never created
    QStringList defused;         // extracted without their setuid, setgid or sticky bits
    ArchiveKind kind = ArchiveKind::Zip;
    bool cancelled = false;
    qint64 needed = 0;           // bytes the extraction would write
    qint64 available = -1;       // free bytes at the target, when checked
    bool noRoom = false;
};

ExtractReport extract(const ExtractRequest& req, ArchiveProgress* progress = nullptr);

// The path below the target that an entry is written to, with "/" between
// directories ("." and empty parts dropped, "\" read as a separator); empty
// when the name is refused, with the reason in *why.
QString safeEntryPath(const QString& name, QString* why = nullptr);

// True for "." and "./" (the top directory itself, stored by "tar -c ."):
// nothing to make, nothing to refuse.
bool isTopDirectory(const QString& name);

// True when a link stored at linkPath (a safe relative path) and pointing at
// target stays inside the directory it is extracted into.
bool linkStaysInside(const QString& linkPath, const QString& target);

}  // namespace zx::archives

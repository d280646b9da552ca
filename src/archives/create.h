#pragma once
// Creating and adding to Zip archives (libzip), and the name proposed for a
// new archive.
//
// Runs on a worker thread. libzip writes the new archive beside the old one
// and renames it over it only when complete: a failed or cancelled add leaves
// the archive as it was.

#include "archives/archive.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace zx::archives {

struct ZipSource {
    QString name;      // as given: relative to rootDir, or a full path
    bool isDir = false;
};

struct ZipAddRequest {
    QString archive;              // full path; created when missing
    QString rootDir;              // the directory relative names start from
    QList<ZipSource> sources;
    bool savePaths = false;       // store directory parts ("Save pathnames of files")
    bool absolutePaths = false;   // store full paths (without the leading "/") instead of relative ones
    bool recurse = false;         // include files nested in subdirectories
    bool update = false;          // add only files newer than their entry
    QByteArray password;          // not empty: AES-256 encryption
};

struct ZipAddReport {
    int added = 0;
    QStringList failed;           // "path: reason"
    QString error;                // the archive could not be written (it is unchanged)
    bool cancelled = false;
};

ZipAddReport addToZip(const ZipAddRequest& req, ArchiveProgress* progress = nullptr);

// The kinds Alt+Z makes besides Zip, by the typed name's ending.
enum class CreateKind { TarGz, TarXz, TarZst, SevenZip };
std::optional<CreateKind> createKindOfName(const QString& name);
QString createKindName(CreateKind kind);   // ".tar.gz", ...

// Makes a new tarball or 7z archive of the request's files (libarchive; xz
// and zstd compress on every core). The archive must not exist yet: it is
// written under a temporary name and appears only when complete. Update and
// passwords do not apply (the caller says so).
ZipAddReport createArchive(const ZipAddRequest& req, CreateKind kind, ArchiveProgress* progress = nullptr);

// The name proposed for a new archive: with tagged entries "untitled.zip",
// else "untitled [2].zip", "untitled [3].zip", ... (the first that does not
// exist in dir); without, the selected name cut at its first "." plus ".zip".
QString proposeZipName(const QString& dir, bool tagged, const QString& selectedName);

}  // namespace zx::archives

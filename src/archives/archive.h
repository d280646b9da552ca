#pragma once
// Reading archives: what an archive holds (listing) and the kind of an
// archive by its content.
//
// Zip goes through libzip; RAR 4 and 5, tarballs, 7z, ISO 9660, cpio, ar and
// single compressed files through libarchive. Listing runs on any thread (the
// archive window lists on a worker); it can be cancelled between entries.
// Nothing here touches the file system outside the archive.

#include "archives/archivekind.h"

#include <QList>
#include <QString>
#include <atomic>
#include <optional>

namespace zx::archives {

// One entry as the archive describes it.
struct ArchiveEntry {
    QString name;          // with its directory part, "/" separated, as stored
    qint64 size = 0;       // uncompressed; -1 when the archive does not say (a compressed file)
    qint64 packed = 0;     // compressed
    qint64 mtime = -1;     // seconds since the epoch; -1 when unknown
    bool encrypted = false;
    bool isDir = false;
    bool isLink = false;       // a symbolic link
    bool isHardLink = false;   // a hard link to linkTarget, an earlier entry
    bool isSpecial = false;    // a device node, FIFO or socket
    QString linkTarget;        // hard links: the entry linked to
    quint32 mode = 0;      // Unix permission bits when the archive records them, else 0
    qint64 index = 0;      // position in the archive (libzip index; RAR: header order)
    bool hasCrc = false;   // RAR: the CRC-32 of the data from its header, checked while reading
    quint32 crc = 0;
};

struct ArchiveListing {
    QList<ArchiveEntry> entries;
    QString error;         // empty when the archive could be read
    bool cancelled = false;
};

// The shared cancel and progress counters of one archive operation. The
// worker writes them; the window polls them.
struct ArchiveProgress {
    std::atomic<bool> cancel{false};
    std::atomic<qint64> done{0};    // entries or bytes done, see each operation
    std::atomic<qint64> total{0};
};

// Lists a Zip archive. Entries with an empty name are left out. Names carry
// the UTF-8 flag's meaning; names without it are read as UTF-8 when they are
// valid UTF-8 and as CP437 otherwise.
ArchiveListing listZip(const QString& path, ArchiveProgress* progress = nullptr);
// The same through libzip alone.
ArchiveListing listZipWithLibzip(const QString& path, ArchiveProgress* progress = nullptr);
// How listZip lists: it reads the central directory itself and leaves to
// libzip (Unsure) what it is not sure of: archives over several disks or
// behind other data, names that are neither ASCII nor UTF-8 or hold
// control characters, Unicode name fields, damage.
enum class ZipDirectoryRead { Done, Unsure, Cancelled };
ZipDirectoryRead readZipDirectory(const QString& path, ArchiveListing& out, ArchiveProgress* progress = nullptr);

// Lists a RAR archive (RAR 4 and 5) in header order.
ArchiveListing listRar(const QString& path, ArchiveProgress* progress = nullptr);

// Lists any kind that libarchive reads in one pass (tarballs, 7z, ISO, cpio,
// ar, a single compressed file).
ArchiveListing listStream(ArchiveKind kind, const QString& path, ArchiveProgress* progress = nullptr);

ArchiveListing listArchive(ArchiveKind kind, const QString& path, ArchiveProgress* progress = nullptr);

// The kind of the archive at path by its first bytes; no value when the
// content is no archive this program reads (or cannot be read).
std::optional<ArchiveKind> detectArchiveKind(const QString& path);

// The one entry of a compressed file: its name without the compression's
// ending ("notes.txt.gz" holds "notes.txt"; a name without one gets ".out").
QString compressedEntryName(const QString& fileName);

// What the first entry of a stream kind says, without reading further:
// whether there is any entry, and whether it is encrypted. Cheap even for a
// big compressed tarball. error when the archive cannot be read.
struct StreamProbe {
    bool empty = true;
    bool encrypted = false;
    QString error;
};
StreamProbe probeStream(ArchiveKind kind, const QString& path);

// The directory part of an entry name up to and including its last "/", and
// the name without it.
QString entryDir(const QString& name);
QString entryFileName(const QString& name);

// The number of worker threads for work on independent entries.
int workerCount();

}  // namespace zx::archives

#pragma once
// Reading Zip and RAR archives: what an archive holds (listing) and the kind
// of an archive by its name.
//
// Zip goes through libzip, RAR 4 and 5 through libarchive. Listing runs on
// any thread (the archive window lists on a worker); it can be cancelled
// between entries. Nothing here touches the file system outside the archive.

#include <QList>
#include <QString>
#include <atomic>

namespace zx::archives {

enum class ArchiveKind { Zip, Rar };

// One entry as the archive describes it.
struct ArchiveEntry {
    QString name;          // with its directory part, "/" separated, as stored
    qint64 size = 0;       // uncompressed
    qint64 packed = 0;     // compressed
    qint64 mtime = -1;     // seconds since the epoch; -1 when unknown
    bool encrypted = false;
    bool isDir = false;
    bool isLink = false;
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

// Lists a RAR archive (RAR 4 and 5) in header order.
ArchiveListing listRar(const QString& path, ArchiveProgress* progress = nullptr);

ArchiveListing listArchive(ArchiveKind kind, const QString& path, ArchiveProgress* progress = nullptr);

// The directory part of an entry name up to and including its last "/", and
// the name without it.
QString entryDir(const QString& name);
QString entryFileName(const QString& name);

// The number of worker threads for work on independent entries.
int workerCount();

}  // namespace zx::archives

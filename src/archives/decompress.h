#pragma once
// Decompression ahead of the archive reader, for gzip and xz (the kinds of
// tarball met most): a thread of its own decompresses the file (xz on every
// core when the file has several blocks) into a few buffers, while
// libarchive parses and the writer writes on the caller's thread. Other
// compressions are left to libarchive's own filters. Internal to src/archives.

#include <QByteArray>

struct archive;

namespace zx::archives {

// Opens a on path through the decompressor when the file is gzip or xz
// (archive_read_open with our callbacks); returns ARCHIVE_OK, an error code,
// or 1 when the file is neither (nothing was opened: open it as usual).
int openDecompressed(archive* a, const QByteArray& path);

// The compressed bytes read so far of an archive opened that way; -1 when it was not.
qint64 compressedBytesRead(archive* a);

}  // namespace zx::archives

#pragma once
// The libarchive side shared by listing and extraction of the kinds read in
// one pass: opening a reader for a kind, and an entry's facts. Internal to
// src/archives.

#include "archives/archive.h"

#include <sys/types.h>

struct archive;
struct archive_entry;

namespace zx::archives {

// A reader for the kind, opened on path; null with *error when it cannot be opened.
archive* openStreamReader(ArchiveKind kind, const QString& path, QString* error);

// This process's umask, read without changing it (other threads may be
// creating files meanwhile).
mode_t currentUmask();

// How far into the archive's file the reader is (for progress).
qint64 streamPosition(archive* a);

// The facts of the entry just read; archiveName is the archive's own file
// name (a compressed file's one entry is named after it).
ArchiveEntry streamEntry(archive_entry* ae, ArchiveKind kind, const QString& archiveName, qint64 index);

}  // namespace zx::archives

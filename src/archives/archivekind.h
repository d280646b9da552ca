#pragma once
// The kinds of archive the program reads, and the kind a file's name
// suggests. Header only: the panels' commands (v, Enter with "ViewZips")
// decide by name whether to show an archive's listing; the archive commands
// then read the kind from the file's first bytes (archive.h).

#include <QString>
#include <optional>

namespace zx::archives {

// Zip: libzip. Rar: libarchive's RAR 4 and 5 readers. Tar (plain or
// compressed), SevenZip, Iso (ISO 9660), Cpio and Ar (also .deb): read in one
// pass through libarchive. Compressed: one compressed file (.gz, .xz, .bz2,
// .zst, .lz4), a single entry named without its ending.
enum class ArchiveKind { Zip, Rar, Tar, SevenZip, Iso, Cpio, Ar, Compressed };

// True for the kinds read in one sequential pass (everything but Zip).
inline bool isStreamKind(ArchiveKind k)
{
    return k != ArchiveKind::Zip && k != ArchiveKind::Rar;
}

// The endings of each kind's names, longest first (any case).
struct KindEnding {
    const char* ending;
    ArchiveKind kind;
};
inline constexpr KindEnding kKindEndings[] = {
    {".tar.gz", ArchiveKind::Tar},   {".tar.bz2", ArchiveKind::Tar}, {".tar.xz", ArchiveKind::Tar},
    {".tar.zst", ArchiveKind::Tar},  {".tar.lz4", ArchiveKind::Tar}, {".tgz", ArchiveKind::Tar},
    {".tbz2", ArchiveKind::Tar},     {".tbz", ArchiveKind::Tar},     {".txz", ArchiveKind::Tar},
    {".tzst", ArchiveKind::Tar},     {".tar", ArchiveKind::Tar},     {".7z", ArchiveKind::SevenZip},
    {".iso", ArchiveKind::Iso},      {".cpio", ArchiveKind::Cpio},   {".deb", ArchiveKind::Ar},
    {".ar", ArchiveKind::Ar},        {".gz", ArchiveKind::Compressed}, {".xz", ArchiveKind::Compressed},
    {".bz2", ArchiveKind::Compressed}, {".zst", ArchiveKind::Compressed}, {".lz4", ArchiveKind::Compressed},
};

// The ending of name that names its kind ("" when none). ".zip" and ".rar"
// count only at the end here.
inline QString archiveEnding(const QString& name)
{
    if (name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ||
        name.endsWith(QLatin1String(".rar"), Qt::CaseInsensitive))
        return name.right(4);
    for (const KindEnding& k : kKindEndings)
        if (name.endsWith(QLatin1String(k.ending), Qt::CaseInsensitive))
            return name.right(qsizetype(qstrlen(k.ending)));
    return QString();
}

// The kind a name suggests: ".ZIP" anywhere (tested first) and ".RAR"
// anywhere, as the commands always did; the other kinds by their endings.
inline std::optional<ArchiveKind> archiveKindOfName(const QString& name)
{
    const QString upper = name.toUpper();
    if (upper.contains(QLatin1String(".ZIP")))
        return ArchiveKind::Zip;
    if (upper.contains(QLatin1String(".RAR")))
        return ArchiveKind::Rar;
    for (const KindEnding& k : kKindEndings)
        if (name.endsWith(QLatin1String(k.ending), Qt::CaseInsensitive))
            return k.kind;
    return std::nullopt;
}

}  // namespace zx::archives

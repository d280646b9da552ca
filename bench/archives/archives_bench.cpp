// The archive engine on the command line, for bench/archives/run.sh:
//   archives_bench extract ZIP DIR     every entry, with directories, replacing
//   archives_bench extract-rar RAR DIR
//   archives_bench test ZIP
//   archives_bench create ZIP DIR      DIR's files, recursively, paths relative to DIR's parent
//   archives_bench list ZIP            the listing as the archive window takes it: rows, sorted by name
//   archives_bench extract-any ARCHIVE DIR   any kind, recognised by content (tarballs in one pass)
//   archives_bench create-tzst TARZST DIR    a .tar.zst of DIR's files, as Alt+Z makes it
//   archives_bench list-any ARCHIVE          any kind's listing as the archive window takes it
#include "archives/archive.h"
#include "archives/create.h"
#include "archives/extract.h"
#include "archives/ziplistmodel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

using namespace zx::archives;

int main(int argc, char** argv)
{
    // As the program does: glibc re-reads an unset TZ's zone file on every
    // local-time conversion (libzip makes one per entry).
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3) {
        std::fprintf(stderr, "usage: archives_bench extract|extract-rar|test|create|list ARCHIVE [DIR]\n");
        return 2;
    }
    const QString cmd = a[1];
    if (cmd == QLatin1String("extract") || cmd == QLatin1String("extract-rar") || cmd == QLatin1String("test")) {
        ExtractRequest r;
        r.kind = cmd == QLatin1String("extract-rar") ? ArchiveKind::Rar : ArchiveKind::Zip;
        r.archive = a[2];
        r.testOnly = cmd == QLatin1String("test");
        r.targetDir = a.value(3);
        const ExtractReport rep = extract(r);
        if (!rep.error.isEmpty() || rep.extracted != rep.expected) {
            std::fprintf(stderr, "%d of %d: %s\n", rep.extracted, rep.expected, qPrintable(rep.error));
            return 1;
        }
        return 0;
    }
    if (cmd == QLatin1String("extract-any")) {
        const std::optional<ArchiveKind> kind = detectArchiveKind(a[2]);
        if (!kind)
            return 1;
        ExtractRequest r;
        r.kind = *kind;
        r.archive = a[2];
        r.targetDir = a.value(3);
        const ExtractReport rep = extract(r);
        if (!rep.error.isEmpty() || rep.extracted != rep.expected) {
            std::fprintf(stderr, "%d of %d: %s\n", rep.extracted, rep.expected, qPrintable(rep.error));
            return 1;
        }
        return 0;
    }
    if (cmd == QLatin1String("create-tzst")) {
        ZipAddRequest r;
        r.archive = a[2];
        const QFileInfo dir(a.value(3));
        r.rootDir = dir.absolutePath();
        r.sources = {{dir.fileName(), true}};
        r.recurse = r.savePaths = true;
        const ZipAddReport rep = createArchive(r, CreateKind::TarZst);
        if (!rep.error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(rep.error));
        return rep.error.isEmpty() && rep.failed.isEmpty() ? 0 : 1;
    }
    if (cmd == QLatin1String("list-any")) {
        const std::optional<ArchiveKind> kind = detectArchiveKind(a[2]);
        if (!kind)
            return 1;
        const ArchiveListing l = listArchive(*kind, a[2]);
        ZipListModel m;
        m.setListing(*kind, l.entries);
        m.sort(ColName);
        std::printf("%d rows\n", m.rowCount());
        std::fflush(stdout);
        ::_exit(l.error.isEmpty() ? 0 : 1);
    }
    if (cmd == QLatin1String("create")) {
        ZipAddRequest r;
        r.archive = a[2];
        const QFileInfo dir(a.value(3));
        r.rootDir = dir.absolutePath();
        r.sources = {{dir.fileName(), true}};
        r.recurse = r.savePaths = true;
        const ZipAddReport rep = addToZip(r);
        return rep.error.isEmpty() && rep.failed.isEmpty() ? 0 : 1;
    }
    if (cmd == QLatin1String("list")) {
        const ArchiveListing l = listZip(a[2]);
        ZipListModel m;
        m.setListing(ArchiveKind::Zip, l.entries);
        m.sort(ColName);
        std::printf("%d rows\n", m.rowCount());
        std::fflush(stdout);
        // The rows are ready to show: that is the figure. Freeing them
        // belongs to closing the window, not to listing.
        ::_exit(l.error.isEmpty() ? 0 : 1);
    }
    return 2;
}

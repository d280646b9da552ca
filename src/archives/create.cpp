// Adding files to a Zip archive with libzip.
#include "archives/create.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx::archives {

QString proposeZipName(const QString& dir, bool tagged, const QString& selectedName)
{
    if (!tagged) {
        const int dot = selectedName.indexOf(QLatin1Char('.'));
        return (dot < 0 ? selectedName : selectedName.left(dot)) + QStringLiteral(".zip");
    }
    QString name = QStringLiteral("untitled.zip");
    for (int n = 2; QFileInfo::exists(QDir(dir).filePath(name)); ++n)
        name = QStringLiteral("untitled [%1].zip").arg(n);
    return name;
}

namespace {

struct FileToAdd {
    QString path;      // full path on disk
    QString stored;    // name in the archive
    qint64 mtime = 0;
};

QString storedName(const ZipAddRequest& req, const QString& full)
{
    if (!req.savePaths)
        return QFileInfo(full).fileName();
    if (req.absolutePaths) {
        QString s = full;
        while (s.startsWith(QLatin1Char('/')))
            s.remove(0, 1);
        return s;
    }
    return QDir(req.rootDir).relativeFilePath(full);
}

int progressCancel(zip_t*, void* ud)
{
    auto* p = static_cast<ArchiveProgress*>(ud);
    return p && p->cancel.load() ? 1 : 0;
}

void progressUpdate(zip_t*, double fraction, void* ud)
{
    if (auto* p = static_cast<ArchiveProgress*>(ud)) {
        p->total = 1000;
        p->done = qint64(fraction * 1000);
    }
}

}  // namespace

ZipAddReport addToZip(const ZipAddRequest& req, ArchiveProgress* progress)
{
    ZipAddReport report;
    const QString archiveCanon = QFileInfo(req.archive).absoluteFilePath();

    // The files, in the order given; directories are walked (recursively when asked).
    QList<FileToAdd> files;
    auto consider = [&](const QString& full) {
        const QFileInfo fi(full);
        if (fi.absoluteFilePath() == archiveCanon)
            return;   // never the archive into itself
        if (!fi.isFile())
            return;   // devices, pipes, sockets, dangling links
        if (!fi.isReadable()) {
            report.failed << full + QStringLiteral(": cannot be read");
            return;
        }
        files << FileToAdd{full, storedName(req, full), fi.lastModified().toSecsSinceEpoch()};
    };
    for (const ZipSource& s : req.sources) {
        const QString full = QDir(req.rootDir).absoluteFilePath(s.name);
        if (!s.isDir) {
            consider(full);
            continue;
        }
        QDirIterator::IteratorFlags flags = req.recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
        QDirIterator it(full, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, flags);
        QStringList found;
        while (it.hasNext())
            found << it.next();
        found.sort();
        for (const QString& f : found)
            consider(f);
        if (progress && progress->cancel.load()) {
            report.cancelled = true;
            return report;
        }
    }

    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(req.archive).constData(), ZIP_CREATE, &err);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        report.error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return report;
    }
    if (progress) {
        zip_register_progress_callback_with_state(za, 0.001, progressUpdate, nullptr, progress);
        zip_register_cancel_callback_with_state(za, progressCancel, nullptr, progress);
    }
    int added = 0;
    for (const FileToAdd& f : files) {
        const QByteArray name = f.stored.toUtf8();
        const zip_int64_t existing = zip_name_locate(za, name.constData(), ZIP_FL_ENC_UTF_8);
        if (req.update && existing >= 0) {
            zip_stat_t st;
            if (zip_stat_index(za, zip_uint64_t(existing), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME) &&
                f.mtime <= qint64(st.mtime) + 1)
                continue;   // the entry is as new as the file (DOS times have 2 s steps)
        }
        zip_source_t* src = zip_source_file(za, QFile::encodeName(f.path).constData(), 0, -1);
        if (!src) {
            report.failed << f.path + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za));
            continue;
        }
        const zip_int64_t idx = zip_file_add(za, name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            report.failed << f.path + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za));
            continue;
        }
        // Deflate at level 6, the common tools' default (libzip's own is 9: much slower, little smaller).
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6);
        struct stat st;
        if (::stat(QFile::encodeName(f.path).constData(), &st) == 0)
            zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, zip_uint32_t(st.st_mode) << 16);
        if (!req.password.isEmpty() &&
            zip_file_set_encryption(za, zip_uint64_t(idx), ZIP_EM_AES_256, req.password.constData()) != 0) {
            report.failed << f.path + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za));
            zip_delete(za, zip_uint64_t(idx));
            continue;
        }
        ++added;
    }
    if (zip_close(za) != 0) {
        if (progress && progress->cancel.load())
            report.cancelled = true;
        else
            report.error = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        return report;
    }
    report.added = added;
    return report;
}

}  // namespace zx::archives

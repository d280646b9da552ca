// Moving files into the freedesktop Trash (see trash.h).
#include "platform/trash.h"

#include "platform/filenames.h"
#include "platform/filesync.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The freedesktop.org trash, done here rather than through QFile::moveToTrash:
// names go to the kernel as their bytes (names that are not UTF-8 included),
// and a missing data folder is made instead of being taken for success (Qt
// 6.4 then moved the file into "files" under the current directory).

namespace zx::platform {

QString trashFilesDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Trash/files");
}

namespace {

QByteArray homeTrash()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QByteArray() : encodeFileName(data + QStringLiteral("/Trash"));
}

// Makes dir/files and dir/info (mode 0700) when missing.
bool ensureTrashDirs(const QByteArray& dir)
{
    if (dir.isEmpty())
        return false;
    const QString d = decodeFileName(dir);
    for (const char* sub : {"/files", "/info"}) {
        struct stat st;
        const QByteArray p = dir + sub;
        if (::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        if (!QDir().mkpath(d + QLatin1String(sub)))
            return false;
        ::chmod(dir.constData(), 0700);
        ::chmod(p.constData(), 0700);
    }
    return true;
}

// The top directory of the volume holding the directory `dir` (bytes).
QByteArray volumeTop(const QByteArray& dir)
{
    struct stat st;
    if (::stat(dir.constData(), &st) != 0)
        return QByteArray();
    QByteArray top = dir;
    while (top != "/") {
        const int slash = top.lastIndexOf('/');
        const QByteArray up = slash <= 0 ? QByteArray("/") : top.left(slash);
        struct stat ust;
        if (::stat(up.constData(), &ust) != 0 || ust.st_dev != st.st_dev)
            break;
        top = up;
    }
    return top;
}

// The trash for a file on another volume than the home trash: the shared
// $top/.Trash/$uid when the administrator made it (a sticky directory, not
// a link), otherwise $top/.Trash-$uid.
QByteArray volumeTrash(const QByteArray& top)
{
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(uint(::getuid()));
    struct stat st;
    const QByteArray shared = base + "/.Trash";
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = shared + '/' + uid;
        ::mkdir(mine.constData(), 0700);
        if (::lstat(mine.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ensureTrashDirs(mine))
            return mine;
    }
    const QByteArray own = base + "/.Trash-" + uid;
    ::mkdir(own.constData(), 0700);
    if (::lstat(own.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        ensureTrashDirs(own))
        return own;
    return QByteArray();
}

}  // namespace

bool moveToTrash(const QString& path, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QByteArray bytes = encodeFileName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (bytes.isEmpty() || bytes == "/")
        return fail(QStringLiteral("%1 cannot be moved to the trash.").arg(displayFileName(path)));
    struct stat st;
    if (::lstat(bytes.constData(), &st) != 0)
        return fail(QStringLiteral("%1 does not exist.").arg(displayFileName(path)));
    const int slash = bytes.lastIndexOf('/');
    const QByteArray parent = slash == 0 ? QByteArray("/") : bytes.left(slash);
    const QByteArray name = bytes.mid(slash + 1);

    // The home trash when the file is on its volume, else the volume's own.
    QByteArray trash = homeTrash();
    QByteArray infoPath = bytes;   // the Path= of the record
    struct stat tst, pst;
    if (!ensureTrashDirs(trash))
        return fail(QStringLiteral("%1 cannot be moved to the trash: the trash folder cannot be made.")
                        .arg(displayFileName(path)));
    if (::stat(trash.constData(), &tst) != 0 || ::stat(parent.constData(), &pst) != 0 ||
        tst.st_dev != pst.st_dev) {
        const QByteArray top = volumeTop(parent);
        trash = top.isEmpty() ? QByteArray() : volumeTrash(top);
        if (trash.isEmpty())
            return fail(QStringLiteral("%1 cannot be moved to the trash: this volume has no usable trash.")
                            .arg(displayFileName(path)));
        if (top != "/")
            infoPath = bytes.mid(top.size() + 1);   // relative to the volume's top
    }

    // A free name: the record is made exclusively first, so that two
    // programs trashing the same name at once cannot take the same one.
    const QByteArray record = "[Trash Info]\nPath=" + infoPath.toPercentEncoding("/") +
                              "\nDeletionDate=" +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() +
                              '\n';
    for (int n = 1; n < 10000; ++n) {
        const QByteArray trashName = n == 1 ? name : name + '.' + QByteArray::number(n);
        const QByteArray info = trash + "/info/" + trashName + ".trashinfo";
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(QStringLiteral("%1 cannot be moved to the trash: %2")
                            .arg(displayFileName(path), QString::fromLocal8Bit(std::strerror(errno))));
        }
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == ssize_t(record.size());
        const bool closed = ::close(fd) == 0;
        const QByteArray target = trash + "/files/" + trashName;
        if (written && closed) {
            if (renameNoReplace(AT_FDCWD, bytes.constData(), AT_FDCWD, target.constData()) == 0)
                return true;
        }
        const int err = errno;
        ::unlink(info.constData());
        if (err == EEXIST)
            continue;
        return fail(QStringLiteral("%1 cannot be moved to the trash: %2")
                        .arg(displayFileName(path), QString::fromLocal8Bit(std::strerror(err))));
    }
    return fail(QStringLiteral("%1 cannot be moved to the trash.").arg(displayFileName(path)));
}

}  // namespace zx::platform

// The per-user data directory and path helpers (see paths.h).
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace zx::platform {

QString dataDir()
{
    QString d = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // When Qt offers no writable location, a fixed folder under the home directory is used. mkpath
    // also makes any missing parents.
    if (d.isEmpty())
        d = QDir::homePath() + QStringLiteral("/.local/share/HathelSoftware/Zarvex");
    QDir().mkpath(d);
    return d;
}

QString privateTempDir()
{
    // The path is kept for the life of the process and reused while the folder exists. If it has
    // been removed, a new one is made. If mkdtemp fails, the old or empty value is returned.
    static QString dir;
    if (!dir.isEmpty() && QDir(dir).exists())
        return dir;
    // mkdtemp replaces the six X characters in place. The user id in the name keeps the folders of
    // different users apart.
    QByteArray tmpl = QDir::tempPath().toLocal8Bit() + "/zarvex-" + QByteArray::number(getuid()) + "-XXXXXX";
    if (char* made = mkdtemp(tmpl.data())) {
        chmod(made, 0700);
        dir = QString::fromLocal8Bit(made);
    }
    return dir;
}

// Examples: ("/tmp", "a") and ("/tmp/", "a") both give "/tmp/a"; ("", "a") gives "a", which stays
// relative.
QString makefullname(const QString& dir, const QString& name)
{
    if (dir.isEmpty())
        return name;
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

QStringList companionProgramPlaces(const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString prefix = QDir::cleanPath(dir + QStringLiteral("/.."));
    return {prefix + QStringLiteral("/lib/zarvex/") + name, prefix + QStringLiteral("/libexec/zarvex/") + name,
            prefix + QStringLiteral("/libexec/") + name, dir + QLatin1Char('/') + name};
}

QString findCompanionProgram(const QStringList& places)
{
    for (const QString& p : places) {
        struct stat st{};
        // Both a regular file and X_OK are required, so an executable directory of that name is
        // passed over. The first match in list order wins.
        if (::stat(QFile::encodeName(p).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(QFile::encodeName(p).constData(), X_OK) == 0)
            return p;
    }
    return QString();
}

}  // namespace zx::platform

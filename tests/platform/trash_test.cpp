// The freedesktop trash: the layout of a trashed file and its record, a
// missing data folder, and names that are not UTF-8.
#include "platform/filenames.h"
#include "platform/trash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zx::platform;

namespace {

bool exists(const QByteArray& p)
{
    struct stat st;
    return ::lstat(p.constData(), &st) == 0;
}

QByteArray readAll(const QByteArray& p)
{
    QByteArray out;
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, int(n));
    ::close(fd);
    return out;
}

// XDG_DATA_HOME pointed elsewhere for one test.
struct DataHome {
    QByteArray saved = qgetenv("XDG_DATA_HOME");
    explicit DataHome(const QString& dir) { qputenv("XDG_DATA_HOME", QFile::encodeName(dir)); }
    ~DataHome() { qputenv("XDG_DATA_HOME", saved); }
};

}  // namespace

// With no data folder at all, the trash is made where it belongs; nothing
// lands in "files" under the current directory (Qt 6.4 reported success
// after doing just that).
TEST(Trash, AMissingDataFolderIsMadeNotGuessed)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("missing/data"));
    DataHome home(data);
    const QString work = tmp.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    const QString victim = work + QStringLiteral("/victim");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("v");
    }
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(work);
    QString error;
    const bool ok = moveToTrash(victim, &error);
    QDir::setCurrent(cwd);
    EXPECT_TRUE(ok) << error.toStdString();
    EXPECT_FALSE(QFile::exists(victim));
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/files/victim")));
    EXPECT_EQ(readAll(QFile::encodeName(data + QStringLiteral("/Trash/files/victim"))), QByteArray("v"));
    const QByteArray info = readAll(QFile::encodeName(data + QStringLiteral("/Trash/info/victim.trashinfo")));
    EXPECT_TRUE(info.startsWith(QByteArray("[Trash Info]\nPath=" + QFile::encodeName(victim) + "\nDeletionDate=")));
}

// A name that is not UTF-8 goes by its bytes; its record holds them
// percent-encoded; a second file of the same name gets a name of its own.
TEST(Trash, NamesThatAreNotUtf8AndNamesTaken)
{
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path()) + '/';
    for (int round = 0; round < 2; ++round) {
        const int fd = ::open(QByteArray(dir + "bad\xff").constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        QString error;
        EXPECT_TRUE(moveToTrash(decodeFileName(dir + "bad\xff"), &error)) << error.toStdString();
        EXPECT_FALSE(exists(dir + "bad\xff"));
    }
    const QByteArray trash = QFile::encodeName(trashFilesDir()) + '/';
    EXPECT_TRUE(exists(trash + "bad\xff"));
    EXPECT_TRUE(exists(trash + "bad\xff.2"));
    const QByteArray info = readAll(trash + "../info/bad\xff.trashinfo");
    EXPECT_TRUE(info.contains("%FF\nDeletionDate=")) << info.constData();
    QString error;
    EXPECT_FALSE(moveToTrash(decodeFileName(dir + "gone"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist")));
}

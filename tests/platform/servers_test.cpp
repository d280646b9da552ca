// Server connections without a server: the addresses typed, the names of
// gvfs' FUSE folders, the volumes they become and the worker each path
// belongs to.
#include "platform/servers.h"
#include "platform/volumes.h"

#include <gtest/gtest.h>

using namespace zx::platform;

TEST(Servers, TypedAddresses)
{
    const struct {
        const char* typed;
        const char* uri;   // empty: refused
    } cases[] = {
        {"sftp://ann@example:2222/home/ann", "sftp://ann@example:2222/home/ann"},
        {"  example/srv/data ", "sftp://example/srv/data"},
        {"ssh://example", "sftp://example/"},
        {"SMB://nas/share", "smb://nas/share"},
        {"ftp://files.example", "ftp://files.example/"},
        {"davs://cloud.example/remote.php/dav", "davs://cloud.example/remote.php/dav"},
        {"dav://cloud.example:8080/", "dav://cloud.example:8080/"},
        {"http://example/", ""},
        {"file:///etc", ""},
        {"", ""},
        {"sftp://", ""},
    };
    for (const auto& c : cases) {
        QString error;
        const QString uri = normalizeServerAddress(QString::fromUtf8(c.typed), &error);
        EXPECT_EQ(uri, QString::fromUtf8(c.uri)) << c.typed;
        EXPECT_EQ(error.isEmpty(), !uri.isEmpty()) << c.typed;
    }
    QString error;
    normalizeServerAddress(QStringLiteral("http://example/"), &error);
    EXPECT_EQ(error, QStringLiteral("Servers are reached through sftp://, smb://, ftp://, dav:// or davs://, not http://"));
}

TEST(Servers, AddressOfAFuseFolder)
{
    const struct {
        const char* name;
        const char* uri;
    } cases[] = {
        {"sftp:host=127.0.0.1,port=2222,user=ann", "sftp://ann@127.0.0.1:2222/"},
        {"sftp:host=example", "sftp://example/"},
        {"smb-share:server=nas,share=music,user=bob", "smb://bob@nas/music/"},
        {"dav:host=cloud,ssl=true,prefix=%2Fremote.php%2Fdav", "davs://cloud/remote.php/dav"},
        {"ftp:host=files,port=21", "ftp://files:21/"},
        {"nonsense", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uriOfFuseName(QString::fromUtf8(c.name)), QString::fromUtf8(c.uri)) << c.name;
}

// A connection is a remote volume of its own, its label the address; every
// path goes to the worker of the mount that really holds it.
TEST(Servers, VolumesAndWorkers)
{
    const QList<MountEntry> mounts = {
        {QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda")},
        {QStringLiteral("/home"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1")},
        {QStringLiteral("/run/user/1000"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs")},
        {QStringLiteral("/run/user/1000/gvfs"), QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("gvfsd-fuse")},
        {QStringLiteral("/run/user/1000/doc"), QStringLiteral("fuse.portal"), QStringLiteral("portal")},
        {QStringLiteral("/net/nas"), QStringLiteral("autofs"), QStringLiteral("systemd-1")},
    };
    const QString conn = QStringLiteral("/run/user/1000/gvfs/sftp:host=example,user=ann/");
    const QList<ServerMount> servers = {{QStringLiteral("sftp://ann@example/"), QStringLiteral("x"), conn}};
    DeviceFacts none;
    const QList<Volume> vols = volumesFromMounts(mounts, none, servers);
    const Volume* v = volumeOfPath(vols, conn + QStringLiteral("home/ann"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->root, conn);
    EXPECT_EQ(v->type, DriveType::Remote);
    EXPECT_EQ(v->label, QStringLiteral("sftp://ann@example/"));
    EXPECT_EQ(v->fsType, QStringLiteral("fuse.gvfsd-fuse"));
    // The FUSE mount itself, the portal and the automount get no tab.
    for (const Volume& x : vols)
        EXPECT_FALSE(x.root.startsWith(QStringLiteral("/run/user/1000/doc")) || x.root == QLatin1String("/net/nas/") ||
                     x.root == QLatin1String("/run/user/1000/gvfs/"))
            << x.root.toStdString();

    const struct {
        const char* path;
        const char* key;
    } keys[] = {
        {"/etc", "/"},
        {"/home/ann/docs", "/home/"},
        {"/home", "/home/"},
        {"/run/user/1000/doc/123/file", "/run/user/1000/doc/"},
        {"/net/nas/music", "/net/nas/"},
        {"/run/user/1000/gvfs/sftp:host=example,user=ann/home", "/run/user/1000/gvfs/sftp:host=example,user=ann/"},
        // A connection the list does not know yet: still one of its own.
        {"/run/user/1000/gvfs/smb-share:server=nas,share=x/a/b", "/run/user/1000/gvfs/smb-share:server=nas,share=x/"},
        {"/run/user/1000/gvfs", "/run/user/1000/gvfs/"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(workerKeyOf(QString::fromUtf8(k.path), mounts, servers), QString::fromUtf8(k.key)) << k.path;
    // A volume list of plain folders (as tests make) keeps its own roots.
    EXPECT_EQ(workerKeyOf(QStringLiteral("/tmp/vol-b/x"), QStringLiteral("/tmp/vol-b/")), QStringLiteral("/tmp/vol-b/"));
}

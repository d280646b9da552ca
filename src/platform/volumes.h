#pragma once
// Volumes: every mounted real file system, named by a drive letter.
//
// Order: fixed volumes first ("/" always first, so it is A), then network,
// then removable and optical, each group by mount point. A volume's root is
// its mount point and ends in "/". The volume of a path is the one with the
// longest mount point that contains it.

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace zx::platform {

// The drive types, numbered as the tab codes expect.
enum class DriveType { Unknown = 0, Removable = 2, Fixed = 3, Remote = 4, Optical = 5, Ram = 6 };

struct Volume {
    QChar letter;      // 'A', 'B', ...
    QString root;      // mount point, ending in "/"
    QString device;    // mount source, e.g. /dev/sda1 or server:/export
    QString fsType;    // e.g. ext4, nfs, tmpfs
    QString label;     // file system label, may be empty
    DriveType type = DriveType::Fixed;
};

// One line of /proc/self/mountinfo, decoded.
struct MountEntry {
    QString mountPoint;
    QString fsType;
    QString source;
};

// Parses mountinfo text (octal escapes such as \040 decoded).
QList<MountEntry> parseMountInfo(const QByteArray& text);

// Facts about block devices that the mount table does not carry; the real
// implementation reads sysfs and /dev/disk/by-label, tests give their own.
struct DeviceFacts {
    std::function<bool(const QString& device)> removable;   // sysfs "removable" flag
    std::function<bool(const QString& device)> optical;     // sr* devices
    std::function<QString(const QString& device)> label;     // file system label
};
DeviceFacts systemDeviceFacts();

// A server connection GIO has mounted (see servers.h).
struct ServerMount {
    QString uri;    // "sftp://ann@example:2222/"
    QString name;   // the name of its folder
    QString path;   // its root through gvfs' FUSE mount; empty when there is none
};

// Turns a mount table into the lettered volume list. Server connections
// (gvfs folders) are remote volumes of their own, their label the address.
QList<Volume> volumesFromMounts(const QList<MountEntry>& mounts, const DeviceFacts& facts,
                                const QList<ServerMount>& servers = {});

// The machine's volumes now.
QList<Volume> readVolumes();

// Every mount point now (pseudo file systems included), each ending in "/",
// read from the mount table without touching any of them.
QStringList readMountPoints();

// Whether a file system of this type may stop answering for good (network
// file systems and FUSE ones): what is mounted there is not asked about
// unless the user goes in.
bool mayHang(const QString& fsType);
// The mount table now (/proc/self/mountinfo), decoded.
QList<MountEntry> readMountTable();

// The key of the worker thread for work on path (see volumethreads.h): the
// real mount holding it, whether or not it has a tab (a portal, an automount,
// anything under /run), and for a server connection its own folder, so that
// one connection that hangs holds up nothing else. volumeRoot, the root of
// the path's volume, is the key when it lies deeper (a volume list of one's
// own whose volumes are plain folders).
QString workerKeyOf(const QString& path, const QString& volumeRoot = QString());
QString workerKeyOf(const QString& path, const QList<MountEntry>& mounts, const QList<ServerMount>& servers);

// The volume holding path (longest containing mount point), or nullptr.
const Volume* volumeOfPath(const QList<Volume>& volumes, const QString& path);
// The volume with this letter (case-insensitive), or nullptr.
const Volume* volumeOfLetter(const QList<Volume>& volumes, QChar letter);

// Type code of a drive tab ("f", "h", "m", "c", "r") and hint word.
QChar driveTypeCode(DriveType t);
QString driveTypeHintWord(DriveType t);

// Free and total bytes of the file system holding path; false on failure.
bool diskSpace(const QString& path, qint64* freeBytes, qint64* totalBytes);

}  // namespace zx::platform

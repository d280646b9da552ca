#pragma once
// Reading one directory with the facts a panel shows.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace zx::platform {

// Attribute bits, as the panels know them.
enum : quint32 {
    AttrReadOnly = 0x01,   // the owner may not write
    AttrHidden = 0x02,     // the name starts with "."
    AttrSystem = 0x04,     // a device node (character or block)
    AttrDirectory = 0x10,
    AttrArchive = 0x20,    // never set here
};

struct RawEntry {
    QString name;          // decoded with surrogate escape (platform/filenames.h)
    qint64 size = 0;
    qint64 mtimeMs = 0;    // last modification, ms since 1970 UTC
    quint32 attr = 0;
    bool isdir = false;    // a directory or a link to one
    bool isLink = false;
    bool detailed = true;  // false: only the name and whether it is a directory are known
};

// Reads every entry of dir in the order the file system returns them,
// "." and ".." included (except ".." of "/"). Entries that vanish while
// being read are left out. Returns 0 or the errno of opening the directory.
// An entry where a network or FUSE file system is mounted is shown as a
// folder without size or time: asking it would wait on the remote side,
// for ever when it is gone (see mountsThatMayHangIn).
int readDirectory(const QString& dir, std::vector<RawEntry>& out);

// Reads the names of dir as readDirectory does, without asking the facts of
// each entry: whether it is a directory comes from the directory itself
// (d_type); only entries whose kind it does not tell, and links, are looked
// at. The others have `detailed` clear: size and time 0, attributes only
// directory and hidden.
int readNames(const QString& dir, std::vector<RawEntry>& out);

// One entry as readNames reads it: the name's bytes (valid during the call)
// and whether it is a directory; or, for an entry that had to be looked at,
// all its facts in `looked`.
struct ListedName {
    const char* bytes = nullptr;
    qsizetype size = 0;
    bool isdir = false;
    RawEntry* looked = nullptr;
};
// readNames handing each entry, in the directory's order, to `each`.
int readNames(const QString& dir, const std::function<void(ListedName&)>& each);

struct MountEntry;
// The names in dir (an absolute path) where a file system that may hang is
// mounted, as the bytes on disk, from a mount table.
QList<QByteArray> mountsThatMayHangIn(const QString& dir, const QList<MountEntry>& mounts);

// Fills in the facts of the entries of dir that have `detailed` clear;
// entries that vanished meanwhile keep it clear. Returns 0 or the errno of
// opening the directory.
int readDetails(const QString& dir, std::vector<RawEntry>& entries);
// The same for entries[first, last).
int readDetails(const QString& dir, std::vector<RawEntry>& entries, size_t first, size_t last);

// The entries of a large directory whose facts are still to be read, packed
// small (a panel of a million entries holds them while they are read): the
// bytes of each name on disk, NUL-ended, one after another, and the facts
// of each as they come in.
struct FactsToRead {
    struct Item {
        qint64 size = 0;
        qint64 mtimeMs = 0;
        quint32 at = 0;          // where the name starts in `names`
        quint16 attr = 0;        // the attribute bits above
        bool isdir = false;      // as known before (and after) the facts are read
        bool detailed = false;   // the facts are in
    };
    QByteArray names;
    std::vector<Item> items;

    bool empty() const { return items.empty(); }
    size_t size() const { return items.size(); }
    void add(const char* bytes, qsizetype size, bool isdir);
    const char* name(size_t i) const { return names.constData() + items[i].at; }
    QString decodedName(size_t i) const;
};
// Fills in the facts of items[first, last) that are not in yet; entries
// that vanished meanwhile stay without. Returns 0 or the errno of opening dir.
int readDetails(const QString& dir, FactsToRead& facts, size_t first, size_t last);

// The facts of the named entries of dir (".." may be one), exactly as readDirectory gives
// them; names that do not exist (any more) are left out. Returns 0 or the
// errno of opening the directory.
int statEntries(const QString& dir, const QStringList& names, std::vector<RawEntry>& out);

// stat() facts of one path; false when it does not exist.
bool statPath(const QString& path, RawEntry* out);
bool isDirectory(const QString& path);

}  // namespace zx::platform

#pragma once
// Reading a directory into panel entries: directories first, then files,
// each group in name order (or in the file system's order when the panel is
// sorted otherwise).

#include "mainform/entry.h"
#include "platform/dirlist.h"

#include <QVector>
#include <vector>

namespace zx {

struct ListOptions {
    bool showHidden = true;         // "ShowHiddenFiles"
    bool showCase = false;          // "ShowCaseOfFilenames"
    bool nameOrder = true;          // sortkind 0
    // A directory of at least this many entries is read names first: the
    // names, whether each is a directory, and the facts of the rows
    // firstRow..firstRow + rows - 1 only; the rest is left to
    // readMissingDetails. -1: every fact is read at once.
    int namesFirstFrom = -1;
    int firstRow = 0;
    int rows = 0;
};

struct Listing {
    int error = 0;                  // errno of reading the directory; 0 when read
    QVector<Entry> entries;
    int dircount = 0;               // directory entries (".." included) at the head
    // The sort kind the entries are in already (sorting.h); -1: as read
    // (name order, or the file system's when asked so).
    int order = -1;
    // The entries whose facts are still to be read, in the listing's order.
    platform::FactsToRead missingDetails;
};

Listing listDirectory(const QString& dir, const ListOptions& opt);
// How many directories listDirectory has read in this process (the
// benchmarks and the tests of shared listings count them).
quint64 directoriesRead();

// Reads the facts a names-first listing left out (touches the disk: call it
// off the user-interface thread). Returns 0 or the errno of opening dir.
int readMissingDetails(const QString& dir, platform::FactsToRead& missing);

class PanelModel;
// Puts the facts read later into the panel's entries that still lack them,
// matched by name (entries added, removed or moved meanwhile are found all
// the same; names gone meanwhile are passed over). Tags, the current entry
// and the scroll position stay. Returns how many entries got their facts.
int applyDetails(PanelModel& m, const platform::FactsToRead& facts);
// The entry a listing makes of one directory entry read from disk.
Entry entryFromRaw(const platform::RawEntry& r, bool showCase);

// Name-order comparison: ordinal on UTF-16 units; both sides upper-cased
// when names keep their case.
QString nameOrderKey(const QString& displayName, bool showCase);

// Sorts entries[begin, end) into name order (equal keys: the later first).
void sortByName(QVector<Entry>& entries, qsizetype begin, qsizetype end, bool showCase);

// Compares the name-order keys of two entries (as nameOrderKey of their
// display names would) without building strings when both are ASCII.
int compareNameOrder(const Entry& a, const Entry& b, bool showCase);

// The type picture of a file by its name.
TypePicture typePictureFor(const QString& name);

// What a cheap look at a directory tells of it: its modification time and
// how many entries it has. Two looks that differ mean its contents changed
// (for volumes whose changes cannot be watched). Touches the disk.
struct DirStamp {
    bool ok = false;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    qint64 entries = 0;
    bool operator==(const DirStamp& o) const
    {
        return ok == o.ok && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs && entries == o.entries;
    }
};
DirStamp dirStamp(const QString& dir);

// The "." entry an empty listing shows in place of entries.
Entry placeholderEntry();

// The display name of a name on disk.
QString displayName(const QString& real, bool showCase);

}  // namespace zx

#pragma once
// Changes on disk applied to a panel's entries in place: the names the
// directory watch reported are read again (on a worker) and each one is
// removed, updated or inserted at its sorted position, the rest of the list,
// its tags and the user's place staying as they are. What the names cannot
// describe is left to a full re-listing.

#include "mainform/listing.h"
#include "mainform/panelmodel.h"
#include "platform/dirlist.h"

#include <QStringList>
#include <vector>

namespace zx {

namespace platform {
struct DirChanges;
}

// The facts of the changed names as they are on disk now.
struct DeltaFacts {
    int error = 0;                              // errno of opening the directory
    QStringList names;                          // every name that changed
    std::vector<platform::RawEntry> present;    // those of them that exist
};

// True when the changes can be applied as deltas; false when only a full
// re-listing describes them: the record overflowed or the directory itself
// moved or went away, more names changed than the panel holds, or the panel
// shows the directory's own order ("None").
bool deltaApplicable(const PanelModel& m, const platform::DirChanges& changes);

// Reads the facts of the names (touches the disk: call it off the
// user-interface thread).
DeltaFacts readDeltaFacts(const QString& dir, const QStringList& names);

// Applies the facts to the panel's entries: gone names are removed, the
// others updated or inserted where the panel's order puts them. Tags of
// entries that stay keep; the current entry stays on its entry (or, when
// that went, on the same row); the first visible row stays.
void applyDelta(PanelModel& m, DeltaFacts&& facts, const ListOptions& opt);

}  // namespace zx

// Applying a directory's changes to a panel in place (see paneldelta.h).
#include "mainform/paneldelta.h"

#include "mainform/sorting.h"
#include "platform/dirwatch.h"

#include <QSet>
#include <algorithm>

namespace zx {

namespace {

// Up to this many changed names are applied one by one; more are merged.
constexpr int kFewChanges = 16;

// The order a listing followed by sortall gives within one group.
struct EntryOrder {
    int kind;
    bool showCase;

    bool operator()(const Entry& a, const Entry& b) const
    {
        switch (kind) {
        case SortSize:
            return a.size < b.size;
        case SortTime:
            return a.lastwrite < b.lastwrite;
        case SortExtension:
            return QStringView(extractFileExt(a.name())).compare(extractFileExt(b.name())) < 0;
        default:
            return compareNameOrder(a, b, showCase) < 0;
        }
    }
};

// Names of the changed entries: a few are compared one by one, many go
// through a hash. Names an entry holds inside (short Latin-1) are looked up
// as bytes, without making a string of each entry's name.
class ChangedNames {
public:
    explicit ChangedNames(const QStringList& names) : list_(names)
    {
        if (names.size() <= 8)
            return;
        hashed_ = true;
        for (const QString& n : names) {
            EntryName probe(n);
            if (probe.onHeap())
                other_.insert(n);
            else
                latin1_.insert(QByteArray(probe.latin1().data(), probe.latin1().size()));
        }
    }
    bool contains(const EntryName& n) const
    {
        if (hashed_) {
            if (n.onHeap())
                return other_.contains(n.toString());
            const QLatin1StringView v = n.latin1();
            return latin1_.contains(QByteArray::fromRawData(v.data(), v.size()));
        }
        for (const QString& c : list_)
            if (n == c)
                return true;
        return false;
    }

private:
    const QStringList& list_;
    bool hashed_ = false;
    QSet<QByteArray> latin1_;
    QSet<QString> other_;
};

// Many changes: the old list and the sorted new entries merged in one pass.
void mergeChanges(PanelModel& m, const ChangedNames& changed, std::vector<Entry> (&added)[2], const EntryOrder& less,
                  int oldCount, int oldDirs, int oldCurrent, const QString& currentName, int& newCurrent)
{
    QVector<Entry> out;
    out.reserve(oldCount + qsizetype(added[0].size() + added[1].size()));
    for (int g = 0; g < 2; ++g) {
        std::vector<Entry>& add = added[g];
        int i = g == 0 ? 0 : oldDirs;
        const int end = g == 0 ? oldDirs : oldCount;
        // Other orders than by name keep a leading ".." first.
        if (g == 0 && less.kind != SortName && i < end && m.backdir(i) && !changed.contains(m.entries[i].real)) {
            if (i == oldCurrent)
                newCurrent = int(out.size());
            out.append(std::move(m.entries[i++]));
        }
        // Where each new entry goes among the old ones (binary search: the
        // old group is in order, changed entries included).
        std::vector<int> at(add.size());
        for (size_t j = 0; j < add.size(); ++j)
            at[j] = int(std::upper_bound(m.entries.begin() + i, m.entries.begin() + end, add[j], less) -
                        m.entries.begin());
        size_t j = 0;
        auto emitAdded = [&](int before) {
            for (; j < add.size() && at[j] <= before; ++j) {
                if (newCurrent < 0 && !currentName.isEmpty() && add[j].real == currentName)
                    newCurrent = int(out.size());
                out.append(std::move(add[j]));
            }
        };
        for (; i < end; ++i) {
            emitAdded(i);
            if (changed.contains(m.entries[i].real))
                continue;
            if (i == oldCurrent)
                newCurrent = int(out.size());
            out.append(std::move(m.entries[i]));
        }
        emitAdded(end);
        if (g == 0)
            m.st.dircount = int(out.size());
    }
    m.entries = std::move(out);
}

}  // namespace

bool deltaApplicable(const PanelModel& m, const platform::DirChanges& changes)
{
    if (changes.relist || m.st.sortkind == SortNone)
        return false;
    return changes.names.size() <= m.count();
}

DeltaFacts readDeltaFacts(const QString& dir, const QStringList& names)
{
    DeltaFacts f;
    f.names = names;
    // ".." too: its time changes without an event in this directory.
    QStringList read = names;
    if (dir != QLatin1String("/"))
        read << QStringLiteral("..");
    f.error = platform::statEntries(dir, read, f.present);
    return f;
}

void applyDelta(PanelModel& m, DeltaFacts&& facts, const ListOptions& opt)
{
    const ChangedNames changed(facts.names);
    const bool onlyPlaceholder = m.count() == 1 && m.entries[0].real == QLatin1StringView(".");
    const int oldCount = onlyPlaceholder ? 0 : m.count();
    const int oldDirs = onlyPlaceholder ? 0 : qBound(0, m.st.dircount, oldCount);

    // The place and the tags of what changes.
    const int oldCurrent = m.current;
    QString currentName;
    if (m.valid(m.current) && !onlyPlaceholder)
        currentName = m.entries[m.current].realName();
    QSet<QString> taggedChanged;
    for (int i = 0; i < oldCount; ++i)
        if (m.entries[i].tagged && changed.contains(m.entries[i].real))
            taggedChanged.insert(m.entries[i].realName());

    // The entries the changes leave or bring, each group in the panel's order.
    const EntryOrder less{opt.nameOrder ? int(SortName) : m.st.sortkind, opt.showCase};
    std::vector<Entry> added[2];
    for (const platform::RawEntry& r : facts.present) {
        if (r.name == QLatin1String("..")) {
            for (int i = 0; i < oldDirs; ++i)
                if (m.entries[i].real == r.name) {
                    Entry up = entryFromRaw(r, opt.showCase);
                    up.tagged = m.entries[i].tagged;
                    m.entries[i] = std::move(up);
                    break;
                }
            continue;
        }
        if ((r.attr & platform::AttrHidden) && !opt.showHidden)
            continue;
        Entry e = entryFromRaw(r, opt.showCase);
        e.tagged = taggedChanged.contains(r.name);
        added[e.isdir ? 0 : 1].push_back(std::move(e));
    }

    for (std::vector<Entry>& add : added)
        std::stable_sort(add.begin(), add.end(), less);
    int newCurrent = -1;
    if (facts.names.size() <= kFewChanges) {
        // A few changes: removed and inserted where they are, the rest of
        // the list moved only by memory moves.
        if (onlyPlaceholder) {
            m.entries.clear();
            m.st.dircount = 0;
        }
        int cur = onlyPlaceholder ? -1 : oldCurrent;
        bool currentGone = false;
        for (int i = m.count() - 1; i >= 0; --i) {
            if (!changed.contains(m.entries[i].real))
                continue;
            m.entries.remove(i);
            if (i < m.st.dircount)
                --m.st.dircount;
            if (i < cur)
                --cur;
            else if (i == cur) {
                currentGone = true;
                cur = -1;
            }
        }
        for (int g = 0; g < 2; ++g) {
            std::vector<Entry>& add = added[g];
            for (Entry& e : add) {
                int begin = g == 0 ? 0 : m.st.dircount;
                const int end = g == 0 ? m.st.dircount : m.count();
                if (g == 0 && less.kind != SortName && begin < end && m.backdir(begin))
                    ++begin;   // other orders than by name keep a leading ".." first
                const int at = int(std::upper_bound(m.entries.begin() + begin, m.entries.begin() + end, e, less) -
                                   m.entries.begin());
                const bool isCurrent = currentGone && !currentName.isEmpty() && e.real == currentName;
                m.entries.insert(at, std::move(e));
                if (g == 0)
                    ++m.st.dircount;
                if (isCurrent) {
                    cur = at;
                    currentGone = false;
                } else if (cur >= at) {
                    ++cur;
                }
            }
        }
        newCurrent = cur;
    } else {
        mergeChanges(m, changed, added, less, oldCount, oldDirs, oldCurrent, currentName, newCurrent);
    }


    if (m.entries.isEmpty()) {
        m.entries.append(placeholderEntry());
        m.st.dircount = 0;
        newCurrent = 0;
    }
    // The current entry went: the bar stays on its row, or the last entry.
    if (newCurrent < 0)
        newCurrent = qBound(0, oldCurrent, m.count() - 1);
    m.current = newCurrent;
    if (m.top > m.count() - 1)
        m.top = qMax(0, m.count() - m.visiblerows);
    m.clampTop();
    m.st.anchor = -1;
    m.hoverindex = -1;
}

}  // namespace zx

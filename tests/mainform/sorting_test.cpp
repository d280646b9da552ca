/*
 * Tests sortall on PanelModel lists built from Row tables: each sort kind, the leading parent
 * entry, SortNone, case handling, large lists and the order of equal keys. make keeps st.dircount
 * equal to the number of directory rows it adds. names flattens the result so that a whole order
 * can be compared at once. The second argument of sortall is varied between tests, and the
 * expectations show its effect on name order.
 */
#include "mainform/sorting.h"

#include <gtest/gtest.h>
#include <vector>

using namespace zx;

namespace {
struct Row {
    const char* name;
    bool dir;
    qint64 size;
    qint64 time;
};
PanelModel make(const std::vector<Row>& rows)
{
    PanelModel m;
    for (const Row& r : rows) {
        Entry e;
        e.setName(QString::fromLatin1(r.name), true);
        e.isdir = r.dir;
        e.size = r.size;
        e.lastwrite = r.time;
        m.entries.append(e);
        if (r.dir)
            ++m.st.dircount;
    }
    m.current = 0;
    return m;
}
QStringList names(const PanelModel& m)
{
    QStringList out;
    for (const Entry& e : m.entries)
        out << e.name();
    return out;
}
}  // namespace

TEST(Sorting, EachKindKeepsGroupsAndLeadingParent)
{
    // ".." has time 50, larger than either directory, yet it is expected to stay first under every
    // kind.
    const auto base = {Row{"..", true, 0, 50}, Row{"zdir", true, 0, 10}, Row{"adir", true, 0, 30},
                       Row{"b.txt", false, 300, 5}, Row{"a.zip", false, 100, 9}, Row{"c.doc", false, 200, 1}};
    struct Case {
        int kind;
        QStringList expect;
    } cases[] = {
        {SortName, {"..", "adir", "zdir", "a.zip", "b.txt", "c.doc"}},
        {SortSize, {"..", "zdir", "adir", "a.zip", "c.doc", "b.txt"}},   // directories all 0: any order
        {SortTime, {"..", "zdir", "adir", "c.doc", "b.txt", "a.zip"}},
        {SortExtension, {"..", "zdir", "adir", "c.doc", "b.txt", "a.zip"}},
    };
    for (const Case& c : cases) {
        PanelModel m = make(base);
        m.st.sortkind = c.kind;
        sortall(m, false);
        const QStringList got = names(m);
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(got[0], QStringLiteral(".."));
        // Files are compared for every kind. The order of the two directories is checked only for
        // name and time.
        EXPECT_EQ(got.mid(3), c.expect.mid(3));
        if (c.kind == SortName || c.kind == SortTime)
            EXPECT_EQ(got.mid(1, 2), c.expect.mid(1, 2));
    }
}

TEST(Sorting, ParentNotFirstIsSortedLikeAnyDirectory)
{
    // After the swap the order is b, .., !first. Sorted by name, '!' comes before '.', so "..",
    // which no longer leads, ends up in the middle.
    PanelModel m = make({{"!first", true, 0, 0}, {"..", true, 0, 0}, {"b", true, 0, 0}});
    m.st.sortkind = SortName;
    std::swap(m.entries[0], m.entries[2]);   // b, .., !first
    sortall(m, false);
    EXPECT_EQ(names(m), (QStringList{"!first", "..", "b"}));
}

TEST(Sorting, NoneAndTinyListsChangeNothing)
{
    // A two-entry list is left as it was.
    PanelModel m = make({{"z", true, 0, 0}, {"y", false, 1, 0}});
    m.st.sortkind = SortName;
    sortall(m, false);
    EXPECT_EQ(names(m), (QStringList{"z", "y"}));
    PanelModel n = make({{"c", false, 3, 0}, {"a", false, 1, 0}, {"b", false, 2, 0}});
    n.st.sortkind = SortNone;
    sortall(n, false);
    EXPECT_EQ(names(n), (QStringList{"c", "a", "b"}));
}

TEST(Sorting, ExtensionOrderIsOrdinalWithCaseKept)
{
    PanelModel m = make({{"b.txt", false, 0, 0}, {"a.TXT", false, 0, 0}, {"noext", false, 0, 0}});
    m.st.sortkind = SortExtension;
    // "noext" has an empty extension and comes first. ".TXT" comes before ".txt" because
    // upper-case letters come first in ordinal order.
    sortall(m, true);
    EXPECT_EQ(names(m), (QStringList{"noext", "a.TXT", "b.txt"}));
    // Only the part after the last dot counts as the extension.
    EXPECT_EQ(extractFileExt(QStringLiteral("x.tar.gz")), QStringLiteral(".gz"));
}

TEST(Sorting, NameOrderIgnoresCaseWhenCaseIsShown)
{
    PanelModel m = make({{"b", false, 0, 0}, {"C", false, 0, 0}, {"a", false, 0, 0}});
    m.st.sortkind = SortName;
    sortall(m, true);
    // An ordinal sort would put "C" first. With true, the case is ignored and gives a, b, C.
    EXPECT_EQ(names(m), (QStringList{"a", "b", "C"}));
}

TEST(Sorting, LargeListsSortCorrectly)
{
    PanelModel m;
    for (int i = 0; i < 20000; ++i) {
        Entry e;
        // 7919 and 20000 share no factor, so i * 7919 mod 20000 gives each number below 20000
        // exactly once. The names are shuffled but unique.
        e.setName(QStringLiteral("f%1").arg((i * 7919) % 20000), true);
        e.size = (i * 104729) % 50000;
        m.entries.append(e);
    }
    // The list sorted by name is then sorted again by size, checking that the size order does not
    // depend on how the list started.
    for (int kind : {SortName, SortSize}) {
        m.st.sortkind = kind;
        sortall(m, false);
        for (int i = 1; i < m.count(); ++i) {
            if (kind == SortName)
                ASSERT_LE(m.entries[i - 1].name(), m.entries[i].name());
            else
                ASSERT_LE(m.entries[i - 1].size, m.entries[i].size);
        }
    }
}

// Equal keys keep the order the listing gave (by name): files of one size,
// one time or one extension do not come out shuffled.
TEST(Sorting, EqualKeysKeepTheirNameOrder)
{
    std::vector<Row> rows;
    std::vector<QByteArray> names_;
    for (int i = 0; i < 200; ++i)
        names_.push_back(QByteArray("f") + QByteArray::number(1000 + i) + ".txt");
    for (const QByteArray& n : names_)
        rows.push_back({n.constData(), false, 7, 42});
    for (int kind : {SortSize, SortTime, SortExtension}) {
        PanelModel m = make(rows);
        m.st.sortkind = kind;
        sortall(m, true);
        const QStringList got = names(m);
        QStringList sorted = got;
        sorted.sort();
        // Every row has the same size, time and extension, so any reordering by the sort would
        // show as a list that is no longer in name order.
        EXPECT_EQ(got, sorted) << "kind " << kind;
    }
}

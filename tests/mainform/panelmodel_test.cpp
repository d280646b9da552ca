/*
 * Tests PanelModel's list logic directly, with no window: tagging, the history stack, type-ahead
 * search, paging and cursor moves, and name lookup. Each test builds a model through one of two
 * helpers. Each helper appends Entry values to entries, sets visiblerows to the page height and
 * puts current on 0. The assertions are exact index and top values, so they pin down the
 * arithmetic of each move.
 */
#include "mainform/panelmodel.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {
// Directories are appended before files, so the indices follow the argument order. Every file gets
// size 100, so tagging two files adds up to 200 bytes.
PanelModel make(std::initializer_list<const char*> dirs, std::initializer_list<const char*> files, int rows = 10)
{
    PanelModel m;
    for (const char* d : dirs) {
        Entry e;
        e.setName(QString::fromLatin1(d), true);
        e.isdir = true;
        m.entries.append(e);
    }
    for (const char* f : files) {
        Entry e;
        e.setName(QString::fromLatin1(f), true);
        e.size = 100;
        m.entries.append(e);
    }
    m.visiblerows = rows;
    m.current = 0;
    return m;
}

PanelModel numbered(int n, int rows)
{
    PanelModel m;
    for (int i = 0; i < n; ++i) {
        Entry e;
        // Names are zero-padded to four digits (f0000, f0001, ...), so name order and index order
        // agree for up to 10000 entries.
        e.setName(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')), true);
        m.entries.append(e);
    }
    m.visiblerows = rows;
    m.current = 0;
    return m;
}
}  // namespace

TEST(PanelModel, TaggingPassesOverNavigationalEntries)
{
    // The indices are 0 "..", 1 "sub", 2 "a" and 3 "b".
    PanelModel m = make({"..", "sub"}, {"a", "b"});
    // The parent entry refuses a tag and toggleTag reports false.
    EXPECT_FALSE(m.toggleTag(0));
    EXPECT_TRUE(m.toggleTag(1));   // directories can be tagged one by one
    m.untagall();
    m.tagAllFiles();
    EXPECT_EQ(m.numtagged(), 2);
    EXPECT_EQ(m.taggedBytes(), 200);
    m.untagall();
    // The range is given high to low and covers indices 0 to 3. The parent is passed over, so
    // three of the four get tagged.
    m.tagRange(3, 0);
    EXPECT_EQ(m.numtagged(), 3);
    EXPECT_FALSE(m.entries[0].tagged);
}

TEST(PanelModel, HistoryKeepsFortyLevels)
{
    PanelModel m = numbered(10, 5);
    // Levels 0 to 44 are pushed. The count stops at 40, and the pops that follow show that levels
    // 0 to 39 are kept while the later pushes are dropped.
    for (int level = 0; level < 45; ++level)
        m.pushHistory({level, level + 1});
    EXPECT_EQ(m.st.historycount, 40);
    HistorySlot s;
    // Going back pops on each of the first 40 steps: the first pop gives level 39.
    ASSERT_TRUE(m.popHistory(&s));
    EXPECT_EQ(s.top, 39);
    for (int i = 0; i < 39; ++i)
        ASSERT_TRUE(m.popHistory(&s));
    EXPECT_EQ(s.top, 0);
    EXPECT_FALSE(m.popHistory(&s));
}

TEST(PanelModel, TypeAheadEdges)
{
    PanelModel one = make({}, {"apple"});
    EXPECT_FALSE(one.typeAhead(QLatin1Char('A'), false));   // a one-entry list finds nothing

    // The indices are 0 "..", 1 "alpha", 2 "apple", 3 "banana" and 4 "avocado". An upper-case 'A'
    // finds lower-case names, so the match ignores case.
    PanelModel m = make({"..", "alpha"}, {"apple", "banana", "avocado"});
    m.current = 0;
    EXPECT_TRUE(m.typeAhead(QLatin1Char('A'), false));
    EXPECT_EQ(m.current, 1);
    EXPECT_TRUE(m.typeAhead(QLatin1Char('A'), false));
    EXPECT_EQ(m.current, 2);
    EXPECT_TRUE(m.typeAhead(QLatin1Char('A'), false));
    EXPECT_EQ(m.current, 4);
    // Wrapping around searches 0 .. current - 1.
    EXPECT_TRUE(m.typeAhead(QLatin1Char('A'), false));
    EXPECT_EQ(m.current, 1);
    // Skipping directories.
    m.current = 0;
    // With directories skipped, "alpha" at 1 is passed and the search lands on "apple" at 2.
    EXPECT_TRUE(m.typeAhead(QLatin1Char('A'), true));
    EXPECT_EQ(m.current, 2);
    EXPECT_FALSE(m.typeAhead(QLatin1Char('Q'), false));

    // A wrap-around search that would end on entry 0 finds nothing.
    PanelModel w = make({}, {"apple", "berry"});
    w.current = 0;
    EXPECT_EQ(w.getnextindex(QLatin1Char('A'), true, 0, false), -1);
}

TEST(PanelModel, PagingAndMoving)
{
    // There are 100 entries and 10 visible rows. A page down from 0 moves current and top by one
    // page each.
    PanelModel m = numbered(100, 10);
    m.pageDown();
    EXPECT_EQ(m.current, 10);
    EXPECT_EQ(m.top, 10);
    m.current = 95;
    m.top = 88;
    // Current is clamped to 99. Top becomes 100 - 10 = 90 rather than 98, so the last page stays
    // full.
    m.pageDown();
    EXPECT_EQ(m.current, 99);   // stops at the last entry
    EXPECT_EQ(m.top, 90);        // and the last page is full
    // The page up takes 99 - 10 = 89 and top 90 - 10 = 80.
    m.pageUp();
    EXPECT_EQ(m.current, 89);
    EXPECT_EQ(m.top, 80);
    m.ctrlHome();
    EXPECT_EQ(m.current, 0);
    EXPECT_EQ(m.top, 0);
    m.ctrlEnd();
    EXPECT_EQ(m.current, 99);
    m.ctrlHome();
    for (int i = 0; i < 9; ++i)
        m.moveDown(false);
    EXPECT_EQ(m.current, 9);
    EXPECT_GT(m.top, 0);   // scrolls before reaching the last visible row
    // A tagging move tags the entry it leaves: 9 is tagged as current goes to 10. The moveUp(true)
    // after it tags 10 and returns to 9.
    m.moveDown(true);
    EXPECT_TRUE(m.entries[9].tagged);
    m.moveUp(true);
    EXPECT_TRUE(m.entries[10].tagged);
    // home goes to the first visible row. end goes to the last visible row, which is top + 9 with
    // 10 rows.
    m.home();
    EXPECT_EQ(m.current, m.top);
    m.end();
    EXPECT_EQ(m.current, m.top + 9);
}

TEST(PanelModel, CtrlDownGoesToLastDirectory)
{
    // With "..", "a", "b", "x", "y", the last directory is "b" at 2. When only ".." exists,
    // current stays at 0.
    PanelModel m = make({"..", "a", "b"}, {"x", "y"});
    m.ctrlDown();
    EXPECT_EQ(m.current, 2);
    PanelModel onlyUp = make({".."}, {"x"});
    onlyUp.ctrlDown();
    EXPECT_EQ(onlyUp.current, 0);
}

TEST(PanelModel, NameLookup)
{
    PanelModel m = make({"Docs"}, {"Readme.txt"});
    // The second argument decides whether case must match. "readme.txt" finds "Readme.txt" only
    // when case is ignored.
    EXPECT_EQ(m.myindexof(QStringLiteral("readme.txt"), false), 1);
    EXPECT_EQ(m.myindexof(QStringLiteral("readme.txt"), true), -1);
    EXPECT_EQ(m.myindexof(QStringLiteral("Docs"), true), 0);
}

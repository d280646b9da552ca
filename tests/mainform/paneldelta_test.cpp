// Changes on disk applied to a panel's entries in place give exactly what a
// full re-listing gives, with tags and the user's place kept.
#include "mainform/paneldelta.h"
#include "mainform/sorting.h"
#include "platform/dirwatch.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace zx;
using zx::test::writeFile;

namespace {

struct Tree {
    QTemporaryDir tmp;
    QTemporaryDir outside;   // on the same volume's temporary folder: moves in and out
    // One level down, so that ".." changes only by what the test does.
    Tree() { QDir().mkpath(dir()); }
    QString dir() const { return tmp.path() + QStringLiteral("/w"); }
    QString path(const char* n) const { return dir() + QLatin1Char('/') + QString::fromUtf8(n); }
    QString away(const char* n) const { return outside.path() + QLatin1Char('/') + QString::fromUtf8(n); }
    void file(const char* n, const QByteArray& content = "x") { ASSERT_TRUE(writeFile(path(n), content)); }
    void mkdir(const char* n) { ASSERT_TRUE(QDir().mkpath(path(n))); }
    void remove(const char* n) { ASSERT_TRUE(QFile::remove(path(n))); }
    void rename(const char* from, const char* to) { ASSERT_TRUE(QFile::rename(path(from), path(to))); }
};

// The panel as a full listing shows it.
PanelModel listed(const QString& dir, const ListOptions& opt, int sortkind)
{
    // Builds the expected panel with a full listing. Name order and the directory's own order come
    // straight from listDirectory (nameOrder is set from the sort kind by the caller), so only the
    // other kinds are sorted afterwards.
    PanelModel m;
    m.st.sortkind = sortkind;
    Listing l = listDirectory(dir, opt);
    m.entries = std::move(l.entries);
    m.st.dircount = l.dircount;
    if (sortkind != SortName && sortkind != SortNone)
        sortall(m, opt.showCase);
    m.current = 0;
    return m;
}

// The tag flag is left out on purpose: the fresh listing has no tags, and tags are compared
// separately through tagged().
QString describe(const Entry& e)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(e.name(), e.realName())
        .arg(e.size)
        .arg(e.lastwrite)
        .arg(e.attr)
        .arg(e.isdir)
        .arg(int(e.typebitmap));
}

// The directory count is appended, so a delta that inserts or removes a directory without
// adjusting dircount shows up as a mismatch.
QStringList describe(const PanelModel& m)
{
    QStringList out;
    for (const Entry& e : m.entries)
        out << describe(e);
    out << QStringLiteral("dircount %1").arg(m.st.dircount);
    return out;
}

QStringList tagged(const PanelModel& m)
{
    QStringList out;
    for (const Entry& e : m.entries)
        if (e.tagged)
            out << e.realName();
    return out;
}

// The changes the watch records while change() runs.
platform::DirChanges watchWhile(const QString& dir, const std::function<void()>& change)
{
    // The watch is started before change() runs, so every event is recorded; the spy waits up to 3
    // s for the changed signal and fails the expectation if it never comes.
    platform::DirWatcher w;
    EXPECT_TRUE(w.start(dir));
    QSignalSpy spy(&w, &platform::DirWatcher::changed);
    change();
    EXPECT_TRUE(spy.wait(3000));
    return w.takeChanges();
}

// Each case prepares a tree, lists it, sets the bar and tags, changes the disk under a watch, and
// expects the patched panel to equal a fresh listing. currentAfter and tagsAfter give the bar
// position and tags that should survive.
struct Case {
    const char* what;
    std::function<void(Tree&)> setup;
    std::function<void(Tree&)> change;
    const char* current;                    // the current entry before (real name)
    QStringList tags;                       // tagged before
    const char* currentAfter;               // expected current entry after
    QStringList tagsAfter;
    // Defaults let most cases give only the first seven fields; later cases add a sort kind and
    // the hidden-file switch.
    int sortkind = SortName;
    bool showHidden = true;
};

}  // namespace

TEST(PanelDelta, ChangesAppliedInPlaceGiveWhatAReListingGives)
{
    const Case cases[] = {
        {"create a file", [](Tree& t) { t.file("b"); t.file("d"); },
         [](Tree& t) { t.file("c"); }, "d", {"b"}, "d", {"b"}},
        {"create a directory and files around", [](Tree& t) { t.mkdir("m"); for (const char* n : {"a", "c", "k"}) t.file(n); },
         [](Tree& t) { t.mkdir("b"); t.mkdir("z"); t.file("0"); t.file("zz"); }, "a", {"a"}, "a", {"a"}},
        {"delete the current entry: the bar stays on its row", [](Tree& t) { t.file("a"); t.file("b"); t.file("c"); },
         [](Tree& t) { t.remove("b"); }, "b", {}, "c", {}},
        {"delete the last entry while current: the last entry", [](Tree& t) { t.file("a"); t.file("b"); },
         [](Tree& t) { t.remove("b"); }, "b", {}, "a", {}},
        {"delete tagged entries: the other tags stay",
         [](Tree& t) { for (const char* n : {"a", "b", "c", "d"}) t.file(n); },
         [](Tree& t) { t.remove("a"); t.remove("c"); }, "d", {"a", "c", "d"}, "d", {"d"}},
        {"rename within the directory: moves to its sorted place, tag and bar follow",
         [](Tree& t) { for (const char* n : {"a", "m", "x"}) t.file(n); },
         [](Tree& t) { t.rename("a", "y"); }, "x", {"x"}, "x", {"x"}},
        {"a file replaced by a directory of the same name", [](Tree& t) { t.file("same"); t.file("z"); },
         [](Tree& t) { t.remove("same"); t.mkdir("same"); }, "z", {}, "z", {}},
        {"a directory replaced by a file of the same name", [](Tree& t) { t.mkdir("same"); t.file("a"); },
         [](Tree& t) { ASSERT_TRUE(QDir(t.path("same")).removeRecursively()); t.file("same"); }, "a", {}, "a", {}},
        {"a written file: new size, its tag kept", [](Tree& t) { t.file("log", "1"); t.file("z"); },
         [](Tree& t) { ASSERT_TRUE(writeFile(t.path("log"), "longer text")); }, "log", {"log"}, "log", {"log"}},
        {"moved in and moved out",
         [](Tree& t) { t.file("stays"); t.file("leaves"); ASSERT_TRUE(writeFile(t.away("arrives"), "x")); },
         [](Tree& t) {
             // The outside directory is a separate temporary folder, so these renames appear to
             // the watch as moves out of and into the watched directory.
             ASSERT_TRUE(QFile::rename(t.path("leaves"), t.away("leaves")));
             ASSERT_TRUE(QFile::rename(t.away("arrives"), t.path("arrives")));
         },
         "stays", {}, "stays", {}},
        {"every entry deleted: only \"..\" is left", [](Tree& t) { t.file("a"); t.file("b"); },
         [](Tree& t) { t.remove("a"); t.remove("b"); }, "b", {"a"}, "..", {}},
        {"\"..\" takes the parent's new time", [](Tree& t) { t.file("a"); },
         [](Tree& t) {
             // The pause and the file written next to "w" change the parent directory's time,
             // which ".." reports; the delta must pick up that new time.
             QThread::msleep(20);
             ASSERT_TRUE(writeFile(t.tmp.path() + QStringLiteral("/beside"), "x"));
             t.file("b");
         },
         "a", {}, "a", {}},
        {"many changes at once are merged in one pass",
         [](Tree& t) {
             // Thirty files f00..f29, so ".." is row 0 and f05 is row 6.
             for (int i = 0; i < 30; ++i)
                 t.file(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData());
         },
         [](Tree& t) {
             // Removes f00..f09 and adds g00..g09 and the directory e. Row 6 then holds f14: "..",
             // e (directories first), f10, f11, f12, f13, f14. Tag f03 goes with its file, while
             // f20, rewritten, keeps its tag.
             for (int i = 0; i < 10; ++i) {
                 t.remove(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData());
                 t.file(QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData());
             }
             t.mkdir("e");
             ASSERT_TRUE(writeFile(t.path("f20"), "longer"));
         },
         "f05", {"f03", "f20", "f25"}, "f14", {"f20", "f25"}},   // the bar keeps its row
        {"hidden names stay out when hidden files are not shown", [](Tree& t) { t.file("a"); },
         [](Tree& t) { t.file(".secret"); t.file("b"); }, "a", {}, "a", {}, SortName, false},
        {"ordered by size: inserted at its size", [](Tree& t) { t.file("small", "1"); t.file("big", "1234567"); },
         [](Tree& t) { t.file("middle", "1234"); }, "big", {}, "big", {}, SortSize},
        {"ordered by extension", [](Tree& t) { t.file("a.txt"); t.file("b.zip"); t.mkdir("d.x"); },
         [](Tree& t) { t.file("c.rtf"); t.mkdir("c.a"); }, "b.zip", {}, "b.zip", {}, SortExtension},
        {"names that are not UTF-8 and mixed case", [](Tree& t) { t.file("Alpha"); },
         [](Tree& t) {
             // The name is built from bytes that are not valid UTF-8, so it goes through
             // encodeName/decodeName rather than a QString literal.
             const QByteArray raw = QFile::encodeName(t.dir()) + "/bad\xff" "name";
             ASSERT_TRUE(writeFile(QFile::decodeName(raw), "x"));
             t.file("BETA.TXT");
         },
         "Alpha", {}, "Alpha", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        c.setup(t);
        ListOptions opt;
        opt.showHidden = c.showHidden;
        // nameOrder asks listDirectory for name order only when the panel sorts by name; other
        // kinds are sorted by listed().
        opt.nameOrder = c.sortkind == SortName;
        PanelModel m = listed(t.dir(), opt, c.sortkind);
        // The expected current name is lowercased before the lookup.
        m.current = m.myindexof(QString::fromUtf8(c.current).toLower(), false);
        ASSERT_GE(m.current, 0);
        for (Entry& e : m.entries)
            e.tagged = c.tags.contains(e.realName());

        const platform::DirChanges changes = watchWhile(t.dir(), [&] { c.change(t); });
        // Every case must be describable by names; a relist request would make the delta path
        // untested.
        ASSERT_FALSE(changes.relist);
        ASSERT_TRUE(deltaApplicable(m, changes));
        // Only the names the watch reported are read again from disk, then merged into the
        // existing entries.
        applyDelta(m, readDeltaFacts(t.dir(), changes.names), opt);

        const PanelModel fresh = listed(t.dir(), opt, c.sortkind);
        EXPECT_EQ(describe(m), describe(fresh));
        // The bar must land on a valid row even when its entry was deleted.
        ASSERT_TRUE(m.valid(m.current));
        EXPECT_EQ(m.entries[m.current].realName(), QString::fromUtf8(c.currentAfter));
        EXPECT_EQ(tagged(m), c.tagsAfter);
    }
}

TEST(PanelDelta, WhatNamesCannotDescribeIsReListed)
{
    Tree t;
    t.file("a");
    ListOptions opt;
    PanelModel m = listed(t.dir(), opt, SortName);

    // The directory itself moved away or deleted.
    {
        // A watch on the directory itself: renaming the directory away cannot be expressed as
        // changed names, so relist must be set.
        platform::DirWatcher w;
        ASSERT_TRUE(w.start(t.dir()));
        QSignalSpy spy(&w, &platform::DirWatcher::changed);
        const QString moved = t.outside.path() + QStringLiteral("/moved");
        ASSERT_TRUE(QDir().rename(t.dir(), moved));
        ASSERT_TRUE(spy.wait(3000));
        const platform::DirChanges c = w.takeChanges();
        EXPECT_TRUE(c.relist);
        EXPECT_FALSE(deltaApplicable(m, c));
        // The directory is moved back so later rows in this test still have their tree.
        ASSERT_TRUE(QDir().rename(moved, t.dir()));
        // Taking the changes starts the record afresh.
        EXPECT_TRUE(w.takeChanges().empty());
    }

    // Rows feed deltaApplicable directly with made-up changes; the panel holds two entries, "..",
    // and "a".
    struct Row {
        const char* what;
        platform::DirChanges changes;
        int sortkind;
        bool applicable;
    } rows[] = {
        {"queue overflow", {{}, true}, SortName, false},
        {"more changes than entries", {{"x", "y", "z"}, false}, SortName, false},
        {"as many changes as entries", {{"x", "y"}, false}, SortName, true},
        {"the directory's own order", {{"x"}, false}, SortNone, false},
        {"ordered by time", {{"x"}, false}, SortTime, true},
    };
    ASSERT_EQ(m.count(), 2);   // "..", "a"
    for (const Row& r : rows) {
        m.st.sortkind = r.sortkind;
        EXPECT_EQ(deltaApplicable(m, r.changes), r.applicable) << r.what;
    }
}

TEST(PanelDelta, QueueOverflowAsksForAReListing)
{
    // More events than the kernel queues (fs.inotify.max_queued_events)
    // while nobody reads them: the record says re-list.
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    // Without the proc file the queue limit is unknown and the test cannot size its flood, so it
    // is skipped.
    if (!limitFile.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no inotify limits to read";
    const int limit = limitFile.readAll().trimmed().toInt();
    // Above 100000 events, creating enough files would take too long.
    if (limit <= 0 || limit > 100000)
        GTEST_SKIP() << "queue limit too large to overflow quickly: " << limit;
    Tree t;
    platform::DirWatcher w;
    ASSERT_TRUE(w.start(t.dir()));
    QSignalSpy spy(&w, &platform::DirWatcher::changed);
    // Each new file queues events; nothing reads them until the loop ends.
    for (int i = 0; i < limit + 100; ++i) {
        // Opening for writing creates the file; the QFile closes it when it goes out of scope at
        // the end of each pass.
        QFile g(t.path(QByteArray("n" + QByteArray::number(i)).constData()));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(spy.wait(5000));
    const platform::DirChanges c = w.takeChanges();
    EXPECT_TRUE(c.relist);
    // After an overflow, the names recorded are dropped, since they would be incomplete.
    EXPECT_TRUE(c.names.isEmpty());
}

TEST(PanelDelta, EmptyDirectoryPlaceholderGivesWay)
{
    // A panel that shows only the "." placeholder gets the new entry in its place.
    Tree t;
    PanelModel m;
    // A panel for an empty directory shows a single "." directory entry and no "..".
    Entry dot;
    dot.setName(QStringLiteral("."), true);
    dot.isdir = true;
    m.entries = {dot};
    m.current = 0;
    t.file("new");
    ListOptions opt;
    applyDelta(m, readDeltaFacts(t.dir(), {QStringLiteral("new")}), opt);
    // The placeholder is replaced rather than kept beside the new file, so the count stays at 1.
    ASSERT_EQ(m.count(), 1);
    EXPECT_EQ(m.entries[0].realName(), QStringLiteral("new"));
    // The placeholder counted as a directory, but "new" is a file, so dircount must fall to 0.
    EXPECT_EQ(m.st.dircount, 0);
    // And comes back when the last entry goes.
    t.remove("new");
    // The same name reported again, now missing on disk, removes the only entry; the placeholder
    // returns and the bar goes back to row 0.
    applyDelta(m, readDeltaFacts(t.dir(), {QStringLiteral("new")}), opt);
    ASSERT_EQ(m.count(), 1);
    EXPECT_EQ(m.entries[0].name(), QStringLiteral("."));
    EXPECT_EQ(m.current, 0);
}

// The search worker: name patterns, looking for text in files, the walk and
// its reports, the stop flag and the worker thread.
#include "search/filesearch.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zx;
using zx::test::writeFile;

// Each case is matched twice, once against the raw UTF-8 bytes and once against the decoded
// string, and both overloads must give the same answer.
TEST(NamePattern, WildcardsWithoutRegardToCase)
{
    struct C { const char* pattern; const char* name; bool match; } cases[] = {
        {"*.*", "README", true},          // "*.*" takes names without a dot too
        {"*.*", ".hidden", true},
        {"*.txt", "notes.TXT", true},
        {"*.txt", "notes.txt.bak", false},
        {"*.TXT", "a.txt", true},
        {"data?", "data1", true},
        {"data?", "data", false},
        {"data?", "data12", false},
        {"?.txt", "\xc3\xa4.txt", true},   // ? is one character, not one byte
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*report*", "Q3-REPORT-final.pdf", true},
        {"\xc3\x84*", "\xc3\xa4pfel", true},  // non-ASCII letters fold too
        {"*", "", true},
        {"x", "X", true},
        {"[ab]", "[AB]", true},           // brackets are plain characters
        {"[ab]", "a", false},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        const zx::NamePattern p(QString::fromUtf8(c.pattern));
        // The search hands names over as the bytes read from the directory.
        EXPECT_EQ(p.matches(c.name, strlen(c.name)), c.match);
        EXPECT_EQ(p.matches(QString::fromUtf8(c.name)), c.match);
    }
}

namespace {

// Builds n copies of one byte, used to push a text to a chosen offset in a file.
QByteArray filler(qsizetype n, char c = 'x') { return QByteArray(n, c); }

}  // namespace

// The cases place the text around multiples of kSearchChunk, the size of each read. A later chunk
// starts text length minus one bytes back, so a text cut by a border is whole in the next chunk. A
// zero byte hides what follows it in the same chunk, but the next chunk is searched again. Without
// case sensitivity only a to z fold, so Ä never matches ä.
TEST(FileContains, ChunksOverlapZeroCutAndCase)
{
    QTemporaryDir tmp;
    const int K = kSearchChunk;
    struct C {
        const char* what;
        QByteArray content;
        const char* text;
        bool caseSensitive;
        bool found;
    } cases[] = {
        {"at the start", "needle" + filler(10), "needle", true, true},
        {"at the very end", filler(3 * K) + "needle", "needle", true, true},
        {"across the first chunk border", filler(K - 3) + "needle" + filler(100), "needle", true, true},
        {"across the second chunk border", filler(2 * K - 10) + "needle" + filler(100), "needle", true, true},
        {"ending exactly at the border", filler(K - 6) + "needle" + filler(10), "needle", true, true},
        {"after a zero byte in the same chunk", "abc" + QByteArray(1, '\0') + "needle", "needle", true, false},
        {"before a zero byte", "needle" + QByteArray(1, '\0') + "zz", "needle", true, true},
        {"after a zero byte, in the next chunk", QByteArray(1, '\0') + filler(K + 10) + "needle", "needle", true, true},
        {"case folded", "xx NeEdLe xx", "needle", false, true},
        {"case kept", "xx NeEdLe xx", "needle", true, false},
        {"only a-z fold", "\xc3\x84rger", "\xc3\xa4rger", false, false},
        {"UTF-8 text exactly", "das \xc3\xa4rger", "\xc3\xa4rger", false, true},
        {"absent", filler(K * 2), "needle", false, false},
        {"text longer than the file", "nee", "needle", false, false},
    };
    int i = 0;
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = tmp.filePath(QStringLiteral("f%1").arg(i++));
        ASSERT_TRUE(writeFile(path, c.content));
        // Each case gets its own file, f0, f1 and so on, so no case sees another's content.
        EXPECT_EQ(filecontains(QByteArray(c.text), path, c.caseSensitive), c.found);
    }
    // A file that cannot be opened counts as not holding the text.
    EXPECT_FALSE(filecontains("x", tmp.filePath(QStringLiteral("missing")), false));
}

TEST(FileContains, ProgressIsRoundedPercentOfTheFile)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("big"));
    ASSERT_TRUE(writeFile(path, filler(200000)));
    std::vector<int> seen;
    // The last argument is a progress callback, called once per chunk with the rounded percent
    // read so far. 81920 of 200000 is 40.96% and rounds to 41; 163835 is 81.9% and rounds to 82.
    EXPECT_FALSE(filecontains("needle", path, false, nullptr, [&](int p) { seen.push_back(p); }));
    // Chunks end at 81920, 163835 and 200000 (each later one starts 5 bytes back).
    EXPECT_EQ(seen, (std::vector<int>{41, 82, 100}));
}

namespace {

// One tree for the walk tests: visible and hidden files at the top, an empty file, a file inside a
// hidden directory, upper case names two levels deep, directories whose names match *.txt, and
// symbolic links to a directory and to a file.
struct Fixture {
    QTemporaryDir tmp;
    QString root;
    Fixture()
    {
        root = tmp.path() + QLatin1Char('/');
        writeFile(root + "a.txt", "hello world");
        writeFile(root + "empty.txt", "");
        writeFile(root + ".hidden.txt", "hello hidden");
        writeFile(root + "b.dat", "hello data");
        writeFile(root + "sub/c.TXT", "HELLO upper");
        writeFile(root + "sub/deeper/d.txt", "nothing here");
        writeFile(root + ".secret/e.txt", "hello from a hidden directory");
        QDir().mkpath(root + "sub/txtdir.txt");
        QDir().mkpath(root + ".hiddendir.txt");
        QFile::link(root + "sub", root + "linkdir");       // not entered
        QFile::link(root + "a.txt", root + "link.txt");    // a file: described by its target
    }
};

// Collects every report a search sends. hits() keeps only the hits and returns their full paths,
// directory plus name, sorted so cases can list them in any order.
struct SearchRun {
    std::vector<tupdateinfo> reports;
    QStringList hits() const
    {
        QStringList out;
        for (const auto& r : reports)
            if (r.isHit())
                out << r.directory + r.name;
        out.sort();
        return out;
    }
};

// FileSearch::run works on the calling thread and calls the callback for each report, so all
// reports are in place when it returns.
SearchRun runSearch(const tfilesearchsettings& s)
{
    SearchRun run;
    FileSearch fs(s, [&](const tupdateinfo& r) { run.reports.push_back(r); });
    fs.run();
    return run;
}

}  // namespace

TEST(FileSearchWalk, NamesTextFoldersAndHiddenEntries)
{
    Fixture f;
    const QString r = f.root;
    struct C {
        const char* what;
        const char* text;
        const char* pattern;
        bool caseSensitive, foldersOnly, subfolders;
        QStringList hits;
    } cases[] = {
        {"names only: empty files too, hidden files too, not inside hidden directories", "", "*.txt", false, false, true,
         {r + ".hidden.txt", r + "a.txt", r + "empty.txt", r + "link.txt", r + "sub/c.TXT", r + "sub/deeper/d.txt"}},
        {"without subfolders", "", "*.txt", false, false, false,
         {r + ".hidden.txt", r + "a.txt", r + "empty.txt", r + "link.txt"}},
        {"text: never in an empty file", "hello", "*.*", false, false, true,
         {r + ".hidden.txt", r + "a.txt", r + "b.dat", r + "link.txt", r + "sub/c.TXT"}},
        {"text, case sensitive", "HELLO", "*.*", true, false, true, {r + "sub/c.TXT"}},
        {"folders only ignores the text and skips hidden directories", "hello", "*.txt", false, true, true,
         {r + "sub/txtdir.txt"}},
        {"folders only, every name", "", "*", false, true, true,
         {r + "linkdir", r + "sub", r + "sub/deeper", r + "sub/txtdir.txt"}},
    };
    // In the expected lists, link.txt is a hit because a link to a file is treated as that file.
    // linkdir shows up only as a folder and nothing below it is listed. .secret and .hiddendir.txt
    // never appear, while hidden files at the top are found.
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        tfilesearchsettings s;
        s.text = QString::fromUtf8(c.text);
        s.startDir = f.tmp.path();   // without the trailing "/": it is added
        s.pattern = QString::fromUtf8(c.pattern);
        s.caseSensitive = c.caseSensitive;
        s.foldersOnly = c.foldersOnly;
        s.subfolders = c.subfolders;
        const SearchRun run = runSearch(s);
        EXPECT_EQ(run.hits(), c.hits);
        for (const auto& rep : run.reports) {
            // Every report's directory ends in a slash, and a folder hit carries size 0.
            EXPECT_TRUE(rep.directory.endsWith(QLatin1Char('/')));
            if (rep.isHit() && c.foldersOnly)
                EXPECT_EQ(rep.size, 0);
        }
    }
}

// A pattern with a path: a path that names an existing file searches that
// file alone (wherever it lies); any other path counts with its last
// component only.
TEST(FileSearchWalk, PatternWithAPath)
{
    // A second temporary directory holds a c.TXT that the walk from the fixture's root would never
    // reach on its own.
    Fixture f;
    const QString r = f.root;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + "/c.TXT";
    ASSERT_TRUE(writeFile(outside, "hello from outside"));
    struct C {
        const char* what;
        QString pattern;
        const char* text;
        bool foldersOnly;
        QStringList hits;
    } cases[] = {
        {"an existing file outside the start directory", outside, "", false, {outside}},
        {"the same with a text it holds", outside, "outside", false, {outside}},
        {"the same with a text it does not hold", outside, "nowhere", false, {}},
        {"the same, folders only", outside, "", true, {}},
        {"a file relative to the start directory", "sub/c.TXT", "", false, {r + "sub/c.TXT"}},
        {"an empty file named so is listed", r + "empty.txt", "", false, {r + "empty.txt"}},
        {"a path to no file: its last component", elsewhere.path() + "/gone/d.txt", "", false,
         {r + "sub/deeper/d.txt"}},
        {"a path to a directory: its last component", r + "sub/deeper", "", true, {r + "sub/deeper"}},
        {"a missing relative path with wildcards", "nowhere/*.TXT", "", false,
         {r + ".hidden.txt", r + "a.txt", r + "empty.txt", r + "link.txt", r + "sub/c.TXT", r + "sub/deeper/d.txt"}},
        {"a path ending in a slash: every name", r + "sub/", "upper", false, {r + "sub/c.TXT"}},
    };
    // A path to an existing file searches just that file, so with folders only set it finds
    // nothing. A path to nothing or to a directory keeps only its last component as the pattern,
    // and a trailing slash makes every name match.
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        tfilesearchsettings s;
        s.text = QString::fromUtf8(c.text);
        s.startDir = f.tmp.path();
        s.pattern = c.pattern;
        s.foldersOnly = c.foldersOnly;
        EXPECT_EQ(runSearch(s).hits(), c.hits);
    }
}

TEST(FileSearchWalk, HitsCarrySizeAndTimeAndLargeSizes)
{
    QTemporaryDir tmp;
    // small.bin is 5 bytes; huge.bin is grown with resize to 3 GiB plus 7 bytes, a size that needs
    // 64 bits.
    ASSERT_TRUE(writeFile(tmp.filePath("small.bin"), "12345"));
    QFile big(tmp.filePath("huge.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(3LL * 1024 * 1024 * 1024 + 7));   // sparse, 3 GB
    big.close();
    tfilesearchsettings s;
    s.startDir = tmp.path();
    s.pattern = "*.bin";
    const SearchRun run = runSearch(s);
    QMap<QString, qint64> sizes;
    for (const auto& r : run.reports)
        if (r.isHit()) {
            sizes[r.name] = r.size;
            // Both files were just written, so their modification times must lie within 120
            // seconds of now.
            EXPECT_LT(qAbs(r.modified.secsTo(QDateTime::currentDateTime())), 120);
        }
    EXPECT_EQ(sizes.value("small.bin"), 5);
    EXPECT_EQ(sizes.value("huge.bin"), 3LL * 1024 * 1024 * 1024 + 7);
}

TEST(FileSearchWalk, StatusEveryTenthDirectory)
{
    QTemporaryDir tmp;
    // 24 subdirectories plus the start directory make 25 visits, and nothing matches the pattern,
    // so only status reports arrive.
    for (int i = 0; i < 24; ++i)
        QDir().mkpath(tmp.filePath(QStringLiteral("d%1").arg(i)));
    tfilesearchsettings s;
    s.startDir = tmp.path();
    s.pattern = "nothing-matches";
    SearchRun run;
    FileSearch fs(s, [&](const tupdateinfo& r) { run.reports.push_back(r); });
    fs.run();
    EXPECT_EQ(fs.directoriesVisited(), 25);
    ASSERT_EQ(run.reports.size(), 2u);   // at the 10th and the 20th directory
    for (const auto& r : run.reports) {
        EXPECT_FALSE(r.isHit());
        // A status report is not a hit and has no name.
        EXPECT_TRUE(r.name.isEmpty());
    }
}

TEST(FileSearchWalk, StopDuringALongFileEndsAfterTheChunk)
{
    QTemporaryDir tmp;
    // 40 MB without the text except at its very end, then more files after it.
    QByteArray big = filler(40 * 1024 * 1024);
    big.append("needle");
    ASSERT_TRUE(writeFile(tmp.filePath("long.txt"), big));
    ASSERT_TRUE(writeFile(tmp.filePath("sub/other.txt"), "needle"));
    tfilesearchsettings s;
    s.startDir = tmp.path();
    s.text = "needle";
    int longReports = 0;   // the entry's own status, then one per chunk read
    int hits = 0;
    // The callback must call requestStop on the FileSearch, which does not exist yet when the
    // lambda is built, so it reaches it through this pointer, set right after construction.
    FileSearch* self = nullptr;
    FileSearch fs(s, [&](const tupdateinfo& r) {
        if (r.isHit())
            ++hits;
        else if (r.name == QLatin1String("long.txt") && ++longReports == 2)
            self->requestStop();   // during the first chunk's report
    });
    self = &fs;
    // The stop comes while the first chunk of long.txt is reported, so neither the needle at its
    // end nor sub/other.txt is reached.
    fs.run();
    EXPECT_EQ(longReports, 2);   // no chunk was read after the stop
    EXPECT_EQ(hits, 0);
    EXPECT_EQ(fs.directoriesVisited(), 1);   // no directory entered after the stop
}

TEST(SearchWorker, ReportsArriveSynchronouslyThenTheEnd)
{
    Fixture f;
    tfilesearchsettings s;
    s.startDir = f.tmp.path();
    s.pattern = "*.txt";
    // The worker runs the search on its own thread; the QPointer turns null once the worker object
    // is deleted, which the wait below takes as the sign it has finished.
    QPointer<tfsearch> worker = new tfsearch(s);
    worker->setStatusInterval(0);
    QStringList hits;
    bool ended = false;
    int reportsAfterEnd = 0;
    QObject receiver;
    // BlockingQueuedConnection runs the handler on the receiver's thread and holds the worker
    // until it returns, so each report is handled before searchEnded, which is queued later.
    QObject::connect(worker, &tfsearch::report, &receiver, [&](const tupdateinfo& r) {
        EXPECT_EQ(QThread::currentThread(), receiver.thread());
        if (ended)
            ++reportsAfterEnd;
        if (r.isHit())
            hits << r.name;
    }, Qt::BlockingQueuedConnection);
    QObject::connect(worker, &tfsearch::searchEnded, &receiver, [&](quintptr id) {
        EXPECT_NE(id, quintptr(0));
        ended = true;
    }, Qt::QueuedConnection);
    worker->start();
    ASSERT_TRUE(zx::test::waitUntil([&] { return ended && worker.isNull(); }, 10000));
    // No report may arrive after searchEnded.
    EXPECT_EQ(reportsAfterEnd, 0);
    hits.sort();
    // The worker finds the same six .txt names as FileSearch run directly, hidden file and link
    // included.
    EXPECT_EQ(hits, (QStringList{".hidden.txt", "a.txt", "c.TXT", "d.txt", "empty.txt", "link.txt"}));
}

// A stop asked for before run is kept, so run reports no hit among the 50 files.
TEST(SearchWorker, StopBeforeTheThreadRunsStillStops)
{
    QTemporaryDir tmp;
    for (int i = 0; i < 50; ++i)
        writeFile(tmp.filePath(QStringLiteral("d%1/f.txt").arg(i)), "x");
    tfilesearchsettings s;
    s.startDir = tmp.path();
    int hits = 0;
    FileSearch fs(s, [&](const tupdateinfo& r) { hits += r.isHit(); });
    fs.requestStop();
    fs.run();
    EXPECT_EQ(hits, 0);
}

// A text longer than one chunk (81,921 bytes and more) ends the search: it
// used to step back to the same chunk for ever.
TEST(FileContains, TextsLongerThanAChunkEnd)
{
    QTemporaryDir tmp;
    // Each length is past one chunk, one past two. The text is found where it is present, and a
    // file of filler alone makes the call return false.
    for (const int n : {kSearchChunk + 1, kSearchChunk + 2, 2 * kSearchChunk + 7}) {
        const QByteArray text(n, 'q');
        const QString path = tmp.filePath(QStringLiteral("f%1").arg(n));
        ASSERT_TRUE(writeFile(path, filler(3 * kSearchChunk) + text + "tail"));
        EXPECT_TRUE(filecontains(text, path, true, nullptr, {})) << n;
        const QString other = tmp.filePath(QStringLiteral("g%1").arg(n));
        ASSERT_TRUE(writeFile(other, filler(4 * kSearchChunk)));
        EXPECT_FALSE(filecontains(text, other, true, nullptr, {})) << n;
    }
}

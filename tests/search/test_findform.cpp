// The find files window, driven offscreen through its fields, buttons and keys.
#include "search/findlauncher.h"

#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace zx;
using zx::test::waitUntil;
using zx::test::writeFile;

namespace {

// Records every request the window makes of its host, so tests can check what was opened, located
// or asked for help without a real file manager behind it.
struct FakeFindHost : FindHost {
    QStringList opened;
    // Each pair is the folder and the bare file name, in that order, as the window passed them to
    // locate.
    QList<QPair<QString, QString>> located;
    QList<int> help;
    void openFile(const QString& p) override { opened << p; }
    void locate(const QString& d, const QString& n) override { located.append({d, n}); }
    void showHelp(int t) override { help << t; }
};

// launcher is built from host, ui and opts, and being declared after them it is destroyed before
// them; the temporary folder is declared first and so outlives everything that searches it.
struct FindWindowTest : ::testing::Test {
    QTemporaryDir disk;
    QString root;
    FakeFindHost host;
    test::ScriptedUserInterface ui;
    FindOptions opts;
    std::unique_ptr<FindFilesLauncher> launcher;

    // The five files give known answers: "hello" in readme.txt and data.bin, "Hello" only in
    // sub/deep.txt, none in notes.TXT or the empty sub/empty.txt.
    void SetUp() override
    {
        // The trailing slash lets the expected folder column be compared as root or root + "sub/".
        root = disk.path() + QLatin1Char('/');
        writeFile(root + "readme.txt", "hello world, hello");
        writeFile(root + "notes.TXT", QByteArray(100, 'x'));
        writeFile(root + "data.bin", QByteArray(20, 'y') + "hello");
        writeFile(root + "sub/deep.txt", "Hello again");
        writeFile(root + "sub/empty.txt", "");
        launcher = std::make_unique<FindFilesLauncher>(host, ui, opts);
    }
    // A test may already have closed or deleted the window, so only a window the launcher still
    // reports is deleted here.
    void TearDown() override
    {
        if (launcher->window())
            delete launcher->window();
    }

    // F opens the window on the temporary folder; tests that need Ctrl+F or a second window call
    // the launcher themselves.
    Tfilefindform* open() { return launcher->onKeyF(disk.path()); }

    // Types the fields, starts and waits for the end.
    void search(Tfilefindform* f, const QString& text, const QString& names)
    {
        // Setting the edit text, not the current index, makes the field hold exactly this text
        // even if the history has no such entry.
        f->edtString->setEditText(text);
        f->edtFiles->setEditText(names);
        QTest::mouseClick(f->startbutton, Qt::LeftButton);
        // A failing ASSERT here ends only this helper; the calling test goes on with its checks,
        // which then fail on the unfinished results.
        ASSERT_TRUE(waitUntil([&] { return !f->isRunning(); }, 10000));
    }

    // Reads the display text of column c row by row, as the grid shows it after sorting.
    static QStringList column(Tfilefindform* f, int c)
    {
        QStringList out;
        for (int r = 0; r < f->results()->rowCount(); ++r)
            out << f->results()->index(r, c).data().toString();
        return out;
    }
};

}  // namespace

// namePatternFrom keeps the text before a run of spaces and a parenthesised note, and trims
// trailing spaces; empty, blank and "(all)" all give "*.*", while single spaces inside a name and
// paths are kept.
TEST(FindWindowRules, NamePatternFromTheField)
{
    struct C { const char* field; const char* pattern; } cases[] = {
        {"*.txt  (text files)", "*.txt"}, {"*.htm*  (html files)", "*.htm*"}, {"", "*.*"},
        {"   ", "*.*"}, {"(all)", "*.*"}, {"report?.doc", "report?.doc"},
        {"/home/me/notes.txt", "/home/me/notes.txt"}, {"a b.txt   ", "a b.txt"},
        {"sub/*.txt  (text files)", "sub/*.txt"},
    };
    for (const C& c : cases)
        EXPECT_EQ(Tfilefindform::namePatternFrom(c.field), QString::fromUtf8(c.pattern)) << c.field;
}

// The history helper takes the list, the new item, the size limit and a flag; items go in front,
// the oldest is dropped at the limit, duplicates and blanks leave the list alone.
TEST(FindWindowRules, Histories)
{
    QStringList h{"a", "b"};
    Tfilefindform::addToHistory(h, "c", 3, false);
    EXPECT_EQ(h, (QStringList{"c", "a", "b"}));
    Tfilefindform::addToHistory(h, "d", 3, false);   // full: the last one goes
    EXPECT_EQ(h, (QStringList{"d", "c", "a"}));
    Tfilefindform::addToHistory(h, "c", 3, false);   // already there
    Tfilefindform::addToHistory(h, "  ", 3, false);  // blank
    EXPECT_EQ(h, (QStringList{"d", "c", "a"}));
    // With the flag set, the test expects "*.TXT" to count as already present because an existing
    // item contains it ignoring case; "*.md" is contained in nothing, so it goes in front.
    QStringList names{"*.txt  (text files)"};
    Tfilefindform::addToHistory(names, "*.TXT", 14, true);   // contained in an item
    EXPECT_EQ(names.size(), 1);
    Tfilefindform::addToHistory(names, "*.md", 14, true);
    EXPECT_EQ(names.first(), QStringLiteral("*.md"));
}

TEST_F(FindWindowTest, FreshWindow)
{
    Tfilefindform* f = open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Searching: ") + disk.path());
    EXPECT_EQ(f->edtFiles->currentText(), QStringLiteral("*.*  (all files)"));
    // The names field starts with seven preset patterns, "*.*  (all files)" being the one shown.
    EXPECT_EQ(f->edtFiles->count(), 7);
    EXPECT_TRUE(f->edtString->currentText().isEmpty());
    EXPECT_FALSE(f->cscb->isChecked());
    EXPECT_TRUE(f->sfcb->isChecked());
    // Before any search the grid holds one hint row whose first cell spans all four columns.
    EXPECT_EQ(f->results()->index(0, 0).data().toString(),
              QStringLiteral("To search, fill out items on the left (to search for file names only, leave "
                             "\"Text to find\" blank)."));
    EXPECT_EQ(f->sg->columnSpan(0, 0), 4);
    // Centred on the screen when no place was saved.
    const QRect scr = QGuiApplication::primaryScreen()->availableGeometry();
    // The tolerance of two pixels allows for rounding when the window's width is odd against the
    // screen's.
    EXPECT_LE(qAbs(f->geometry().center().x() - scr.center().x()), 2);
}

TEST_F(FindWindowTest, SavedPlaceIsKeptOnTheScreen)
{
    const QRect scr = QGuiApplication::primaryScreen()->availableGeometry();
    // With a width of 500 the window would reach 400 pixels past the right edge, so the left edge
    // is expected to move to 0.
    opts.ffleft = scr.width() - 100;   // reaches past the right edge: moves to 0
    opts.fftop = -20;                  // negative: 0
    opts.ffwidth = 500;
    // A height 300 pixels taller than the screen's usable area is expected to be cut to exactly
    // that area's height.
    opts.ffheight = scr.height() + 300;   // cut to the screen
    // Case sensitivity and recursion saved in the options set the two check boxes of a new window.
    opts.caseSensitive = true;
    opts.recursive = false;
    Tfilefindform* f = open();
    EXPECT_EQ(f->pos(), QPoint(0, 0));
    EXPECT_EQ(f->height(), scr.height());
    EXPECT_TRUE(f->cscb->isChecked());
    EXPECT_FALSE(f->sfcb->isChecked());
}

TEST_F(FindWindowTest, SearchFillsTheGridAndCounts)
{
    Tfilefindform* f = open();
    // Case-insensitive and recursive by default, "hello" matches readme.txt, data.bin and
    // sub/deep.txt, while notes.TXT holds only x and empty.txt nothing: three hits.
    search(f, "hello", "*.*  (all files)");
    EXPECT_EQ(f->lblCurrent->text(), QStringLiteral("- Search completed -"));
    EXPECT_EQ(f->startbutton->text(), QStringLiteral("&Start"));
    EXPECT_EQ(f->filesfoundlabel->text(), QStringLiteral("3 matching files found"));
    // Sorted by name at the end; folders end in "/".
    EXPECT_EQ(column(f, 0), (QStringList{"data.bin", "deep.txt", "readme.txt"}));
    // The second column is each hit's folder with a trailing slash, so deep.txt shows root +
    // "sub/".
    EXPECT_EQ(column(f, 1), (QStringList{root, root + "sub/", root}));
    EXPECT_EQ(f->sg->currentIndex().row(), 0);
    EXPECT_TRUE(f->Progress->isHidden());
    // Each column its share of the grid.
    const int w = f->sg->viewport()->width();
    // The folder column takes 42% of the viewport width, rounded; the size column is right-aligned
    // so the digits line up.
    EXPECT_EQ(f->sg->columnWidth(1), qRound(w * 0.42));
    EXPECT_EQ(f->results()->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));

    // Only the name is matched here; the singular "file" in the label follows from a count of one.
    search(f, "", "notes.txt");
    EXPECT_EQ(f->filesfoundlabel->text(), QStringLiteral("1 matching file found"));
    search(f, "absent text", "*.*");
    EXPECT_EQ(f->filesfoundlabel->text(), QStringLiteral("0 matching files found"));
    // With no hits the grid shows one message row again, and its first column then takes the whole
    // viewport width.
    EXPECT_EQ(f->sg->columnWidth(0), f->sg->viewport()->width());   // the first column spans the grid

    // Histories: the texts typed went in front.
    EXPECT_EQ(f->edtString->itemText(0), QStringLiteral("absent text"));
    EXPECT_EQ(f->edtString->itemText(1), QStringLiteral("hello"));
    EXPECT_EQ(f->edtFiles->itemText(0), QStringLiteral("notes.txt"));
}

TEST_F(FindWindowTest, PatternFromTheHistoryCaseAndFolderOptions)
{
    Tfilefindform* f = open();
    // Picking the preset from the list instead of typing it proves the note in parentheses is
    // stripped before matching.
    f->edtFiles->setCurrentIndex(f->edtFiles->findText("*.txt  (text files)"));
    QTest::mouseClick(f->startbutton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !f->isRunning(); }));
    // Without text every *.txt counts, notes.TXT included since names match ignoring case: readme,
    // notes, deep and empty make four.
    EXPECT_EQ(f->hitCount(), 4);   // empty files too when no text is given
    // Running a preset pattern must not add a copy to the names history, so the count stays at
    // seven.
    EXPECT_EQ(f->edtFiles->count(), 7);   // the history already held that pattern

    f->cscb->setChecked(true);
    // Case-sensitive, "Hello" matches only sub/deep.txt; readme.txt holds lower-case "hello"
    // alone.
    search(f, "Hello", "*.txt");
    EXPECT_EQ(column(f, 0), QStringList{"deep.txt"});
    f->sfcb->setChecked(false);
    // Case-sensitive and without subfolders, only readme.txt at the top holds "hello"; the
    // streamed state helps tell which option was lost if this fails.
    search(f, "hello", "*.txt");
    EXPECT_EQ(column(f, 0), QStringList{"readme.txt"}) << f->edtString->currentText().toStdString() << f->cscb->isChecked() << f->sfcb->isChecked() << f->edtFiles->currentText().toStdString();
    f->sfcb->setChecked(true);
    f->foldercb->setChecked(true);
    // With the folder option, the name pattern "s*" is expected to list the folder "sub" itself,
    // with a size of 0.
    search(f, "hello", "s*");
    EXPECT_EQ(column(f, 0), QStringList{"sub"});
    EXPECT_EQ(column(f, 2), QStringList{"0"});
}

TEST_F(FindWindowTest, ANamePatternInTheTextFieldAsksFirst)
{
    Tfilefindform* f = open();
    // The first confirmation is answered No: a name pattern typed into the text field then stops
    // the start, and the button keeps its Start caption.
    ui.expectConfirm(false);
    f->edtString->setEditText("*.txt");
    QTest::mouseClick(f->startbutton, Qt::LeftButton);
    EXPECT_FALSE(f->isRunning());
    EXPECT_TRUE(ui.shown("You should enter it in the SECOND edit box. Proceed (Y/N)?"));
    EXPECT_EQ(f->startbutton->text(), QStringLiteral("&Start"));

    // Answered Yes, the search goes on with "readme.*" as text; the log then holds both questions,
    // one per start.
    ui.expectConfirm(true);
    search(f, "readme.*", "*.*");
    EXPECT_EQ(ui.log().size(), 2);
    EXPECT_EQ(f->lblCurrent->text(), QStringLiteral("- Search completed -"));
}

TEST_F(FindWindowTest, SortingByClickingTheHeadings)
{
    // An English locale makes the size column group thousands with commas, which the expected
    // "1,500" needs; the C locale is set back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    writeFile(root + "Big.txt", QByteArray(1500, 'z'));
    Tfilefindform* f = open();
    f->sfcb->setChecked(false);
    // Without subfolders only the four top-level files match "*"; names are ordered ignoring case,
    // so "Big.txt" comes before "data.bin".
    search(f, "", "*");
    EXPECT_EQ(column(f, 0), (QStringList{"Big.txt", "data.bin", "notes.TXT", "readme.txt"}));   // no regard to case
    QHeaderView* h = f->sg->horizontalHeader();
    // A click five pixels inside the size heading sorts by it; sizes 18 (readme), 25 (20 bytes
    // plus "hello"), 100 and 1500 must order as numbers, not as text where "100" would precede
    // "18".
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(column(f, 2), (QStringList{"18", "25", "100", "1,500"}));   // numerically
    // A second click on the same heading reverses the order.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(column(f, 2), (QStringList{"1,500", "100", "25", "18"}));
    QLocale::setDefault(QLocale::c());
}

TEST_F(FindWindowTest, OpenLocateAndDoubleClick)
{
    Tfilefindform* f = open();
    // Of the .txt files only readme.txt and sub/deep.txt hold "hello", sorted with deep.txt first.
    search(f, "hello", "*.txt");
    ASSERT_EQ(f->hitCount(), 2);
    f->sg->setCurrentIndex(f->results()->index(0, 0));   // deep.txt
    // Open and Locate act on the current row, here deep.txt; Locate splits it into the folder
    // without its trailing slash and the bare name.
    f->Oen1Click();
    f->Locate1Click();
    EXPECT_EQ(host.opened, QStringList{root + "sub/deep.txt"});
    ASSERT_EQ(host.located.size(), 1);
    EXPECT_EQ(host.located[0].first, root + "sub");
    EXPECT_EQ(host.located[0].second, QStringLiteral("deep.txt"));

    // A double click opens only when single clicks do not.
    f->show();
    const QRect cell = f->sg->visualRect(f->results()->index(1, 0));
    QTest::mouseDClick(f->sg->viewport(), Qt::LeftButton, {}, cell.center());
    // With single clicks enabled a double click must not open anything, so only the earlier open
    // is recorded.
    EXPECT_EQ(host.opened.size(), 1);
    // The window reads the option at the time of the click, so changing opts now changes the next
    // double click on row 1, readme.txt.
    opts.singleClick = false;
    QTest::mouseDClick(f->sg->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(host.opened.last(), root + "readme.txt");
}

TEST_F(FindWindowTest, ThreeGigabyteFileShowsItsFullSize)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QFile big(root + "huge.iso");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 3LL keeps the product in long long; 3 * 1024^3 = 3,221,225,472 is above the 32-bit signed
    // limit of 2,147,483,647, so a size held in an int would show wrongly.
    ASSERT_TRUE(big.resize(3LL * 1024 * 1024 * 1024));
    big.close();
    Tfilefindform* f = open();
    search(f, "", "*.iso");
    EXPECT_EQ(column(f, 2), QStringList{"3,221,225,472"});
    QLocale::setDefault(QLocale::c());
}

TEST_F(FindWindowTest, StopAndCloseWhileSearching)
{
    // Enough files that the search is still going when Stop is pressed.
    for (int i = 0; i < 400; ++i)
        writeFile(root + QStringLiteral("many/d%1/f.txt").arg(i), QByteArray(300000, 'a'));
    Tfilefindform* f = open();
    // A short refresh interval keeps the label and progress updates frequent while the search
    // runs.
    f->setRefreshInterval(10);
    f->edtString->setEditText("needle-not-there");
    QTest::mouseClick(f->startbutton, Qt::LeftButton);
    EXPECT_TRUE(f->isRunning());
    EXPECT_EQ(f->startbutton->text(), QStringLiteral("&Stop"));
    EXPECT_EQ(f->lblCurrent->text(), QStringLiteral("Searching . . ."));
    // The same button now reads Stop; pressing it cancels, and the label reports the cancel
    // instead of completion.
    QTest::mouseClick(f->startbutton, Qt::LeftButton);   // "&Stop"
    ASSERT_TRUE(waitUntil([&] { return !f->isRunning(); }));
    EXPECT_EQ(f->lblCurrent->text(), QStringLiteral("- Search cancelled -"));

    // Closing during a search stops it; the window goes once the end arrives.
    f->edtString->setEditText("still not there");
    QTest::mouseClick(f->startbutton, Qt::LeftButton);
    EXPECT_TRUE(f->isRunning());
    // The QPointer turns null when the window is deleted, which is how the test sees the delayed
    // close finish.
    QPointer<Tfilefindform> watch = f;
    // The position set here, and the text typed, must reach the options when the window closes.
    f->move(33, 44);
    QTest::keyClick(f, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return watch.isNull(); }));
    EXPECT_EQ(launcher->window(), nullptr);
    EXPECT_EQ(opts.ffleft, 33);
    EXPECT_EQ(opts.fftop, 44);
    EXPECT_EQ(opts.textHistory.first(), QStringLiteral("still not there"));
}

TEST_F(FindWindowTest, OneWindowAndHistoriesFromOneWindowToTheNext)
{
    // Ctrl+F opens the window on the folder given.
    Tfilefindform* a = launcher->onCtrlF(QStringLiteral("/"));
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Searching: /"));
    // While a window exists, both Ctrl+F and F return it unchanged, even for another folder; it
    // keeps searching "/".
    EXPECT_EQ(launcher->onCtrlF(QStringLiteral("/")), a);    // the same window again
    EXPECT_EQ(launcher->onKeyF(disk.path()), a);
    EXPECT_EQ(a->startDirectory(), QStringLiteral("/"));

    a->sfcb->setChecked(false);
    search(a, "hello", "*.md");
    QTest::mouseClick(a->helpbutton, Qt::LeftButton);
    QTest::keyClick(a, Qt::Key_F1);
    // The Help button and F1 ask the host for the same help topic, once each.
    EXPECT_EQ(host.help, (QList<int>{4, 4}));
    QPointer<Tfilefindform> watch = a;
    QTest::mouseClick(a->closebutton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return watch.isNull(); }));
    // Closing stores the cleared "Search subfolders" box in the options.
    EXPECT_FALSE(opts.recursive);

    // The new window takes both histories from the options, yet its names field still starts on
    // the "all files" preset and its subfolder box follows the saved option.
    Tfilefindform* b = launcher->onKeyF(disk.path());
    EXPECT_EQ(b->startDirectory(), disk.path());
    EXPECT_EQ(b->edtString->itemText(0), QStringLiteral("hello"));
    EXPECT_EQ(b->edtFiles->itemText(0), QStringLiteral("*.md"));
    EXPECT_EQ(b->edtFiles->currentText(), QStringLiteral("*.*  (all files)"));
    EXPECT_FALSE(b->sfcb->isChecked());
    // Ctrl+F on a fresh window checks "Search subfolders".
    delete b;
    Tfilefindform* c = launcher->onCtrlF(root);
    EXPECT_TRUE(c->sfcb->isChecked());
}

// Enter in either field starts the search (the window's default button),
// typed as a keyboard sends it.
TEST_F(FindWindowTest, EnterStartsTheSearch)
{
    // Each pass opens and deletes its own window, so the second starts with the first's typed text
    // already in the history.
    for (const bool inNames : {false, true}) {
        SCOPED_TRACE(inNames ? "names field" : "text field");
        Tfilefindform* f = open();
        f->show();
        // The window must be active for focus and the synthetic keys to go to its widgets.
        QApplication::setActiveWindow(f);
        f->edtString->setFocus();
        // Selecting all first replaces whatever the field held with the typed text.
        f->edtString->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), "hello");
        if (inNames)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), inNames ? f->edtFiles : f->edtString);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Waiting on the label, not on isRunning, proves a search ran, since isRunning is also
        // false when none ever started.
        ASSERT_TRUE(waitUntil([&] { return f->lblCurrent->text() == QStringLiteral("- Search completed -"); }));
        EXPECT_EQ(f->hitCount(), 3);
        delete f;
    }
}

// A search stuck on a dead volume must not hold up the window's end: deleting
// the window returns while the worker still hangs, and the worker ends on its
// own once the volume answers. A later search works as before.
TEST_F(FindWindowTest, DeletingTheWindowWhileItsSearchHangsReturnsAtOnce)
{
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    std::atomic<bool> hanging{false};
    // The cap bounds the hook's wait, so a failing test cannot leave the worker blocked for ever.
    constexpr int kHangCapMs = 30000;   // the test releases the hang long before this
    // The hook blocks each directory read until release; hanging is atomic because it is set on
    // the worker's thread and read on the test's.
    setDirectoryReadHook([&](const QByteArray&) {
        std::unique_lock<std::mutex> lock(m);
        hanging = true;
        // The predicate form returns at once if released is already true, so later reads do not
        // block after release.
        cv.wait_for(lock, std::chrono::milliseconds(kHangCapMs), [&] { return released; });
        hanging = false;
    });
    // released is set under the mutex before the notify, so a waiting read cannot miss the change
    // between its check and its wait.
    auto release = [&] {
        {
            std::lock_guard<std::mutex> lock(m);
            released = true;
        }
        cv.notify_all();
    };

    Tfilefindform* f = open();
    f->edtString->setEditText("hello");
    QTest::mouseClick(f->startbutton, Qt::LeftButton);
    ASSERT_TRUE(f->isRunning());
    ASSERT_TRUE(waitUntil([&] { return hanging.load(); }));
    // Watching the worker by QPointer shows when that object is finally deleted, after the window
    // itself is gone.
    QPointer<tfsearch> worker = f->worker();
    ASSERT_FALSE(worker.isNull());

    QElapsedTimer clock;
    clock.start();
    delete f;
    const qint64 deleteMs = clock.elapsed();
    // Reading the flag right after the delete shows the worker was still blocked, so the delete
    // did not wait for it.
    const bool stillHanging = hanging.load();
    EXPECT_TRUE(stillHanging) << "the delete waited for the hung search";
    EXPECT_LT(deleteMs, 1000) << "deleting took " << deleteMs << " ms while the search hung";
    EXPECT_EQ(launcher->window(), nullptr);

    release();
    EXPECT_TRUE(waitUntil([&] { return worker.isNull(); }, 10000)) << "the worker did not end after the hang";
    // The hook captures locals of this test by reference, so it is cleared before they go away and
    // before the next search.
    setDirectoryReadHook({});

    Tfilefindform* g = open();
    search(g, "hello", "*.*");
    EXPECT_EQ(g->lblCurrent->text(), QStringLiteral("- Search completed -"));
    EXPECT_EQ(g->hitCount(), 3);
}

// The desktop's search tool is looked for off this thread: a look-up stuck on
// a hung PATH directory leaves the window free, and when it finds no tool
// this window opens as Ctrl+F opens it.
TEST_F(FindWindowTest, SystemSearchNeverWaitsForTheLookUp)
{
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    QString askedFor;
    launcher->setDesktopSearchStarter([&](const QString& dir) {
        std::unique_lock<std::mutex> lock(m);
        askedFor = dir;
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
        return false;   // no tool installed
    });
    QElapsedTimer clock;
    clock.start();
    // The second argument is expected to check "Search subfolders" on the window opened when no
    // tool starts.
    launcher->systemSearch(root, true);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(launcher->pendingSystemSearches(), 1);
    // Letting events run for a while shows no window appears while the look-up is still blocked.
    QTest::qWait(50);
    EXPECT_EQ(launcher->window(), nullptr);
    {
        std::lock_guard<std::mutex> lock(m);
        released = true;
    }
    cv.notify_all();
    ASSERT_TRUE(waitUntil([&] { return launcher->pendingSystemSearches() == 0; }));
    EXPECT_EQ(askedFor, root);
    ASSERT_NE(launcher->window(), nullptr);
    EXPECT_EQ(launcher->window()->startDirectory(), root);
    EXPECT_TRUE(launcher->window()->sfcb->isChecked());

    // A tool that started: no window of ours.
    delete launcher->window();
    // A starter that reports success means the desktop's own tool took over, so the launcher opens
    // no window.
    launcher->setDesktopSearchStarter([](const QString&) { return true; });
    launcher->systemSearch(root, false);
    ASSERT_TRUE(waitUntil([&] { return launcher->pendingSystemSearches() == 0; }));
    EXPECT_EQ(launcher->window(), nullptr);
}

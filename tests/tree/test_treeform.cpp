// The tree window, its initialisation dialog and its keys, driven offscreen.
#include "tree/treeform.h"
#include "tree/treeinit.h"
#include "tree/treescan.h"

#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <atomic>
#include <memory>
#include <mutex>
#include "platform/volumethreads.h"

using namespace zx;

namespace {

// Stands in for the panel side of the program: it hands the tree window the active directory and
// listed directories the test sets, and records each open, focus request, status text and help
// topic so the test can check what the window asked for.
struct FakeHost : TreeHost {
    QString active;
    QList<QPair<QString, bool>> opened;
    int focusCalls = 0;
    // Read by the refresh button: each entry is a directory and its entries, ".." included, as the
    // panels would list them.
    QList<ListedDirectory> listed;
    QStringList statusTexts;
    QList<int> helpTopics;

    QString activePanelDir() const override { return active; }
    void openDirectory(const QString& path, bool other) override { opened.append({path, other}); }
    void focusActivePanel() override { ++focusCalls; }
    QList<ListedDirectory> listedDirectories() const override { return listed; }
    void setStatusText(const QString& t) override { statusTexts << t; }
    void showHelp(int topic) override { helpTopics << topic; }
};

// Runs action on the modal window called `name` as soon as it is shown and
// active. A window that never comes fails the test and closes whatever is
// modal.
void whenShown(const QString& name, std::function<void(QWidget*)> action)
{
    // Timer and counter live on the heap because the lambda keeps running after whenShown returns,
    // inside the modal loop of the call the test makes next; both are freed once the window is
    // found or the wait ends.
    auto* t = new QTimer;
    auto* waited = new int(0);
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [=] {
        // Runs while the test's own call, such as showdirectorytree, sits in its modal loop, so
        // this sees the dialog that call opened.
        QWidget* w = QApplication::activeModalWidget();
        // Focus checks need the window active, as a user's is; a loaded
        // machine can show it a moment before it becomes so.
        if (w && w->objectName() == name && w->isVisible() && !w->isActiveWindow())
            w->activateWindow();
        // The timer is stopped and the counter freed before action runs, so action may itself
        // register another whenShown for a window it is about to open; deleteLater is used because
        // this is the timer's own slot.
        if (w && w->objectName() == name && w->isVisible() && w->isActiveWindow()) {
            t->stop();
            t->deleteLater();
            delete waited;
            action(w);
            return;
        }
        // waited grows by the interval on each tick, so after about 500 ticks (over 5000) it gives
        // up, however long the ticks really took.
        if ((*waited += 10) > 5000) {
            t->stop();
            t->deleteLater();
            delete waited;
            ADD_FAILURE() << "window never shown: " << name.toStdString();
            // Rejecting the modal dialog makes the blocked exec return, so the test reports its
            // failure instead of hanging.
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
        }
    });
    t->start();
}

template <typename T>
T* child(QWidget* w, const char* name)
{
    // A missing child adds a failure naming it but still returns null to the caller.
    T* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// A small directory tree on disk, the volume "A" rooted at it, and a window.
struct TreeWindowTest : ::testing::Test {
    // The directories to scan and the cache file sit in separate temporary folders.
    QTemporaryDir disk;
    QTemporaryDir data;
    QString root;
    QString dat;
    DirectoryTree tree;
    FakeHost host;
    test::ScriptedUserInterface ui;
    std::unique_ptr<TTreeForm> form;

    void SetUp() override
    {
        // root ends with a slash, as a volume root line of the cache does; expected paths are
        // built as root plus a relative name.
        root = disk.path() + QLatin1Char('/');
        // Six paths give eight folders under root (alpha, beta, gamma, docs twice, unique1, go1,
        // go2), so a full scan yields nine nodes with root.
        for (const char* d : {"alpha/docs", "beta/docs", "beta/unique1", "gamma", "gamma/go1", "gamma/go2"})
            QDir().mkpath(root + QLatin1String(d));
        dat = data.filePath(QStringLiteral("zxtree.dat"));
        form = std::make_unique<TTreeForm>(tree, host, ui, dat);
        // Replaces the real volumes with one fixed volume "A" at root, so the initialisation
        // dialog proposes "A" and a scan of it reads only the temporary folder.
        form->setVolumeProvider([this] {
            platform::Volume v;
            v.letter = QLatin1Char('A');
            v.root = root;
            v.type = platform::DriveType::Fixed;
            return QList<platform::Volume>{v};
        });
        // The tree window selects the active panel's directory when it opens, so gamma is current
        // unless a test changes this.
        host.active = root + QStringLiteral("gamma");
    }

    void scanNow()
    {
        // Writes the cache straight from root and has the form read it, skipping the dialog; the
        // ASSERT only leaves this helper, not the test.
        ASSERT_TRUE(writeTreeFile(dat, {root}).ok);
        form->load_dat_file();
    }

    void setJump(bool on)
    {
        // Options are copied, changed and set back as a whole.
        TreeOptions o = form->options();
        o.jumpOnMatch = on;
        form->setOptions(o);
    }
};

}  // namespace

// Escape in the dialog cancels it: no tree window, focus returned to the panel once, shownThisRun
// left false and no cache file written.
TEST_F(TreeWindowTest, WithoutCacheCancellingInitialisationReturnsToThePanel)
{
    bool sawInit = false;
    whenShown(QStringLiteral("InitTree"), [&](QWidget* w) {
        sawInit = true;
        auto* init = static_cast<TInitTree*>(w);
        EXPECT_EQ(init->windowTitle(), QStringLiteral("Initialize the directory tree"));
        EXPECT_EQ(init->DriveEdit->text(), QStringLiteral("A"));   // the fixed volumes
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(form->showdirectorytree(false));
    EXPECT_TRUE(sawInit);
    EXPECT_EQ(host.focusCalls, 1);
    EXPECT_FALSE(form->options().shownThisRun);
    EXPECT_FALSE(QFile::exists(dat));
}

TEST_F(TreeWindowTest, InitialisingWithNoLettersDoesNotScan)
{
    whenShown(QStringLiteral("InitTree"), [&](QWidget* w) {
        auto* edit = child<QLineEdit>(w, "DriveEdit");
        edit->clear();
        // None of these characters is a letter from A to Z, so Initialize has nothing to scan and
        // the tree window never opens.
        QTest::keyClicks(edit, "1-;");   // nothing from A to Z
        QTest::mouseClick(child<QPushButton>(w, "InitializeButton"), Qt::LeftButton);
    });
    EXPECT_FALSE(form->showdirectorytree(false));
    EXPECT_FALSE(QFile::exists(dat));
    EXPECT_TRUE(host.opened.isEmpty());
}

TEST_F(TreeWindowTest, FirstUseScansThenJumpsOnAnExactMatch)
{
    whenShown(QStringLiteral("InitTree"), [&](QWidget* w) {
        auto* edit = child<QLineEdit>(w, "DriveEdit");
        edit->clear();
        // "A7" is what the field shows, but the scanDrives saved afterwards is "A".
        QTest::keyClicks(edit, "a7");   // shown in upper case; only letters are kept
        EXPECT_EQ(edit->text(), QStringLiteral("A7"));
        // Registered before the click below because that click starts the scan and then opens the
        // tree window; this watcher must already be polling by then.
        whenShown(QStringLiteral("TreeForm"), [&](QWidget* tw) {
            EXPECT_EQ(tw->windowTitle(), QStringLiteral("Select a directory"));
            // The active panel's directory is selected in the tree.
            auto* view = child<QTreeView>(tw, "TView");
            EXPECT_EQ(view->currentIndex().data().toString(), QStringLiteral("gamma"));
            EXPECT_TRUE(form->jumpcheckbox->isChecked());
            // Only unique1 starts with "uni", and jump is checked, so the single match opens at
            // once without pressing Enter.
            QTest::keyClicks(child<QLineEdit>(tw, "Edit1"), "uni");
        });
        QTest::mouseClick(child<QPushButton>(w, "InitializeButton"), Qt::LeftButton);
    });
    // The true passed here comes back as the second member of the open record, false in the tests
    // that pass false.
    EXPECT_TRUE(form->showdirectorytree(true));
    EXPECT_EQ(form->options().scanDrives, QStringLiteral("A"));
    EXPECT_TRUE(QFile::exists(dat));
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened[0].first, root + QStringLiteral("beta/unique1"));
    EXPECT_TRUE(host.opened[0].second);   // Ctrl+N: the other panel
    EXPECT_TRUE(form->options().shownThisRun);
    // Nine is root plus the eight folders made in SetUp.
    EXPECT_EQ(tree.nodeCount(), 9);
}

TEST_F(TreeWindowTest, IncrementalSearchListKeysAndEnter)
{
    scanNow();
    setJump(true);
    whenShown(QStringLiteral("TreeForm"), [&](QWidget* tw) {
        auto* edit = form->Edit1;
        auto* list = form->FoundListBox;
        // Both docs folders match regardless of case; the texts are sorted before comparing so the
        // check does not depend on the order the scan met them.
        QTest::keyClicks(edit, "DOC");   // two matches: no jump, both listed, the first selected
        ASSERT_EQ(list->count(), 2);
        QStringList texts{list->item(0)->text(), list->item(1)->text()};
        texts.sort();
        EXPECT_EQ(texts, (QStringList{root + "alpha/docs", root + "beta/docs"}));
        // Both matches are named "docs", so only the name of the selected node can be checked.
        EXPECT_EQ(form->TView->currentIndex().data().toString(), QStringLiteral("docs"));

        edit->clear();
        EXPECT_EQ(list->count(), 0);   // an empty text finds nothing
        // Matching is by name prefix: gamma, go1 and go2 start with "g"; beta does not.
        QTest::keyClicks(edit, "g");   // gamma, go1, go2
        EXPECT_EQ(list->count(), 3);
        // Down from the field moves focus into the list at its first row.
        QTest::keyClick(edit, Qt::Key_Down);
        EXPECT_TRUE(list->hasFocus());
        EXPECT_EQ(list->currentRow(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Up);
        EXPECT_TRUE(list->hasFocus());
        // Up from row 0 is the only way back to the field; Up from row 1 stays in the list.
        QTest::keyClick(list, Qt::Key_Up);   // up from the first item: back to the search field
        EXPECT_TRUE(edit->hasFocus());
        // Down, Down lands on row 1; which folder that is depends on search order, hence the
        // prefix-only check after the window closes.
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        const QString expected = list->currentItem()->text();
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(form->chosenDirectory(), expected);
    });
    EXPECT_TRUE(form->showdirectorytree(false));
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_FALSE(host.opened[0].second);
    EXPECT_TRUE(host.opened[0].first.startsWith(root + "g"));
}

// 1200 names dir0000 to dir1199 (padded to four digits) plus eleven0 to eleven10.
TEST(TreeWindow, FoundListCapAndNoSelectionAboveTen)
{
    DirectoryTree tree;
    FakeHost host;
    test::ScriptedUserInterface ui;
    QTemporaryDir data;
    const QString dat = data.filePath("zxtree.dat");
    auto r = tree.appendNode(DirectoryTree::kNone, "/");
    for (int i = 0; i < 1200; ++i)
        tree.appendNode(r, QStringLiteral("dir%1").arg(i, 4, 10, QLatin1Char('0')));
    for (int i = 0; i < 11; ++i)
        tree.appendNode(r, QStringLiteral("eleven%1").arg(i));
    tree.writeTo(dat);
    TTreeForm form(tree, host, ui, dat);
    whenShown(QStringLiteral("TreeForm"), [&](QWidget*) {
        const QModelIndex before = form.TView->currentIndex();
        // All 1200 match "dir", but the list stops at 1001 entries.
        QTest::keyClicks(form.Edit1, "dir");
        EXPECT_EQ(form.FoundListBox->count(), 1001);
        // "dir0" matches dir0000 to dir0999, exactly 1000, under the cap.
        QTest::keyClicks(form.Edit1, "0");
        EXPECT_EQ(form.FoundListBox->count(), 1000);
        // setText replaces the whole text in one change instead of editing the previous search.
        form.Edit1->setText("eleven");
        EXPECT_EQ(form.FoundListBox->count(), 11);
        // Eleven matches is more than ten, so the tree's selection stays where it was.
        EXPECT_EQ(form.TView->currentIndex(), before);   // more than 10: nothing selected
        // Two matches, at most ten, so the first is selected in the tree.
        form.Edit1->setText("eleven1");                  // eleven1 and eleven10
        EXPECT_EQ(form.TView->currentIndex().data().toString(), QStringLiteral("eleven1"));
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    // Escape closes with no choice: false, one focus call and an empty chosen directory.
    EXPECT_FALSE(form.showdirectorytree(false));
    EXPECT_EQ(host.focusCalls, 1);
    EXPECT_TRUE(form.chosenDirectory().isEmpty());
}

TEST_F(TreeWindowTest, OkEnterInTreeCancelAndARemovedDirectory)
{
    scanNow();
    setJump(false);
    // Enter in the tree takes the selected node.
    whenShown(QStringLiteral("TreeForm"), [&](QWidget*) {
        // Focus goes to the tree first so Return acts on its current node, gamma, the active
        // panel's directory.
        form->TView->setFocus();
        QTest::keyClick(form->TView, Qt::Key_Return);
    });
    EXPECT_TRUE(form->showdirectorytree(false));
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened.last().first, root + "gamma");

    // "&Cancel" opens nothing.
    whenShown(QStringLiteral("TreeForm"), [&](QWidget*) {
        // Cancel returns false and the open count stays at one.
        QTest::mouseClick(form->QuitButton, Qt::LeftButton);
    });
    EXPECT_FALSE(form->showdirectorytree(false));
    EXPECT_EQ(host.opened.size(), 1);

    // A directory removed from the disk after the scan.
    QDir(root + "alpha").removeRecursively();
    host.active = root + "alpha/docs";
    whenShown(QStringLiteral("TreeForm"), [&](QWidget*) {
        EXPECT_EQ(form->TView->currentIndex().data().toString(), QStringLiteral("docs"));
        QTest::mouseClick(form->OkButton, Qt::LeftButton);
    });
    EXPECT_FALSE(form->showdirectorytree(false));
    EXPECT_EQ(ui.messages(), QStringList{"Directory not found"});
    EXPECT_EQ(host.opened.size(), 1);
}

// "ScanDrives" names a letter that has no volume: its line is written, and
// choosing it says the directory is not there.
TEST_F(TreeWindowTest, ALetterWithoutAVolumeIsWrittenAndCannotBeOpened)
{
    whenShown(QStringLiteral("InitTree"), [&](QWidget* w) {
        auto* edit = child<QLineEdit>(w, "DriveEdit");
        edit->clear();
        QTest::keyClicks(edit, "ZA");
        QTest::mouseClick(child<QPushButton>(w, "InitializeButton"), Qt::LeftButton);
    });
    // doinitform runs only the dialog and the scan, without showing the tree window.
    ASSERT_TRUE(form->doinitform());
    EXPECT_EQ(form->options().scanDrives, QStringLiteral("ZA"));
    const QByteArray bytes = test::readFile(dat);
    // The letter without a volume is written as a bare "Z:/" line, ahead of the volume's root
    // line.
    EXPECT_TRUE(bytes.startsWith(QByteArray("Z:/\r\n" + root.toUtf8() + "\r\n"))) << bytes.left(80).toStdString();
    // Ten is the volume's nine nodes plus the "Z:/" line, which has no children.
    EXPECT_EQ(tree.nodeCount(), 10);   // the volume's 9 and the letter's line
    // The missing volume produces no message during the scan.
    EXPECT_TRUE(ui.messages().isEmpty());

    const DirectoryTree::NodeId z = tree.findintree(QStringLiteral("Z:/"));
    ASSERT_NE(z, DirectoryTree::kNone);
    EXPECT_TRUE(tree.children(z).empty());
    // An active path of "Z:/" selects that line; OK then finds no directory there.
    host.active = QStringLiteral("Z:/");   // selects that line when the window opens
    whenShown(QStringLiteral("TreeForm"), [&](QWidget*) {
        EXPECT_EQ(form->TView->currentIndex().data().toString(), QStringLiteral("Z:/"));
        QTest::mouseClick(form->OkButton, Qt::LeftButton);
    });
    EXPECT_FALSE(form->showdirectorytree(false));
    EXPECT_EQ(ui.messages(), QStringList{"Directory not found"});
    EXPECT_TRUE(host.opened.isEmpty());
}

// Whether the chosen directory is there is asked on its volume's thread: a
// volume that hangs gives "Directory not found" after a short wait, and the
// window does not freeze with it.
TEST_F(TreeWindowTest, AHungVolumeDoesNotFreezeTheChoice)
{
    scanNow();
    setJump(false);
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    const QString hung = root + QStringLiteral("gamma");
    // Blocks every disk call for gamma for up to 30 s until released; calls for other paths pass
    // at once.
    platform::setDiskCallGate([&](const QString& path) {
        if (path != hung)
            return;
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
    });
    // With a 300 ms limit the existence check gives up and reports "Directory not found"; the
    // elapsed bound shows the window did not wait out the 30 s.
    form->setDiskWaitMs(300);
    whenShown(QStringLiteral("TreeForm"), [&](QWidget*) { QTest::mouseClick(form->OkButton, Qt::LeftButton); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(form->showdirectorytree(false));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(ui.messages(), QStringList{"Directory not found"});
    EXPECT_TRUE(host.opened.isEmpty());

    // The volume answers again.
    {
        // released is set under the mutex before notifying so the blocked thread sees it when it
        // wakes.
        std::lock_guard<std::mutex> lock(m);
        released = true;
    }
    cv.notify_all();
    // With the volume answering, a 5000 ms limit lets the second OK open gamma.
    form->setDiskWaitMs(5000);
    whenShown(QStringLiteral("TreeForm"), [&](QWidget*) { QTest::mouseClick(form->OkButton, Qt::LeftButton); });
    EXPECT_TRUE(form->showdirectorytree(false));
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened.first().first, hung);
    // The gate refers to this test's locals, so it is cleared before they go.
    platform::setDiskCallGate({});
}

TEST_F(TreeWindowTest, RefreshAddsListedDirectoriesWhoseParentIsKnown)
{
    scanNow();
    // These folders appear on disk after the scan; only refresh can add them.
    QDir().mkpath(root + "gamma/new1");
    QDir().mkpath(root + "delta/sub");
    QDir().mkpath(root + "x/y/z");
    host.listed = {{root + "gamma", {"..", "go1", "new1"}},
                   {root + "delta", {"..", "sub"}},          // unknown, but its parent is known
                   {root + "x/y", {"..", "z"}}};              // its parent is unknown too
    // Refresh's message is recorded by the scripted interface, then Escape closes the window.
    whenShown(QStringLiteral("TreeForm"), [&](QWidget*) {
        QTest::mouseClick(form->RefreshButton, Qt::LeftButton);
        QTest::keyClick(form.get(), Qt::Key_Escape);
    });
    form->showdirectorytree(false);
    EXPECT_EQ(ui.messages(), QStringList{"Currently listed directories have been refreshed"});
    EXPECT_NE(tree.findintree(root + "gamma/new1"), DirectoryTree::kNone);
    EXPECT_NE(tree.findintree(root + "delta/sub"), DirectoryTree::kNone);
    // x/y is listed, but its parent x is unknown to the tree, so neither it nor z is added.
    EXPECT_EQ(tree.findintree(root + "x/y"), DirectoryTree::kNone);
    EXPECT_EQ(tree.findintree(root + "x/y/z"), DirectoryTree::kNone);
    EXPECT_TRUE(tree.isDirty());
    // Twelve is the nine scanned nodes plus new1, delta and delta/sub; ".." and the known go1 add
    // nothing.
    EXPECT_EQ(tree.nodeCount(), 12);
}

TEST_F(TreeWindowTest, ShrinkGrowAndTheSavedPlace)
{
    scanNow();
    int grownShows = 0;
    whenShown(QStringLiteral("TreeForm"), [&](QWidget* tw) {
        // Shrink hides the tree, sets a height of 295 and the title "Directory search", relabels
        // the button "&Grow" and saves treeSize at once.
        QTest::mouseClick(form->SizeButton, Qt::LeftButton);   // "Sh&rink"
        EXPECT_TRUE(form->isShrunk());
        EXPECT_EQ(tw->windowTitle(), QStringLiteral("Directory search"));
        EXPECT_EQ(tw->height(), 295);
        EXPECT_FALSE(form->TView->isVisible());
        EXPECT_EQ(form->SizeButton->text(), QStringLiteral("&Grow"));
        EXPECT_TRUE(form->options().treeSize);
        // Registered before Grow because growing shows the window again; grownShows confirms it
        // happened once.
        whenShown(QStringLiteral("TreeForm"), [&](QWidget* again) {
            ++grownShows;
            EXPECT_FALSE(form->isShrunk());
            EXPECT_EQ(again->windowTitle(), QStringLiteral("Select a directory"));
            EXPECT_TRUE(form->TView->isVisible());
            // The place where the window is closed is what ends up in treeLeft and treeTop.
            again->move(120, 90);
            QTest::keyClick(again, Qt::Key_Escape);
        });
        QTest::mouseClick(form->SizeButton, Qt::LeftButton);   // "&Grow"
    });
    EXPECT_FALSE(form->showdirectorytree(false));
    EXPECT_EQ(grownShows, 1);
    EXPECT_FALSE(form->options().treeSize);
    EXPECT_EQ(form->options().treeLeft, 120);
    EXPECT_EQ(form->options().treeTop, 90);

    // TreeSize on: the window opens shrunk, at the saved place.
    TreeOptions o = form->options();
    // With treeSize saved, the window opens shrunk at 120, 90 with the search field focused;
    // jumpOnMatch false shows as an unchecked box.
    o.treeSize = true;
    o.jumpOnMatch = false;
    form->setOptions(o);
    whenShown(QStringLiteral("TreeForm"), [&](QWidget* tw) {
        EXPECT_TRUE(form->isShrunk());
        EXPECT_EQ(tw->pos(), QPoint(120, 90));
        EXPECT_TRUE(form->Edit1->hasFocus());
        EXPECT_FALSE(form->jumpcheckbox->isChecked());
        // The box checked here is stored into the options when the window closes.
        form->jumpcheckbox->setChecked(true);
        QTest::keyClick(tw, Qt::Key_Escape);
    });
    form->showdirectorytree(false);
    EXPECT_TRUE(form->options().jumpOnMatch);   // the check box is kept on closing
}

TEST_F(TreeWindowTest, AnEmptyTreeClosesItself)
{
    // An empty cache file leaves an empty tree; the window does not open, returns false and gives
    // focus back once.
    ASSERT_TRUE(test::writeFile(dat, ""));
    form->load_dat_file();
    EXPECT_FALSE(form->showdirectorytree(false));
    EXPECT_EQ(host.focusCalls, 1);
}

// A damaged cache offers a new scan (a restart would find the same file);
// declined, the names read before the damage stay.
TEST_F(TreeWindowTest, MalformedCacheKeepsWhatWasRead)
{
    // The third line jumps two levels, so loading stops there with root and alpha read and beta
    // never reached.
    ASSERT_TRUE(test::writeFile(dat, (root + "\r\n alpha\r\n   deep\r\n beta\r\n").toUtf8()));
    // Declines the rescan offered for the damaged file.
    ui.expectConfirm(false);
    form->load_dat_file();
    // No answer left means exactly the one question was asked.
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_TRUE(ui.shown(QStringLiteral("Initialize the directory tree now?")));
    EXPECT_TRUE(ui.messages().isEmpty());
    // The loading text is shown and then cleared with an empty status.
    EXPECT_EQ(host.statusTexts, (QStringList{"Loading directory tree data . . .", ""}));
    EXPECT_EQ(tree.nodeCount(), 2);
}

// A cache of random bytes (one 30 MB line) shows no garbage as folder names.
TEST_F(TreeWindowTest, RandomBytesAreNeverShownAsNames)
{
    // A linear congruential generator seeded with 12345 fills 30 MB with the top byte of each
    // state; every '\n' is replaced so the file is one line.
    QByteArray junk(30 * 1024 * 1024, Qt::Uninitialized);
    quint32 x = 12345;
    for (char& c : junk) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
        if (c == '\n')
            c = 'n';
    }
    ASSERT_TRUE(test::writeFile(dat, junk));
    ui.expectConfirm(false);
    form->load_dat_file();
    EXPECT_TRUE(ui.shown(QStringLiteral("Initialize the directory tree now?")));
    // None of the bytes ends up as a node.
    EXPECT_EQ(tree.nodeCount(), 0);
}

TEST_F(TreeWindowTest, ButtonsHelpExpandCollapseAndReinitialise)
{
    scanNow();
    whenShown(QStringLiteral("TreeForm"), [&](QWidget*) {
        QTest::mouseClick(form->HelpButton, Qt::LeftButton);
        QTest::mouseClick(form->ExpandButton, Qt::LeftButton);
        // Row 1 under the root is beta, the tree being sorted as alpha, beta, gamma.
        const QModelIndex beta = form->TView->model()->index(1, 0, form->TView->model()->index(0, 0, {}));
        EXPECT_EQ(beta.data().toString(), QStringLiteral("beta"));
        EXPECT_TRUE(form->TView->isExpanded(beta));
        QTest::mouseClick(form->CollapseButton, Qt::LeftButton);
        EXPECT_FALSE(form->TView->isExpanded(beta));
        // "&Initialize" re-reads the disk.
        QDir().mkpath(root + "epsilon");
        whenShown(QStringLiteral("InitTree"), [&](QWidget* w) {
            QTest::mouseClick(child<QPushButton>(w, "InitializeButton"), Qt::LeftButton);
        });
        QTest::mouseClick(form->InitButton, Qt::LeftButton);
        EXPECT_NE(tree.findintree(root + "epsilon"), DirectoryTree::kNone);
        // The tree window stays open after re-initialising.
        EXPECT_TRUE(form->SizeButton->isVisible());
        QTest::keyClick(form.get(), Qt::Key_Escape);
    });
    form->showdirectorytree(false);
    // Help asked the host for topic 1 once.
    EXPECT_EQ(host.helpTopics, QList<int>{1});
}

// A scan whose volume does not answer: the window says it waits, Escape
// stops it, the tree and the cache file stay as they were, and the scan's
// thread, when the volume answers at last, leaves the file alone.
TEST_F(TreeWindowTest, EscapeStopsAScanThatHangs)
{
    scanNow();
    const QByteArray before = test::readFile(dat);
    ASSERT_FALSE(before.isEmpty());
    const int nodes = tree.nodeCount();

    // Shared ownership keeps the gate alive for the scanner's thread, which is still blocked after
    // initializetree returns.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        std::atomic<bool> entered{false};
        std::atomic<bool> sawCancel{false};
        std::atomic<bool> finished{false};
    };
    auto gate = std::make_shared<Gate>();
    // After 100 ms without progress the window shows that it is waiting for the disk.
    form->setStallMs(100);
    // Blocks for up to 30 s until opened, then records whether the cancel flag was set and reports
    // a cancelled scan.
    form->setScanner([gate](const QString&, const QStringList&, const TreeScanProgress&,
                            const std::atomic<bool>* cancel) {
        gate->entered = true;
        std::unique_lock<std::mutex> lock(gate->m);
        gate->cv.wait_for(lock, std::chrono::seconds(30), [&] { return gate->open; });
        gate->sawCancel = cancel && cancel->load();
        gate->finished = true;
        TreeScanResult r;
        r.cancelled = true;
        return r;
    });
    TreeOptions o = form->options();
    // Names the volume to scan so initializetree goes straight to scanning.
    o.scanDrives = QStringLiteral("A");
    form->setOptions(o);

    // Keys other than Escape wait; Escape once the window says it waits.
    QString shownWhileWaiting;
    QTimer poll;
    // Polls every 20 ms while initializetree runs its own loop; once the label says Waiting it
    // sends a key that must be ignored, then Escape.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (form->ActionLabel->text().startsWith(QLatin1String("Waiting"))) {
            poll.stop();
            shownWhileWaiting = form->ActionLabel->text();
            QTest::keyClick(form.get(), Qt::Key_A);
            QTest::keyClick(form.get(), Qt::Key_Escape);
        }
    });
    poll.start(20);
    QElapsedTimer clock;
    clock.start();
    form->initializetree();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(shownWhileWaiting, QStringLiteral("Waiting for the disk (Esc stops)"));
    EXPECT_TRUE(gate->entered);
    // The scanner had not returned, so Escape alone ended the wait.
    EXPECT_FALSE(gate->finished) << "the scan ended by itself, Escape was not needed";
    // Tree, cache file and messages are unchanged, and the waiting text is cleared.
    EXPECT_EQ(tree.nodeCount(), nodes);
    EXPECT_EQ(test::readFile(dat), before);
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_TRUE(form->ActionLabel->text().isEmpty());

    {
        std::lock_guard<std::mutex> lock(gate->m);
        // Opening the gate lets the abandoned scanner return; it must see cancel set.
        gate->open = true;
    }
    gate->cv.notify_all();
    EXPECT_TRUE(test::waitUntil([&] { return gate->finished.load(); }));
    EXPECT_TRUE(gate->sawCancel);
}

// A scan that could not write the cache file says so; the old tree stays.
TEST_F(TreeWindowTest, AScanThatCannotWriteTheFileSaysSo)
{
    scanNow();
    const int nodes = tree.nodeCount();
    form->setScanner([](const QString&, const QStringList&, const TreeScanProgress&, const std::atomic<bool>*) {
        TreeScanResult r;
        r.error = QStringLiteral("No space left on device");
        return r;
    });
    TreeOptions o = form->options();
    o.scanDrives = QStringLiteral("A");
    form->setOptions(o);
    form->initializetree();
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Cannot write ") + dat + QStringLiteral(": No space left on device")});
    EXPECT_EQ(tree.nodeCount(), nodes);
}

// At start-up the cache file is read on a thread of its own: the window's
// thread goes on answering (a key sent meanwhile is typed) while the read is
// held; the changes the file operations report meanwhile are made once the
// tree is in; the tree window waits for the load.
TEST_F(TreeWindowTest, TheCacheLoadsOffTheWindowsThreadKeepingChangesMadeMeanwhile)
{
    // Writes a cache of the nine scanned nodes for the background load to read.
    ASSERT_TRUE(writeTreeFile(dat, {root}).ok);
    std::atomic<bool> held{false}, release{false};
    // Holds only disk calls on the cache file: it flags that the read began, then spins until
    // released.
    platform::setDiskCallGate([&, path = dat](const QString& p) {
        if (p != path)
            return;
        held.store(true);
        while (!release.load())
            QThread::msleep(5);
    });
    // Releases the read and clears the gate however the test ends, including an ASSERT returning
    // early, so the loader thread does not spin forever.
    struct Ungate {
        std::atomic<bool>& release;
        ~Ungate()
        {
            release.store(true);
            platform::setDiskCallGate({});
        }
    } ungate{release};

    form->loadInBackground();
    ASSERT_TRUE(test::waitUntil([&] { return held.load(); }));
    // While held, the form reports loading, the tree is still empty and the loading status is
    // shown.
    EXPECT_TRUE(form->loading());
    EXPECT_EQ(tree.nodeCount(), 0);
    EXPECT_EQ(host.statusTexts, QStringList{"Loading directory tree data . . ."});

    QLineEdit edit;
    edit.show();
    edit.setFocus();
    // A key posted to a line edit is typed while the load is held, showing the window's thread
    // still runs events.
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q")));
    ASSERT_TRUE(test::waitUntil([&] { return edit.text() == QLatin1String("q"); }));

    // Reported while the file is read.
    QDir().mkpath(root + QStringLiteral("gamma/made"));
    // Changes reported during the load leave the empty tree untouched; they are kept and applied
    // once the file is in.
    tree.adddir(root + QStringLiteral("gamma"), QStringLiteral("made"));
    tree.removedir(root + QStringLiteral("beta"));
    tree.changename(root + QStringLiteral("alpha"), root + QStringLiteral("alpha2"));
    EXPECT_EQ(tree.nodeCount(), 0);

    release.store(true);
    ASSERT_TRUE(test::waitUntil([&] { return !form->loading(); }));
    // After the load the scanned nodes are there with the reported changes applied: made added,
    // beta and its subtree gone, alpha renamed with its docs; the tree is dirty as it now differs
    // from the file.
    EXPECT_NE(tree.findintree(root + QStringLiteral("gamma/go1")), DirectoryTree::kNone);
    EXPECT_NE(tree.findintree(root + QStringLiteral("gamma/made")), DirectoryTree::kNone);
    EXPECT_EQ(tree.findintree(root + QStringLiteral("beta")), DirectoryTree::kNone);
    EXPECT_EQ(tree.findintree(root + QStringLiteral("beta/docs")), DirectoryTree::kNone);
    EXPECT_EQ(tree.findintree(root + QStringLiteral("alpha")), DirectoryTree::kNone);
    EXPECT_NE(tree.findintree(root + QStringLiteral("alpha2/docs")), DirectoryTree::kNone);
    EXPECT_TRUE(tree.isDirty());
    EXPECT_EQ(host.statusTexts, (QStringList{"Loading directory tree data . . .", ""}));
}

// Asked for while the load is held, the tree window waits for it and then
// shows the loaded tree (here: closed again at once by the test).
TEST_F(TreeWindowTest, TheTreeWindowWaitsForTheLoad)
{
    ASSERT_TRUE(writeTreeFile(dat, {root}).ok);
    std::atomic<bool> release{false};
    platform::setDiskCallGate([&, path = dat](const QString& p) {
        // Blocks the read of the cache file until released; other paths pass.
        while (p == path && !release.load())
            QThread::msleep(5);
    });
    form->loadInBackground();
    // Fires from the event loop that showdirectorytree runs while it waits for the load.
    QTimer::singleShot(100, [&] { release.store(true); });
    int seen = -1;
    QTimer closer;
    // Every 20 ms; once the form is visible it records the node count and rejects it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!form->isVisible())
            return;
        seen = tree.nodeCount();
        closer.stop();
        form->reject();
    });
    closer.start(20);
    form->showdirectorytree(false);
    platform::setDiskCallGate({});
    EXPECT_FALSE(form->loading());
    // More than five nodes shows the window opened only after the loaded tree was in.
    EXPECT_GT(seen, 5);
}

// The tree window's parts without the window: the roots a scan covers, the
// scan job's thread and stop, and the item model over a changing tree.
#include "tree/directorytree.h"
#include "tree/treemodel.h"
#include "tree/treescanjob.h"

#include <QAbstractItemModelTester>
#include <QThread>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

using zx::DirectoryTree;

// Each row is one letter string and the roots it must give. For "da", D maps to "/media/stick/"
// and the lower-case a maps to "/", so both roots appear in the letters' order. For "AE", E maps
// to the same "/" as A, so "/" appears once. A letter whose lookup gives an empty string, such as
// Q, becomes the line "Q:/". Characters that are not letters add nothing.
TEST(TreeScanRoots, LettersBecomeRootsInOrderOnceEach)
{
    // The lookup gives a volume's root for A, D and E, and an empty QString for any other letter.
    const auto rootOf = [](QChar c) -> QString {
        if (c == QLatin1Char('A'))
            return QStringLiteral("/");
        if (c == QLatin1Char('D'))
            return QStringLiteral("/media/stick/");
        if (c == QLatin1Char('E'))
            return QStringLiteral("/");   // the same volume under a second letter
        return {};
    };
    const struct {
        const char* letters;
        QStringList roots;
    } cases[] = {
        {"", {}},
        {"A", {"/"}},
        {"da", {"/media/stick/", "/"}},              // lower case counts, order kept
        {"AE", {"/"}},                               // one volume, one root
        {"AQ", {"/", "Q:/"}},                        // no volume now: a line of its own
        {"A1-D", {"/", "/media/stick/"}},            // not letters: ignored
        {"QQ", {"Q:/"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zx::treeScanRoots(QString::fromLatin1(c.letters), rootOf), c.roots) << c.letters;
}

// Checks that the job runs the scanner on another thread, forwards its progress counts to count(),
// passes the cancel flag through, and keeps the scanner's result.
TEST(TreeScanJob, RunsOnItsOwnThreadAndCarriesCountResultAndStop)
{
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> release{false};
    std::thread::id scanThread;
    // The scanner records its thread and reports 10 and then 20. It then spins until release is
    // set, so the job cannot be done while the test checks done() and calls cancel(). Its result
    // copies the number of roots into directories and the path into error, so the test can see
    // what start() handed over.
    const auto scanner = [&](const QString& path, const QStringList& roots, const zx::TreeScanProgress& progress,
                             const std::atomic<bool>* cancel) {
        scanThread = std::this_thread::get_id();
        progress(10);
        progress(20);
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawCancel = cancel && cancel->load();
        zx::TreeScanResult r;
        r.ok = !sawCancel;
        r.cancelled = sawCancel;
        r.directories = roots.size();
        r.error = path;
        return r;
    };

    auto job = zx::TreeScanJob::start(scanner, QStringLiteral("/x/zxtree.dat"), {"/", "Q:/"});
    // Waiting for 20, the last reported value, shows that both progress calls reached the job. If
    // they never arrive, this loop never ends.
    while (job->count() != 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(job->done());   // still waiting on its volume
    // Cancel is set before release, so the scanner reads a set flag once its wait loop ends.
    job->cancel();
    release = true;
    while (!job->done())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // scanThread is written by the scanner before it returns. It is read only after done() turns
    // true.
    EXPECT_NE(scanThread, std::this_thread::get_id());
    EXPECT_TRUE(sawCancel.load());
    EXPECT_TRUE(job->result().cancelled);
    EXPECT_EQ(job->result().directories, 2);
    EXPECT_EQ(job->result().error, QStringLiteral("/x/zxtree.dat"));
}

TEST(DirTreeModel, StaysConsistentAsTheTreeChanges)
{
    DirectoryTree t;
    const auto root = t.appendNode(DirectoryTree::kNone, QStringLiteral("/"));
    const auto home = t.appendNode(root, QStringLiteral("home"));
    t.appendNode(home, QStringLiteral("ann"));
    t.appendNode(home, QStringLiteral("Bob"));
    t.appendNode(root, QStringLiteral("tmp"));
    t.appendNode(DirectoryTree::kNone, QStringLiteral("Q:/"));

    zx::DirTreeModel model(t);
    // In Fatal mode the tester checks the model's rules on every change signal and aborts at the
    // first one broken.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // The two top-level nodes are "/" and "Q:/".
    ASSERT_EQ(model.rowCount({}), 2);
    const QModelIndex homeIndex = model.indexOf(home);
    ASSERT_TRUE(homeIndex.isValid());
    EXPECT_EQ(model.nodeOf(homeIndex), home);
    EXPECT_EQ(model.rowCount(homeIndex), 2);
    // "Bob" is at row 1 under home, after "ann".
    EXPECT_EQ(model.data(model.index(1, 0, homeIndex), Qt::DisplayRole).toString(), QStringLiteral("Bob"));
    EXPECT_EQ(model.parent(homeIndex), model.indexOf(root));
    EXPECT_FALSE(model.hasChildren(model.index(0, 0, homeIndex)));
    // home has two children, so row 2 is out of range. The model has a single column, so column 1
    // gives an invalid index.
    EXPECT_FALSE(model.index(2, 0, homeIndex).isValid());
    EXPECT_FALSE(model.index(0, 1, homeIndex).isValid());

    // Changes of the tree reach the views through reset(); a removed node
    // has no index any more.
    ASSERT_TRUE(t.adddir(QStringLiteral("/home/ann/src")));
    ASSERT_TRUE(t.removedir(QStringLiteral("/tmp")));
    // The tree changed without telling the model, so reset() must come before any new index is
    // used.
    model.reset();
    // With tmp removed, only home is left under the root.
    EXPECT_EQ(model.rowCount(model.indexOf(root)), 1);
    const auto src = t.findintree(QStringLiteral("/home/ann/src"));
    ASSERT_NE(src, DirectoryTree::kNone);
    const QModelIndex srcIndex = model.indexOf(src);
    EXPECT_EQ(model.data(srcIndex, Qt::DisplayRole).toString(), QStringLiteral("src"));
    // Going up twice from src passes through ann and lands on home.
    EXPECT_EQ(model.nodeOf(model.parent(model.parent(srcIndex))), home);
    // No node was ever created with id 99.
    EXPECT_FALSE(model.indexOf(DirectoryTree::NodeId(99)).isValid());
}

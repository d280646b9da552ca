// Directories shown from their names first: the facts read later complete
// the panel to exactly what a full listing gives, keeping tags, the current
// entry and changes applied meanwhile; the window answers keys before the
// facts come.
#include "mainform/listing.h"
#include "mainform/mainwindow.h"
#include "mainform/paneldelta.h"
#include "mainform/panelview.h"
#include "platform/dirlist.h"
#include "platform/paths.h"
#include "platform/volumethreads.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zx;
using zx::test::waitUntil;
using zx::test::writeFile;

namespace {

QString describe(const Entry& e)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(e.name(), e.realName())
        .arg(e.size)
        .arg(e.lastwrite)
        .arg(e.attr)
        .arg(e.isdir)
        .arg(int(e.typebitmap))
        .arg(e.detailsKnown);
}

QStringList describeAll(const QVector<Entry>& v)
{
    QStringList out;
    for (const Entry& e : v)
        out << describe(e);
    return out;
}

// A directory with files of different sizes and times, directories, links
// to a directory and to nothing, hidden names and a read-only file.
// The directory sits in a private parent, so that its ".." (whose time is
// the parent's) does not change while other tests make files in /tmp.
struct Tree {
    QTemporaryDir tmp;
    QString dir() const { return tmp.path() + QStringLiteral("/d"); }
    QString path(const QString& n) const { return dir() + QLatin1Char('/') + n; }
    Tree()
    {
        QDir().mkpath(dir());
        for (int i = 0; i < 40; ++i) {
            const QString n = QStringLiteral("File_%1.txt").arg((i * 17) % 40, 2, 10, QLatin1Char('0'));
            writeFile(path(n), QByteArray(i * 3, 'x'));
            const struct timespec ts[2] = {{1000000 + i * 60, 0}, {1000000 + i * 60, 0}};
            utimensat(AT_FDCWD, QFile::encodeName(path(n)).constData(), ts, 0);
        }
        for (const char* d : {"zdir", "Adir", ".hiddendir"})
            QDir().mkpath(path(QLatin1String(d)));
        writeFile(path(QStringLiteral(".hidden")), "hh");
        writeFile(path(QStringLiteral("ReadOnly.doc")), "r");
        chmod(QFile::encodeName(path(QStringLiteral("ReadOnly.doc"))).constData(), 0444);
        symlink("zdir", QFile::encodeName(path(QStringLiteral("linkdir"))).constData());
        symlink("nowhere", QFile::encodeName(path(QStringLiteral("dangling"))).constData());
        // Names that are not ASCII: Latin-1 text, other text, bytes that are not UTF-8.
        writeFile(path(QStringLiteral("Ünïcode.txt")), "u");
        writeFile(path(QStringLiteral("Ελληνικά.doc")), "g");
        QDir().mkpath(path(QStringLiteral("Ördner")));
        const int fd = ::open(QByteArray(QFile::encodeName(dir()) + "/bad\xff.exe").constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    // QDir cannot name the file that is not UTF-8; the bytes can.
    ~Tree() { std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(tmp.path()).toStdString())); }
};

int indexOf(const PanelModel& m, const QString& real)
{
    for (int i = 0; i < m.count(); ++i)
        if (m.entries[i].real == real)
            return i;
    return -1;
}

}  // namespace

// A panel painted from names (the rows firstRow.. with their facts) and
// completed later ends with exactly the entries a full listing gives, in
// every combination of options, with changes made on disk in between
// applied as deltas first; tags and the current entry stay.
TEST(NamesFirst, CompletedListingEqualsAFullListing)
{
    struct Case {
        const char* what;
        bool showCase, showHidden, nameOrder;
        int firstRow, rows;
        bool deltaBefore;   // a file created, one deleted and one grown before the facts come
    };
    const Case cases[] = {
        {"plain, first rows", true, true, true, 0, 10, false},
        {"lower case, hidden left out", false, false, true, 0, 10, false},
        {"rows in the middle", true, true, true, 20, 8, false},
        {"directory order", true, true, false, 5, 5, false},
        {"no rows first", true, true, true, 0, 0, false},
        {"delta before the facts", true, true, true, 0, 10, true},
        {"delta before the facts, lower case", false, true, true, 3, 4, true},
    };
    for (const Case& c : cases) {
        Tree t;
        ListOptions opt;
        opt.showCase = c.showCase;
        opt.showHidden = c.showHidden;
        opt.nameOrder = c.nameOrder;
        opt.namesFirstFrom = 0;
        opt.firstRow = c.firstRow;
        opt.rows = c.rows;
        Listing names = listDirectory(t.dir(), opt);
        ASSERT_EQ(names.error, 0) << c.what;
        ASSERT_FALSE(names.missingDetails.empty()) << c.what;
        // The rows asked for have their facts, the others do not yet; every
        // directory is among the directories.
        for (int i = 0; i < names.entries.size(); ++i) {
            const bool inRows = i >= c.firstRow && i < c.firstRow + c.rows;
            EXPECT_EQ(names.entries[i].detailsKnown,
                      inRows || names.entries[i].realName() == QLatin1String("linkdir") ||
                          names.entries[i].realName() == QLatin1String("dangling"))
                << c.what << " " << names.entries[i].realName().toStdString();
            EXPECT_EQ(names.entries[i].isdir, i < names.dircount) << c.what;
        }

        PanelModel m;
        m.entries = std::move(names.entries);
        m.st.dircount = names.dircount;
        m.st.sortkind = c.nameOrder ? 0 : 4;
        platform::FactsToRead facts = std::move(names.missingDetails);
        // The user's place and tags while the facts are read.
        const int tagA = indexOf(m, QStringLiteral("File_30.txt"));
        const int tagB = indexOf(m, QStringLiteral("File_05.txt"));
        ASSERT_GE(tagA, 0);
        ASSERT_GE(tagB, 0);
        m.toggleTag(tagA);
        m.toggleTag(tagB);
        m.current = indexOf(m, QStringLiteral("File_12.txt"));
        m.top = 3;

        if (c.deltaBefore) {
            writeFile(t.path(QStringLiteral("File_99.txt")), "new");
            QFile::remove(t.path(QStringLiteral("File_30.txt")));
            writeFile(t.path(QStringLiteral("File_05.txt")), QByteArray(500, 'y'));
            const QStringList changed = {QStringLiteral("File_99.txt"), QStringLiteral("File_30.txt"),
                                         QStringLiteral("File_05.txt")};
            if (c.nameOrder)
                applyDelta(m, readDeltaFacts(t.dir(), changed), opt);
        }
        ASSERT_EQ(readMissingDetails(t.dir(), facts), 0) << c.what;
        applyDetails(m, facts);

        ListOptions full = opt;
        full.namesFirstFrom = -1;
        const Listing whole = listDirectory(t.dir(), full);
        if (c.deltaBefore && !c.nameOrder)
            continue;   // directory order is never patched by deltas: a re-list follows
        EXPECT_EQ(describeAll(m.entries), describeAll(whole.entries)) << c.what;
        EXPECT_EQ(m.st.dircount, whole.dircount) << c.what;
        EXPECT_EQ(m.entries[m.current].realName(), QStringLiteral("File_12.txt")) << c.what;
        EXPECT_EQ(m.top, 3) << c.what;
        QStringList tagged;
        for (const Entry& e : std::as_const(m.entries))
            if (e.tagged)
                tagged << e.realName();
        tagged.sort();
        EXPECT_EQ(tagged, c.deltaBefore ? QStringList{QStringLiteral("File_05.txt")}
                                        : QStringList({QStringLiteral("File_05.txt"), QStringLiteral("File_30.txt")}))
            << c.what;
    }
}

// A directory small enough is read whole at once; names first is for large ones.
TEST(NamesFirst, SmallDirectoriesAreReadWhole)
{
    Tree t;
    ListOptions opt;
    opt.namesFirstFrom = 1000;
    const Listing l = listDirectory(t.dir(), opt);
    EXPECT_TRUE(l.missingDetails.empty());
    ListOptions full;
    EXPECT_EQ(describeAll(l.entries), describeAll(listDirectory(t.dir(), full).entries));
}

// The window, offscreen, keys as the keyboard sends them: while the facts of
// a directory are held back, the panel moves, tags and enters directories;
// when they come, the tags and the current entry stay and the sizes are
// right; facts of a directory the panel has left are not applied.
TEST(NamesFirst, KeysWorkBeforeTheFactsCome)
{
    QTemporaryDir tmp;
    const QString big = tmp.path() + QStringLiteral("/big");
    QDir().mkpath(big + QStringLiteral("/sub"));
    writeFile(big + QStringLiteral("/sub/inside.txt"), "in");
    for (int i = 0; i < 80; ++i)
        writeFile(big + QStringLiteral("/f%1.dat").arg(i, 3, 10, QLatin1Char('0')), QByteArray(i + 1, 'z'));

    auto hold = std::make_shared<std::atomic<bool>>(true);
    const QString prefix = big + QLatin1Char('/');
    platform::setDiskCallGate([hold, prefix](const QString& path) {
        while (hold->load() && path.startsWith(prefix))
            QThread::msleep(5);
    });
    struct Ungate {
        std::shared_ptr<std::atomic<bool>> hold;
        ~Ungate()
        {
            hold->store(false);
            platform::setDiskCallGate({});
        }
    } ungate{hold};

    Settings settings;
    test::ScriptedUserInterface ui;
    MainWindowOptions opt;
    opt.startdir = tmp.path();
    opt.portablemode = true;
    opt.namesFirstFrom = 0;
    opt.openFile = [](const QString&, const QString&, QString*) { return true; };
    MainWindow w(settings, ui, opt);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    auto target = [&w]() -> QWidget* {
        QWidget* f = QApplication::focusWidget();
        return f ? f : w.getlistbox(w.activepanel());
    };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(target(), k, m); };
    ASSERT_TRUE(waitUntil([&] { return !w.listingPending(1) && w.model(1).st.dir == tmp.path(); }));
    ASSERT_TRUE(waitUntil([&] { return !w.detailsPending(1); }));

    // Enter "big": the names come, the facts are held back.
    PanelModel& m = w.model(1);
    m.current = m.myindexof(QStringLiteral("big"), false);
    ASSERT_GE(m.current, 0);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return m.st.dir == big && !w.listingPending(1); }));
    ASSERT_TRUE(w.detailsPending(1));
    ASSERT_EQ(m.count(), 82);   // "..", "sub" and 80 files
    const int visible = m.visiblerows;
    ASSERT_LT(visible + 1, m.count());
    EXPECT_TRUE(m.entries[2].detailsKnown);
    EXPECT_FALSE(m.entries[m.count() - 1].detailsKnown);

    // Moving, tagging and jumping work now.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(m.entries[m.current].realName(), QStringLiteral("f000.dat"));
    key(Qt::Key_Space);   // tags f000.dat and moves down
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(m.current, m.count() - 1);
    key(Qt::Key_Space);   // tags the last file, whose facts are not read yet
    EXPECT_EQ(m.numtagged(), 2);
    key(Qt::Key_Up);
    const QString currentBefore = m.entries[m.current].realName();
    const int topBefore = m.top;

    // The facts come: tags, current entry and scroll position stay.
    hold->store(false);
    ASSERT_TRUE(waitUntil([&] { return !w.detailsPending(1); }));
    EXPECT_EQ(m.entries[m.current].realName(), currentBefore);
    EXPECT_EQ(m.top, topBefore);
    QStringList tagged;
    for (const Entry& e : std::as_const(m.entries)) {
        EXPECT_TRUE(e.detailsKnown) << e.realName().toStdString();
        if (e.tagged)
            tagged << e.realName();
    }
    EXPECT_EQ(tagged, (QStringList{QStringLiteral("f000.dat"), QStringLiteral("f079.dat")}));
    EXPECT_EQ(m.entries[m.count() - 1].size, 80);

    // Enter before the facts: the panel goes into "sub" (once the part of
    // the facts being read is done); the facts of "big" are not applied there.
    hold->store(true);
    key(Qt::Key_R, Qt::ControlModifier);   // re-list: facts held again
    ASSERT_TRUE(waitUntil([&] { return !w.listingPending(1) && w.detailsPending(1); }));
    m.current = m.myindexof(QStringLiteral("sub"), false);
    key(Qt::Key_Return);
    hold->store(false);
    ASSERT_TRUE(waitUntil([&] { return m.st.dir == big + QStringLiteral("/sub") && !w.listingPending(1); }));
    ASSERT_TRUE(waitUntil([&] { return !w.detailsPending(1); }));
    QTest::qWait(50);
    QStringList shown;
    for (const Entry& e : std::as_const(m.entries))
        shown << e.realName() + QLatin1Char(':') + QString::number(e.size);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("..:0"), QStringLiteral("inside.txt:2")}));
}

// Drag and drop without windows: the paths a drag offers, the URL lists in
// both directions (checked against gio), the clipboard texts, where a drop
// lands, and the drop menu's choices carried out by the real copy and move
// commands.
#include "fileops/dragdrop.h"

#include "fakepropshost.h"
#include "platform/filenames.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QDir>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zx;
using namespace zx::test;

namespace {

PanelEntry entry(const char* name, bool isdir = false, bool tagged = false)
{
    PanelEntry e;
    e.name = QString::fromUtf8(name);
    e.isdir = isdir;
    e.tagged = tagged;
    if (isdir)
        e.attr = AttrDirectory;
    return e;
}

}  // namespace

TEST(DragOut, OffersTaggedEntriesElseTheCurrentOne)
{
    const QList<PanelEntry> plain = {entry("..", true), entry("sub", true), entry("a"), entry("b")};
    EXPECT_EQ(dragPaths(QStringLiteral("/d"), plain, 2), QStringList{QStringLiteral("/d/a")});
    EXPECT_EQ(dragPaths(QStringLiteral("/"), plain, 1), QStringList{QStringLiteral("/sub")});
    EXPECT_TRUE(dragPaths(QStringLiteral("/d"), plain, 0).isEmpty());   // ".." is never dragged
    EXPECT_TRUE(dragPaths(QString(), plain, 2).isEmpty());

    const QList<PanelEntry> tagged = {entry("..", true), entry("sub", true, true), entry("a"), entry("b", false, true)};
    // In list order; the current entry does not count unless tagged.
    EXPECT_EQ(dragPaths(QStringLiteral("/d/"), tagged, 2), (QStringList{QStringLiteral("/d/sub"), QStringLiteral("/d/b")}));
}

TEST(DragOut, UrlListsKeepEveryNameByteForByte)
{
    const QStringList paths = {
        QStringLiteral("/tmp/with space/a#b%c?d.txt"),
        QStringLiteral("/tmp/Grüße/Ärger.TXT"),
        platform::decodeFileName(QByteArray("/tmp/latin1-\xE9t\xE9")),   // not UTF-8
        QStringLiteral("/"),
    };
    std::unique_ptr<QMimeData> data(mimeDataForPaths(paths));
    ASSERT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
    EXPECT_TRUE(list.contains("file:///tmp/with%20space/a%23b%25c%3Fd.txt")) << list.constData();
    EXPECT_TRUE(list.contains("file:///tmp/latin1-%E9t%E9")) << list.constData();
    EXPECT_EQ(pathsFromMimeData(data.get()), paths);
    EXPECT_TRUE(data->text().contains(QStringLiteral("/tmp/Grüße/Ärger.TXT")));
}

TEST(DropIn, TakesTheLocalFilesOfAnotherProgramsList)
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"),
                 "# a comment line\r\nfile:///home/u/My%20File.txt\r\nhttps://example.invalid/x\r\n"
                 "file://localhost/etc/hosts\r\n");
    EXPECT_EQ(pathsFromMimeData(&data),
              (QStringList{QStringLiteral("/home/u/My File.txt"), QStringLiteral("/etc/hosts")}));

    QMimeData text;
    text.setText(QStringLiteral("/etc/hosts"));   // plain text is no file list
    EXPECT_TRUE(pathsFromMimeData(&text).isEmpty());
}

TEST(DragOut, GioFindsTheFilesOfOurUrls)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed";
    QTemporaryDir tmp;
    const QStringList names = {QStringLiteral("plain.txt"), QStringLiteral("with space #1%.txt"),
                               QStringLiteral("Grüße.txt"),
                               platform::decodeFileName(QByteArray("latin1-\xE9t\xE9.txt"))};
    QStringList paths;
    for (const QString& n : names) {
        const QString p = tmp.path() + QLatin1Char('/') + n;
        // Made from the name's bytes (QFile would store the escaped bytes as UTF-8).
        const int fd = ::open(platform::encodeFileName(p).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << n.toStdString();
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        paths << p;
    }
    std::unique_ptr<QMimeData> data(mimeDataForPaths(paths));
    for (const QUrl& u : data->urls()) {
        QProcess p;
        p.start(gio, {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::size"),
                      QString::fromLatin1(u.toEncoded())});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << u.toEncoded().constData() << p.readAllStandardError().constData();
        EXPECT_TRUE(p.readAllStandardOutput().contains("standard::size: 1")) << u.toEncoded().constData();
    }
}

TEST(Clipboard, Texts)
{
    EXPECT_EQ(filePathText(QStringLiteral("/d/my file"), false), QStringLiteral("/d/my file"));
    EXPECT_EQ(filePathText(QStringLiteral("/d/my file"), true), QStringLiteral("\"/d/my file\""));

    const QList<PanelEntry> none = {entry("..", true), entry("Sub", true), entry("a.TXT"), entry("b")};
    EXPECT_EQ(fileNamesText(none, 2), QStringLiteral("a.TXT"));   // no line break after a single name
    const QList<PanelEntry> tagged = {entry("..", true), entry("Sub", true, true), entry("a.TXT"), entry("b", false, true)};
    EXPECT_EQ(fileNamesText(tagged, 2), QStringLiteral("Sub\nb\n"));
}

TEST(DropTargetOf, RowsAndRefusals)
{
    const QList<PanelEntry> rows = {entry("..", true), entry("sub", true), entry("f.txt")};
    const QStringList one = {QStringLiteral("/src/x")};
    const struct {
        const char* what;
        QString dir;
        int row;
        QStringList paths;
        QString dest;
        QString refusal;
    } cases[] = {
        {"directory row", QStringLiteral("/p"), 1, one, QStringLiteral("/p/sub"), {}},
        {"file row", QStringLiteral("/p"), 2, one, QStringLiteral("/p"), {}},
        {"below the rows", QStringLiteral("/p"), 3, one, QStringLiteral("/p"), {}},
        {"scroll bar", QStringLiteral("/p"), -1, one, QStringLiteral("/p"), {}},
        {"root directory row", QStringLiteral("/"), 1, one, QStringLiteral("/sub"), {}},
        {"the .. row", QStringLiteral("/p"), 0, one, {}, QStringLiteral("Cannot drop here")},
        {"no directory", QString(), 2, one, {}, QStringLiteral("Cannot drop here.\r\rList a directory here first.")},
        {"a dropped ..", QStringLiteral("/p"), 2, {QStringLiteral("/src/..")}, {},
         QStringLiteral("Cannot copy or move this (navigational) entry")},
        {"a name ending in two dots is a name", QStringLiteral("/p"), 2, {QStringLiteral("/src/x..")},
         QStringLiteral("/p"), {}},
        {"a .. among others", QStringLiteral("/p"), 2, {QStringLiteral("/src/.."), QStringLiteral("/src/y")},
         QStringLiteral("/p"), {}},
    };
    for (const auto& c : cases) {
        const DropTarget t = droptarget(c.dir, rows, c.row, c.paths);
        EXPECT_EQ(t.destDir, c.dest) << c.what;
        EXPECT_EQ(t.refusal, c.refusal) << c.what;
    }
}

// --- The drop menu, carried out --------------------------------------------------

class Drops : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString left, middle;
    FakePropsHost host;
    ScriptedUserInterface ui;
    std::unique_ptr<DropController> drops;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        left = tmp.filePath(QStringLiteral("left"));
        middle = tmp.filePath(QStringLiteral("middle"));
        ASSERT_TRUE(writeFile(left + QStringLiteral("/a.txt"), "aaa"));
        ASSERT_TRUE(writeFile(left + QStringLiteral("/b.txt"), "bb"));
        ASSERT_TRUE(writeFile(left + QStringLiteral("/dir/inner"), "i"));
        ASSERT_TRUE(QDir().mkpath(middle + QStringLiteral("/sub")));
        ASSERT_TRUE(writeFile(middle + QStringLiteral("/m.txt"), "m"));
        host.ui = &ui;
        host.list(1, left);
        host.list(2, middle);
        host.active = 1;
        drops = std::make_unique<DropController>(host, ui);
    }
    QString l(const char* n) const { return left + QLatin1Char('/') + QLatin1String(n); }
    QString m(const char* n) const { return middle + QLatin1Char('/') + QLatin1String(n); }
    int row(int panel, const char* name) const { return host.indexOf(panel, QLatin1String(name)); }
    void choose(DropChoice c)
    {
        ui.expectAsk(kAskDropMenu, [c](Question& q) {
            EXPECT_EQ(q.buttons, (QStringList{QStringLiteral("Copy"), QStringLiteral("Move"),
                                             QStringLiteral("Change to directory (Locate)"), QStringLiteral("Cancel")}));
            return int(c);
        });
    }
};

TEST_F(Drops, CopyOntoADirectoryRowCopiesIntoIt)
{
    choose(DropCopy);
    drops->DropFileTarget1Drop(2, row(2, "sub"), {l("a.txt"), l("dir")});
    EXPECT_EQ(readFile(m("sub/a.txt")), QByteArray("aaa"));
    EXPECT_EQ(readFile(m("sub/dir/inner")), QByteArray("i"));
    EXPECT_TRUE(QFileInfo::exists(l("a.txt")));
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(Drops, CopyOntoAFileRowOrBelowTheRowsCopiesIntoThePanelsDirectory)
{
    choose(DropCopy);
    drops->DropFileTarget1Drop(2, row(2, "m.txt"), {l("a.txt")});
    EXPECT_TRUE(QFileInfo::exists(m("a.txt")));
    choose(DropCopy);
    drops->DropFileTarget1Drop(2, int(host.entries(2).size()), {l("b.txt")});
    EXPECT_TRUE(QFileInfo::exists(m("b.txt")));
    EXPECT_FALSE(QFileInfo::exists(m("sub/a.txt")));
    // The middle panel shows them.
    EXPECT_GE(host.indexOf(2, QStringLiteral("a.txt")), 0);
    EXPECT_GE(host.indexOf(2, QStringLiteral("b.txt")), 0);
}

TEST_F(Drops, MoveMovesAndRelistsTheDestination)
{
    host.tag(1, QStringLiteral("a.txt"));
    host.tag(1, QStringLiteral("dir"));
    choose(DropMove);
    drops->DropFileTarget1Drop(2, int(host.entries(2).size()), {l("a.txt"), l("dir")});
    EXPECT_FALSE(QFileInfo::exists(l("a.txt")));
    EXPECT_FALSE(QFileInfo::exists(l("dir")));
    EXPECT_EQ(readFile(m("dir/inner")), QByteArray("i"));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("updatedrive 2")));
    EXPECT_GE(host.indexOf(2, QStringLiteral("dir")), 0);
}

TEST_F(Drops, OntoItsOwnDirectoryOrIntoItselfIsRefusedByTheEngine)
{
    const struct {
        const char* what;
        DropChoice choice;
        int panel;
        const char* row;   // null: below the rows
        QStringList paths;
        QString message;
    } cases[] = {
        {"copy onto own directory", DropCopy, 1, nullptr, {l("a.txt")}, QStringLiteral("Cannot copy file over itself")},
        {"move onto own directory", DropMove, 1, "b.txt", {l("a.txt")}, QStringLiteral("Cannot move file over itself")},
        {"copy a directory onto its own row", DropCopy, 1, "dir", {l("dir")},
         QStringLiteral("Cannot copy ") + l("dir") + QStringLiteral(" into itself")},
        {"move a directory onto its own row", DropMove, 1, "dir", {l("dir")},
         QStringLiteral("Cannot move ") + l("dir") + QStringLiteral(" into itself")},
    };
    for (const auto& c : cases) {
        ui.clear();
        choose(c.choice);
        const int r = c.row ? row(c.panel, c.row) : int(host.entries(c.panel).size());
        drops->DropFileTarget1Drop(c.panel, r, c.paths);
        EXPECT_TRUE(ui.messages().contains(c.message)) << c.what << ": " << ui.messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(readFile(l("a.txt")), QByteArray("aaa")) << c.what;
        EXPECT_EQ(readFile(l("dir/inner")), QByteArray("i")) << c.what;
        EXPECT_FALSE(QFileInfo::exists(l("dir/dir"))) << c.what;
    }
}

TEST_F(Drops, LocateListsTheDroppedFilesDirectoryWithTheFileCurrent)
{
    // A file from another program's folder, dropped on the middle panel.
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(writeFile(elsewhere + QStringLiteral("/found.txt"), "f"));
    choose(DropLocate);
    drops->DropFileTarget1Drop(2, 0 + 1, {elsewhere + QStringLiteral("/found.txt")});
    EXPECT_EQ(host.panels[2].dir, elsewhere);
    EXPECT_EQ(host.entries(2)[host.currentIndex(2)].name, QStringLiteral("found.txt"));
    EXPECT_EQ(host.active, 2);
    EXPECT_EQ(drops->locatepanel(), 2);
    EXPECT_FALSE(QFileInfo::exists(m("found.txt")));
}

TEST_F(Drops, CancelAndRefusalsChangeNothing)
{
    choose(DropCancel);
    drops->DropFileTarget1Drop(2, row(2, "sub"), {l("a.txt")});
    EXPECT_FALSE(QFileInfo::exists(m("sub/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(l("a.txt")));
    EXPECT_FALSE(host.calls.join(QLatin1Char(' ')).contains(QStringLiteral("dropfiles")));

    // Refusals come before the menu (no menu answer is scripted).
    drops->DropFileTarget1Drop(2, row(2, ".."), {l("a.txt")});
    EXPECT_EQ(ui.messages().last(), QStringLiteral("Cannot drop here"));
    drops->DropFileTarget1Drop(3, 0, {l("a.txt")});
    EXPECT_EQ(ui.messages().last(), QStringLiteral("Cannot drop here.\r\rList a directory here first."));
    drops->DropFileTarget1Drop(0, 0, {l("a.txt")});   // not over a panel
    EXPECT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

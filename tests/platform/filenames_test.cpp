/*
 * Tests how raw file-name bytes become QStrings and back, then how the directory readers classify
 * odd entries. The directory readers come in two forms: readDirectory in one pass, or readNames
 * followed by readDetails on the same vector. The two-step form must end with the same facts as
 * the one-pass form. A last test checks that opening a named pipe with the default application
 * returns without hanging.
 */
#include "platform/dirlist.h"
#include "platform/filenames.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zx::platform;

TEST(FileNames, RoundTripOfEveryByteSequence)
{
    // Some of these byte sequences are not valid UTF-8, as the check on hasEscapedBytes shows for
    // one of them, and each must still encode back to exactly the bytes it came from.
    const QByteArray cases[] = {"plain.txt", "caf\xC3\xA9", "caf\xE9", "\xFF\xFE", "a\xC3", "\xED\xA0\x80x",
                                "\xF0\x9F\x98\x80.png", "\xC0\xAF"};
    for (const QByteArray& b : cases) {
        const QString n = decodeFileName(b);
        // The hex dump identifies which case failed, since the raw bytes may not print.
        EXPECT_EQ(encodeFileName(n), b) << b.toHex().constData();
    }
    EXPECT_EQ(decodeFileName("caf\xC3\xA9"), QStringLiteral("café"));
    EXPECT_TRUE(hasEscapedBytes(decodeFileName("caf\xE9")));
    // The display form does not round-trip: the undecodable byte is replaced rather than kept
    // escaped.
    EXPECT_EQ(displayFileName(decodeFileName("caf\xE9")), QString::fromUtf8("caf\xEF\xBF\xBD"));
}

TEST(DirList, ReadsOddEntriesWithoutFailing)
{
    QTemporaryDir tmp;
    const QByteArray base = QFile::encodeName(tmp.path());
    ASSERT_EQ(mkdir(QByteArray(base + "/sub").constData(), 0755), 0);
    ASSERT_EQ(mkfifo(QByteArray(base + "/pipe").constData(), 0644), 0);
    // The entries cover a dangling link, a link to a directory, a self-referencing loop and a link
    // to a device, alongside a real directory and a FIFO.
    ASSERT_EQ(symlink("/nonexistent/target", QByteArray(base + "/broken").constData()), 0);
    ASSERT_EQ(symlink("sub", QByteArray(base + "/linkdir").constData()), 0);
    ASSERT_EQ(symlink("loop", QByteArray(base + "/loop").constData()), 0);
    ASSERT_EQ(symlink("/dev/null", QByteArray(base + "/linknull").constData()), 0);
    // Mode 0444 only limits later opens, so this creating O_WRONLY open still succeeds and the
    // five bytes can be written. The name's last part is not UTF-8, so it is looked up below
    // through decodeFileName.
    const int fd = open(QByteArray(base + "/bad\xE9name").constData(), O_CREAT | O_WRONLY, 0444);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "12345", 5), 5);
    close(fd);

    std::vector<RawEntry> out;
    ASSERT_EQ(readDirectory(tmp.path(), out), 0);
    auto find = [&out](const QString& n) -> const RawEntry* {
        for (const RawEntry& e : out)
            if (e.name == n)
                return &e;
        return nullptr;
    };
    // A non-root directory lists "..", unlike "/" in the root test below.
    ASSERT_TRUE(find(QStringLiteral("..")));
    const RawEntry* pipe = find(QStringLiteral("pipe"));
    ASSERT_TRUE(pipe);
    // Only device nodes are system files: pipes, dangling links, link loops
    // and links to devices are ordinary entries that can be deleted.
    EXPECT_FALSE(pipe->attr & AttrSystem);
    const RawEntry* broken = find(QStringLiteral("broken"));
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->isdir);
    EXPECT_FALSE(broken->attr & AttrSystem);
    for (const char* n : {"loop", "linknull"}) {
        const RawEntry* e = find(QLatin1String(n));
        ASSERT_TRUE(e) << n;
        EXPECT_FALSE(e->attr & AttrSystem) << n;
    }
    const RawEntry* linkdir = find(QStringLiteral("linkdir"));
    ASSERT_TRUE(linkdir);
    EXPECT_TRUE(linkdir->isdir);
    const RawEntry* bad = find(decodeFileName("bad\xE9name"));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->size, 5);
    EXPECT_TRUE(bad->attr & AttrReadOnly);   // the owner's write bit is off
    EXPECT_TRUE(isDirectory(tmp.path() + QStringLiteral("/linkdir")));
    EXPECT_FALSE(isDirectory(tmp.path() + QStringLiteral("/pipe")));

    // Names first, then the facts: the same entries with the same facts;
    // before the facts, whether each is a directory is already right.
    std::vector<RawEntry> names;
    ASSERT_EQ(readNames(tmp.path(), names), 0);
    // readNames must yield the same set of entries, and entries are then matched by name.
    ASSERT_EQ(names.size(), out.size());
    for (const RawEntry& n : names) {
        const RawEntry* e = find(n.name);
        ASSERT_TRUE(e) << n.name.toStdString();
        EXPECT_EQ(n.isdir, e->isdir) << n.name.toStdString();
        if (n.detailed)   // looked at: a link, or a kind the directory does not tell
            EXPECT_EQ(n.size, e->size) << n.name.toStdString();
    }
    // readDetails fills the same vector in place, after which every entry must match the one-pass
    // result field by field.
    ASSERT_EQ(readDetails(tmp.path(), names), 0);
    for (const RawEntry& n : names) {
        const RawEntry* e = find(n.name);
        ASSERT_TRUE(e);
        EXPECT_TRUE(n.detailed) << n.name.toStdString();
        EXPECT_EQ(n.size, e->size) << n.name.toStdString();
        EXPECT_EQ(n.mtimeMs, e->mtimeMs) << n.name.toStdString();
        EXPECT_EQ(n.attr, e->attr) << n.name.toStdString();
        EXPECT_EQ(n.isLink, e->isLink) << n.name.toStdString();
    }
}

TEST(DirList, DeviceNodesAreSystemFiles)
{
    std::vector<RawEntry> out;
    ASSERT_EQ(readDirectory(QStringLiteral("/dev"), out), 0);
    bool seen = false;
    for (const RawEntry& e : out) {
        if (e.name == QLatin1String("null")) {
            seen = true;
            EXPECT_TRUE(e.attr & AttrSystem);
        }
    }
    EXPECT_TRUE(seen);
}

TEST(DirList, RootHasNoParentEntryAndMissingDirFails)
{
    std::vector<RawEntry> out;
    ASSERT_EQ(readDirectory(QStringLiteral("/"), out), 0);
    for (const RawEntry& e : out)
        EXPECT_NE(e.name, QStringLiteral(".."));
    out.clear();
    // A missing directory gives a nonzero result rather than an empty list.
    EXPECT_NE(readDirectory(QStringLiteral("/no/such/dir/here"), out), 0);
}

#include "platform/launch.h"

#include <QElapsedTimer>

TEST(Launch, OpeningAPipeNeitherHangsNorReadsIt)
{
    QTemporaryDir tmp;
    const QByteArray fifo = QFile::encodeName(tmp.path()) + "/pipe";
    ASSERT_EQ(mkfifo(fifo.constData(), 0644), 0);
    QElapsedTimer t;
    t.start();
    QString error;
    // Reading a FIFO with no writer would block, so the 10-second bound catches a launcher that
    // opens the pipe itself.
    const bool ok = openWithDefaultApplication(QString::fromUtf8(fifo), tmp.path(), &error);
    EXPECT_LT(t.elapsed(), 10000);
    // Failure is allowed, for instance with no default application, but it must come with a
    // message.
    if (!ok)
        EXPECT_FALSE(error.isEmpty());
}

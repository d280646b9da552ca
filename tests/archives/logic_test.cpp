// The archive logic without windows: listing, extraction and its safety
// rules, testing, creation, against the system's zip, unzip, bsdtar and 7z.
#include "archives/archive.h"
#include "archives/create.h"
#include "archives/extract.h"
#include "archives/sfx.h"
#include "archivetestutil.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <array>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace zx::archives;
using zx::archtest::makeRar;
using zx::archtest::makeRawZip;
using zx::archtest::readFile;
using zx::archtest::runTool;
using zx::archtest::writeFile;

namespace {

// Fixture for every test below: each test gets its own QTemporaryDir, and all inputs, archives and
// outputs are made under it, so everything a test writes goes away when the fixture is destroyed
// and no test sees another's files.
class Archives : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString path(const QString& rel) const { return tmp.filePath(rel); }
    // Creates the directory and any missing parents, then returns its full path; QDir::mkpath also
    // succeeds when the directory already exists, so asking for the same name twice is harmless.
    QString dir(const QString& rel)
    {
        QDir().mkpath(path(rel));
        return path(rel);
    }
    // Every path under root, relative, sorted.
    static QStringList tree(const QString& root)
    {
        QStringList out;
        // Hidden and System are included so dot-files and FIFOs, sockets or device nodes left by
        // an extraction still show up. Without FollowSymlinks a linked directory is listed but not
        // entered, which is why a symlink appears in a tree with nothing below it.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(root).relativeFilePath(it.next());
        // Sorted so that comparisons do not depend on the order the file system returns entries
        // in.
        out.sort();
        return out;
    }
    // A Zip made by the system's zip from a small tree.
    QString systemZip(const QStringList& extraArgs = {})
    {
        // The tree every Zip test starts from: a short text file, a 100000-byte file of one
        // repeated byte that deflates to very little, and a script in a deeper folder.
        writeFile(path("src/a.txt"), "alpha\n");
        writeFile(path("src/sub/b.txt"), QByteArray(100000, 'b'));
        writeFile(path("src/sub/deeper/c.sh"), "#!/bin/sh\necho c\n");
        // Owner read, write and execute plus group read, i.e. mode 0740, so later tests can see an
        // execute bit survive the round trip.
        QFile::setPermissions(path("src/sub/deeper/c.sh"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup);
        // -q is quiet and -r recurses; zip runs inside src with ".", so stored names are relative
        // ("a.txt", "sub/b.txt") and the folders get their own entries ("sub/", "sub/deeper/").
        QStringList args{"-qr"};
        args << extraArgs << path("sys.zip") << ".";
        // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
        // returning void, and this helper returns the archive path.
        EXPECT_EQ(runTool(path("src"), "zip", args).exitCode, 0);
        return path("sys.zip");
    }
    // Builds a request from the archive, target, kind and password only; every other field keeps
    // the ExtractRequest default, which most tests rely on.
    ExtractReport extractAll(const QString& archive, const QString& target, ArchiveKind kind = ArchiveKind::Zip,
                             QByteArray password = {})
    {
        ExtractRequest r;
        r.kind = kind;
        r.archive = archive;
        r.targetDir = target;
        r.password = password;
        return extract(r);
    }
};

TEST_F(Archives, ListsWhatTheSystemZipWrote)
{
    const ArchiveListing l = listZip(systemZip());
    // ASSERT so the loop below never checks the entries of a listing that failed.
    ASSERT_TRUE(l.error.isEmpty()) << l.error.toStdString();
    QStringList names;
    for (const ArchiveEntry& e : l.entries) {
        names << e.name;
        if (e.name == "sub/b.txt") {
            EXPECT_EQ(e.size, 100000);
            // 100000 identical bytes deflate far below 1000 bytes, so this shows that packed holds
            // the compressed size and size the full one.
            EXPECT_LT(e.packed, 1000);
            EXPECT_FALSE(e.encrypted);
            EXPECT_GT(e.mtime, 0);
        }
        // Checked for every entry: an entry is a directory exactly when its name ends with '/'.
        EXPECT_EQ(e.isDir, e.name.endsWith('/')) << e.name.toStdString();
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"a.txt", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.sh"}));
    // entryDir keeps everything up to and including the last '/', entryFileName what follows it; a
    // top-level name such as "a.txt" has "" as its directory.
    EXPECT_EQ(entryDir("sub/deeper/c.sh"), "sub/deeper/");
    EXPECT_EQ(entryFileName("sub/deeper/c.sh"), "c.sh");
    EXPECT_EQ(entryDir("a.txt"), "");
}

TEST_F(Archives, ListingADamagedOrMissingArchiveGivesAnError)
{
    writeFile(path("junk.zip"), "this is no zip at all");
    EXPECT_FALSE(listZip(path("junk.zip")).error.isEmpty());
    EXPECT_FALSE(listZip(path("missing.zip")).error.isEmpty());
    // A file that is no RAR must also fail through the RAR reader, not only through the Zip one.
    EXPECT_FALSE(listRar(path("junk.zip")).error.isEmpty());
    // Truncated in the middle: the central directory is gone.
    QByteArray z = readFile(systemZip());
    // Keeping only the first half drops the end-of-central-directory record and the central
    // directory at the end of the file, which is where a Zip reader starts; the local headers
    // alone must not yield a listing.
    writeFile(path("cut.zip"), z.left(z.size() / 2));
    EXPECT_FALSE(listZip(path("cut.zip")).error.isEmpty());
}

TEST_F(Archives, ExtractsWithDirectoriesModesAndTimes)
{
    const QString zip = systemZip();
    const ExtractReport r = extractAll(zip, dir("out"));
    EXPECT_TRUE(r.error.isEmpty());
    // expected and extracted count files only: the three files of systemZip, not the "sub/" and
    // "sub/deeper/" directory entries.
    EXPECT_EQ(r.expected, 3);
    EXPECT_EQ(r.extracted, 3);
    EXPECT_EQ(readFile(path("out/sub/b.txt")), QByteArray(100000, 'b'));
    EXPECT_EQ(readFile(path("out/a.txt")), "alpha\n");
    // The 0740 mode stored by zip is applied to the extracted script.
    EXPECT_TRUE(QFileInfo(path("out/sub/deeper/c.sh")).isExecutable());
    // The extracted file gets the time stored in the archive, not the time of extraction; the two
    // source times must match within the archive's time resolution.
    EXPECT_LE(std::abs(QFileInfo(path("out/a.txt")).lastModified().toSecsSinceEpoch() -
                       QFileInfo(path("src/a.txt")).lastModified().toSecsSinceEpoch()),
              2);   // DOS times have 2-second steps
    // No temporary files stay behind.
    EXPECT_EQ(tree(path("out")),
              QStringList({"a.txt", "sub", "sub/b.txt", "sub/deeper", "sub/deeper/c.sh"}));
}

TEST_F(Archives, ExtractsFlatAndOnlyTheChosenEntries)
{
    const QString zip = systemZip();
    const ArchiveListing l = listZip(zip);
    ExtractRequest r;
    r.archive = zip;
    r.targetDir = dir("flat");
    // recreateDirs = false drops the directory part of each name, so "sub/b.txt" lands as "b.txt"
    // beside "a.txt".
    r.recreateDirs = false;
    for (const ArchiveEntry& e : l.entries)
        if (e.name.endsWith(".txt"))
            r.indices << e.index;
    const ExtractReport rep = extract(r);
    EXPECT_EQ(rep.extracted, 2);
    EXPECT_EQ(tree(path("flat")), QStringList({"a.txt", "b.txt"}));
}

// Hostile names and links: refused, counted, and nothing written outside.
TEST_F(Archives, RefusesEveryWayOutOfTheTarget)
{
    const QString zip = path("evil.zip");
    // makeRawZip items as the checks below use them: "name=text" is a file, "@name=target" a
    // symbolic link, a trailing '/' a directory. The set tries parent steps at the start and in
    // the middle, an absolute path, a drive letter, links pointing up and to an absolute path, and
    // a file written through a link to a directory.
    ASSERT_TRUE(makeRawZip(zip, {"../escape1.txt=x", "sub/../../escape2.txt=x", "/tmp/zx-absolute-escape.txt=x",
                                  "ok.txt=fine", "@up=..", "@abs=/etc", "@in=ok.txt",
                                  "@dirlink=sub2", "sub2/", "dirlink/through.txt=x", "C:/windows.txt=x"}));
    // The target is two levels deep, so an entry that climbs one level would land in "box", where
    // the checks below look for it.
    const QString out = dir("box/out");
    const ExtractReport r = extractAll(zip, out);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(readFile(path("box/out/ok.txt")), "fine");
    EXPECT_FALSE(QFile::exists(path("box/escape1.txt")));
    EXPECT_FALSE(QFile::exists(path("escape2.txt")));
    EXPECT_FALSE(QFile::exists("/tmp/zx-absolute-escape.txt"));
    // Sorted because only membership is checked. Bad paths are reported under their archive name,
    // and bad links ("up", "abs") under the link's own name; "in" and "dirlink" point inside and
    // are not refused.
    QStringList refused = r.refused;
    refused.sort();
    EXPECT_EQ(refused, QStringList({"../escape1.txt", "/tmp/zx-absolute-escape.txt", "C:/windows.txt", "abs",
                                    "sub/../../escape2.txt", "up"}));
    // The link that stays inside is made; nothing is written through a link.
    EXPECT_EQ(QFileInfo(path("box/out/in")).symLinkTarget(), QFileInfo(path("box/out/ok.txt")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(path("box/out/dirlink")).isSymLink());
    // "dirlink/through.txt" would be written through the link into sub2; it is not written, and is
    // reported as failed rather than refused.
    EXPECT_FALSE(QFile::exists(path("box/out/sub2/through.txt")));
    EXPECT_EQ(r.failed.size(), 1);
    // A failed entry is reported as text that begins with the entry's name.
    EXPECT_TRUE(r.failed.value(0).startsWith("dirlink/through.txt"));
    // Nothing was written beside "out", sub2 stays an empty real directory, and dirlink is listed
    // but not entered because tree() does not follow links.
    EXPECT_EQ(tree(path("box")), QStringList({"out", "out/dirlink", "out/in", "out/ok.txt", "out/sub2"}));

    // A name flagged as UTF-8 that holds a control character: libzip refuses
    // the archive, which gives a message and writes nothing.
    ASSERT_TRUE(makeRawZip(path("ctl.zip"), {"ok.txt=fine", "ctl\u00e9\x01name.txt=x"}));
    // The target is created first, so an empty tree shows that the refused archive wrote nothing
    // at all, not even the good "ok.txt".
    const ExtractReport c = extractAll(path("ctl.zip"), dir("ctl"));
    EXPECT_FALSE(c.error.isEmpty());
    EXPECT_TRUE(tree(path("ctl")).isEmpty());
}

TEST_F(Archives, SafePathRules)
{
    struct Case {
        const char* name;
        const char* safe;
    } cases[] = {
        {"a/b.txt", "a/b.txt"},   {"./a//b.txt", "a/b.txt"}, {"a\\b.txt", "a/b.txt"}, {"../a", ""},
        {"a/../../b", ""},        {"/etc/passwd", ""},       {"c:\\x", ""},           {"", ""},
        {"a/./b/", "a/b"},        {"..foo/bar..", "..foo/bar.."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeEntryPath(QString::fromUtf8(c.name)), QString::fromUtf8(c.safe)) << c.name;
    // The target is read relative to the link's own folder: "a/b/link" with "../c" reaches "a/c",
    // and "a/link" with ".." reaches the root itself, both inside; "link" with ".." and "a/link"
    // with "../../x" reach above the root, and an absolute target is refused.
    EXPECT_TRUE(linkStaysInside("a/b/link", "../c"));
    EXPECT_TRUE(linkStaysInside("a/link", ".."));
    EXPECT_FALSE(linkStaysInside("link", ".."));
    EXPECT_FALSE(linkStaysInside("a/link", "../../x"));
    EXPECT_FALSE(linkStaysInside("a/link", "/x"));
}

TEST_F(Archives, WrongPasswordWritesNothingAndNamesTheEntries)
{
    writeFile(path("src/one.txt"), "first secret");
    writeFile(path("src/two.txt"), QByteArray(50000, 's'));
    // zip's -P encrypts both entries with the password "right".
    ASSERT_EQ(runTool(path("src"), "zip", {"-q", "-P", "right", path("enc.zip"), "one.txt", "two.txt"}).exitCode, 0);
    const ArchiveListing l = listZip(path("enc.zip"));
    ASSERT_EQ(l.entries.size(), 2);
    EXPECT_TRUE(l.entries[0].encrypted);

    // A file already in the target proves that a failed decryption leaves the old content alone.
    writeFile(path("out/one.txt"), "keep me");
    // A wrong password and an empty one must both name both entries under wrongPassword and
    // extract nothing; the password is printed beside a failure to tell the two runs apart.
    for (const QByteArray& wrong : {QByteArray("wrong"), QByteArray()}) {
        const ExtractReport r = extractAll(path("enc.zip"), path("out"), ArchiveKind::Zip, wrong);
        EXPECT_EQ(r.extracted, 0);
        QStringList w = r.wrongPassword;
        w.sort();
        EXPECT_EQ(w, QStringList({"one.txt", "two.txt"})) << wrong.constData();
        EXPECT_EQ(readFile(path("out/one.txt")), "keep me");
        // The tree holds only the original file: no partial or temporary file from the failed
        // attempt, and two.txt was never created.
        EXPECT_EQ(tree(path("out")), QStringList({"one.txt"}));
    }
    // With the right password both entries are written, and one.txt is replaced without a question
    // because the request has no ask callback.
    const ExtractReport ok = extractAll(path("enc.zip"), path("out"), ArchiveKind::Zip, "right");
    EXPECT_EQ(ok.extracted, 2);
    EXPECT_EQ(readFile(path("out/one.txt")), "first secret");
}

TEST_F(Archives, DamagedEntryLeavesNoPartialFileAndKeepsTheOldOne)
{
    writeFile(path("src/big.txt"), QByteArray(200000, 'q') + "tail");
    writeFile(path("src/small.txt"), "small");
    // -0 stores the data uncompressed, so big.txt's bytes appear as they are in the archive and
    // can be found and altered.
    ASSERT_EQ(runTool(path("src"), "zip", {"-q", "-0", path("d.zip"), "big.txt", "small.txt"}).exitCode, 0);
    QByteArray z = readFile(path("d.zip"));
    // The first "qqqqqq" is where big.txt's data begins; 1000 bytes further lands well inside its
    // 200000 'q's, so sizes and headers stay valid and only the CRC check fails.
    const int at = z.indexOf("qqqqqq") + 1000;
    z[at] = 'X';   // stored data: the CRC no longer matches
    writeFile(path("d.zip"), z);
    // An older big.txt already in the target must survive the damaged entry.
    writeFile(path("out/big.txt"), "old content");

    const ExtractReport r = extractAll(path("d.zip"), path("out"));
    // Only big.txt is damaged; small.txt is still written, and the tree shows no partial file next
    // to the kept old one.
    EXPECT_EQ(r.damaged, QStringList({"big.txt"}));
    EXPECT_EQ(r.extracted, 1);
    EXPECT_EQ(readFile(path("out/big.txt")), "old content");
    EXPECT_EQ(tree(path("out")), QStringList({"big.txt", "small.txt"}));

    // A test run has no target: each entry is read and checked without being written, and
    // extracted counts the entries that passed, one of the two expected.
    ExtractRequest t;
    t.archive = path("d.zip");
    t.testOnly = true;
    const ExtractReport tr = extract(t);
    EXPECT_EQ(tr.expected, 2);
    EXPECT_EQ(tr.extracted, 1);
    EXPECT_EQ(tr.damaged, QStringList({"big.txt"}));
}

TEST_F(Archives, AsksAboutExistingFilesInOrderBeforeWriting)
{
    const QString zip = systemZip();
    writeFile(path("out/a.txt"), "mine");
    writeFile(path("out/sub/b.txt"), "mine too");
    QStringList asked;
    ExtractRequest r;
    r.archive = zip;
    r.targetDir = path("out");
    // Four threads, but questions about existing files are still asked before anything is written
    // over.
    r.threads = 4;
    // Called with the archive name of each entry whose file already exists; true overwrites it,
    // false skips it and adds it to skipped. Here only "sub/b.txt" is overwritten.
    r.ask = [&](const QString& name) {
        asked << name;
        return name == "sub/b.txt";
    };
    const ExtractReport rep = extract(r);
    // A sorted copy, so only which names were asked is compared here.
    QStringList sorted = asked;
    sorted.sort();
    EXPECT_EQ(sorted, QStringList({"a.txt", "sub/b.txt"}));
    EXPECT_EQ(rep.skipped, QStringList({"a.txt"}));
    // Two written: sub/b.txt, overwritten after a yes, and the new sub/deeper/c.sh; a.txt was
    // skipped.
    EXPECT_EQ(rep.extracted, 2);
    EXPECT_EQ(readFile(path("out/a.txt")), "mine");
    EXPECT_EQ(readFile(path("out/sub/b.txt")), QByteArray(100000, 'b'));
}

TEST_F(Archives, ZipBombIsReportedBeforeAnythingIsWritten)
{
    // 4 << 20 = 4194304 zero bytes deflate to a few kilobytes, so a small archive declares 4 MiB
    // of output.
    writeFile(path("src/zeros"), QByteArray(4 << 20, '\0'));
    ASSERT_EQ(runTool(path("src"), "zip", {"-q", path("bomb.zip"), "zeros"}).exitCode, 0);
    ExtractRequest r;
    r.archive = path("bomb.zip");
    r.targetDir = dir("out");
    // freeRoom reports 1 << 20 = 1048576 bytes of space, less than the 4194304 bytes the sizes in
    // the archive add up to, so extraction stops before writing and reports the bytes needed.
    r.freeRoom = [] { return qint64(1 << 20); };
    const ExtractReport rep = extract(r);
    EXPECT_TRUE(rep.noRoom);
    EXPECT_EQ(rep.needed, 4 << 20);
    EXPECT_TRUE(rep.error.contains("4194304 bytes")) << rep.error.toStdString();
    EXPECT_TRUE(tree(path("out")).isEmpty());

    // Overlapping entries: the same data claimed by many entries.
    QByteArray z = readFile(path("bomb.zip"));
    // "PK\x01\x02" starts a central directory record and "PK\x05\x06" the end record; with one
    // file in the archive, the bytes between them are that file's only central record.
    const int cd = z.indexOf(QByteArray("PK\x01\x02", 4));
    const int eocd = z.indexOf(QByteArray("PK\x05\x06", 4));
    QByteArray entry = z.mid(cd, eocd - cd);
    // The local header and data once, then 50 copies of the same central record, all pointing at
    // the same data.
    QByteArray many = z.left(cd);
    for (int i = 0; i < 50; ++i)
        many += entry;
    QByteArray end = z.mid(eocd);
    // The end record's entry counts (offsets 8 and 10, 16 bits each) and central directory size
    // (offset 12, 32 bits) are set to match the 50 copies; memcpy writes host byte order, which
    // equals Zip's little-endian order on little-endian machines.
    const quint16 n = 50;
    const quint32 size = quint32(entry.size() * 50);
    memcpy(end.data() + 8, &n, 2);
    memcpy(end.data() + 10, &n, 2);
    memcpy(end.data() + 12, &size, 4);
    writeFile(path("overlap.zip"), many + end);
    r.archive = path("overlap.zip");
    // Without the free-room callback, only the check for entries that share data can stop this
    // archive, and the message must say "overlap".
    r.freeRoom = nullptr;
    const ExtractReport o = extract(r);
    EXPECT_TRUE(o.error.contains("overlap")) << o.error.toStdString();
    // The same "out" is reused, and it is still empty after both refusals.
    EXPECT_TRUE(tree(path("out")).isEmpty());
}

TEST_F(Archives, CancelLeavesNoPartialFiles)
{
    const QString zip = systemZip();
    ArchiveProgress p;
    // cancel is set before the call, so extraction is cancelled at once and writes nothing.
    p.cancel = true;
    ExtractRequest r;
    r.archive = zip;
    r.targetDir = dir("out");
    const ExtractReport rep = extract(r, &p);
    EXPECT_TRUE(rep.cancelled);
    EXPECT_EQ(rep.extracted, 0);
    // No name containing ".part" may remain in the target.
    for (const QString& f : tree(path("out")))
        EXPECT_FALSE(f.contains(".part")) << f.toStdString();
}

// Hand-made RAR 4 and 5: listing, extraction, testing, and encrypted entries
// that cannot be read here while the rest still extracts.
TEST_F(Archives, RarFourAndFive)
{
    for (int version : {4, 5}) {
        SCOPED_TRACE(version);
        const QString rar = path(QStringLiteral("v%1.rar").arg(version));
        // makeRar items follow the makeRawZip syntax; a leading '!' makes an encrypted entry,
        // listed without the '!' as "secret.txt". "empty.txt=" is a file of zero bytes.
        ASSERT_TRUE(makeRar(version, rar, {"a.txt=hello", "sub/", "sub/b.txt=world", "!secret.txt=plain text",
                                           "empty.txt=", "c.txt=last"}));
        const ArchiveListing l = listRar(rar);
        ASSERT_TRUE(l.error.isEmpty()) << l.error.toStdString();
        // The six entries come in the given order, so index 1 is "sub/", 2 is "sub/b.txt" and 3 is
        // "secret.txt".
        ASSERT_EQ(l.entries.size(), 6);
        EXPECT_EQ(l.entries[2].name, "sub/b.txt");
        EXPECT_EQ(l.entries[2].size, 5);
        // Packed equals size because the data is stored uncompressed.
        EXPECT_EQ(l.entries[2].packed, 5);
        EXPECT_TRUE(l.entries[1].isDir);
        EXPECT_TRUE(l.entries[3].encrypted);
        // The mtime is an even number of seconds: the stored time comes in 2-second steps in both
        // versions.
        EXPECT_EQ(l.entries[0].mtime / 2 * 2, l.entries[0].mtime);

        const QString out = dir(QStringLiteral("rar%1").arg(version));
        const ExtractReport r = extractAll(rar, out, ArchiveKind::Rar);
        // The encrypted entry cannot be decrypted here, so it goes to cannotDecrypt (not
        // wrongPassword) and is not written; the other four files, empty.txt included, are
        // extracted.
        EXPECT_EQ(r.cannotDecrypt, QStringList({"secret.txt"}));
        EXPECT_EQ(r.extracted, 4);
        EXPECT_EQ(readFile(out + "/sub/b.txt"), "world");
        EXPECT_EQ(readFile(out + "/c.txt"), "last");
        EXPECT_FALSE(QFile::exists(out + "/secret.txt"));

        ExtractRequest flat;
        flat.kind = ArchiveKind::Rar;
        flat.archive = rar;
        flat.targetDir = dir(QStringLiteral("flat%1").arg(version));
        flat.recreateDirs = false;
        // Only index 2, written flat as "b.txt".
        flat.indices = {2};
        EXPECT_EQ(extract(flat).extracted, 1);
        EXPECT_EQ(tree(flat.targetDir), QStringList({"b.txt"}));

        ExtractRequest t;
        t.kind = ArchiveKind::Rar;
        t.archive = rar;
        t.testOnly = true;
        const ExtractReport tr = extract(t);
        // A test run checks the same four readable files and reports the encrypted one again.
        EXPECT_EQ(tr.extracted, 4);
        EXPECT_EQ(tr.cannotDecrypt.size(), 1);

        // A damaged byte in the stored data fails the CRC.
        QByteArray bytes = readFile(rar);
        // The data is stored, so the first "world" in the file is sub/b.txt's content; changing
        // one byte breaks its CRC, and limiting the test run to index 2 isolates that entry.
        bytes[bytes.indexOf("world")] = 'W';
        writeFile(rar, bytes);
        t.indices = {2};
        const ExtractReport bad = extract(t);
        EXPECT_EQ(bad.damaged, QStringList({"sub/b.txt"}));
    }
}

TEST_F(Archives, RarLinksStayInside)
{
    const QString rar = path("links.rar");
    // A plain file, a link inside, a link climbing to an absolute system path, a name with a
    // control character, and a name climbing out of the target.
    ASSERT_TRUE(makeRar(5, rar, {"a.txt=x", "@in=a.txt", "@out=../../etc/passwd", "ctl\x01.txt=x", "../up.txt=x"}));
    const ExtractReport r = extractAll(rar, dir("out"), ArchiveKind::Rar);
    // For RAR, the name with a control character is refused as a single entry, whereas the Zip
    // with such a name failed as a whole; the link "out" is refused and "in" is made.
    EXPECT_EQ(r.refused, QStringList({"ctl\x01.txt", "../up.txt", "out"}));
    EXPECT_FALSE(QFileInfo::exists(path("up.txt")));
    EXPECT_TRUE(QFileInfo(path("out/in")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(path("out/out")));
}

TEST_F(Archives, CreatesArchivesThatTheSystemToolsRead)
{
    writeFile(path("panel/report.final.doc"), "report");
    writeFile(path("panel/dir/x.txt"), "x");
    writeFile(path("panel/dir/nested/y.txt"), QByteArray(30000, 'y'));
    // The hidden file checks that dot-files are added like any other.
    writeFile(path("panel/dir/.hidden"), "h");
    // savePaths keeps the directory part of each name, absolute stores the full path from the file
    // system root, and recurse enters subfolders of a chosen folder.
    struct Case {
        bool savePaths, absolute, recurse;
        QStringList names;
    } cases[] = {
        {true, false, true, {"dir/.hidden", "dir/nested/y.txt", "dir/x.txt", "report.final.doc"}},
        {true, false, false, {"dir/.hidden", "dir/x.txt", "report.final.doc"}},
        {false, false, true, {".hidden", "report.final.doc", "x.txt", "y.txt"}},
        {true, true, false, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString zip = path(QStringLiteral("made%1.zip").arg(n++));
        ZipAddRequest req;
        req.archive = zip;
        req.rootDir = path("panel");
        // Names relative to rootDir; the flag is true for the folder and false for the file in
        // every call here.
        req.sources = {{"dir", true}, {"report.final.doc", false}};
        req.savePaths = c.savePaths;
        req.absolutePaths = c.absolute;
        req.recurse = c.recurse;
        const ZipAddReport rep = addToZip(req);
        ASSERT_TRUE(rep.error.isEmpty()) << rep.error.toStdString();
        QStringList names;
        for (const ArchiveEntry& e : listZip(zip).entries)
            names << e.name;
        names.sort();
        QStringList want = c.names;
        if (c.absolute) {
            // mid(1) drops the leading '/', so absolute names are stored without it; recurse is
            // false in that case, so nested/y.txt is absent.
            const QString root = path("panel").mid(1);
            want = {root + "/dir/.hidden", root + "/dir/x.txt", root + "/report.final.doc"};
        }
        EXPECT_EQ(names, want);
        // added equals the number of names, so no directory entries are written, only files.
        EXPECT_EQ(rep.added, want.size());
        // unzip -t checks every CRC and bsdtar -tf lists the archive; both must accept it.
        const auto unzip = runTool(tmp.path(), "unzip", {"-t", zip});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
        EXPECT_EQ(runTool(tmp.path(), "bsdtar", {"-tf", zip}).exitCode, 0);
    }
}

TEST_F(Archives, UpdateAddsOnlyNewerFiles)
{
    writeFile(path("panel/old.txt"), "old");
    writeFile(path("panel/new.txt"), "new");
    ZipAddRequest req;
    req.archive = path("u.zip");
    req.rootDir = path("panel");
    req.sources = {{"old.txt", false}, {"new.txt", false}};
    // The first call creates the archive with both files.
    ASSERT_EQ(addToZip(req).added, 2);
    QFile f(path("panel/new.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write("newer");
    f.flush();
    // The time is set 60 seconds ahead, so new.txt is newer than its stored entry by more than any
    // time rounding.
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    f.close();
    // With update, only files newer than their entries are added: new.txt is, old.txt is not.
    req.update = true;
    EXPECT_EQ(addToZip(req).added, 1);
    const ExtractReport r = extractAll(path("u.zip"), dir("out"));
    EXPECT_EQ(readFile(path("out/new.txt")), "newer");
    // Both entries are still there after the update.
    EXPECT_EQ(r.extracted, 2);
}

TEST_F(Archives, PasswordProtectedArchivesAreAes256)
{
    writeFile(path("panel/secret.txt"), "the secret");
    ZipAddRequest req;
    req.archive = path("aes.zip");
    req.rootDir = path("panel");
    req.sources = {{"secret.txt", false}};
    // A password with a space; runTool takes an argument list, so "-ppass word" reaches 7z as a
    // single argument.
    req.password = "pass word";
    ASSERT_EQ(addToZip(req).added, 1);
    const auto good = runTool(tmp.path(), "7z", {"t", "-ppass word", path("aes.zip")});
    EXPECT_EQ(good.exitCode, 0) << good.output.toStdString();
    EXPECT_TRUE(good.output.contains("Everything is Ok"));
    const auto tech = runTool(tmp.path(), "7z", {"l", "-slt", path("aes.zip")});
    // 7z's technical listing (-slt) names the encryption method of each entry.
    EXPECT_TRUE(tech.output.contains("AES-256")) << tech.output.toStdString();
    EXPECT_NE(runTool(tmp.path(), "7z", {"t", "-pwrong", path("aes.zip")}).exitCode, 0);
    // bsdtar must also decrypt it, with the passphrase given on its command line.
    const auto bsd = runTool(dir("bsd"), "bsdtar", {"-xf", path("aes.zip"), "--passphrase", "pass word"});
    EXPECT_EQ(bsd.exitCode, 0) << bsd.output.toStdString();
    EXPECT_EQ(readFile(path("bsd/secret.txt")), "the secret");
    EXPECT_EQ(extractAll(path("aes.zip"), dir("w"), ArchiveKind::Zip, "wrong").wrongPassword,
              QStringList({"secret.txt"}));
    EXPECT_EQ(extractAll(path("aes.zip"), dir("r"), ArchiveKind::Zip, "pass word").extracted, 1);
    EXPECT_EQ(readFile(path("r/secret.txt")), "the secret");
}

TEST_F(Archives, ProposesArchiveNames)
{
    // With false, the name drops everything from its first dot ("report.final.doc" gives
    // "report.zip"), and a name without a dot is kept whole.
    EXPECT_EQ(proposeZipName(tmp.path(), false, "report.final.doc"), "report.zip");
    EXPECT_EQ(proposeZipName(tmp.path(), false, "Makefile"), "Makefile.zip");
    // With true the name is "untitled.zip" whatever name is passed; when it exists, the next free
    // " [n]" number is used, here 3 because "untitled [2].zip" exists too.
    EXPECT_EQ(proposeZipName(tmp.path(), true, "x"), "untitled.zip");
    writeFile(path("untitled.zip"), "");
    writeFile(path("untitled [2].zip"), "");
    EXPECT_EQ(proposeZipName(tmp.path(), true, "x"), "untitled [3].zip");
}

}  // namespace

namespace {

// The self-extractor: made from an archive of the system's zip, still read by
// unzip, and extracting itself into a temporary directory.
TEST_F(Archives, SelfExtractorExtractsItselfAndStaysAZipArchive)
{
    const QString zip = systemZip();
    SfxOptions o;
    o.caption = "Test caption";
    o.defaultDir = "unpacked";
    o.overwrite = SfxOptions::Never;
    // A shell command run after extraction; the test checks the file it creates.
    o.commandLine = "touch ran-after";
    QString made, error;
    // Returns 0 on success and fills made with the path of the program; the other codes are
    // checked at the end.
    ASSERT_EQ(makeSfx(zip, ZX_SFX_STUB, o, &made, &error), 0) << error.toStdString();
    // The program is written beside the archive under its name without ".zip".
    EXPECT_EQ(made, path("sys"));
    EXPECT_TRUE(QFileInfo(made).isExecutable());
    // The stub sits in front of the Zip data, which unzip still finds and tests.
    const auto t = runTool(tmp.path(), "unzip", {"-t", made});
    EXPECT_EQ(t.exitCode, 0) << t.output.toStdString();
    EXPECT_TRUE(t.output.contains("No errors detected")) << t.output.toStdString();

    SfxOptions back;
    qint64 offset = 0;
    // readSfx reads the options stored in the program back, and the offset where the archive
    // starts.
    ASSERT_TRUE(readSfx(made, &back, &offset));
    EXPECT_EQ(back.caption, "Test caption");
    EXPECT_EQ(back.overwrite, SfxOptions::Never);
    EXPECT_EQ(back.commandLine, "touch ran-after");
    // A plain Zip holds no stored options, so readSfx returns false; both out-pointers may be null
    // here.
    EXPECT_FALSE(readSfx(zip, nullptr, nullptr));

    // Into the stored default directory (beside the program), asking nothing.
    writeFile(path("unpacked/a.txt"), "kept: overwrite mode is Skip");
    // -y answers every question, and overwrite Never keeps the existing a.txt, so only 2 of the 3
    // files are extracted.
    const auto run = runTool(tmp.path(), made, {"-y"});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("2 files were extracted")) << run.output.toStdString();
    EXPECT_EQ(readFile(path("unpacked/a.txt")), "kept: overwrite mode is Skip");
    EXPECT_EQ(readFile(path("unpacked/sub/b.txt")), QByteArray(100000, 'b'));
    EXPECT_TRUE(QFileInfo(path("unpacked/sub/deeper/c.sh")).isExecutable());
    // The command line runs in the target directory after extraction.
    for (int i = 0; i < 50 && !QFile::exists(path("unpacked/ran-after")); ++i)
        QThread::msleep(100);
    // Checked after waiting up to 50 × 100 ms, as the command may finish after the program itself
    // has exited.
    EXPECT_TRUE(QFile::exists(path("unpacked/ran-after")));

    // -d chooses another directory.
    const auto elsewhere = runTool(tmp.path(), made, {"-y", "-d", path("other")});
    EXPECT_EQ(elsewhere.exitCode, 0);
    EXPECT_EQ(readFile(path("other/a.txt")), "alpha\n");

    // A second conversion does not overwrite the program.
    EXPECT_EQ(makeSfx(zip, ZX_SFX_STUB, o, &made, &error), 4);
    EXPECT_EQ(makeSfx(zip, path("missing-stub"), o, &made, &error), 1);
    writeFile(path("notzip.zip"), "no archive here");
    EXPECT_EQ(makeSfx(path("notzip.zip"), ZX_SFX_STUB, o, &made, &error), 2);
}

}  // namespace

namespace {

// The soft limit of open files lowered for one test, and restored after.
class OpenFileLimit {
public:
    // Saves the current limits, then lowers only the soft limit, capped at the hard maximum
    // because setrlimit refuses a soft limit above the hard one.
    explicit OpenFileLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        struct rlimit l = old_;
        l.rlim_cur = std::min<rlim_t>(soft, old_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &l);
    }
    // Restores the saved limits on scope exit, even when an assertion returns early, so later
    // tests run with the original limit.
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }

private:
    // Zero-initialised so the restore has defined values.
    struct rlimit old_ {};
};

// More directories than a process may hold open (ulimit -n 1024): every file
// still lands, with directories re-created, on several threads and on one.
TEST_F(Archives, ManyDirectoriesUnderTheUsualOpenFileLimit)
{
    // 1500 files, each in its own folder under one of three top folders, so the folders outnumber
    // the 1024 files the process may hold open.
    QStringList items;
    for (int i = 0; i < 1500; ++i)
        items << QStringLiteral("top%1/d%2/f.txt=%2").arg(i % 3).arg(i);
    ASSERT_TRUE(makeRawZip(path("dirs.zip"), items));
    // The limit is lowered after the archive is made, so only extraction runs under it, for both
    // thread counts.
    const OpenFileLimit limit(1024);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        ExtractRequest r;
        r.archive = path("dirs.zip");
        r.targetDir = dir(QStringLiteral("out%1").arg(threads));
        r.threads = threads;
        const ExtractReport rep = extract(r);
        // value(0) prints the first failure, or nothing when the list is empty.
        EXPECT_TRUE(rep.failed.isEmpty()) << rep.failed.value(0).toStdString();
        EXPECT_EQ(rep.extracted, 1500);
        EXPECT_EQ(readFile(r.targetDir + "/top2/d1499/f.txt"), "1499");
    }
}

// Flat extraction of several entries with one name: the same outcome every
// run. With the question, later ones are asked about; without it, the first
// is kept and the others are named in the report.
TEST_F(Archives, FlatExtractionOfEntriesSharingANameIsTheSameEveryRun)
{
    QStringList items;
    // 40 files, all named "same.txt", in folders d0 to d39; flat extraction maps them all to one
    // name.
    for (int i = 0; i < 40; ++i)
        items << QStringLiteral("d%1/same.txt=copy %1").arg(i);
    ASSERT_TRUE(makeRawZip(path("same.zip"), items));
    // Five runs on eight threads must agree: the first entry in archive order, d0, is written, and
    // the other 39 are named in sameName starting with d1.
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        ExtractRequest r;
        r.archive = path("same.zip");
        r.targetDir = dir(QStringLiteral("kept%1").arg(run));
        r.recreateDirs = false;
        r.threads = 8;
        const ExtractReport rep = extract(r);
        EXPECT_EQ(rep.extracted, 1);
        EXPECT_EQ(rep.sameName.size(), 39);
        EXPECT_EQ(rep.sameName.value(0), "d1/same.txt");
        EXPECT_EQ(readFile(r.targetDir + "/same.txt"), "copy 0");
    }
    // Asked: No keeps what is there, Yes lets the later one win; each asked once, in order.
    QStringList asked;
    ExtractRequest r;
    r.archive = path("same.zip");
    r.targetDir = dir("asked");
    r.recreateDirs = false;
    r.threads = 8;
    // Asked about each of the 39 later entries in archive order; only d2 gets a yes, so its
    // content replaces d0's, and the other 38 are skipped.
    r.ask = [&](const QString& name) {
        asked << name;
        return name == "d2/same.txt";
    };
    const ExtractReport rep = extract(r);
    ASSERT_EQ(asked.size(), 39);
    EXPECT_EQ(asked[0], "d1/same.txt");
    EXPECT_EQ(asked[38], "d39/same.txt");
    EXPECT_EQ(rep.extracted, 1);
    EXPECT_EQ(rep.skipped.size(), 38);
    EXPECT_EQ(readFile(path("asked/same.txt")), "copy 2");
}

}  // namespace

namespace {

// Every kind libarchive reads, made by the system's own tools, recognised by
// content, listed, extracted and tested.
TEST_F(Archives, EveryKindTheSystemToolsMake)
{
    writeFile(path("src/top.txt"), "top file\n");
    writeFile(path("src/dir/inner.txt"), QByteArray(20000, 'i'));
    writeFile(path("one.txt"), "just one file\n");
    struct Case {
        // The archive's file name, the kind it must be detected and handled as, and the tool with
        // its arguments that makes it.
        const char* file;
        ArchiveKind kind;
        const char* tool;
        QStringList args;   // run in src (archives of the tree) or beside one.txt
        bool single;        // a compressed file of one.txt
    };
    // The output folder must exist before the tools write into it.
    const QString a = path("arch");
    QDir().mkpath(a);
    // tar's -z, -j and -J pick gzip, bzip2 and xz, --zstd and -I lz4 the other two; bsdtar's
    // --format makes 7z, ISO 9660 and cpio newc. The single-file cases run through sh so the
    // output can be redirected into arch/.
    const Case cases[] = {
        {"t.tar", ArchiveKind::Tar, "tar", {"-cf", a + "/t.tar", "top.txt", "dir"}, false},
        {"t.tar.gz", ArchiveKind::Tar, "tar", {"-czf", a + "/t.tar.gz", "top.txt", "dir"}, false},
        {"t.tgz", ArchiveKind::Tar, "tar", {"-czf", a + "/t.tgz", "top.txt", "dir"}, false},
        {"t.tar.bz2", ArchiveKind::Tar, "tar", {"-cjf", a + "/t.tar.bz2", "top.txt", "dir"}, false},
        {"t.tar.xz", ArchiveKind::Tar, "tar", {"-cJf", a + "/t.tar.xz", "top.txt", "dir"}, false},
        {"t.txz", ArchiveKind::Tar, "tar", {"-cJf", a + "/t.txz", "top.txt", "dir"}, false},
        {"t.tar.zst", ArchiveKind::Tar, "tar", {"--zstd", "-cf", a + "/t.tar.zst", "top.txt", "dir"}, false},
        {"t.tar.lz4", ArchiveKind::Tar, "tar", {"-I", "lz4", "-cf", a + "/t.tar.lz4", "top.txt", "dir"}, false},
        {"t.7z", ArchiveKind::SevenZip, "bsdtar", {"--format", "7zip", "-cf", a + "/t.7z", "top.txt", "dir"}, false},
        {"t.iso", ArchiveKind::Iso, "bsdtar", {"--format", "iso9660", "-cf", a + "/t.iso", "top.txt", "dir"}, false},
        {"t.cpio", ArchiveKind::Cpio, "bsdtar", {"--format", "newc", "-cf", a + "/t.cpio", "top.txt", "dir"}, false},
        {"one.txt.gz", ArchiveKind::Compressed, "sh", {"-c", "gzip -c one.txt > arch/one.txt.gz"}, true},
        {"one.txt.xz", ArchiveKind::Compressed, "sh", {"-c", "xz -c one.txt > arch/one.txt.xz"}, true},
        {"one.txt.bz2", ArchiveKind::Compressed, "sh", {"-c", "bzip2 -c one.txt > arch/one.txt.bz2"}, true},
        {"one.txt.zst", ArchiveKind::Compressed, "sh", {"-c", "zstd -q -c one.txt > arch/one.txt.zst"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Tree archives are made inside src, so their names are "top.txt" and "dir/..."; single
        // files are compressed beside one.txt.
        const auto made = runTool(c.single ? path("") : path("src"), c.tool, c.args);
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        // Recognised by content, also under a name that says nothing.
        const QString file = a + "/" + c.file;
        // A copy whose name gives no hint: the dots become underscores, so "t.tar.gz" ends in
        // "t_tar_gz", and detection must go by content.
        const QString renamed = a + "/mystery-" + QString::number(int(c.kind)) + "-" + QString(c.file).replace('.', '_');
        ASSERT_TRUE(QFile::copy(file, renamed));
        EXPECT_EQ(detectArchiveKind(renamed), std::optional<ArchiveKind>(c.kind));
        EXPECT_EQ(detectArchiveKind(file), std::optional<ArchiveKind>(c.kind));

        // listArchive picks the reader by kind.
        const ArchiveListing l = listArchive(c.kind, file);
        EXPECT_TRUE(l.error.isEmpty()) << l.error.toStdString();
        QStringList names;
        for (const ArchiveEntry& e : l.entries)
            names << e.name;
        const QString out = dir(QStringLiteral("out/") + c.file);
        ExtractRequest r;
        r.kind = c.kind;
        r.archive = file;
        r.targetDir = out;
        const ExtractReport rep = extract(r);
        EXPECT_TRUE(rep.error.isEmpty()) << rep.error.toStdString();
        if (c.single) {
            EXPECT_EQ(names, QStringList({"one.txt"}));
            // The size of a single compressed file is its uncompressed length: "just one file\n"
            // is 14 bytes.
            EXPECT_EQ(l.entries.value(0).size, 14);
            EXPECT_EQ(rep.extracted, 1);
            EXPECT_EQ(readFile(out + "/one.txt"), "just one file\n");
        } else {
            // contains rather than equality, so whether the tool also stored a "dir/" entry does
            // not matter.
            EXPECT_TRUE(names.contains("top.txt")) << names.join(',').toStdString();
            EXPECT_TRUE(names.contains("dir/inner.txt")) << names.join(',').toStdString();
            // Two files written; directory entries do not count.
            EXPECT_EQ(rep.extracted, 2);
            EXPECT_EQ(readFile(out + "/top.txt"), "top file\n");
            EXPECT_EQ(readFile(out + "/dir/inner.txt"), QByteArray(20000, 'i'));
            // Only the chosen entries, flat.
            ExtractRequest flat = r;
            flat.targetDir = dir(QStringLiteral("flat/") + c.file);
            flat.recreateDirs = false;
            for (const ArchiveEntry& e : l.entries)
                if (e.name == "dir/inner.txt")
                    flat.indices << e.index;
            EXPECT_EQ(extract(flat).extracted, 1);
            EXPECT_EQ(tree(flat.targetDir), QStringList({"inner.txt"}));
        }
        ExtractRequest t;
        t.kind = c.kind;
        t.archive = file;
        t.testOnly = true;
        const ExtractReport tr = extract(t);
        // A test run must pass every expected entry and find none damaged.
        EXPECT_EQ(tr.extracted, tr.expected);
        EXPECT_TRUE(tr.damaged.isEmpty());
    }

    // ar and a .deb (an ar archive holding tarballs).
    ASSERT_EQ(runTool(path("src"), "ar", {"rc", a + "/lib.a", "top.txt"}).exitCode, 0);
    EXPECT_EQ(detectArchiveKind(a + "/lib.a"), std::optional<ArchiveKind>(ArchiveKind::Ar));
    ExtractRequest ar;
    ar.kind = ArchiveKind::Ar;
    ar.archive = a + "/lib.a";
    ar.targetDir = dir("out/ar");
    EXPECT_EQ(extract(ar).extracted, 1);
    EXPECT_EQ(readFile(path("out/ar/top.txt")), "top file\n");
    // A .deb is an ar archive of debian-binary and two tarballs; it is detected as Ar and listed
    // by its members, in the order given, without looking inside the tarballs.
    writeFile(path("deb/debian-binary"), "2.0\n");
    ASSERT_EQ(runTool(path("src"), "tar", {"-czf", path("deb/control.tar.gz"), "top.txt"}).exitCode, 0);
    ASSERT_EQ(runTool(path("src"), "tar", {"-cJf", path("deb/data.tar.xz"), "dir"}).exitCode, 0);
    ASSERT_EQ(runTool(path("deb"), "ar", {"rc", a + "/p.deb", "debian-binary", "control.tar.gz", "data.tar.xz"}).exitCode, 0);
    EXPECT_EQ(detectArchiveKind(a + "/p.deb"), std::optional<ArchiveKind>(ArchiveKind::Ar));
    QStringList debNames;
    for (const ArchiveEntry& e : listArchive(ArchiveKind::Ar, a + "/p.deb").entries)
        debNames << e.name;
    EXPECT_EQ(debNames, QStringList({"debian-binary", "control.tar.gz", "data.tar.xz"}));

    // Text is no archive; a Zip and a RAR are told by their first bytes.
    EXPECT_EQ(detectArchiveKind(path("one.txt")), std::nullopt);
    EXPECT_EQ(detectArchiveKind(systemZip()), std::optional<ArchiveKind>(ArchiveKind::Zip));
    ASSERT_TRUE(makeRar(5, path("r.bin"), {"x=y"}));
    // The RAR is recognised by its first bytes despite the ".bin" name.
    EXPECT_EQ(detectArchiveKind(path("r.bin")), std::optional<ArchiveKind>(ArchiveKind::Rar));
}

// Writes a tarball with Python's tarfile: "name=text" files, "dir/" directories,
// "@name>target" symbolic links, "#name>target" hard links, "!chr:name" device
// nodes, "!fifo:name" FIFOs, "%mode:name=text" files with a mode.
bool makeTar(const QString& out, const QStringList& items)
{
    // Each item arrives hex-encoded and is decoded back to UTF-8 text, so spaces and non-ASCII
    // characters reach the script intact. Every entry gets the same fixed mtime, device and FIFO
    // nodes get fixed device numbers, and the output is a gzip-compressed GNU tar.
    const char* script = R"PY(
import io, sys, tarfile
out, items = sys.argv[1], [bytes.fromhex(a).decode('utf-8') for a in sys.argv[2:]]
with tarfile.open(out, 'w:gz', format=tarfile.GNU_FORMAT) as t:
    for it in items:
        ti = tarfile.TarInfo()
        ti.mtime = 1700000000
        data = b''
        if it.startswith('@') or it.startswith('#'):
            name, _, target = it[1:].partition('>')
            ti.name, ti.linkname = name, target
            ti.type = tarfile.SYMTYPE if it[0] == '@' else tarfile.LNKTYPE
        elif it.startswith('!'):
            kind, _, name = it[1:].partition(':')
            ti.name = name
            ti.type = tarfile.CHRTYPE if kind == 'chr' else tarfile.FIFOTYPE
            ti.devmajor, ti.devminor = 1, 3
        elif it.endswith('/'):
            ti.name, ti.type, ti.mode = it, tarfile.DIRTYPE, 0o755
        else:
            mode = 0o644
            if it.startswith('%'):
                m, _, it = it[1:].partition(':')
                mode = int(m, 8)
            name, _, text = it.partition('=')
            ti.name, ti.mode = name, mode
            data = text.encode()
            ti.size = len(data)
        t.addfile(ti, io.BytesIO(data) if data else None)
)PY";
    // The script runs with -c; the output path is its first argument and the items follow.
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(script), out};
    for (const QString& it : items)
        args << QString::fromLatin1(it.toUtf8().toHex());
    const auto r = runTool(QDir::tempPath(), QStringLiteral("python3"), args);
    // The caller only gets a bool, so python's output is printed when it fails.
    if (r.exitCode != 0)
        fprintf(stderr, "%s\n", qPrintable(r.output));
    return r.exitCode == 0;
}

// A hostile tarball: every way out is refused, nothing special is created,
// setuid bits go, and nothing lands outside the target.
TEST_F(Archives, HostileTarballsAreRefusedOrDefused)
{
    // A climbing name, an absolute name, a symlink to an absolute folder with a file written
    // through it, hard links to an absolute file and to a climbing name, a hard link inside, a
    // device node, a FIFO, a file with mode 4755, and symlinks inside and climbing.
    ASSERT_TRUE(makeTar(path("evil.tar.gz"),
                        {"ok.txt=fine", "../climb.txt=up", "/tmp/zx-absolute-test.txt=abs", "@out>/etc",
                         "out/passwd=through the link", "#pw>/etc/passwd", "#up>../climb.txt", "#good>ok.txt",
                         "!chr:null", "!fifo:pipe", "%4755:suid=root me", "@in>ok.txt", "@dotdot>../../x"}));
    const QString out = dir("target/t");
    ExtractRequest r;
    r.kind = ArchiveKind::Tar;
    r.archive = path("evil.tar.gz");
    r.targetDir = out;
    const ExtractReport rep = extract(r);
    // The six refusals: both bad names, the absolute symlink "out", the hard links "pw" and "up",
    // and the climbing symlink "dotdot".
    EXPECT_EQ(rep.refused, QStringList({"../climb.txt", "/tmp/zx-absolute-test.txt", "out", "pw", "up", "dotdot"}));
    // Device nodes and FIFOs are not created; they are listed under special.
    EXPECT_EQ(rep.special, QStringList({"null", "pipe"}));
    // The file with setuid is written, but listed under defused because its special bits are
    // dropped.
    EXPECT_EQ(rep.defused, QStringList({"suid"}));
    // No failures: with the link "out" refused, "out/passwd" is an ordinary file in a new folder.
    EXPECT_TRUE(rep.failed.isEmpty()) << rep.failed.join(',').toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("target/climb.txt")));
    EXPECT_FALSE(QFileInfo::exists("/tmp/zx-absolute-test.txt"));
    EXPECT_EQ(readFile(out + "/good"), "fine");
    // An empty symLinkTarget means "good" is no symbolic link: the hard link became a regular file
    // with ok.txt's content.
    EXPECT_EQ(QFileInfo(out + "/good").symLinkTarget(), QString());   // a hard link: a real file
    EXPECT_TRUE(QFileInfo(out + "/in").isSymLink());
    EXPECT_EQ(readFile(out + "/suid"), "root me");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(out + "/suid").constData(), &st), 0);
    // 07000 masks setuid, setgid and sticky, which must be gone; 0700 is the owner's rwx from
    // 4755, which must remain.
    EXPECT_EQ(st.st_mode & 07000, 0u);
    EXPECT_EQ(st.st_mode & 0700, 0700u);
    // The refused link "out" never existed: "out/passwd" became a plain file in a real directory.
    EXPECT_EQ(tree(out), QStringList({"good", "in", "ok.txt", "out", "out/passwd", "suid"}));
}

// Kinds that store no sizes up front stop when the written size passes the
// free room, and say so; a declared size that cannot fit stops before writing.
TEST_F(Archives, StreamKindsStopAtTheFreeRoom)
{
    // 4 << 20 = 4194304 zero bytes, compressed as a lone gzip file and inside an xz tarball.
    writeFile(path("zeros"), QByteArray(4 << 20, '\0'));
    ASSERT_EQ(runTool(path(""), "sh", {"-c", "gzip -c zeros > zeros.gz && tar -cJf zeros.tar.xz zeros"}).exitCode, 0);
    for (const char* file : {"zeros.gz", "zeros.tar.xz"}) {
        SCOPED_TRACE(file);
        ExtractRequest r;
        // The kind is chosen from the file's ending: ".gz" is a single compressed file, the other
        // is a tarball.
        r.kind = QString(file).endsWith(".gz") ? ArchiveKind::Compressed : ArchiveKind::Tar;
        r.archive = path(file);
        r.targetDir = dir(QStringLiteral("room/") + file);
        // 1048576 bytes of free room: extraction stops once the written size passes it, says so in
        // the message, and leaves nothing behind.
        r.freeRoom = [] { return qint64(1 << 20); };
        const ExtractReport rep = extract(r);
        EXPECT_TRUE(rep.noRoom);
        EXPECT_EQ(rep.extracted, 0);
        EXPECT_TRUE(rep.error.contains("1048576 bytes")) << rep.error.toStdString();
        EXPECT_TRUE(tree(r.targetDir).isEmpty()) << tree(r.targetDir).join(',').toStdString();
    }
}

}  // namespace

namespace {

// "tar -czf x.tgz ." stores "./" first: nothing to refuse or to show. One
// entry asked for is found without the rest being written.
TEST_F(Archives, TarballOfTheCurrentDirectory)
{
    writeFile(path("src/a.txt"), "a");
    writeFile(path("src/sub/b.txt"), "b");
    // tar of "." stores every name with a leading "./".
    ASSERT_EQ(runTool(path("src"), "tar", {"-czf", path("dot.tgz"), "."}).exitCode, 0);
    const ArchiveListing l = listArchive(ArchiveKind::Tar, path("dot.tgz"));
    QStringList names;
    for (const ArchiveEntry& e : l.entries)
        names << e.name;
    names.sort();
    // The listing keeps the "./" prefix, but the "./" entry itself is not shown.
    EXPECT_EQ(names, QStringList({"./a.txt", "./sub/", "./sub/b.txt"}));
    ExtractRequest r;
    r.kind = ArchiveKind::Tar;
    r.archive = path("dot.tgz");
    r.targetDir = dir("out");
    const ExtractReport rep = extract(r);
    EXPECT_TRUE(rep.refused.isEmpty()) << rep.refused.join(',').toStdString();
    EXPECT_EQ(rep.extracted, 2);
    // Extraction drops the "./" prefix and refuses nothing.
    EXPECT_EQ(tree(path("out")), QStringList({"a.txt", "sub", "sub/b.txt"}));
    // r is reused, so kind and archive stay; only b.txt is chosen, written flat into a new folder.
    for (const ArchiveEntry& e : l.entries)
        if (e.name == "./sub/b.txt")
            r.indices = {e.index};
    r.targetDir = dir("one");
    r.recreateDirs = false;
    EXPECT_EQ(extract(r).extracted, 1);
    EXPECT_EQ(tree(path("one")), QStringList({"b.txt"}));
}

}  // namespace

// ---- Listing through the central directory, creating on every core ---------

namespace {

// Every field the archive window and the extraction take from a listing.
void expectSameListing(const ArchiveListing& a, const ArchiveListing& b, const std::string& what)
{
    // An ASSERT here returns from this helper only, not from the calling test; a differing error
    // or entry count ends the comparison before any entry is compared.
    ASSERT_EQ(a.error, b.error) << what;
    ASSERT_EQ(a.entries.size(), b.entries.size()) << what;
    for (qsizetype i = 0; i < a.entries.size(); ++i) {
        const ArchiveEntry& x = a.entries[i];
        const ArchiveEntry& y = b.entries[i];
        // Every field compared at once, so each differing entry gives one failure with both sides
        // printed, and comparison goes on past the first difference.
        const bool same = x.name == y.name && x.index == y.index && x.size == y.size && x.packed == y.packed &&
                          x.mtime == y.mtime && x.encrypted == y.encrypted && x.isDir == y.isDir &&
                          x.isLink == y.isLink && x.mode == y.mode;
        if (!same)
            ADD_FAILURE() << what << ": entry " << i << " differs: " << x.name.toStdString() << " " << x.index << " "
                          << x.size << " " << x.packed << " " << x.mtime << " " << x.encrypted << x.isDir << x.isLink
                          << " " << x.mode << " / " << y.name.toStdString() << " " << y.index << " " << y.size << " "
                          << y.packed << " " << y.mtime << " " << y.encrypted << y.isDir << y.isLink << " " << y.mode;
    }
}

// Runs an inline python3 script in dir with extra arguments, printing its output on failure and
// returning whether it exited with 0.
bool runPython(const QString& dir, const char* script, const QStringList& args = {})
{
    QStringList a{QStringLiteral("-c"), QString::fromLatin1(script)};
    a << args;
    const auto r = runTool(dir, QStringLiteral("python3"), a);
    if (r.exitCode != 0)
        fprintf(stderr, "%s\n", qPrintable(r.output));
    return r.exitCode == 0;
}

}  // namespace

// listZip reads the central directory itself; what it reads must be what
// libzip reads, and what it is not sure of must go to libzip.
TEST_F(Archives, CentralDirectoryReaderAgreesWithLibzip)
{
    // The system's zip: links, folders, odd-second times, a UTF-8 name.
    writeFile(path("src/día/ñandú.txt"), "utf8");
    // odd.txt gets an odd-second mtime below, which the 2-second steps of DOS time cannot hold
    // exactly, so both readers must arrive at the same stored time.
    writeFile(path("src/odd.txt"), QByteArray(5000, 'o'));
    // A relative link to odd.txt; zip's -y stores it as a link instead of following it.
    QFile::link("odd.txt", path("src/link"));
    ::utimensat(AT_FDCWD, QFile::encodeName(path("src/odd.txt")).constData(),
                std::array<timespec, 2>{timespec{1700000001, 0}, timespec{1700000001, 0}}.data(), 0);
    ASSERT_EQ(runTool(path("src"), "zip", {"-qry", path("sys.zip"), "."}).exitCode, 0);
    // 70,000 entries: the count only the Zip64 end record can hold.
    ASSERT_TRUE(runPython(tmp.path(), R"PY(
import sys, zipfile
with zipfile.ZipFile("many.zip", "w") as z:
    for i in range(70000):
        z.writestr(f"d{i // 1000:02}/f{i:05}.txt", b"x" * (i % 7))
    z.comment = b"a comment at the end"
)PY"));
    // A name in a DOS code page (not UTF-8, not flagged).
    ASSERT_TRUE(runPython(tmp.path(), R"PY(
import struct, zlib
name = b"caf\x82.txt"
data = b"cp437"
crc = zlib.crc32(data)
local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 0, 0, 0x21, crc, len(data), len(data), len(name), 0) + name + data
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 0, 0, 0x21, crc, len(data), len(data), len(name), 0, 0, 0, 0, 0, 0) + name
end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1, len(central), len(local), 0)
open("cp437.zip", "wb").write(local + central + end)
)PY"));
    // Data in front of an archive whose offsets do not count it.
    writeFile(path("prefixed.zip"), QByteArray(4096, '\x7f') + readFile(path("sys.zip")));
    // The control-character name from the Zip test above, here listed rather than extracted.
    ASSERT_TRUE(makeRawZip(path("ctl.zip"), {"ok.txt=fine", "ctl\u00e9\x01name.txt=x"}));

    // How readZipDirectory must answer each file: Done when it read the directory itself, Unsure
    // when it leaves the file to libzip: an unflagged name in a DOS code page, 4096 bytes in front
    // that the stored offsets do not count, and a control character in a name.
    const struct {
        const char* file;
        ZipDirectoryRead how;
    } cases[] = {
        {"sys.zip", ZipDirectoryRead::Done},
        {"many.zip", ZipDirectoryRead::Done},
        {"cp437.zip", ZipDirectoryRead::Unsure},
        {"prefixed.zip", ZipDirectoryRead::Unsure},
        {"ctl.zip", ZipDirectoryRead::Unsure},
    };
    for (const auto& c : cases) {
        ArchiveListing direct;
        // readZipDirectory fills direct and returns its verdict; listZip must match libzip's
        // listing for every file, and direct is compared as well only when it reported Done.
        EXPECT_EQ(readZipDirectory(path(c.file), direct), c.how) << c.file;
        const ArchiveListing ours = listZip(path(c.file));
        const ArchiveListing theirs = listZipWithLibzip(path(c.file));
        expectSameListing(ours, theirs, c.file);
        if (c.how == ZipDirectoryRead::Done)
            expectSameListing(direct, theirs, c.file);
    }
    // The listing is not empty where it should not be.
    EXPECT_EQ(listZip(path("many.zip")).entries.size(), 70000);
    // The unflagged name is read in the DOS code page and comes out as "café.txt".
    EXPECT_EQ(listZip(path("cp437.zip")).entries.value(0).name, QString::fromUtf8("café.txt"));
}

// Files are deflated on worker threads and handed to libzip compressed:
// every byte must come out again, through the system's tools, whatever the
// mix of sizes (empty, tiny, incompressible, and one big enough to be left
// to libzip's own compression between the others).
TEST_F(Archives, ZipsMadeOnEveryCoreHoldEveryByte)
{
    // 240 files in seven folders, of four kinds by i % 4: one repeated letter (i × 37 bytes, empty
    // for i = 0), the number i as text, and pseudo-random data of 20000 + 13 × i bytes for the
    // other two kinds.
    QStringList names;
    for (int i = 0; i < 240; ++i) {
        const QString n = QStringLiteral("tree/d%1/f%2.bin").arg(i % 7).arg(i);
        QByteArray data;
        switch (i % 4) {
        case 0: data = QByteArray(i * 37, char('a' + i % 26)); break;   // compressible, empty for i = 0
        case 1: data = QByteArray::number(i); break;                     // tiny
        default: {                                                       // incompressible
            data.resize(20000 + i * 13);
            // xorshift with shifts 13, 17 and 5, seeded per file so each file's bytes differ.
            quint32 x = 2463534242u + quint32(i);
            for (char& ch : data) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                ch = char(x);
            }
        }
        }
        writeFile(path(n), data);
        names << n;
    }
    // 17 << 20 = 17825792 bytes in a pattern of two mixed counters, the one large file among the
    // small ones.
    QByteArray big(17 << 20, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 7) ^ (i >> 10));
    writeFile(path("tree/d3/big.bin"), big);
    // Mode 0740, checked on the stored entry at the end.
    QFile::setPermissions(path("tree/d1/f1.bin"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadGroup);
    ZipAddRequest req;
    req.archive = path("all.zip");
    req.rootDir = tmp.path();
    req.sources = {{"tree", true}};
    // The chained assignment sets both savePaths and recurse.
    req.savePaths = req.recurse = true;
    const ZipAddReport rep = addToZip(req);
    ASSERT_TRUE(rep.error.isEmpty()) << rep.error.toStdString();
    EXPECT_TRUE(rep.failed.isEmpty()) << rep.failed.join('\n').toStdString();
    // 241: the 240 files plus big.bin.
    EXPECT_EQ(rep.added, 241);
    const auto test = runTool(tmp.path(), "unzip", {"-t", path("all.zip")});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    // Extracted with bsdtar and compared byte for byte with each source file.
    ASSERT_EQ(runTool(tmp.path(), "bsdtar", {"-xf", path("all.zip"), "-C", dir("out")}).exitCode, 0);
    names << "tree/d3/big.bin";
    for (const QString& n : std::as_const(names))
        EXPECT_EQ(readFile(path("out/" + n)), readFile(path(n))) << n.toStdString();
    for (const ArchiveEntry& e : listZip(path("all.zip")).entries)
        if (e.name == "tree/d1/f1.bin")
            EXPECT_EQ(e.mode, 0740u);
}

// Adding to an archive: entries replaced and entries added each get their
// own file's bytes, whatever order the files were given in.
TEST_F(Archives, AddingReplacesEachEntryWithItsOwnFile)
{
    // Three files added, then a and c rewritten with other sizes and letters and d made new, and
    // the sources given in a different order (d, c, a).
    writeFile(path("p/a.txt"), QByteArray(3000, 'a'));
    writeFile(path("p/b.txt"), QByteArray(3000, 'b'));
    writeFile(path("p/c.txt"), QByteArray(3000, 'c'));
    ZipAddRequest req;
    req.archive = path("r.zip");
    req.rootDir = path("p");
    req.sources = {{"a.txt", false}, {"b.txt", false}, {"c.txt", false}};
    ASSERT_EQ(addToZip(req).added, 3);
    writeFile(path("p/a.txt"), QByteArray(5000, 'A'));
    writeFile(path("p/c.txt"), QByteArray(7000, 'C'));
    writeFile(path("p/d.txt"), QByteArray(9000, 'D'));
    req.sources = {{"d.txt", false}, {"c.txt", false}, {"a.txt", false}};
    const ZipAddReport rep = addToZip(req);
    ASSERT_TRUE(rep.error.isEmpty()) << rep.error.toStdString();
    // d is added and c and a replaced; b stays as first stored, and every entry must carry its own
    // file's bytes.
    EXPECT_EQ(rep.added, 3);
    EXPECT_EQ(runTool(tmp.path(), "unzip", {"-tq", path("r.zip")}).exitCode, 0);
    ASSERT_EQ(runTool(tmp.path(), "bsdtar", {"-xf", path("r.zip"), "-C", dir("out")}).exitCode, 0);
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"})
        EXPECT_EQ(readFile(path(QStringLiteral("out/") + n)), readFile(path(QStringLiteral("p/") + n))) << n;
}

// Cancelled while the entries are being deflated and written: the archive
// stays as it was, and nothing of the new one is left beside it.
TEST_F(Archives, CancelWhileCreatingLeavesTheArchiveAsItWas)
{
    writeFile(path("p/keep.txt"), "kept");
    ZipAddRequest req;
    req.archive = path("p/c.zip");
    req.rootDir = path("p");
    req.sources = {{"keep.txt", false}};
    ASSERT_EQ(addToZip(req).added, 1);
    // The exact bytes of the archive before the cancelled update.
    const QByteArray before = readFile(path("p/c.zip"));
    // 120 files of 200000 pseudo-random bytes each, 24000000 bytes that do not deflate, so writing
    // lasts long enough to be cancelled midway.
    for (int i = 0; i < 120; ++i) {
        QByteArray data(200000, Qt::Uninitialized);
        quint32 x = 88172645u + quint32(i);
        for (char& ch : data) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            ch = char(x);
        }
        writeFile(path(QStringLiteral("p/many/f%1").arg(i)), data);
    }
    req.sources = {{"many", true}};
    req.recurse = req.savePaths = true;
    ArchiveProgress progress;
    std::atomic<bool> over{false};
    // Spins until the first progress of writing shows in done, or the call has already ended, then
    // sets cancel.
    std::thread canceller([&] {
        // As soon as libzip reports the first progress of writing.
        while (!over.load() && progress.done.load() == 0)
            std::this_thread::yield();
        progress.cancel = true;
    });
    const ZipAddReport rep = addToZip(req, &progress);
    // Set after the call, so the thread stops waiting even if no progress was ever reported, and
    // is joined before the checks.
    over = true;
    canceller.join();
    EXPECT_TRUE(rep.cancelled);
    EXPECT_EQ(rep.added, 0);
    // The old archive is unchanged byte for byte.
    EXPECT_EQ(readFile(path("p/c.zip")), before);
    // Only the archive and keep.txt remain; Hidden is included so a dot-named temporary file would
    // show up too.
    QStringList left = QDir(path("p")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({"c.zip", "keep.txt"}));
}

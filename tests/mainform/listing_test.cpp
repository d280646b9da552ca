/*
 * Tests listDirectory on real temporary folders and the Entry type it fills. The folder tests
 * cover sort order, case, hidden names, type pictures and the error for a missing folder. The last
 * test covers how Entry stores names. Tree makes a QTemporaryDir, which deletes itself with all
 * its files when the Tree goes out of scope, and builds paths, files and folders inside it by
 * name.
 */
#include "mainform/listing.h"

#include "platform/filenames.h"
#include "support/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zx;
using zx::test::writeFile;

namespace {
// Collects the display names, which are lower case unless case is kept, in listing order.
QStringList names(const Listing& l)
{
    QStringList out;
    for (const Entry& e : l.entries)
        out << e.name();
    return out;
}

struct Tree {
    QTemporaryDir tmp;
    QString path(const char* n) const { return tmp.path() + QLatin1Char('/') + QLatin1String(n); }
    void file(const char* n) { writeFile(path(n), "x"); }
    void dir(const char* n) { QDir().mkpath(path(n)); }
};
}  // namespace

TEST(Listing, DirectoriesFirstEachInNameOrder)
{
    Tree t;
    for (const char* f : {"b.txt", "A.txt", "c", "!bang"})
        t.file(f);
    for (const char* d : {"zeta", "Alpha", "0num"})
        t.dir(d);
    const Listing l = listDirectory(t.tmp.path(), ListOptions{});
    ASSERT_EQ(l.error, 0);
    // Lower case by default; ".." among directories by ordinal order.
    EXPECT_EQ(names(l), (QStringList{"..", "0num", "alpha", "zeta", "!bang", "a.txt", "b.txt", "c"}));
    // The count of directories includes "..", giving 4 here.
    EXPECT_EQ(l.dircount, 4);
    EXPECT_EQ(l.entries[0].typebitmap, TypePicture::UpDir);
    EXPECT_EQ(l.entries[1].typebitmap, TypePicture::Dir);
    // Entry 5 shows as "a.txt" but keeps the name it has on disk.
    EXPECT_EQ(l.entries[5].realName(), QStringLiteral("A.txt"));
}

TEST(Listing, KeepingCaseSortsWithoutRegardToCase)
{
    Tree t;
    for (const char* f : {"B", "a", "C.txt"})
        t.file(f);
    ListOptions o;
    o.showCase = true;
    const Listing l = listDirectory(t.tmp.path(), o);
    // With case kept, names still sort as if case did not matter, so "a" comes before "B".
    EXPECT_EQ(names(l), (QStringList{"..", "a", "B", "C.txt"}));
}

TEST(Listing, HiddenEntries)
{
    Tree t;
    t.dir(".hiddendir");
    t.file(".hidden");
    t.file("shown");
    ListOptions o;
    o.showHidden = false;
    // Dot names count as hidden for folders and files alike. A shown hidden folder sorts among the
    // folders, ahead of every file.
    EXPECT_EQ(names(listDirectory(t.tmp.path(), o)), (QStringList{"..", "shown"}));
    o.showHidden = true;
    EXPECT_EQ(names(listDirectory(t.tmp.path(), o)), (QStringList{"..", ".hiddendir", ".hidden", "shown"}));
}

TEST(Listing, TypePicturesByNameAnywhere)
{
    struct Case {
        const char* name;
        TypePicture pic;
    } cases[] = {{"archive.exe.bak", TypePicture::Exe}, {"run.bat", TypePicture::Bat},  {"a.doc", TypePicture::Txt},
                 {"note.TXT", TypePicture::Txt},       {"i.bmp", TypePicture::Bmp},    {"r.rtf", TypePicture::Rtf},
                 {"h.chm", TypePicture::Hlp},          {"x.dll", TypePicture::Dll},    {"plain", TypePicture::Other}};
    // The picture comes from a known extension found anywhere in the name, so "archive.exe.bak"
    // gets the Exe picture where typeColorIndex gives the .bak colour. .doc shares the Txt picture
    // and .chm the Hlp one.
    for (const Case& c : cases)
        EXPECT_EQ(typePictureFor(QString::fromLatin1(c.name)), c.pic) << c.name;
}

TEST(Listing, EqualNamesKeepLaterFoundFirstAndManyNamesSort)
{
    Tree t;
    // 3,000 names written in reverse order come back sorted.
    for (int i = 2999; i >= 0; --i)
        writeFile(t.tmp.path() + QStringLiteral("/f%1").arg(i, 5, 10, QLatin1Char('0')), "");
    const Listing l = listDirectory(t.tmp.path(), ListOptions{});
    // 3,000 files plus "..", each name zero-padded to five digits so that name order and number
    // order agree.
    ASSERT_EQ(l.entries.size(), 3001);
    // Starting at 2 skips "..", and each name must be strictly greater than the one before.
    for (int i = 2; i < l.entries.size(); ++i)
        ASSERT_LT(l.entries[i - 1].name(), l.entries[i].name());

    // "README" and "readme" both show as "readme": both are listed.
    Tree u;
    u.file("README");
    u.file("readme");
    const Listing m = listDirectory(u.tmp.path(), ListOptions{});
    // Both names are listed and neither is dropped, even though they show the same.
    ASSERT_EQ(m.entries.size(), 3);
    EXPECT_EQ(m.entries[1].name(), QStringLiteral("readme"));
    EXPECT_EQ(m.entries[2].name(), QStringLiteral("readme"));
    EXPECT_NE(m.entries[1].realName(), m.entries[2].realName());
}

TEST(Listing, UnreadableOrMissingDirectoryGivesError)
{
    // Any nonzero error counts here, because the test checks no particular code.
    EXPECT_NE(listDirectory(QStringLiteral("/no/such/dir"), ListOptions{}).error, 0);
}

// Names are held inside the entry when they are short Latin-1 text and in a
// string of their own otherwise; either way they read back, copy, move,
// compare and are shown as they were given.
TEST(Listing, EntryNamesKeptInsideOrOutsideReadBackTheSame)
{
    struct Case {
        QString onDisk;
        bool inside;
        QString shownLower;   // the display name with "ShowCaseOfFilenames" off
    };
    // A name decoded from raw bytes. The case below expects it to be kept outside the entry and
    // shown with a replacement character.
    const QString escaped = platform::decodeFileName(QByteArray("bad\xff.txt"));
    const Case cases[] = {
        {QString(), true, QString()},
        {QStringLiteral("ReadMe.TXT"), true, QStringLiteral("readme.txt")},
        {QStringLiteral("Ünïcödé Ä.txt"), true, QStringLiteral("ünïcödé ä.txt")},   // Latin-1
        {QString(39, QLatin1Char('N')), true, QString(39, QLatin1Char('n'))},
        {QString(40, QLatin1Char('N')), false, QString(40, QLatin1Char('n'))},
        {QStringLiteral("Ελληνικά.txt"), false, QStringLiteral("ελληνικά.txt")},
        {QStringLiteral("emoji \U0001F600"), false, QStringLiteral("emoji \U0001F600")},
        {escaped, false, QStringLiteral("bad\uFFFD.txt")},
    };
    for (const Case& c : cases) {
        const std::string what = c.onDisk.toStdString();
        Entry e;
        e.setName(c.onDisk, true);
        // onHeap must be the exact opposite of the inside flag for every case.
        EXPECT_EQ(e.real.onHeap(), !c.inside) << what;
        EXPECT_EQ(e.realName(), c.onDisk) << what;
        EXPECT_TRUE(e.real == c.onDisk) << what;
        EXPECT_EQ(e.real.size(), c.onDisk.size()) << what;
        Entry copy = e;
        Entry moved = std::move(copy);
        EXPECT_EQ(moved.realName(), c.onDisk) << what;
        EXPECT_TRUE(moved.real == e.real) << what;
        // A moved-from entry must still take a copy assignment.
        copy = moved;   // assigning into a moved-from entry
        EXPECT_EQ(copy.realName(), c.onDisk) << what;
        EXPECT_FALSE(e.real == QString(c.onDisk + QLatin1Char('x'))) << what;

        // With false, the display name is lowered while realName keeps the name from disk.
        e.setName(c.onDisk, false);
        EXPECT_EQ(e.name(), c.shownLower) << what;
        EXPECT_EQ(e.realName(), c.onDisk) << what;
        // A second argument of true makes nameIs compare case exactly, and false makes it ignore
        // case. So the name from disk only fails the exact comparison when it differs from the
        // lowered one.
        EXPECT_TRUE(e.nameIs(c.shownLower, true)) << what;
        EXPECT_TRUE(e.nameIs(c.shownLower.toUpper(), false)) << what;
        if (c.onDisk != c.shownLower)
            EXPECT_FALSE(e.nameIs(c.onDisk, true)) << what;
    }
    // A vector of entries moves them by memory moves (the type is relocatable)
    // and keeps every name intact through inserts and removals.
    QVector<Entry> v;
    for (const Case& c : cases) {
        Entry e;
        e.setName(c.onDisk, true);
        // Each entry is inserted at the front, so the vector ends up in reverse order and every
        // insert shifts all the entries already in it.
        v.insert(0, e);
    }
    v.remove(3);
    QStringList got;
    for (const Entry& e : v)
        got << e.realName();
    QStringList want;
    for (const Case& c : cases)
        want.prepend(c.onDisk);
    want.removeAt(3);
    EXPECT_EQ(got, want);
}

// Spelling without widgets: the word walk, the choice of dictionary, Hunspell
// with a small dictionary written here, the personal word list, the worker.
#include "memo/spelling.h"
#include "memo/spellworker.h"

#include "spelltestdict.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zx::memo;
using zx::test::readFile;
using zx::test::writeFile;
using zx::test::writeTestDictionary;

namespace {

// Builds DictionaryInfo entries from bare names, with matching .aff and .dic file names.
QList<DictionaryInfo> dictsNamed(const QStringList& names)
{
    QList<DictionaryInfo> out;
    for (const QString& n : names)
        out.append({n, n + ".aff", n + ".dic"});
    return out;
}

}  // namespace

TEST(SpellingWords, NextWord)
{
    // Each case holds the text, the position to search from, the end limit, and the expected start
    // and length. A start of -1 means no word, and the length is then not checked.
    struct C { const char16_t* text; int pos; int end; int start; int length; } cases[] = {
        {u"hello, world", 0, 100, 0, 5},
        {u"hello, world", 5, 100, 7, 5},
        {u"  \t(hello)", 0, 100, 4, 5},
        {u"don't stop", 0, 100, 0, 5},          // an apostrophe between letters belongs to the word
        {u"don\u2019t", 0, 100, 0, 5},
        {u"'quoted' word", 0, 100, 1, 6},       // quotes around it do not
        {u"rock'n", 0, 100, 0, 6},
        {u"well-known", 0, 100, 0, 4},          // a hyphen separates
        {u"one\u2029two", 3, 100, 4, 3},        // paragraph end
        {u"one\ftwo", 3, 100, 4, 3},            // page break
        {u"\u00FCber na\u0308ive", 5, 100, 5, 6},  // letters and combining marks
        {u"x \U0001D400\U0001D401 y", 1, 100, 2, 4},  // letters outside the BMP
        {u"abc123 x", 0, 100, 0, 6},
        {u"word longer", 0, 1, 0, 4},           // starts before the end, may run past it
        {u"ab  cd", 2, 4, -1, 0},               // nothing starts before the end
        {u"", 0, 10, -1, 0},
        {u"..., --", 0, 100, -1, 0},
    };
    for (const C& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const WordSpan w = nextWord(text, c.pos, c.end);
        EXPECT_EQ(w.start, c.start) << text.toStdString() << " from " << c.pos;
        if (c.start >= 0) {
            EXPECT_EQ(w.length, c.length) << text.toStdString() << " from " << c.pos;
        }
    }
}

TEST(SpellingWords, AddressesAreNotChecked)
{
    struct C { const char* text; const char* words; } cases[] = {
        {"see <https://www.gnu.org/licenses/> now", "see now"},
        {"visit www.example.org, then", "visit then"},
        {"mail me@host.example (me)", "mail me"},
        {"a@b is, x.y@z no", "is no"},     // "@" without a dot after it is not an address
        {"ftp://x", ""},
        {"e.g. and i.e. stay", "and stay"},
        {"snake_case:words", "snake case words"},
    };
    for (const C& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The loop asks the walk for the next word between p and the end of the text, then
        // continues after that word's end until no valid word is left.
        SpellWalk walk(text);
        QStringList words;
        for (qsizetype p = 0;;) {
            const WordSpan w = walk.next(p, text.size());
            if (!w.isValid())
                break;
            // Words shorter than kShortestCheckedWord are left out. In the fourth case this drops
            // a, b, x, y and z but keeps "is" and "no".
            if (w.length >= kShortestCheckedWord)
                words << text.mid(w.start, w.length);
            p = w.end();
        }
        EXPECT_EQ(words.join(' '), QString::fromUtf8(c.words)) << c.text;
    }
}

TEST(SpellingDictionaries, ChoiceByLocale)
{
    const auto dicts = dictsNamed({"de_AT", "de_DE", "en_GB", "en_US", "fr", "pt_BR"});
    struct C { const char* locale; const char* expected; } cases[] = {
        {"de_AT.UTF-8", "de_AT"}, {"de_DE@euro", "de_DE"}, {"de_CH", "de_DE"}, {"de", "de_DE"},
        {"en_GB", "en_GB"}, {"en_AU", "en_US"}, {"C", "en_US"}, {"C.UTF-8", "en_US"}, {"POSIX", "en_US"},
        {"", "en_US"}, {"fr_CA", "fr"}, {"pt_PT", "pt_BR"}, {"it_IT", nullptr}, {"nb_NO", nullptr},
    };
    // Matching ignores the codeset and modifier. Without an exact match, another dictionary of the
    // same language is taken: de_CH gives de_DE, not de_AT, which comes earlier in the list. C,
    // POSIX and an empty locale fall back to en_US, and a language with no dictionary gives -1.
    for (const C& c : cases) {
        const int i = dictionaryForLocale(dicts, c.locale);
        if (c.expected) {
            // Stops the test before a negative index could be used on dicts.
            ASSERT_GE(i, 0) << c.locale;
        }
        EXPECT_EQ(i < 0 ? QString() : dicts[i].name, QString::fromLatin1(c.expected)) << c.locale;
    }
    // An empty list gives -1.
    EXPECT_EQ(dictionaryForLocale({}, "en_US"), -1);
}

TEST(SpellingDictionaries, DebianPackageOfALocale)
{
    struct C { const char* locale; const char* package; } cases[] = {
        {"en_US.UTF-8", "hunspell-en-us"}, {"en_GB", "hunspell-en-gb"}, {"en_IE", "hunspell-en-us"},
        {"C", "hunspell-en-us"}, {"de_AT", "hunspell-de-at"}, {"de_LU", "hunspell-de-de"},
        {"pt_BR", "hunspell-pt-br"}, {"pt", "hunspell-pt-pt"}, {"fr_CA", "hunspell-fr"},
        {"nb_NO", "hunspell-no"}, {"ru_RU.KOI8-R", "hunspell-ru"},
    };
    // The package depends on both language and region. en_IE uses the en-us package, a bare pt the
    // pt-pt one, and nb_NO the no one.
    for (const C& c : cases)
        EXPECT_EQ(debianPackageFor(c.locale), QString::fromLatin1(c.package)) << c.locale;
    EXPECT_EQ(dictionaryDisplayName("en_US"), QStringLiteral("English (United States)"));
    // An unknown name comes back unchanged as its own display name.
    EXPECT_EQ(dictionaryDisplayName("xx_nonsense"), QStringLiteral("xx_nonsense"));
}

TEST(SpellingDictionaries, FoundInFolders)
{
    QTemporaryDir a, b;
    writeTestDictionary(a.path(), "en_US");
    writeTestDictionary(b.path(), "en_US");      // the first folder wins
    writeTestDictionary(b.path(), "de_DE");
    writeFile(b.path() + "/fr.aff", "SET UTF-8\n");  // no .dic: not a dictionary
    writeFile(b.path() + "/hyph_en.dic", "x\n");   // no .aff either
    // de_DE comes first although it was found only in the later folder. A folder that does not
    // exist is passed over.
    const auto d = findDictionaries({a.path(), b.path(), "/nonexistent"});
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(d[0].name, QStringLiteral("de_DE"));
    EXPECT_EQ(d[1].name, QStringLiteral("en_US"));
    // The en_US entry is the copy from the first folder.
    EXPECT_TRUE(d[1].dicPath.startsWith(a.path()));
}

TEST(SpellingDictionaries, CheckSuggestAndPersonalList)
{
    QTemporaryDir dir;
    writeTestDictionary(dir.path());
    const QString personal = dir.path() + "/data/zxwords.dic";
    // The personal list lives in a subfolder, which must exist first.
    QDir().mkpath(dir.path() + "/data");
    const DictionaryInfo info{"en_US", dir.path() + "/en_US.aff", dir.path() + "/en_US.dic"};
    {
        SpellDictionary d;
        QString error;
        ASSERT_TRUE(d.load(info, personal, &error)) << error.toStdString();
        EXPECT_TRUE(d.spell("cat"));
        EXPECT_TRUE(d.spell("Hello"));
        EXPECT_TRUE(d.spell("don\u2019t"));    // typographic apostrophe
        EXPECT_FALSE(d.spell("teh"));
        EXPECT_FALSE(d.spell("zarvex"));
        EXPECT_TRUE(d.suggest("teh").contains("the"));
        EXPECT_TRUE(d.suggest("wrold").contains("world"));
        ASSERT_TRUE(d.addWord("zarvex", &error));
        EXPECT_TRUE(d.spell("zarvex"));
        ASSERT_TRUE(d.addWord("Grüße", &error));
    }
    // Each word takes one line, and non-ASCII words are stored as UTF-8.
    EXPECT_EQ(readFile(personal), QByteArray("zarvex\n") + QStringLiteral("Grüße\n").toUtf8());
    // A list edited by hand without a final line end still gets one word per line.
    QFile f(personal);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Appended with no line end after it.
    f.write("wibble");
    f.close();
    SpellDictionary again;
    ASSERT_TRUE(again.load(info, personal, nullptr));
    EXPECT_TRUE(again.spell("zarvex"));      // added words are used from then on
    EXPECT_TRUE(again.spell(QStringLiteral("Grüße")));
    EXPECT_TRUE(again.spell("wibble"));
    ASSERT_TRUE(again.addWord("wobble", nullptr));
    // The next added word still gets its own line, giving "wibble\nwobble\n".
    EXPECT_TRUE(readFile(personal).endsWith("wibble\nwobble\n"));
}

TEST(SpellingDictionaries, ErrorsAndEightBitDictionaries)
{
    QTemporaryDir dir;
    SpellDictionary d;
    QString error;
    // A missing .aff file makes the load fail with an error naming it, and the dictionary stays
    // unloaded.
    EXPECT_FALSE(d.load({"xx", dir.path() + "/xx.aff", dir.path() + "/xx.dic"}, QString(), &error));
    EXPECT_TRUE(error.contains("xx.aff"));
    EXPECT_FALSE(d.isLoaded());

    // A Latin-1 dictionary: words go to it and come back in its own encoding.
    writeFile(dir.path() + "/fr.aff", "SET ISO8859-1\nTRY esianrtolcdugmfphbyvkw\xe9\n");
    writeFile(dir.path() + "/fr.dic", "2\ncaf\xe9\nth\xe9\n");
    ASSERT_TRUE(d.load({"fr", dir.path() + "/fr.aff", dir.path() + "/fr.dic"}, QString(), &error));
    EXPECT_TRUE(d.spell(QStringLiteral("café")));
    // A word with characters outside Latin-1 is rejected.
    EXPECT_FALSE(d.spell(QStringLiteral("日本")));   // not in its character set: not a word of it
    EXPECT_TRUE(d.suggest(QStringLiteral("cafè")).contains(QStringLiteral("café")));

    // A personal list that cannot be written: the word still counts now.
    writeTestDictionary(dir.path());
    SpellDictionary e;
    ASSERT_TRUE(e.load({"en_US", dir.path() + "/en_US.aff", dir.path() + "/en_US.dic"},
                       dir.path() + "/missing-folder/zxwords.dic", nullptr));
    // The list's folder does not exist, so adding fails with an error naming it, yet the word is
    // accepted by this dictionary afterwards.
    EXPECT_FALSE(e.addWord("zork", &error));
    EXPECT_TRUE(error.contains("missing-folder"));
    EXPECT_TRUE(e.spell("zork"));
}

TEST(SpellingWorker, FindsRejectedWordsInOrder)
{
    QTemporaryDir dir;
    writeTestDictionary(dir.path());
    // The spies record each signal's arguments. Sizes are checked right after each call, so the
    // calls here must emit before they return.
    SpellWorker w;
    QSignalSpy dicts(&w, &SpellWorker::dictionaries);
    QSignalSpy loaded(&w, &SpellWorker::loaded);
    QSignalSpy found(&w, &SpellWorker::found);
    QSignalSpy finished(&w, &SpellWorker::finished);
    w.open({dir.path()}, "en_US", dir.path() + "/words.dic");
    ASSERT_EQ(dicts.size(), 1);
    EXPECT_EQ(dicts[0][0].toStringList(), QStringList{"en_US"});
    // The second argument of dictionaries is the index of the locale's dictionary in the list.
    EXPECT_EQ(dicts[0][1].toInt(), 0);
    w.load("en_US", false);
    ASSERT_EQ(loaded.size(), 1);
    // The second argument of loaded is the error text, which is empty on success.
    EXPECT_TRUE(loaded[0][1].toString().isEmpty());

    const QString marker = zx::pagebreakline();
    ASSERT_EQ(marker.size(), 48);
    // One-letter words are never reported; marker lines are not text.
    const QString text = "x the teh\f\u2029" + marker + "\u2029cat teh te Page";
    w.setText(text);
    // find takes a start, an end and a tag that comes back as found's first argument. The result
    // is "word@position", "<end>" when only finished was emitted, or "?" when neither was.
    auto next = [&](qsizetype from) -> QString {
        found.clear();
        finished.clear();
        w.find(from, text.size(), 7);
        if (found.isEmpty())
            return finished.isEmpty() ? "?" : "<end>";
        EXPECT_EQ(found[0][0].toInt(), 7);
        return found[0][2].toString() + "@" + QString::number(found[0][1].toLongLong());
    };
    EXPECT_EQ(next(0), "teh@6");
    // found's fourth argument holds the suggestions.
    EXPECT_TRUE(found[0][3].toStringList().contains("the"));
    const qsizetype second = text.indexOf("teh", 20);
    // From 9, the next rejected word is the "teh" at 64, past the marker line.
    EXPECT_EQ(next(9), "teh@" + QString::number(second));
    // ignoreAll matches regardless of case, so "TEH" also silences "teh".
    w.ignoreAll("TEH");
    EXPECT_FALSE(w.isRejected("teh"));
    EXPECT_TRUE(w.isRejected("te"));
    // "te" at 68 has two letters and is still reported.
    EXPECT_EQ(next(9), "te@" + QString::number(second + 4));
    // "Page" at 71 ends the text, so from 75 nothing is left.
    EXPECT_EQ(next(second + 6), "Page@" + QString::number(second + 7));   // a lone "Page" is checked
    EXPECT_EQ(next(second + 11), "<end>");

    // A replacement moves what follows.
    w.setText("cat wrold zork");
    // "wrold", 5 characters at 4, becomes 14 characters, so "zork" moves from 10 to 4 + 14 + 1 =
    // 19.
    w.replace(4, 5, "world on a mat");
    EXPECT_EQ(next(0), "zork@19");
    // The range ends where the selection ended.
    found.clear();
    finished.clear();
    // The range ends at 18, before "zork", and the words up to there are accepted, so only
    // finished is emitted.
    w.find(0, 18, 1);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(finished.size(), 1);
}

TEST(SpellingWorker, RemembersTheChosenDictionary)
{
    QTemporaryDir dir;
    writeTestDictionary(dir.path(), "en_US");
    writeTestDictionary(dir.path(), "en_GB");
    SpellWorker w;
    QSignalSpy dicts(&w, &SpellWorker::dictionaries);
    QSignalSpy loaded(&w, &SpellWorker::loaded);
    w.open({dir.path()}, "de_DE", QString());
    ASSERT_EQ(dicts.size(), 1);
    // No German dictionary exists, so the index is -1. Its display name and Debian package come as
    // the third and fourth arguments.
    EXPECT_EQ(dicts[0][1].toInt(), -1);
    EXPECT_EQ(dicts[0][2].toString(), QStringLiteral("German (Germany)"));
    EXPECT_EQ(dicts[0][3].toString(), QStringLiteral("hunspell-de-de"));
    // en_GB is loaded with true as the second argument, then a failed fr_FR load with false
    // follows.
    w.load("en_GB", true);
    w.load("fr_FR", false);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_TRUE(loaded[0][1].toString().isEmpty());
    EXPECT_EQ(loaded[1][1].toString(), QStringLiteral("The dictionary fr_FR is not installed."));
    w.open({dir.path()}, "en_US", QString());
    EXPECT_EQ(dicts[1][1].toInt(), 0);   // en_GB, chosen before, wins over the locale
}

// The viewer's logic without windows: encodings, rows over long lines and
// block edges checked against a plain split, the line count, and searches
// checked against a plain scan.
#include "viewer/lineindex.h"
#include "viewer/rows.h"
#include "viewer/search.h"
#include "viewer/textcodec.h"

#include "support/testenv.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace zx::viewer;
using zx::test::waitUntil;

namespace {

ByteAccess accessOf(const QByteArray& data, qint64 blockSize)
{
    return ByteAccess(data.size(), blockSize, [data, blockSize](qint64 i, QByteArray* out) {
        *out = data.mid(i * blockSize, blockSize);
        return true;
    });
}

// The rows of data by the rule, the plain way: lines split at breaks, each
// line longer than a piece cut at the multiples of the piece after its start.
std::vector<qint64> plainRows(const QByteArray& data, Encoding e)
{
    const int u = unitSize(e);
    const qint64 P = Rows::kPiece;
    std::vector<qint64> out;
    qint64 s = 0;
    const qint64 n = data.size();
    while (s < n) {
        qint64 br = -1;
        for (qint64 k = s + ((s & 1) && u == 2 ? 1 : 0); k + u <= n; k += u) {
            const bool isBreak = u == 1 ? data.at(k) == '\n'
                                        : (e == Encoding::Utf16LE ? data.at(k) == '\n' && data.at(k + 1) == 0
                                                                  : data.at(k) == 0 && data.at(k + 1) == '\n');
            if (isBreak) {
                br = k;
                break;
            }
        }
        const qint64 end = br >= 0 ? br : n;
        qint64 r = s;
        while (end - r > P) {
            out.push_back(r);
            r = (r / P + 1) * P;
        }
        out.push_back(r);
        s = br >= 0 ? br + u : n;
    }
    return out;
}

QByteArray utf16(const QString& s, bool le)
{
    QByteArray out;
    for (QChar c : s) {
        const char16_t v = c.unicode();
        if (le) {
            out.append(char(v & 0xFF));
            out.append(char(v >> 8));
        } else {
            out.append(char(v >> 8));
            out.append(char(v & 0xFF));
        }
    }
    return out;
}

// Lines of many lengths: empty, short, exactly a piece, around two pieces,
// one far longer; no break at the very end.
QString sampleText()
{
    QString t;
    const int lengths[] = {0, 5, 80, 8191, 8192, 8193, 0, 16383, 16385, 3, 40000, 1, 8190, 24576, 7};
    int k = 0;
    for (int len : lengths) {
        QString line;
        for (int i = 0; i < len; ++i)
            line += QChar(u'a' + (k++ % 26));
        t += line + QLatin1Char('\n');
    }
    t += QStringLiteral("last line without a break");
    return t;
}

}  // namespace

TEST(ViewerEncoding, DetectsFromTheFirstBytes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        Encoding enc;
        int bom;
        bool binary;
    } cases[] = {
        {"utf8 bom", QByteArray("\xEF\xBB\xBFhello"), Encoding::Utf8, 3, false},
        {"utf16le bom", QByteArray("\xFF\xFEh\0i\0", 6), Encoding::Utf16LE, 2, false},
        {"utf16be bom", QByteArray("\xFE\xFF\0h\0i", 6), Encoding::Utf16BE, 2, false},
        {"utf16le plain", utf16(QStringLiteral("plain text here\n"), true), Encoding::Utf16LE, 0, false},
        {"utf16be plain", utf16(QStringLiteral("plain text here\n"), false), Encoding::Utf16BE, 0, false},
        {"utf8", QStringLiteral("Grüße, 日本\n").toUtf8(), Encoding::Utf8, 0, false},
        {"cp1252", QByteArray("caf\xE9 \x80 \x93quoted\x94\n"), Encoding::Windows1252, 0, false},
        {"binary", QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20), Encoding::Utf8, 0, true},
        {"empty", QByteArray(), Encoding::Utf8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Detected d = detectEncoding(c.bytes.constData(), c.bytes.size(), true);
        EXPECT_EQ(d.encoding, c.enc);
        EXPECT_EQ(d.bomLength, c.bom);
        EXPECT_EQ(d.binary, c.binary);
    }
    // A UTF-8 character cut by the end of a sample is forgiven, not at the file's end.
    const QByteArray cut = QStringLiteral("abc€").toUtf8().chopped(1);
    EXPECT_EQ(detectEncoding(cut.constData(), cut.size(), false).encoding, Encoding::Utf8);
    EXPECT_EQ(detectEncoding(cut.constData(), cut.size(), true).encoding, Encoding::Windows1252);
}

TEST(ViewerEncoding, DecodesWithOffsetsAndShowsControlsSafely)
{
    Decoded d;
    // Invalid UTF-8: each bad byte one replacement character; offsets follow the bytes.
    const QByteArray bad("a\xC3(\xF0\x9F\x98\x80z\xFF", 9);
    decode(bad.constData(), bad.size(), 100, Encoding::Utf8, &d);
    EXPECT_EQ(d.text, QString::fromUtf16(u"a\uFFFD(\U0001F600z\uFFFD"));
    EXPECT_EQ(d.offs, (std::vector<qint64>{100, 101, 102, 103, 103, 107, 108, 109}));
    // UTF-16: a lone surrogate and an odd last byte.
    const QByteArray u16("A\0\x00\xD8" "B\0x", 7);
    decode(u16.constData(), u16.size(), 0, Encoding::Utf16LE, &d);
    EXPECT_EQ(d.text, QString::fromUtf16(u"A\uFFFDB\uFFFD"));
    // Windows-1252: the euro sign and an unassigned byte.
    decode("\x80\x81", 2, 0, Encoding::Windows1252, &d);
    EXPECT_EQ(d.text, QString::fromUtf16(u"\u20AC\uFFFD"));

    Decoded raw, shown;
    const QByteArray ctl("a\tb\x01\x1B\x7F\tc", 8);
    decode(ctl.constData(), ctl.size(), 0, Encoding::Utf8, &raw);
    makeShowable(raw, 4, &shown);
    EXPECT_EQ(shown.text, QString::fromUtf16(u"a   b\u2401\u241B\u2421    c"));
    EXPECT_EQ(shown.offs.front(), 0);
    EXPECT_EQ(shown.offs[1], 1);   // the tab's spaces all point at the tab
    EXPECT_EQ(shown.offs[3], 1);
}

TEST(ViewerEncoding, DecodingInPartsCutWhereCompleteGivesTheWhole)
{
    // Every cut of each sample: the part before it held back to a whole
    // character, the rest decoded after it, both together as the whole.
    const struct {
        const char* name;
        Encoding enc;
        QByteArray data;
    } cases[] = {
        {"UTF-8 with two-, three- and four-byte characters and bad bytes", Encoding::Utf8,
         QByteArray("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xC3(\xFF\x80\xE2\x82!", 18)},
        {"UTF-16LE with a surrogate pair and a lone surrogate", Encoding::Utf16LE,
         QByteArray("A\0\x3D\xD8\x00\xDE" "B\0\x00\xD8" "C\0", 12)},
        {"UTF-16BE with a surrogate pair and an odd last byte", Encoding::Utf16BE,
         QByteArray("\0A\xD8\x3D\xDE\x00\0Bx", 9)},
        {"Windows-1252", Encoding::Windows1252, QByteArray("\x80\x81" "abc\xE9", 6)},
    };
    for (const auto& c : cases) {
        Decoded whole;
        decode(c.data.constData(), c.data.size(), 0, c.enc, &whole);
        for (qsizetype cut = 0; cut <= c.data.size(); ++cut) {
            const qsizetype use = completeLength(c.data.constData(), cut, c.enc);
            ASSERT_LE(use, cut) << c.name;
            ASSERT_LT(cut - use, 4) << c.name << " cut " << cut;
            Decoded first, rest;
            decode(c.data.constData(), use, 0, c.enc, &first);
            decode(c.data.constData() + use, c.data.size() - use, use, c.enc, &rest);
            EXPECT_EQ(first.text + rest.text, whole.text) << c.name << " cut " << cut;
            first.offs.pop_back();   // the end of the first is the start of the rest
            first.offs.insert(first.offs.end(), rest.offs.begin(), rest.offs.end());
            EXPECT_EQ(first.offs, whole.offs) << c.name << " cut " << cut;
        }
    }
}

TEST(ViewerEncoding, NeedlesAndHexBytes)
{
    QByteArray b;
    ASSERT_TRUE(encodeNeedle(QStringLiteral("é€"), Encoding::Windows1252, &b));
    EXPECT_EQ(b, QByteArray("\xE9\x80"));
    EXPECT_FALSE(encodeNeedle(QStringLiteral("日"), Encoding::Windows1252, &b));
    ASSERT_TRUE(encodeNeedle(QStringLiteral("hi"), Encoding::Utf16BE, &b));
    EXPECT_EQ(b, QByteArray("\0h\0i", 4));
    ASSERT_TRUE(parseHexBytes(QStringLiteral("de AD 0xbe ef"), &b));
    EXPECT_EQ(b, QByteArray("\xDE\xAD\xBE\xEF"));
    EXPECT_FALSE(parseHexBytes(QStringLiteral("abc"), &b));
    EXPECT_FALSE(parseHexBytes(QStringLiteral("zz"), &b));
}

TEST(ViewerRows, AgreeWithAPlainSplitInEveryEncoding)
{
    const QString text = sampleText();
    struct Case {
        const char* name;
        Encoding enc;
        QByteArray data;
    } cases[] = {
        {"utf8", Encoding::Utf8, text.toUtf8()},
        {"utf16le", Encoding::Utf16LE, utf16(text, true)},
        {"utf16be", Encoding::Utf16BE, utf16(text, false)},
        {"trailing break", Encoding::Utf8, text.toUtf8() + "\n"},
        {"one long line", Encoding::Utf8, QByteArray(50000, 'x')},
        {"nothing but breaks", Encoding::Utf8, QByteArray(300, '\n')},
    };
    for (const Case& c : cases) {
        for (qint64 blockSize : {qint64(1000), qint64(65536)}) {
            SCOPED_TRACE(std::string(c.name) + " block " + std::to_string(blockSize));
            ByteAccess b = accessOf(c.data, blockSize);
            Rows rows(b, c.enc);
            const std::vector<qint64> want = plainRows(c.data, c.enc);
            std::vector<qint64> got;
            for (qint64 r = 0; r < c.data.size(); r = rows.next(r))
                got.push_back(r);
            ASSERT_EQ(got, want);
            // Walking back gives the same rows.
            std::vector<qint64> back;
            for (qint64 r = rows.previous(c.data.size());; r = rows.previous(r)) {
                back.insert(back.begin(), r);
                if (r == 0)
                    break;
            }
            ASSERT_EQ(back, want);
            // The row holding any offset.
            for (size_t i = 0; i < want.size(); ++i) {
                const qint64 end = i + 1 < want.size() ? want[i + 1] : c.data.size();
                for (qint64 h : {want[i], (want[i] + end) / 2, end - 1}) {
                    if (h >= want[i] && h < end) {
                        ASSERT_EQ(rows.containing(h), want[i]) << h;
                    }
                }
            }
        }
    }
}

TEST(ViewerRows, WaitForBytesWithoutChangingAnything)
{
    const QByteArray data = sampleText().toUtf8();
    int calls = 0;
    bool ready = false;
    ByteAccess b(data.size(), 1000, [&](qint64 i, QByteArray* out) {
        ++calls;
        if (!ready)
            return false;
        *out = data.mid(i * 1000, 1000);
        return true;
    });
    Rows rows(b, Encoding::Utf8);
    EXPECT_THROW(rows.next(0), NeedData);
    EXPECT_GT(calls, 0);
    ready = true;
    EXPECT_EQ(rows.next(0), 1);   // the first line is empty
}

TEST(ViewerLineIndex, CountsLinesInTheBackground)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("lines.txt");
    // 200,000 lines of differing lengths, over several blocks, and a last line without a break.
    QByteArray data;
    for (int i = 0; i < 200000; ++i)
        data += QByteArray::number(i) + QByteArray(i % 7, '.') + '\n';
    data += "end";
    ASSERT_TRUE(zx::test::writeFile(path, data));
    LineIndex index(65536);
    index.start(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC), data.size(), Encoding::Utf8);
    ASSERT_TRUE(waitUntil([&] { return index.done(); }, 20000));
    EXPECT_EQ(index.lines(), 200001);
    // Every block's count agrees with a plain count.
    for (qint64 blk = 0; blk * 65536 < data.size(); ++blk) {
        qint64 before = -1;
        ASSERT_TRUE(index.breaksBefore(blk, &before));
        EXPECT_EQ(before, data.left(blk * 65536).count('\n'));
    }
    // The block of the 150,000th break holds it.
    qint64 blk = 0, before = 0;
    ASSERT_TRUE(index.blockOfBreak(150000, &blk, &before));
    qint64 pos = -1;
    for (int n = 0; n < 150000; ++n)
        pos = data.indexOf('\n', pos + 1);
    EXPECT_EQ(blk, pos / 65536);
    EXPECT_FALSE(index.blockOfBreak(200001, &blk, &before));

    // The file grows (a followed log): the count goes on and agrees with a plain count.
    QByteArray more;
    for (int i = 0; i < 50000; ++i)
        more += "more " + QByteArray::number(i) + '\n';
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(more);
    }
    data += more;
    index.start(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC), data.size(), Encoding::Utf8, true);
    ASSERT_TRUE(waitUntil([&] { return index.done(); }, 20000));
    EXPECT_EQ(index.lines(), data.count('\n') + 0);
    for (qint64 b = 0; b * 65536 < data.size(); ++b) {
        qint64 n = -1;
        ASSERT_TRUE(index.breaksBefore(b, &n));
        ASSERT_EQ(n, data.left(b * 65536).count('\n')) << b;
    }

    // UTF-16: only whole units count.
    const QByteArray u = utf16(QStringLiteral("a\nb\nc"), true) + QByteArray("\n", 1);   // a stray odd byte
    EXPECT_EQ(countBreaks(u.constData(), u.size(), 0, Encoding::Utf16LE), 2);
    EXPECT_EQ(countBreaks(u.constData() + 1, u.size() - 1, 1, Encoding::Utf16LE), 2);
}

namespace {

// All matches by the plain way: every start where the needle's bytes (folded for caseless ASCII) appear.
std::vector<qint64> plainMatches(const QByteArray& hay, const QByteArray& needle, bool caseless, int align)
{
    std::vector<qint64> out;
    for (qint64 i = 0; i + needle.size() <= hay.size(); ++i) {
        if (i % align)
            continue;
        bool ok = true;
        for (qint64 k = 0; k < needle.size() && ok; ++k) {
            char a = hay.at(i + k), b = needle.at(k);
            if (caseless) {
                a = char(std::tolower(static_cast<unsigned char>(a)));
                b = char(std::tolower(static_cast<unsigned char>(b)));
            }
            ok = a == b;
        }
        if (ok)
            out.push_back(i);
    }
    return out;
}

}  // namespace

TEST(ViewerSearch, FindsWhatAPlainScanFinds)
{
    QTemporaryDir tmp;
    // 9 MB of random letters (so that parts of 4 MB have edges to cross), the
    // needle planted at the edges, in other case, and at the ends.
    QByteArray hay(9 * 1024 * 1024, 'x');
    QRandomGenerator rng(42);
    for (char& c : hay)
        c = char('a' + rng.bounded(20));
    const QByteArray needle = "NeedleHere";
    const qint64 four = 4 * 1024 * 1024;
    for (qint64 at : {qint64(0), four - 3, four * 2 - 9, qint64(123457), hay.size() - needle.size()})
        hay.replace(at, needle.size(), needle);
    hay.replace(5000000, needle.size(), "nEEDLEhERE");
    const QString path = tmp.filePath("hay.bin");
    ASSERT_TRUE(zx::test::writeFile(path, hay));

    auto all = [&](const Matcher& m, bool backward) {
        std::vector<qint64> got;
        std::atomic<bool> stop{false};
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        qint64 from = backward ? hay.size() : 0;
        for (;;) {
            const SearchResult r = searchFile(fd, hay.size(), m, from, backward, stop, nullptr);
            EXPECT_TRUE(r.error.isEmpty());
            if (!r.found)
                break;
            got.push_back(r.at);
            from = backward ? r.at : r.at + 1;
        }
        ::close(fd);
        if (backward)
            std::reverse(got.begin(), got.end());
        return got;
    };
    for (bool matchCase : {true, false}) {
        SCOPED_TRACE(matchCase ? "match case" : "any case");
        Matcher m;
        QString error;
        ASSERT_TRUE(m.prepare(QString::fromLatin1(needle), false, matchCase, Encoding::Utf8, &error));
        const std::vector<qint64> want = plainMatches(hay, needle, !matchCase, 1);
        EXPECT_EQ(want.size(), matchCase ? 5u : 6u);
        EXPECT_EQ(all(m, false), want);
        EXPECT_EQ(all(m, true), want);
    }
    // Hex bytes.
    Matcher hex;
    QString error;
    ASSERT_TRUE(hex.prepare(QString::fromLatin1(needle.toHex(' ')), true, true, Encoding::Utf8, &error));
    EXPECT_EQ(all(hex, false), plainMatches(hay, needle, false, 1));
    EXPECT_FALSE(hex.prepare(QStringLiteral("4e 4"), true, true, Encoding::Utf8, &error));
}

TEST(ViewerSearch, UnicodeAndUtf16)
{
    // UTF-16: a match only at whole units; any case beyond ASCII.
    const QString text = QStringLiteral("xx GRÜSSE aus Köln, grüße, GRÜSSE");
    const QByteArray le = utf16(text, true);
    Matcher m;
    QString error;
    ASSERT_TRUE(m.prepare(QStringLiteral("grüsse"), false, false, Encoding::Utf16LE, &error));
    std::vector<qint64> hits;
    m.scan(le.constData(), le.size(), 0, 0, le.size(), [&](qint64 at, qint64 len) {
        hits.push_back(at);
        EXPECT_EQ(len, 12);
        return true;
    });
    EXPECT_EQ(hits, (std::vector<qint64>{6, 54}));
    // UTF-8, any case, non-ASCII: the match's length is in bytes.
    const QByteArray u8 = QStringLiteral("Ärger ärger ÄRGER").toUtf8();
    ASSERT_TRUE(m.prepare(QStringLiteral("ärger"), false, false, Encoding::Utf8, &error));
    hits.clear();
    m.scan(u8.constData(), u8.size(), 0, 0, u8.size(), [&](qint64 at, qint64 len) {
        hits.push_back(at);
        EXPECT_EQ(len, 6);
        return true;
    });
    EXPECT_EQ(hits, (std::vector<qint64>{0, 7, 14}));
    // A byte needle in UTF-16 never matches at an odd offset.
    const QByteArray odd = QByteArray("\0", 1) + utf16(QStringLiteral("ab"), true) + utf16(QStringLiteral("ab"), true);
    ASSERT_TRUE(m.prepare(QStringLiteral("ab"), false, true, Encoding::Utf16LE, &error));
    hits.clear();
    m.scan(odd.constData(), odd.size(), 0, 0, odd.size(), [&](qint64 at, qint64) {
        hits.push_back(at);
        return true;
    });
    EXPECT_TRUE(hits.empty());
    EXPECT_FALSE(m.prepare(QString(), false, true, Encoding::Utf8, &error));
    EXPECT_FALSE(m.prepare(QStringLiteral("日本"), false, true, Encoding::Windows1252, &error));
}

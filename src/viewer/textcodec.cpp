// Text encodings of the viewer: detection, decoding with offsets, showable text.
#include "viewer/textcodec.h"

#include <QStringList>

#include <algorithm>

namespace zx::viewer {

namespace {

// Turns file bytes into text for the viewer and back. detectEncoding looks at up to 8000 leading
// bytes and checks, in order, for a byte-order mark, zero bytes in alternate positions, then valid
// UTF-8, else it picks Windows-1252; it also flags data that looks binary. decode fills a Decoded
// whose offs holds, for each UTF-16 unit, the file offset of the byte that began its character,
// plus one closing offset. completeLength tells a caller where to cut a buffer so that decoding it
// in parts loses nothing, and makeShowable rewrites decoded text for display while carrying the
// offsets along. encodeNeedle and parseHexBytes turn a search string into the bytes to look for.
constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 at 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// A UTF-8 continuation byte has 10 as its top two bits, i.e. a value in 0x80..0xBF.
inline bool isCont(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at p (at most n bytes there), 0
// when it is invalid, -1 when it is valid so far but cut by the end.
int utf8Sequence(const unsigned char* p, qsizetype n, char32_t* cp)
{
    // Worked example: E2 82 AC gives len 3, and c starts as 0xE2 & 0x0F = 0x02, then becomes 0x82
    // and finally 0x20AC, and 3 is returned. p[0] is read before n is checked, so callers must
    // pass n of at least 1.
    const unsigned char b = p[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    int len = 0;
    // lo and hi bound only the second byte. The narrower ranges set below reject overlong forms
    // after E0 and F0, surrogates after ED and values above U+10FFFF after F4, as UTF-8 requires.
    // Lead bytes C0, C1 and F5..FF, and lone continuation bytes, fall through to return 0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    // The mask keeps the payload bits of the lead byte: 0x1F for two-byte sequences, 0x0F for
    // three and 0x07 for four.
    char32_t c = b & (0xFF >> (len + 1));
    for (int i = 1; i < len; ++i) {
        // Bytes are checked in order, so a bad byte before the cut still gives 0 rather than -1.
        if (i >= n)
            return -1;
        const unsigned char x = p[i];
        if (i == 1 ? (x < lo || x > hi) : !isCont(x))
            return 0;
        c = (c << 6) | (x & 0x3F);
    }
    *cp = c;
    return len;
}

// Code points above U+FFFF become a surrogate pair; for example, 0x1F600 gives 0xD83D and then
// 0xDE00. Both units get the same offset, so offs keeps one entry per UTF-16 unit of text.
void append(Decoded* out, char32_t c, qint64 off)
{
    if (c >= 0x10000) {
        out->text.append(QChar(char16_t(0xD800 + ((c - 0x10000) >> 10))));
        out->text.append(QChar(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF))));
        out->offs.push_back(off);
        out->offs.push_back(off);
    } else {
        out->text.append(QChar(char16_t(c)));
        out->offs.push_back(off);
    }
}

}  // namespace

// Returns an empty string only for a value outside the four enumerators.
QString encodingName(Encoding e)
{
    switch (e) {
    case Encoding::Utf8: return QStringLiteral("UTF-8");
    case Encoding::Utf16LE: return QStringLiteral("UTF-16LE");
    case Encoding::Utf16BE: return QStringLiteral("UTF-16BE");
    case Encoding::Windows1252: return QStringLiteral("Windows-1252");
    }
    return QString();
}

Detected detectEncoding(const char* data, qsizetype size, bool atEnd)
{
    Detected d;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // A byte-order mark settles the matter. Its length is returned so callers can skip it, and
    // such a result is never marked binary.
    if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return {Encoding::Utf8, 3, false};
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return {Encoding::Utf16LE, 2, false};
    if (size >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return {Encoding::Utf16BE, 2, false};

    // The first 8000 bytes decide, as version control tools do.
    const qsizetype n = std::min<qsizetype>(size, 8000);
    // Counts 2-byte pairs by which halves are zero. A zero odd (high) byte is typical of ASCII in
    // UTF-16LE, and a zero even byte is typical of UTF-16BE.
    qsizetype pairs = n / 2, zeroOdd = 0, zeroEven = 0, zeroBoth = 0;
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        const bool z0 = p[i] == 0, z1 = p[i + 1] == 0;
        if (z0 && z1)
            ++zeroBoth;
        else if (z1)
            ++zeroOdd;
        else if (z0)
            ++zeroEven;
    }
    // Example: 100 pairs with 40 zero odd bytes, 1 zero even byte and no all-zero pair give
    // UTF-16LE. That needs at most 2% all-zero pairs, at least 30% zeros on one side and at most
    // 2% on the other. Fewer than 2 pairs never count as UTF-16.
    if (pairs >= 2 && zeroBoth * 50 <= pairs) {
        if (zeroOdd * 10 >= pairs * 3 && zeroEven * 50 <= pairs)
            return {Encoding::Utf16LE, 0, false};
        if (zeroEven * 10 >= pairs * 3 && zeroOdd * 50 <= pairs)
            return {Encoding::Utf16BE, 0, false};
    }
    // Any NUL byte marks the data binary at once. Otherwise control bytes other than common
    // whitespace, escape and backspace are counted, and more than 30% of them (over 300 in a
    // 1000-byte sample) also marks it binary. The encoding guess below runs either way.
    qsizetype controls = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c == 0) {
            d.binary = true;
            break;
        }
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1B && c != '\b')
            ++controls;
    }
    if (controls * 10 > n * 3)
        d.binary = true;

    // UTF-8 when every sequence in the sample is valid (one cut by the
    // sample's end is forgiven unless the sample is the whole file).
    bool valid = true;
    for (qsizetype i = 0; i < n;) {
        char32_t c;
        const int len = utf8Sequence(p + i, n - i, &c);
        if (len > 0) {
            i += len;
            continue;
        }
        // n < size means the sample stopped short of the file, so the cut sequence may complete
        // beyond it. A cut sequence makes the sample invalid only when the sample is the whole
        // file.
        if (len < 0 && (!atEnd || n < size))
            break;
        valid = false;
        break;
    }
    d.encoding = valid ? Encoding::Utf8 : Encoding::Windows1252;
    return d;
}

void decode(const char* data, qsizetype size, qint64 base, Encoding e, Decoded* out)
{
    // out is reset, so reusing a Decoded drops its earlier contents. Offsets never decrease across
    // the result.
    out->text.clear();
    out->offs.clear();
    out->text.reserve(size);
    out->offs.reserve(size + 1);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    switch (e) {
    case Encoding::Utf8:
        for (qsizetype i = 0; i < size;) {
            char32_t c;
            const int len = utf8Sequence(p + i, size - i, &c);
            if (len > 0) {
                append(out, c, base + i);
                i += len;
            } else {
                // An invalid or cut byte becomes one U+FFFD and decoding resumes at the very next
                // byte, so a cut 3-byte sequence yields up to three replacements.
                append(out, kReplacement, base + i);
                ++i;
            }
        }
        break;
    case Encoding::Windows1252:
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned char b = p[i];
            char16_t c = b;
            // Only 0x80..0x9F differ from Latin-1; every other byte maps to the code point of the
            // same value.
            if (b >= 0x80 && b < 0xA0)
                c = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : kReplacement;
            out->text.append(QChar(c));
            out->offs.push_back(base + i);
        }
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool le = e == Encoding::Utf16LE;
        // Builds a 16-bit unit from bytes i and i + 1 in the chosen byte order; callers keep i + 1
        // below size.
        auto unit = [&](qsizetype i) -> char16_t {
            return le ? char16_t(p[i] | (p[i + 1] << 8)) : char16_t((p[i] << 8) | p[i + 1]);
        };
        qsizetype i = 0;
        for (; i + 1 < size; i += 2) {
            const char16_t u = unit(i);
            // A pair is kept only when its low half lies inside data (i + 3 < size). A high
            // surrogate at the very end of data becomes U+FFFD, which is why completeLength holds
            // it back.
            if (QChar::isHighSurrogate(u) && i + 3 < size && QChar::isLowSurrogate(unit(i + 2))) {
                out->text.append(QChar(u));
                out->text.append(QChar(unit(i + 2)));
                out->offs.push_back(base + i);
                out->offs.push_back(base + i);
                i += 2;
            } else if (QChar::isSurrogate(u)) {
                append(out, kReplacement, base + i);
            } else {
                append(out, u, base + i);
            }
        }
        // An odd trailing byte.
        if (i < size)
            append(out, kReplacement, base + i);
        break;
    }
    }
    // This closing offset makes offs one longer than text; for empty data it is just base.
    out->offs.push_back(base + size);
}

qsizetype completeLength(const char* data, qsizetype size, Encoding e)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    switch (e) {
    case Encoding::Windows1252: return size;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        // Drops an odd trailing byte, then holds back a final high surrogate so that it travels
        // with its low half in the next part. Example: 7 bytes with a high surrogate at bytes 4..5
        // give 4.
        const qsizetype even = size & ~qsizetype(1);
        if (even < 2)
            return even;
        const char16_t last = e == Encoding::Utf16LE ? char16_t(p[even - 2] | (p[even - 1] << 8))
                                                     : char16_t((p[even - 2] << 8) | p[even - 1]);
        return QChar::isHighSurrogate(last) ? even - 2 : even;
    }
    case Encoding::Utf8:
        // The last byte that may begin a sequence, and whether its sequence fits.
        for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
            if ((p[i] & 0xC0) == 0x80)
                continue;
            // want is the length the lead byte announces. At most four bytes back are looked at,
            // since no sequence is longer. Example: in 10 bytes ending in E2 82, byte 9 is a
            // continuation and byte 8 wants 3; 8 + 3 > 10, so 8 is returned and E2 82 wait for the
            // next part.
            const int want = p[i] >= 0xF0 ? 4 : p[i] >= 0xE0 ? 3 : p[i] >= 0xC0 ? 2 : 1;
            return i + want > size ? i : size;
        }
        // Reached for empty data or when the last four bytes are all continuation bytes; nothing
        // is held back then.
        return size;
    }
    return size;
}

void makeShowable(const Decoded& in, int tabWidth, Decoded* out)
{
    out->text.clear();
    out->offs.clear();
    out->text.reserve(in.text.size());
    out->offs.reserve(in.offs.size());
    // A width below 1 is treated as 1, so the modulo below never divides by zero.
    tabWidth = std::max(1, tabWidth);
    const qsizetype n = in.text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in.text.at(i).unicode();
        const qint64 off = in.offs[i];
        if (c == '\t') {
            // Columns count from the start of this Decoded, so tab stops match the screen only
            // when in begins a row. Example: tabWidth 4 with 6 cells already out gives 2 spaces,
            // and each space carries the tab's offset.
            const qsizetype spaces = tabWidth - out->text.size() % tabWidth;
            for (qsizetype k = 0; k < spaces; ++k) {
                out->text.append(QLatin1Char(' '));
                out->offs.push_back(off);
            }
            continue;
        }
        char16_t shown = c;
        // Every unit still yields exactly one cell, which keeps offsets aligned. C0 controls
        // become the symbol at 0x2400 + c, DEL becomes U+2421, and C1 controls and the listed
        // format characters become a middle dot.
        if (c < 0x20)
            shown = char16_t(0x2400 + c);
        else if (c == 0x7F)
            shown = 0x2421;
        else if (c >= 0x80 && c < 0xA0)
            shown = 0x00B7;
        else if (c == 0xFEFF || c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F ||
                 (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            shown = 0x00B7;   // invisible or direction-changing characters stay visible
        out->text.append(QChar(shown));
        out->offs.push_back(off);
    }
    // The end offset is copied from in; an in with no offsets at all ends with 0.
    out->offs.push_back(in.offs.empty() ? 0 : in.offs.back());
}

bool encodeNeedle(const QString& text, Encoding e, QByteArray* out)
{
    out->clear();
    switch (e) {
    case Encoding::Utf8: *out = text.toUtf8(); return true;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        // Each UTF-16 unit is written in the file's byte order, surrogate halves included,
        // matching how decode reads pairs.
        for (QChar ch : text) {
            const char16_t u = ch.unicode();
            if (e == Encoding::Utf16LE) {
                out->append(char(u & 0xFF));
                out->append(char(u >> 8));
            } else {
                out->append(char(u >> 8));
                out->append(char(u & 0xFF));
            }
        }
        return true;
    case Encoding::Windows1252:
        for (QChar ch : text) {
            const char16_t u = ch.unicode();
            // Bytes below 0x80 and in 0xA0..0xFF stand for themselves. Other characters are looked
            // up in the table and written as 0x80 plus their index.
            if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
                out->append(char(u));
                continue;
            }
            const auto* hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), u);
            if (u == 0 || hit == std::end(kCp1252High))
                return false;
            out->append(char(0x80 + (hit - std::begin(kCp1252High))));
        }
        return true;
    }
    return false;
}

bool parseHexBytes(const QString& text, QByteArray* out)
{
    out->clear();
    QString digits;
    // Words are split only on spaces. A "0x" prefix is dropped from each word before all digits
    // are joined, so "0x41 0x42" and "4142" both give the bytes 0x41 0x42.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString w = word;
        if (w.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            w = w.mid(2);
        digits += w;
    }
    // An odd digit count fails rather than being padded; "abc" is rejected, for example.
    if (digits.isEmpty() || digits.size() % 2)
        return false;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        bool ok = false;
        // A pair that is not two hex digits fails, and out may then still hold the bytes parsed
        // before it.
        const uint v = digits.mid(i, 2).toUInt(&ok, 16);
        if (!ok)
            return false;
        out->append(char(v));
    }
    return true;
}

}  // namespace zx::viewer

// Encrypted-file names and the name disguise (see names.h).
#include "encrypt/names.h"

#include <QList>
#include <QRandomGenerator>
#include <algorithm>

namespace zx::encrypt {

namespace {
// The plain form is matched against the upper-cased extension, and unscrambling gives back the
// lower-case restored form, so "photo.JPG" comes back as "photo.jpg".
struct ExtPair {
    const char* plain;      // upper-case form that is recognised
    const char* disguised;
    const char* restored;
};
// Common picture extensions get fixed disguises.
constexpr ExtPair kFixedExts[] = {
    {"JPG", "_tqw_", "jpg"},
    {"JPEG", "_tq_e", "jpeg"},
    {"BMP", "_tr_e", "bmp"},
    {"GIF", "_ew_e", "gif"},
};

// Code points, with every UTF-16 unit that is not half of a pair kept as it
// is: a name's bytes that are not UTF-8 are held as lone surrogates (see
// platform/filenames.h) and must come back unchanged, never as U+FFFD.
std::u32string toU32(const QString& s)
{
    std::u32string out;
    out.reserve(std::size_t(s.size()));
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        // A high surrogate is joined with the next unit only when that unit is a low surrogate;
        // otherwise it is kept as a lone unit.
        if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            out.push_back(QChar::surrogateToUcs4(u, s[i + 1].unicode()));
            ++i;
        } else {
            out.push_back(char32_t(u));
        }
    }
    return out;
}

// Code points above 0xFFFF are split back into a pair, and lone surrogates kept by toU32 are
// written as single units, so fromU32(toU32(s)) gives back s unit for unit.
QString fromU32(const std::u32string& s)
{
    QString out;
    out.reserve(qsizetype(s.size()));
    for (char32_t c : s) {
        if (c > 0xFFFF) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
    }
    return out;
}

// Only 'a' to 'z' are shifted by 13; upper case, digits and other characters pass through.
// Applying it twice gives back the input.
QString rot13(QString s)
{
    for (QChar& c : s) {
        const ushort u = c.unicode();
        if (u >= 'a' && u <= 'z')
            c = QChar(ushort('a' + (u - 'a' + 13) % 26));
    }
    return s;
}

QString reversedChars(const QString& s)
{
    std::u32string u = toU32(s);
    std::reverse(u.begin(), u.end());
    return fromU32(u);
}

char32_t randomLetter()
{
    // bounded(25) returns 0 to 24, so the inserted letters are 'a' to 'y'.
    return char32_t('a' + QRandomGenerator::global()->bounded(25));
}

qsizetype nameStart(const QString& path)
{
    // lastIndexOf returns -1 when there is no '/', so the name then starts at 0.
    return path.lastIndexOf(QLatin1Char('/')) + 1;
}
}  // namespace

QString lastExtension(const QString& path)
{
    const qsizetype start = nameStart(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the start of the name belongs to a directory and is ignored: "a.b/c" has no
    // extension, and "x." gives an empty one.
    return dot >= start ? path.mid(dot + 1) : QString();
}

bool isEncryptedName(const QString& path)
{
    const QString ext = lastExtension(path);
    return ext.compare(QLatin1String(kPlainExt), Qt::CaseInsensitive) == 0 ||
           ext.compare(QLatin1String(kDisguisedExt), Qt::CaseInsensitive) == 0;
}

bool isDisguisedName(const QString& path)
{
    return lastExtension(path).compare(QLatin1String(kDisguisedExt), Qt::CaseInsensitive) == 0;
}

// Position 0 and 2 of each full group of three are swapped, and a trailing group of one or two is
// left alone, so applying it twice restores the string: "abcdefg" becomes "cbafedg".
void exchangeGroups(std::u32string& s)
{
    for (std::size_t i = 0; i + 3 <= s.size(); i += 3)
        std::swap(s[i], s[i + 2]);
}

// The name is split at its first dot, so "a.tar.gz" has the extension "tar.gz". The base is
// reversed, groups are exchanged, then a picked letter goes before every even position: "abcd"
// becomes "dcba", then "bcda", then "xbcyda". A base of n characters grows to n + ceil(n/2);
// pickLetter lets a caller fix the inserted letters.
QString scrambleFileName(const QString& name, char32_t (*pickLetter)())
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);

    std::u32string b = toU32(base);
    std::reverse(b.begin(), b.end());
    exchangeGroups(b);
    std::u32string out;
    out.reserve(b.size() + (b.size() + 1) / 2);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i % 2 == 0)
            out.push_back(pickLetter());
        out.push_back(b[i]);
    }
    QString result = fromU32(out);
    if (dot < 0)
        return result;

    const QString ext = name.mid(dot + 1);
    const QString upper = ext.toUpper();
    QString disguised;
    for (const ExtPair& p : kFixedExts) {
        if (upper == QLatin1String(p.plain)) {
            disguised = QLatin1String(p.disguised);
            break;
        }
    }
    // Any other extension is reversed, then rot13'd: "png" becomes "gnp", then "tac".
    if (disguised.isNull())
        disguised = rot13(reversedChars(ext));
    return result + QLatin1Char('.') + disguised;
}

QString unscrambleFileName(const QString& name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);

    const std::u32string b = toU32(base);
    std::u32string kept;
    // The inserted letters sit at every third position of the scrambled base; dropping them turns
    // "xbcyda" back into "bcda", and then the exchange and the reverse give "abcd".
    for (std::size_t i = 0; i < b.size(); ++i)
        if (i % 3 != 0)
            kept.push_back(b[i]);
    exchangeGroups(kept);
    std::reverse(kept.begin(), kept.end());
    QString result = fromU32(kept);
    if (dot < 0)
        return result;

    const QString ext = name.mid(dot + 1);
    QString plain;
    for (const ExtPair& p : kFixedExts) {
        // The disguised forms are compared case-sensitively, unlike the plain forms in
        // scrambleFileName.
        if (ext == QLatin1String(p.disguised)) {
            plain = QLatin1String(p.restored);
            break;
        }
    }
    if (plain.isNull())
        plain = reversedChars(rot13(ext));
    return result + QLatin1Char('.') + plain;
}

// Only the last path component is scrambled; the directory part is kept as it is. The inserted
// letters are random, so two calls on one path usually differ.
QString scramblename(const QString& path)
{
    const qsizetype start = nameStart(path);
    return path.left(start) + scrambleFileName(path.mid(start), randomLetter);
}

QString unscramblename(const QString& path)
{
    const qsizetype start = nameStart(path);
    return path.left(start) + unscrambleFileName(path.mid(start));
}

}  // namespace zx::encrypt

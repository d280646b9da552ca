// Hunspell dictionaries, the personal word list and the word walk of the
// spelling check.
#include "memo/spelling.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <hunspell/hunspell.hxx>

namespace zx::memo {

namespace {

// "de_at" -> "de_AT"; hyphens as underscores.
QString normalName(QString name)
{
    // Hyphens become underscores first, so "de-at" and "de_at" give the same result. Everything
    // after the first underscore is upper-cased, underscore included: "sr_latn" gives "sr_LATN",
    // and a name with no underscore such as "EN" is lower-cased whole to "en".
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    const qsizetype us = name.indexOf(QLatin1Char('_'));
    if (us < 0)
        return name.toLower();
    return name.left(us).toLower() + name.mid(us).toUpper();
}

QString languageOf(const QString& name)
{
    return normalName(name).section(QLatin1Char('_'), 0, 0);
}

QString countryOf(const QString& name)
{
    // A name without a country part, such as "de", gives an empty string here. debianPackageFor
    // and dictionaryDisplayName rely on that.
    return normalName(name).section(QLatin1Char('_'), 1, 1);
}

// Units of the word character at i (2 for a letter outside the BMP), 0 when
// the character there separates words.
int wordCharAt(const QString& t, qsizetype i)
{
    const QChar c = t[i];
    // A surrogate pair is classified by its full code point. A lone high surrogate, or one in the
    // last unit, falls through to the single-unit test below, which never counts a surrogate unit
    // as a letter, so it separates words.
    if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
        const char32_t u = QChar::surrogateToUcs4(c, t[i + 1]);
        return QChar::isLetterOrNumber(u) || QChar::isMark(u) ? 2 : 0;
    }
    return c.isLetterOrNumber() || c.isMark() ? 1 : 0;
}

bool isApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

}  // namespace

QStringList dictionaryDirs()
{
    QStringList dirs;
    // Empty entries are dropped, so "a::b" gives "a" and "b". These folders come before the system
    // folders, so findDictionaries takes a duplicate name from them.
    const QString env = qEnvironmentVariable("DICPATH");
    for (const QString& d : env.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << d;
    dirs << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell");
    return dirs;
}

QList<DictionaryInfo> findDictionaries(const QStringList& dirs)
{
    QList<DictionaryInfo> out;
    QStringList seen;
    for (const QString& dir : dirs) {
        const QDir d(dir);
        const QStringList affs = d.entryList({QStringLiteral("*.aff")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& aff : affs) {
            // Drops the ".aff" suffix, so "de_DE.aff" gives "de_DE". A file named just ".aff"
            // gives an empty name and is skipped below.
            const QString name = aff.chopped(4);
            const QString dic = d.filePath(name + QStringLiteral(".dic"));
            // A name is skipped when an earlier folder already gave it, or when its .dic file is
            // missing or unreadable. In both cases the .aff alone is not enough.
            if (name.isEmpty() || seen.contains(name) || !QFileInfo(dic).isReadable())
                continue;
            seen << name;
            out.append({name, d.filePath(aff), dic});
        }
    }
    // Each folder's list is already sorted by name, but names from several folders are merged
    // here. The comparison is QString's, by UTF-16 code units and case-sensitive.
    std::sort(out.begin(), out.end(), [](const DictionaryInfo& a, const DictionaryInfo& b) {
        return a.name < b.name;
    });
    return out;
}

QString dictionaryNameForLocale(const QString& localeName)
{
    // "sr_RS@latin" gives "sr_RS" and "C.UTF-8" gives "C". The fallback below then turns "C" into
    // en_US.
    QString n = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (n.isEmpty() || n == QLatin1String("C") || n == QLatin1String("POSIX"))
        return QStringLiteral("en_US");
    return normalName(n);
}

int dictionaryForLocale(const QList<DictionaryInfo>& dicts, const QString& localeName)
{
    const QString want = dictionaryNameForLocale(localeName);
    const QString lang = languageOf(want);
    // First pass, exact match after normalising both sides, so a dictionary file named "de-at"
    // matches the locale de_AT.
    for (int i = 0; i < dicts.size(); ++i)
        if (normalName(dicts[i].name) == want)
            return i;
    // The language's own country (de_DE, fr_FR; en_US for English), then any.
    const QString home = lang == QLatin1String("en") ? QStringLiteral("en_US") : lang + QLatin1Char('_') + lang.toUpper();
    for (int i = 0; i < dicts.size(); ++i)
        if (normalName(dicts[i].name) == home || normalName(dicts[i].name) == lang)
            return i;
    // Last pass: the first dictionary of the language in list order. With a name-sorted list,
    // en_ZA falls to en_AU when only en_AU and en_GB are installed.
    for (int i = 0; i < dicts.size(); ++i)
        if (languageOf(dicts[i].name) == lang)
            return i;
    return -1;
}

QString debianPackageFor(const QString& localeName)
{
    const QString name = dictionaryNameForLocale(localeName);
    const QString lang = languageOf(name);
    // Lower-cased so that it compares with the lists below: "en_GB" gives "gb".
    const QString country = countryOf(name).toLower();
    // Languages that Debian packages per country; the rest have one package.
    struct PerCountry { const char* lang; QStringList countries; };
    static const PerCountry perCountry[] = {
        {"en", {"us", "gb", "au", "ca", "za"}},
        {"de", {"de", "at", "ch"}},
        {"pt", {"pt", "br"}},
    };
    for (const PerCountry& p : perCountry) {
        if (lang != QLatin1String(p.lang))
            continue;
        // A country outside the list falls back to the list's first entry: "en_NZ" gives
        // "hunspell-en-us" and "de_CH" gives "hunspell-de-ch".
        const QString c = p.countries.contains(country) ? country : p.countries.first();
        return QStringLiteral("hunspell-") + lang + QLatin1Char('-') + c;
    }
    if (lang == QLatin1String("nb") || lang == QLatin1String("nn"))
        return QStringLiteral("hunspell-no");
    return QStringLiteral("hunspell-") + lang;
}

QString dictionaryDisplayName(const QString& name)
{
    const QLocale l(normalName(name));
    // The name itself is returned when Qt gives the C locale for it, or a locale of another
    // language. This keeps display text from naming the wrong language.
    if (l.language() == QLocale::C || languageOf(name) != languageOf(l.name()))
        return name;
    QString text = QLocale::languageToString(l.language());
    // The territory is added only when the name has a country part: "en_US" gives "English (United
    // States)" and "de" gives "German".
    if (!countryOf(name).isEmpty())
        text += QStringLiteral(" (") + QLocale::territoryToString(l.territory()) + QLatin1Char(')');
    return text;
}

QString personalWordListPath()
{
    return platform::makefullname(platform::dataDir(), QStringLiteral("zxwords.dic"));
}

SpellDictionary::SpellDictionary() = default;
SpellDictionary::~SpellDictionary() = default;

bool SpellDictionary::load(const DictionaryInfo& dict, const QString& personalList, QString* error)
{
    // Cleared first, so a failed load leaves isLoaded() false and name() empty. The personal list
    // path is still kept.
    h_.reset();
    name_.clear();
    personalList_ = personalList;
    // Hunspell says nothing about unreadable files: look first.
    for (const QString& f : {dict.affPath, dict.dicPath}) {
        QFile probe(f);
        if (!probe.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("Cannot read the dictionary file %1: %2").arg(f, probe.errorString());
            return false;
        }
    }
    // The paths go through QFile::encodeName so that Hunspell receives file names in the local
    // 8-bit encoding.
    auto h = std::make_unique<Hunspell>(QFile::encodeName(dict.affPath).constData(),
                                        QFile::encodeName(dict.dicPath).constData());
    encodingName_ = QByteArray::fromStdString(h->get_dict_encoding());
    // The prefix "microsoft-cp" is 12 characters long, so "microsoft-cp1251" becomes
    // "windows-1251", a name QStringEncoder can look up.
    if (encodingName_.startsWith("microsoft-cp"))
        encodingName_ = "windows-" + encodingName_.mid(12);
    // A dictionary that declares no encoding is treated as UTF-8.
    utf8_ = encodingName_.compare("UTF-8", Qt::CaseInsensitive) == 0 || encodingName_.isEmpty();
    // An encoding Qt does not know falls back to ISO-8859-1, so encode() and decode() always have
    // a usable codec.
    if (!utf8_ && !QStringEncoder(encodingName_.constData()).isValid())
        encodingName_ = "ISO-8859-1";
    // The new Hunspell object replaces the old one only after both files were readable.
    h_ = std::move(h);
    name_ = dict.name;

    QFile list(personalList);
    if (!personalList.isEmpty() && list.open(QIODevice::ReadOnly)) {
        // The list is read as UTF-8. trimmed() also removes a trailing '\r', so a list with CRLF
        // line ends works too.
        const QStringList words = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : words) {
            const QString w = line.trimmed();
            bool ok = false;
            // Empty lines, and words the dictionary's character set cannot represent, are left out
            // of the session's dictionary. The file itself is kept as it is.
            const std::string bytes = encode(w, &ok);
            if (!w.isEmpty() && ok)
                h_->add(bytes);
        }
    }
    return true;
}

std::string SpellDictionary::encode(const QString& word, bool* ok) const
{
    QString w = word;
    // The typographic apostrophe is mapped to ASCII, so "don’t" is looked up the same way as
    // "don't".
    w.replace(QChar(0x2019), QLatin1Char('\''));
    if (utf8_) {
        *ok = true;
        return w.toStdString();
    }
    QStringEncoder enc(encodingName_.constData());
    const QByteArray b = enc.encode(w);
    *ok = !enc.hasError();
    return b.toStdString();
}

QString SpellDictionary::decode(const std::string& bytes) const
{
    if (utf8_)
        return QString::fromStdString(bytes);
    // Hunspell's suggestions come back in the dictionary's own encoding and are converted back
    // here.
    QStringDecoder dec(encodingName_.constData());
    return dec.decode(QByteArray::fromStdString(bytes));
}

bool SpellDictionary::spell(const QString& word) const
{
    // Without a loaded dictionary, every word counts as correct.
    if (!h_)
        return true;
    bool ok = false;
    const std::string w = encode(word, &ok);
    // A word the dictionary's character set cannot hold is not in it.
    return ok && h_->spell(w);
}

QStringList SpellDictionary::suggest(const QString& word) const
{
    QStringList out;
    if (!h_)
        return out;
    bool ok = false;
    const std::string w = encode(word, &ok);
    // A word that cannot be encoded gets no suggestions.
    if (!ok)
        return out;
    for (const std::string& s : h_->suggest(w))
        out << decode(s);
    return out;
}

bool SpellDictionary::addWord(const QString& word, QString* error)
{
    const QString w = word.trimmed();
    // With no dictionary loaded, or a blank word, the call succeeds without writing anything.
    if (!h_ || w.isEmpty())
        return true;
    bool ok = false;
    const std::string bytes = encode(w, &ok);
    // An unencodable word is not added to Hunspell but is still written to the list below as
    // UTF-8. Loading the list again skips it the same way.
    if (ok)
        h_->add(bytes);
    // Without a list path, the word is remembered for this session only.
    if (personalList_.isEmpty())
        return true;
    QFile list(personalList_);
    // A list whose last line has no newline gets one first: a file ending in "foo" becomes
    // "foo\nbar\n". A missing file has size 0 and needs no break.
    const bool needsBreak = list.size() > 0 && [&] {
        QFile tail(personalList_);
        if (!tail.open(QIODevice::ReadOnly) || !tail.seek(tail.size() - 1))
            return false;
        return tail.read(1) != "\n";
    }();
    const QByteArray line = (needsBreak ? QByteArray("\n") : QByteArray()) + w.toUtf8() + '\n';
    // A short write or a failed flush counts as failure. The word has already been added to
    // Hunspell, so it stays accepted for the session anyway.
    if (!list.open(QIODevice::WriteOnly | QIODevice::Append) || list.write(line) != line.size() || !list.flush()) {
        if (error)
            *error = QStringLiteral("Cannot add the word to the personal word list %1: %2")
                         .arg(personalList_, list.errorString());
        return false;
    }
    return true;
}

WordSpan nextWord(const QString& text, qsizetype pos, qsizetype end)
{
    const qsizetype n = text.size();
    // The word search stops at end, but a word found before end may continue up to the text's real
    // size.
    end = std::min(end, n);
    qsizetype i = std::max<qsizetype>(pos, 0);
    while (i < end && wordCharAt(text, i) == 0)
        ++i;
    if (i >= end)
        return {};
    qsizetype j = i;
    while (j < n) {
        if (const int w = wordCharAt(text, j)) {
            j += w;
        } else if (isApostrophe(text[j]) && j > i && text[j - 1].isLetter() && j + 1 < n
                   && text[j + 1].isLetter()) {
            j += 2;
        } else {
            break;
        }
    }
    // Length is in UTF-16 units, so a letter outside the BMP counts as 2.
    return {i, j - i};
}

WordSpan SpellWalk::next(qsizetype pos, qsizetype end)
{
    for (;;) {
        const WordSpan w = nextWord(text_, pos, end);
        if (!w.isValid())
            return w;
        // chunkStart_ and chunkEnd_ start at -1, so the first word always computes its run. Later
        // words inside the same run reuse the cached address_ flag.
        if (w.start >= chunkEnd_ || w.start < chunkStart_) {
            // The blank-delimited run around the word; looking back is
            // bounded, looking forward is paid once per run.
            qsizetype a = w.start, b = w.end();
            // Looking back is capped at 2048 units, so a very long run with no blanks is not
            // scanned again from its start for each new chunk.
            while (a > 0 && w.start - a < 2048 && !text_[a - 1].isSpace())
                --a;
            while (b < text_.size() && !text_[b].isSpace())
                ++b;
            chunkStart_ = a;
            chunkEnd_ = b;
            const QStringView run = QStringView(text_).mid(a, b - a);
            const qsizetype at = run.indexOf(QLatin1Char('@'));
            address_ = run.contains(u"://") || run.contains(u"www.", Qt::CaseInsensitive)
                       || (at > 0 && run.indexOf(QLatin1Char('.'), at) > at + 1);
        }
        if (!address_)
            return w;
        // The whole address is skipped at once by continuing from the end of its run.
        pos = chunkEnd_;
    }
}

}  // namespace zx::memo

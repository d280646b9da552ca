#pragma once
// Spelling without widgets: the installed Hunspell dictionaries and the choice
// of one by locale, a loaded dictionary together with the user's personal word
// list, and the words of a text in the order the spelling check walks them.
//
// A SpellDictionary belongs to one thread at a time: the check loads and uses
// it on its own worker thread, because loading reads files and a large
// dictionary takes a noticeable moment to build.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class Hunspell;

namespace zx::memo {

// One installed dictionary: NAME.aff and NAME.dic side by side.
struct DictionaryInfo {
    QString name;     // "en_US"
    QString affPath;
    QString dicPath;
};

// Where dictionaries are looked for: the folders of $DICPATH (as the hunspell
// tool does), then /usr/share/hunspell and /usr/share/myspell.
QStringList dictionaryDirs();

// The dictionaries in dirs, sorted by name; a name found in two folders is
// taken from the first.
QList<DictionaryInfo> findDictionaries(const QStringList& dirs);

// The dictionary for a locale name such as "de_AT.UTF-8", "pt_BR" or "C":
// the same language and country, else the same language (the language's own
// country first, as de_DE for de_LU), else -1. "C" and "POSIX" are en_US.
int dictionaryForLocale(const QList<DictionaryInfo>& dicts, const QString& localeName);

// The language part of a locale name in dictionary form: "de_AT.UTF-8@euro"
// gives "de_AT", "C" gives "en_US".
QString dictionaryNameForLocale(const QString& localeName);

// The Debian package with Hunspell's dictionary for a locale:
// "en_GB" gives hunspell-en-gb, "fr_CA" gives hunspell-fr, "nb_NO" gives hunspell-no.
QString debianPackageFor(const QString& localeName);

// "English (United States)" for "en_US"; the name itself when Qt does not know it.
QString dictionaryDisplayName(const QString& name);

// The personal word list: one word per line, UTF-8, in the data folder.
// (Creates the data folder: call off the user-interface thread.)
QString personalWordListPath();

class SpellDictionary {
public:
    SpellDictionary();
    ~SpellDictionary();
    SpellDictionary(const SpellDictionary&) = delete;
    SpellDictionary& operator=(const SpellDictionary&) = delete;

    // Loads the dictionary and the words of the personal list (a missing list
    // is an empty one). False with a reason when the dictionary cannot be read.
    bool load(const DictionaryInfo& dict, const QString& personalList, QString* error);
    bool isLoaded() const { return h_ != nullptr; }
    QString name() const { return name_; }

    // True when the dictionary (or the personal list) knows the word.
    bool spell(const QString& word) const;
    QStringList suggest(const QString& word) const;

    // The word counts as correct from now on and is appended to the personal
    // list. False with a reason when the list cannot be written; the word is
    // still accepted for the rest of this session.
    bool addWord(const QString& word, QString* error);

private:
    std::string encode(const QString& word, bool* ok) const;
    QString decode(const std::string& bytes) const;

    std::unique_ptr<Hunspell> h_;
    QString name_;
    QString personalList_;
    bool utf8_ = true;
    QByteArray encodingName_;
};

// A word of the text: its start and length in UTF-16 units.
struct WordSpan {
    qsizetype start = -1;
    qsizetype length = 0;
    bool isValid() const { return start >= 0; }
    qsizetype end() const { return start + length; }
};

// The first word that starts at or after pos and before end (end exclusive;
// the word itself may run past end). A word is a run of letters, digits and
// combining marks; an apostrophe (' or U+2019) between two letters belongs to
// it ("don't"). Everything else separates words: blanks, line and paragraph
// ends, punctuation, hyphens, form feeds. Invalid when there is none.
WordSpan nextWord(const QString& text, qsizetype pos, qsizetype end);

// The words the check asks about, in order: those of nextWord() outside web
// and mail addresses (a run of non-blank characters with "://", "www." or a
// "@" followed by a dot). Walks forward; each address is looked at once.
class SpellWalk {
public:
    explicit SpellWalk(const QString& text) : text_(text) {}
    WordSpan next(qsizetype pos, qsizetype end);

private:
    const QString& text_;
    qsizetype chunkStart_ = -1, chunkEnd_ = -1;
    bool address_ = false;
};

// The check asks the dictionary only about words of two characters or more.
constexpr qsizetype kShortestCheckedWord = 2;

}  // namespace zx::memo

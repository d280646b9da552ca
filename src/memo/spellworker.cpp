// The spelling check's worker: dictionary, text copy and the search.
#include "memo/spellworker.h"

#include <QElapsedTimer>
#include <QSettings>

namespace zx::memo {

namespace {
// How often a running search reports where it is.
constexpr int kProgressMs = 80;

// Each call builds a new QSettings in native format and user scope, so load() writes the choice
// through its own object and open() reads it back through another.
QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("HathelSoftware"),
                     QStringLiteral("Zarvex"));
}
}  // namespace

SpellWorker::SpellWorker(QObject* parent) : QObject(parent) {}

void SpellWorker::open(const QStringList& dirs, const QString& localeName, const QString& personalList)
{
    // The list found here is the only one load() searches by name, so open() has to be called
    // before load().
    dicts_ = findDictionaries(dirs);
    personalList_ = personalList.isEmpty() ? personalWordListPath() : personalList;
    QStringList names;
    for (const DictionaryInfo& d : dicts_)
        names << d.name;
    // The remembered name's index, or -1 when nothing was saved or that dictionary is no longer
    // installed. In that case the locale's dictionary is picked.
    int chosen = names.indexOf(userSettings().value(settingKey()).toString());
    if (chosen < 0)
        chosen = dictionaryForLocale(dicts_, localeName);
    const QString lang = dictionaryNameForLocale(localeName);
    Q_EMIT dictionaries(names, chosen, dictionaryDisplayName(lang),
                        chosen < 0 ? debianPackageFor(localeName) : QString());
}

void SpellWorker::load(const QString& name, bool remember)
{
    for (const DictionaryInfo& d : dicts_) {
        if (d.name != name)
            continue;
        QString error;
        // On failure the error is reported and the name is not remembered.
        if (!dict_.load(d, personalList_, &error)) {
            Q_EMIT loaded(name, error);
            return;
        }
        if (remember) {
            QSettings s = userSettings();
            s.setValue(settingKey(), name);
        }
        Q_EMIT loaded(name, QString());
        return;
    }
    Q_EMIT loaded(name, QStringLiteral("The dictionary %1 is not installed.").arg(name));
}

void SpellWorker::setText(const QString& text)
{
    text_ = text;
}

void SpellWorker::replace(qsizetype start, qsizetype length, const QString& with)
{
    // A start outside [0, size] is ignored. The length is clipped to the text, so with size 10,
    // start 8 and length 5, only 2 units are replaced.
    if (start < 0 || start > text_.size())
        return;
    text_.replace(start, std::min(length, text_.size() - start), with);
}

void SpellWorker::ignoreAll(const QString& word)
{
    ignored_.insert(word.toUpper());
}

void SpellWorker::addWord(const QString& word)
{
    QString error;
    if (!dict_.addWord(word, &error))
        Q_EMIT problem(error);
}

bool SpellWorker::isRejected(const QString& word) const
{
    // The ignore set holds upper case, so ignoring "Teh" also passes "teh" and "TEH".
    return !ignored_.contains(word.toUpper()) && !dict_.spell(word);
}

bool SpellWorker::inPageBreakMarker(qsizetype start, qsizetype length) const
{
    return isPageBreakMarkerWord(text_, start, QStringView(text_).mid(start, length));
}

void SpellWorker::find(qsizetype pos, qsizetype end, int ticket)
{
    // Clearing `stop` on entry means it ends only a search already under way.
    stop = false;
    QElapsedTimer sinceReport;
    sinceReport.start();
    end = std::min(end, text_.size());
    SpellWalk walk(text_);
    while (!stop) {
        const WordSpan w = walk.next(pos, end);
        if (!w.isValid())
            break;
        // pos moves past every word, including the skipped short words and page-break markers.
        pos = w.end();
        if (w.length < kShortestCheckedWord || inPageBreakMarker(w.start, w.length))
            continue;
        const QString word = text_.mid(w.start, w.length);
        if (isRejected(word)) {
            // Returns at the first rejected word with no finished(); going on takes a new find().
            Q_EMIT found(ticket, w.start, word, dict_.suggest(word));
            return;
        }
        // Reports at most once per kProgressMs, with pos just past the last word walked.
        if (sinceReport.elapsed() >= kProgressMs) {
            Q_EMIT progress(ticket, pos);
            sinceReport.restart();
        }
    }
    // A stopped search emits neither found() nor finished().
    if (!stop)
        Q_EMIT finished(ticket);
}

}  // namespace zx::memo

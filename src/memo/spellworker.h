#pragma once
// The spelling check's worker: it owns the dictionary and a copy of the text
// under check, and searches that copy for the next rejected word.
//
// A SpellWorker lives on a thread of its own (the check moves it there); the
// user-interface thread calls its slots through queued calls and hears back
// through its signals, so that loading a dictionary, walking a long document
// and computing suggestions never hold up the window. Calls are handled in
// the order they are made, so a replace() made before a find() is seen by it.
// `stop` ends a search at the next word from any thread.

#include "memo/pagebreak.h"
#include "memo/spelling.h"

#include <QObject>
#include <QSet>
#include <atomic>

namespace zx::memo {

class SpellWorker : public QObject {
    Q_OBJECT
public:
    explicit SpellWorker(QObject* parent = nullptr);

    std::atomic<bool> stop{false};

    // The settings value that remembers the dictionary the user chose.
    static QString settingKey() { return QStringLiteral("SpellingDictionary"); }

public Q_SLOTS:
    // Looks for the installed dictionaries in dirs and picks one: the one the
    // user chose before (remembered in the settings), else the locale's.
    // Answers with dictionaries().
    void open(const QStringList& dirs, const QString& localeName, const QString& personalList);
    // Loads a dictionary found by open(); remember: keep it as the user's
    // choice. Answers with loaded().
    void load(const QString& name, bool remember);
    void setText(const QString& text);
    // The text from start on (length units) was replaced by `with`.
    void replace(qsizetype start, qsizetype length, const QString& with);
    // The word (any case) is not reported again.
    void ignoreAll(const QString& word);
    // Adds the word to the dictionary and the personal list; a list that
    // cannot be written is reported through problem().
    void addWord(const QString& word);
    // Searches for the first rejected word that starts in [pos, end).
    // Answers with progress() now and then, then found() or finished().
    void find(qsizetype pos, qsizetype end, int ticket);
    // True when the check would reject the word (dictionary and ignore list).
    bool isRejected(const QString& word) const;

Q_SIGNALS:
    // names: the installed dictionaries; chosen: the one to load, or -1 when
    // the locale has none (then missingPackage names its Debian package and
    // language the locale's language).
    void dictionaries(const QStringList& names, int chosen, const QString& language,
                      const QString& missingPackage);
    void loaded(const QString& name, const QString& error);
    void progress(int ticket, qsizetype pos);
    void found(int ticket, qsizetype start, const QString& word, const QStringList& suggestions);
    void finished(int ticket);
    void problem(const QString& message);

private:
    bool inPageBreakMarker(qsizetype start, qsizetype length) const;

    QList<DictionaryInfo> dicts_;
    QString personalList_;
    SpellDictionary dict_;
    QString text_;
    QSet<QString> ignored_;   // upper case
};

}  // namespace zx::memo

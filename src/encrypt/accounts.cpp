// Password accounts kept in ZXsettings.ini (see accounts.h).
#include "encrypt/accounts.h"

#include "encrypt/encrypt.h"
#include "platform/filesync.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace zx::encrypt {

namespace {

// Reads and writes single key=value entries in a simple INI file and stores each user's password
// in a section named after the user. Reading decodes the file as UTF-8, drops a leading BOM and
// normalises every line end, then returns the first matching key inside a matching section.
// Writing splits the raw bytes into lines that keep their own line ends and replaces or inserts
// one entry. It then writes the result to a temporary file in the same directory and renames that
// over the original. Section and key names compare case-insensitively, and passwords pass through
// cryptstring on the way in and out.
QStringList readLines(const QString& file, bool* exists)
{
    QFile f(file);
    *exists = f.open(QIODevice::ReadOnly);
    if (!*exists)
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The section name of a "[name]" line, or a null string for other lines.
QString sectionOf(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype close = t.lastIndexOf(QLatin1Char(']'));
    if (close < 1)
        return QString();
    return t.mid(1, close - 1).trimmed();
}

// Splits at the first '=', so a value may contain '='. For the line "x = a=b", key x yields "a=b".
// Lines with no '=' never match.
bool keyMatches(const QString& line, const QString& key, QString* value)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return true;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString accountsFilePath()
{
    return platform::makefullname(platform::dataDir(), QLatin1String(kAccountsFileName));
}

// Keys before the first section header never match. A missing file or missing key gives a null
// string. If the section appears twice, both copies are searched in order.
QString readIniValue(const QString& file, const QString& section, const QString& key)
{
    bool exists = false;
    const QStringList lines = readLines(file, &exists);
    bool inSection = false;
    for (const QString& line : lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = sameName(s, section.trimmed());
            continue;
        }
        QString value;
        if (inSection && keyMatches(line, key, &value))
            return value;
    }
    return QString();
}

namespace {

// One line of the file as bytes, with its own line end ("\r\n", "\n", "\r",
// or none for a last line without one).
struct RawLine {
    QByteArray text;
    QByteArray end;
};

// An empty input gives no lines. Joining text and end of every line gives back the input byte for
// byte. For example, "a\r\nb\rc" gives ("a","\r\n"), ("b","\r"), ("c","").
QList<RawLine> splitRaw(const QByteArray& all)
{
    QList<RawLine> lines;
    qsizetype i = 0;
    while (i < all.size()) {
        qsizetype j = i;
        while (j < all.size() && all[j] != '\n' && all[j] != '\r')
            ++j;
        RawLine l;
        l.text = all.mid(i, j - i);
        if (j < all.size()) {
            const bool crlf = all[j] == '\r' && j + 1 < all.size() && all[j + 1] == '\n';
            l.end = all.mid(j, crlf ? 2 : 1);
            j += crlf ? 2 : 1;
        }
        lines << l;
        i = j;
    }
    return lines;
}

// A line as text, for finding sections and keys only (the bytes stay as
// they are).
QString lineText(const RawLine& l, bool first)
{
    // The BOM is stripped only from the first line.
    QString t = QString::fromUtf8(l.text);
    if (first && t.startsWith(QChar(0xFEFF)))
        t.remove(0, 1);
    return t;
}

}  // namespace

bool writeIniValue(const QString& file, const QString& section, const QString& key, const QString& value,
                   QString* error)
{
    // Only the line of the key changes (or one or two lines are added):
    // every other byte of the file stays as it was, whatever its encoding
    // and line ends.
    QByteArray all;
    {
        QFile f(file);
        // A file that does not exist starts as empty content. One that exists but cannot be opened
        // is an error, so it is never replaced by a file holding only the new entry.
        if (f.open(QIODevice::ReadOnly)) {
            all = f.readAll();
        } else if (QFileInfo::exists(file)) {
            if (error)
                *error = QStringLiteral("%1 cannot be read.").arg(file);
            return false;
        }
    }
    QList<RawLine> lines = splitRaw(all);
    // Added lines copy the first line end found in the file, so an all-CRLF file stays CRLF. "\n"
    // is used for an empty file or a single line without an end.
    QByteArray newline = "\n";
    for (const RawLine& l : lines)
        if (!l.end.isEmpty()) {
            newline = l.end;
            break;
        }
    const QByteArray entry = (key + QLatin1Char('=') + value).toUtf8();
    qsizetype sectionLine = -1, insertAt = -1;
    bool written = false;
    // Only the first section with the given name is edited; the loop stops at the next header
    // after it.
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        const QString text = lineText(lines[i], i == 0);
        const QString s = sectionOf(text);
        if (!s.isNull()) {
            if (sectionLine >= 0)
                break;   // end of our section
            if (sameName(s, section.trimmed()))
                sectionLine = insertAt = i;
            continue;
        }
        if (sectionLine >= 0) {
            if (keyMatches(text, key, nullptr)) {
                lines[i].text = entry;
                written = true;
            } else if (!text.trimmed().isEmpty()) {
                // insertAt follows the last non-blank line of the section, so a new key goes after
                // it and before any blank lines. With lines "[A]", "x=1", "", "[B]", a new key
                // lands at index 2, ahead of the blank line.
                insertAt = i;
            }
        }
    }
    if (!written) {
        QList<RawLine> added;
        // With no such section, a header and the entry are appended at the end of the file.
        if (sectionLine < 0)
            added << RawLine{'[' + section.trimmed().toUtf8() + ']', newline};
        added << RawLine{entry, newline};
        const qsizetype at = sectionLine >= 0 ? insertAt + 1 : lines.size();
        // Without this, the first added line would run on from the old last line.
        if (at > 0 && lines[at - 1].end.isEmpty())
            lines[at - 1].end = newline;   // a last line without its line end
        for (qsizetype k = 0; k < added.size(); ++k)
            lines.insert(at + k, added[k]);
    }
    QByteArray bytes;
    bytes.reserve(all.size() + entry.size() + 64);
    for (const RawLine& l : lines)
        bytes += l.text + l.end;

    // Write beside the file and rename over it: a crash never leaves a half
    // file, and the new file is private from its first byte.
    const QString dir = QFileInfo(file).absolutePath();
    // The temporary file is in the same directory, so the rename stays within one file system.
    QTemporaryFile tmp(dir + QStringLiteral("/.ZXsettings-XXXXXX"));
    if (!tmp.open()) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(file, tmp.errorString());
        return false;
    }
    tmp.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // The bytes reach the disk before the rename, so the renamed file is complete.
    if (tmp.write(bytes) != bytes.size() || !platform::syncFile(tmp)) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(file, tmp.errorString());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(tmp.fileName()).toStdString(),
                            QFile::encodeName(file).toStdString(), ec);
    if (ec) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2")
                         .arg(file, QString::fromLocal8Bit(ec.message().c_str()));
        return false;
    }
    // After the rename, the temporary name no longer refers to the file, so QTemporaryFile must
    // not remove it. On every earlier return it still removes its own file.
    tmp.setAutoRemove(false);
    // Flushes the directory so the rename itself is recorded.
    platform::syncDirectory(dir);
    return true;
}

QString readINIfile(const QString& userName)
{
    const QString stored =
        readIniValue(accountsFilePath(), userName.trimmed(), QLatin1String(kPasswordKey));
    // An empty or missing entry gives a null string without calling cryptstring.
    if (stored.isEmpty())
        return QString();
    return cryptstring(stored, false);
}

bool writeINIfile(const QString& userName, const QString& loginPassword, QString* error)
{
    const QString user = userName.trimmed();
    // An empty user name or password writes nothing and reports success, so a stored password is
    // left as it is.
    if (user.isEmpty() || loginPassword.isEmpty())
        return true;
    return writeIniValue(accountsFilePath(), user, QLatin1String(kPasswordKey),
                         cryptstring(loginPassword, true), error);
}

}  // namespace zx::encrypt

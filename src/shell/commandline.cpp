// Insertions, histories, the pause script and terminal command lines of the parameters dialog and the command box.
#include "shell/commandline.h"

#include "platform/cmdline.h"
#include "platform/paths.h"

#include <QSaveFile>

namespace zx {

QString insertionText(const QString& text, bool trailingBlank)
{
    QString out = platform::shellQuote(text);
    if (trailingBlank)
        out += QLatin1Char(' ');
    return out;
}

void insertAtCaret(QString& text, int& caret, const QString& insertion)
{
    caret = qBound(0, caret, int(text.size()));
    text.insert(caret, insertion);
    caret += int(insertion.size());
}

void addToHistory(QStringList& history, const QString& line)
{
    // Commands and names are case-sensitive here: "ls Foo" and "ls foo" are
    // two different command lines.
    if (line.isEmpty() || history.contains(line))
        return;
    while (history.size() >= kCommandHistory)
        history.removeLast();
    history.prepend(line);
}

QString pauseScriptName()
{
    return QStringLiteral("ZXtemp.sh");
}

QByteArray pauseScriptText(const QString& command)
{
    return command.toUtf8() + "\nprintf 'Press Enter to continue . . . '; read zxpause\n";
}

bool writePauseScript(const QString& dataDir, const QString& command, QString* path)
{
    const QString file = platform::makefullname(dataDir, pauseScriptName());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = pauseScriptText(command);
    if (out.write(text) != text.size() ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !out.commit())
        return false;
    if (path)
        *path = file;
    return true;
}

QStringList shellCommand(const QString& shell, const QString& command, const QString& script)
{
    if (!script.isEmpty())
        return {shell, script};
    return {shell, QStringLiteral("-c"), command};
}

}  // namespace zx

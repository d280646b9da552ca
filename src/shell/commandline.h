#pragma once
// The logic behind the parameters dialog and the command box: the text an
// Alt+letter inserts, the histories, the command box's pause script
// (ZXtemp.sh) and the command lines that run a command in a terminal.

#include <QString>
#include <QStringList>

namespace zx {

// Histories hold this many command lines, newest first.
constexpr int kCommandHistory = 8;

// The text Alt+F (a name, followed by a blank) or Alt+L, M, R (a directory)
// inserts: shell-quoted when the shell would not read it as one word, never
// case-changed.
QString insertionText(const QString& text, bool trailingBlank);
// Inserts `insertion` into `text` at the caret (collapsing the selection
// first); moves the caret to the end of the insertion.
void insertAtCaret(QString& text, int& caret, const QString& insertion);
// Puts a command line at the top of a history unless it is empty or already
// there; the oldest drops out when the history is full.
void addToHistory(QStringList& history, const QString& line);

// The pause script's name in the data folder.
QString pauseScriptName();
// Its text: the command, then a line that waits for Enter.
QByteArray pauseScriptText(const QString& command);
// Writes dataDir/ZXtemp.sh (mode 0600, replacing an earlier one only once the
// new one is complete); false when it cannot be written.
bool writePauseScript(const QString& dataDir, const QString& command, QString* path = nullptr);

// What the terminal runs: the user's shell reading the script, or the
// shell with -c and the command when there is no script.
QStringList shellCommand(const QString& shell, const QString& command, const QString& script);

}  // namespace zx

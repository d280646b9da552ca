#pragma once
// The terminal emulator that runs the command box's commands, and the
// command lines that run a command in it.
//
// The choice: $TERMINAL, then x-terminal-emulator (Debian's alternative),
// then the common emulators found on PATH. Each emulator takes the command
// to run its own way; the known ones are spelled out, any other gets "-e".

#include <QString>
#include <QStringList>

namespace zx::platform {

struct Terminal {
    QString program;          // full path; empty when none was found
    QStringList execPrefix;   // the arguments before the command ("-e", "--", ...)
};

// The emulators looked for on PATH, in order (after $TERMINAL and x-terminal-emulator).
QStringList commonTerminals();
// Finds the terminal emulator; `terminalVariable` is the value of $TERMINAL.
Terminal findTerminal(const QString& terminalVariable);
// The arguments with which `program` runs a command (by its file name).
QStringList terminalExecPrefix(const QString& program);
// The full command line that runs `command` (program and arguments) in the terminal.
QStringList terminalCommand(const Terminal& t, const QStringList& command);

// The user's shell: $SHELL when it is set, else /bin/sh.
QString userShell();

// The sentence shown when no terminal emulator is found.
QString noTerminalMessage();

}  // namespace zx::platform

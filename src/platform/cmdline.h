#pragma once
// Command lines as a POSIX shell reads them, without running a shell:
// splitting a typed line into arguments (quotes and backslashes honoured, no
// expansion of variables, globs or operators) and quoting a name so that the
// shell, or the splitting above, gives it back unchanged.

#include <QString>
#include <QStringList>

namespace zx::platform {

// Splits a line into arguments; an empty or blank line gives no arguments.
// False with a sentence in *error for an unmatched quote or a trailing backslash.
bool splitArguments(const QString& line, QStringList* args, QString* error = nullptr);

// The text unchanged when the shell would read it as one word as it is;
// otherwise in double quotes, or in single quotes when it holds characters
// that are special inside double quotes ($ ` " \ !).
QString shellQuote(const QString& text);

}  // namespace zx::platform

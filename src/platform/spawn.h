#pragma once
// Starting a program detached from us: double fork, new session, standard
// input and output on /dev/null. The started program is never our child (no
// zombie to reap), writes nothing into our terminal and lives on after we
// exit. A failed exec comes back as its errno through a close-on-exec pipe,
// so the caller learns at once whether the program started.
//
// May be called on any thread; it blocks only until the exec has happened.

#include <QString>
#include <QStringList>

namespace zx::platform {

// Runs argv[0] (a path, or a name looked up on PATH) with the remaining
// arguments, each passed as it is, in workdir (unchanged when empty).
// Returns 0 when the program runs, else the errno of the failure (ENOENT when
// the program cannot be found, ENOEXEC for an unknown format, EACCES, ...),
// or minus the errno when workdir cannot be entered.
int spawnDetached(const QStringList& argv, const QString& workdir = QString());

// The full path of a program: itself when it holds a "/", else the first
// executable of that name on PATH; empty when there is none.
QString findProgram(const QString& name);

}  // namespace zx::platform

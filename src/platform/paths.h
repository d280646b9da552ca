#pragma once
// The per-user data directory and the path helpers every subsystem uses.
#include <QString>
#include <QStringList>

namespace zx::platform {

// The per-user data directory (ZXsettings.ini, zxtree.dat, ZXtemp.sh,
// personal word list). Created on first use.
QString dataDir();

// A private directory (mode 0700) under the system temporary directory for
// files extracted for viewing; created on first use.
QString privateTempDir();

// Joins a directory and a name with exactly one "/" between them.
QString makefullname(const QString& dir, const QString& name);

// Where a companion program (zxview, zxsfx) may be, in order: installed
// under lib/zarvex or libexec beside the program's bin folder, or beside the
// program itself (the build tree). Names only; nothing is looked at.
QStringList companionProgramPlaces(const QString& name);
// The first of those places that holds an executable file; empty when none
// does. Touches the file system: not on the user-interface thread.
QString findCompanionProgram(const QStringList& places);

}  // namespace zx::platform

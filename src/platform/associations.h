#pragma once
// File associations on the desktop's terms. Linux associates applications
// with content types, not extensions: an extension stands for the content
// type GIO guesses for a name that ends in it. Setting and resetting write
// only the user's mimeapps.list (through GIO), never system files.

#include <QString>

namespace zx::platform {

// The content type of names ending in "." + extension; empty when GIO knows
// none (it would only guess "application/octet-stream").
QString contentTypeForExtension(const QString& extension);
// The content type GIO guesses from a name alone (no reading of the file):
// "inode/directory" for a directory, "application/octet-stream" when unknown.
QString contentTypeForName(const QString& name, bool isDirectory);
// The type's description ("plain text document"); empty when it has none.
QString contentTypeDescription(const QString& type);

// The program the user's desktop opens the type with: the application's
// .desktop file (or its executable when it has no file); empty when none.
QString defaultProgramForType(const QString& type);
// True when the user's own mimeapps.list names an application for the type.
bool userAssociationExists(const QString& type);

// Makes `program` (a .desktop file, or an executable, for which GIO writes a
// .desktop file of the user's own) the type's default application.
bool setDefaultProgramForType(const QString& type, const QString& program, QString* error = nullptr);
// Removes the user's own associations of the type; true when none is left.
bool resetTypeAssociations(const QString& type);

// True for what a user may pick as a program: a regular file with an
// execute bit, or a .desktop file.
bool isExecutableOrDesktopFile(const QString& path);

}  // namespace zx::platform

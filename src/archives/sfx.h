#pragma once
// Self-extracting archives: the stub program (src/archives/sfx) followed by
// an options block and the Zip archive, whose offsets are moved by the
// length of what precedes it, so that the result is still a valid Zip
// archive (unzip -t reads it) and an executable of this platform.
//
// Layout: [stub ELF file][options block][Zip archive]. The stub finds the end
// of its own ELF image from its section header table, reads the options
// block there ("ZXSFX1", a 32-bit length, JSON) and extracts the archive.

#include "archives/archive.h"

#include <QString>

namespace zx::archives {

// The options stored in a self-extractor (SFXOptions and the rest).
struct SfxOptions {
    bool askCmdLine = false;        // soAskCmdLine: the user may skip the command line
    bool askFiles = false;          // soAskFiles: the user may pick the files
    bool hideOverwriteBox = false;  // soHideOverWriteBox
    bool autoRun = false;           // soAutoRun: extract at once, without the start dialog
    bool noSuccessMsg = false;      // soNoSuccessMsg
    enum Overwrite { Confirm = 0, Always = 1, Never = 2 } overwrite = Confirm;
    QString caption;
    QString defaultDir;
    QString commandLine;
    // The start message: the first character 1 (Information, Ok and Cancel)
    // or 2 (Confirmation, Yes and No) gives the type; otherwise Standard (Ok).
    QString message;
};

// The name of the self-extractor made from an archive: the archive's path
// without its ".zip" ending (any case); the path and "-sfx" when it has none.
QString sfxNameFor(const QString& zipPath);

// Makes the self-extractor beside the archive. Returns 0 on success (with
// *newPath) or an error number with a sentence in *error: 1 the stub cannot
// be read, 2 the archive is not a Zip archive this can convert, 3 the result
// cannot be written, 4 a file of the result's name exists, 5 cancelled
// (through progress, which also counts the bytes copied).
int makeSfx(const QString& zipPath, const QString& stubPath, const SfxOptions& options, QString* newPath,
            QString* error, ArchiveProgress* progress = nullptr);

// The self-extractor stub for the program in programDir: installed in
// ../lib/zarvex (or ../libexec/zarvex) from there, beside the program in the
// build tree, or where this build installs it. When none exists, the path
// beside the program (for the error message).
QString findSfxStub(const QString& programDir);

// Reads the options of a self-extractor and the offset of its archive; false
// when the file is not one.
bool readSfx(const QString& exePath, SfxOptions* options, qint64* archiveOffset);

}  // namespace zx::archives

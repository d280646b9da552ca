#pragma once
// What the stub reads from its own file: the options block that follows its
// ELF image ("ZXSFX1\0\0", a 32-bit little-endian length, then a JSON object
// written by the program when it made the self-extractor).

#include <cstdint>
#include <string>

namespace zxsfx {

struct Options {
    bool askCmdLine = false;        // the user may skip the command line
    bool askFiles = false;          // the user may pick the files
    bool hideOverwriteBox = false;  // no question about existing files at the start
    bool autoRun = false;           // extract at once, without the start questions
    bool noSuccessMsg = false;      // no message after a clean extraction
    enum Overwrite { Confirm = 0, Always = 1, Never = 2 } overwrite = Confirm;
    std::string caption;
    std::string defaultDir;
    std::string commandLine;
    // The start message: the first character 1 (Information, Ok and Cancel)
    // or 2 (Confirmation, Yes and No) gives the type; otherwise Standard (Ok).
    std::string message;
};

// The end of an ELF image (its section header table comes last); -1 when the
// file is not ELF.
int64_t elfImageSize(int fd);

// Reads the options block of the self-extractor in fd. False when there is none.
bool readOptions(int fd, Options* o);

// The options from their JSON text (an object of strings, numbers and
// booleans; unknown keys are ignored). False when the text is not such an object.
bool parseOptions(const std::string& json, Options* o);

}  // namespace zxsfx

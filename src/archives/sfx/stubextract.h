#pragma once
// Writing the entries of the stub's archive into the target directory.
//
// - Nothing is written outside the target: names with "..", absolute names,
//   names with control characters and links that point out are refused;
//   directories are entered without following links, so a link extracted
//   earlier never leads a later entry outside.
// - A file is written under a temporary name beside its place and renamed
//   there only when complete and its CRC (or AES code) checked; a file that
//   is to be kept is never replaced, not even by one that appears meanwhile.
// - The expanded size is compared with the free room before the first byte.

#include "archives/sfx/stubformat.h"
#include "archives/sfx/zipread.h"

#include <functional>
#include <string>
#include <vector>

namespace zxsfx {

struct Report {
    std::string error;                     // nothing was done
    int expected = 0;                      // files (not directories) to extract
    int extracted = 0;
    std::vector<std::string> refused;      // unsafe names and links
    std::vector<std::string> damaged;      // "name: reason"
    std::vector<std::string> failed;       // "name: reason"
    std::vector<std::string> wrongPassword;
    std::vector<std::string> skipped;      // existing files that were kept
    bool cancelled = false;                // the user stopped it (the file being written is dropped)
    bool problems() const
    {
        return !error.empty() || !refused.empty() || !damaged.empty() || !failed.empty() || !wrongPassword.empty() ||
               cancelled;
    }
};

// The answers to "Overwrite it?".
enum class Answer { Yes, YesToAll, No, NoToAll };

struct Job {
    const ZipReader* zip = nullptr;
    std::string target;                    // an existing directory
    std::vector<size_t> indices;           // entries to extract; empty: all
    std::string password;
    Options::Overwrite overwrite = Options::Confirm;
    // Asked for each existing file, in entry order and before anything is
    // written, when the mode is Confirm; not set: existing files are kept.
    std::function<Answer(const std::string& name)> ask;
    // Told the bytes written so far and the total while files are written;
    // false stops the extraction.
    std::function<bool(uint64_t done, uint64_t total)> progress;
};

Report extractArchive(const Job& job);

// The path below the target that an entry goes to ("." and empty parts
// dropped, "\" read as "/"); empty when refused, with the reason in *why.
std::string safeEntryPath(const std::string& name, std::string* why = nullptr);

// True when a link stored at linkPath (a safe path) pointing at target stays
// inside the directory it is extracted into.
bool linkStaysInside(const std::string& linkPath, const std::string& target);

// Checks the password on the smallest encrypted entry among those chosen that
// can be checked: Ok, WrongPassword, or Ok as well when none can be checked.
ReadResult checkPassword(const ZipReader& zip, const std::vector<size_t>& chosen, const std::string& password);

// True when any of the chosen entries (all when empty) is encrypted.
bool needsPassword(const ZipReader& zip, const std::vector<size_t>& chosen);

// Removes the temporary file being written, for signal handlers.
void removeTemporaryFile();

}  // namespace zxsfx

#pragma once
// A small Zip reader for the self-extractor stub, with no library beyond
// zlib and Nettle (both linked statically): the central directory (Zip64
// included), stored and deflated data, traditional PKWARE encryption and
// WinZip AES (128, 192, 256 bits). It reads the archive that follows the
// stub in the same file, whose offsets are moved by the stub's length.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zxsfx {

struct ZipEntry {
    size_t index = 0;
    std::string name;        // UTF-8 (names without the UTF-8 flag that are not UTF-8 are read as CP437)
    uint16_t madeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;     // the compression method (for AES: the one under the encryption)
    uint32_t crc = 0;
    uint32_t dosTime = 0;    // DOS date (high half) and time (low half)
    uint64_t packed = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;
    int64_t mtime = -1;      // seconds since 1970
    uint32_t mode = 0;       // Unix permission bits, 0 when not stored
    bool isDir = false;
    bool isLink = false;
    bool encrypted = false;
    int aesStrength = 0;     // 1, 2, 3 for AES-128, -192, -256; 0 for traditional or none
    int aesVersion = 0;      // 1 (AE-1: CRC checked) or 2 (AE-2: no CRC)
};

enum class ReadResult { Ok, WrongPassword, Damaged, Unsupported, Stopped };

class ZipReader {
public:
    // Reads the directory of the archive in the open file fd. False with a
    // sentence in *error when it is not a Zip archive this can read.
    bool open(int fd, std::string* error);
    const std::vector<ZipEntry>& entries() const { return entries_; }

    // Decrypts, expands and checks one entry, handing the data to sink in
    // pieces (sink returns false to stop). Ok only when the size and CRC (or
    // the AES authentication code) match; a sink may have received data
    // before a later failure, so writers keep it under a temporary name.
    ReadResult read(const ZipEntry& e, const std::string& password,
                    const std::function<bool(const char*, size_t)>& sink, std::string* why) const;

private:
    int fd_ = -1;
    int64_t fileSize_ = 0;
    int64_t shift_ = 0;      // added to every offset the archive stores
    std::vector<ZipEntry> entries_;
};

// CP437 bytes to UTF-8 (names of archives made on old Windows systems).
std::string cp437ToUtf8(const std::string& s);
bool isUtf8(const std::string& s);

}  // namespace zxsfx

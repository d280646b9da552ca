// The self-extractor's Zip reader.
#include "archives/sfx/zipread.h"

#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace zxsfx {

namespace {

// Little-endian readers, the byte order of every Zip field: rd16 of the bytes 0x34 0x12 is 0x1234.
uint16_t rd16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t rd32(const unsigned char* p) { return uint32_t(rd16(p)) | uint32_t(rd16(p + 2)) << 16; }
uint64_t rd64(const unsigned char* p) { return uint64_t(rd32(p)) | uint64_t(rd32(p + 4)) << 32; }

// pread at an absolute offset, looping over short reads and EINTR; end of file or an error before
// len bytes gives false. The descriptor's own offset does not move.
bool readAt(int fd, int64_t off, void* buf, size_t len)
{
    auto* p = static_cast<unsigned char*>(buf);
    while (len > 0) {
        const ssize_t n = ::pread(fd, p, len, off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        off += n;
        len -= size_t(n);
    }
    return true;
}

// The date is the high 16 bits (year since 1980 in 7 bits, then month and day) and the time the
// low 16 (hour, minute, seconds in two-second steps). mktime reads the fields as local time, and
// tm_isdst -1 lets it decide on daylight time. A zero month or day gives -1.
int64_t dosToUnix(uint32_t dos)
{
    const unsigned d = dos >> 16, t = dos & 0xffff;
    struct tm tm {};
    tm.tm_year = int((d >> 9) & 0x7f) + 80;
    tm.tm_mon = int((d >> 5) & 0x0f) - 1;
    tm.tm_mday = int(d & 0x1f);
    tm.tm_hour = int(t >> 11);
    tm.tm_min = int((t >> 5) & 0x3f);
    tm.tm_sec = int(t & 0x1f) * 2;
    tm.tm_isdst = -1;
    if (tm.tm_mon < 0 || tm.tm_mday == 0)
        return -1;
    return int64_t(mktime(&tm));
}

// Indexed by the byte minus 0x80; bytes below 0x80 need no table.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Traditional PKWARE encryption: three keys stirred by every plain byte.
class PkCrypt {
public:
    // The password's bytes alone prime the three keys, with no terminator.
    explicit PkCrypt(const std::string& pw)
    {
        for (const char c : pw)
            update(uint8_t(c));
    }
    // Each key-stream byte comes from k2 alone, and the keys are then stirred with the decrypted
    // byte, so bytes must pass in file order and exactly once; the state carries over between
    // calls.
    void decrypt(unsigned char* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            const unsigned t = (k2_ | 2) & 0xffff;
            p[i] ^= uint8_t((t * (t ^ 1)) >> 8);
            update(p[i]);
        }
    }

private:
    void update(uint8_t c)
    {
        k0_ = crcByte(k0_, c);
        k1_ = (k1_ + (k0_ & 0xff)) * 134775813u + 1;
        k2_ = crcByte(k2_, uint8_t(k1_ >> 24));
    }
    // One step of CRC-32 through zlib's table.
    static uint32_t crcByte(uint32_t crc, uint8_t b) { return uint32_t(get_crc_table()[(crc ^ b) & 0xff]) ^ (crc >> 8); }
    uint32_t k0_ = 305419896u, k1_ = 591751049u, k2_ = 878082192u;
};

// WinZip AES: AES in counter mode with a little-endian counter from 1, and
// HMAC-SHA1 over the encrypted data.
class AesCrypt {
public:
    // Strength 1, 2 or 3 gives keys of 16, 24 or 32 bytes and a salt of 8, 12 or 16. PBKDF2 with
    // 1000 rounds yields the AES key, the HMAC key and a 2-byte check, in that order: 66 bytes at
    // strength 3, the size of derived, so higher strengths must not reach here. A check mismatch
    // means a wrong password, though a wrong one can pass it.
    bool init(int strength, const std::string& pw, const unsigned char* salt, const unsigned char* verifier)
    {
        keyLen_ = size_t(8 + 8 * strength);
        unsigned char derived[66];
        const size_t n = 2 * keyLen_ + 2;
        pbkdf2_hmac_sha1(pw.size(), reinterpret_cast<const uint8_t*>(pw.data()), 1000, size_t(4 + 4 * strength), salt, n,
                         derived);
        if (std::memcmp(derived + 2 * keyLen_, verifier, 2) != 0)
            return false;
        // Only encryption keys are set: counter mode decrypts by encrypting the counters.
        switch (strength) {
        case 1: aes128_set_encrypt_key(&ctx_.a128, derived); break;
        case 2: aes192_set_encrypt_key(&ctx_.a192, derived); break;
        default: aes256_set_encrypt_key(&ctx_.a256, derived); break;
        }
        strength_ = strength;
        hmac_sha1_set_key(&mac_, keyLen_, derived + keyLen_);
        return true;
    }
    void decrypt(unsigned char* p, size_t n)
    {
        // The HMAC is fed before the XOR because it covers the encrypted bytes.
        hmac_sha1_update(&mac_, n, p);
        size_t i = 0;
        while (i < n) {
            // used_ starts full, so the first call fills stream_; unused key stream carries over
            // to the next call.
            if (used_ == sizeof stream_)
                refill();
            const size_t take = std::min(n - i, sizeof stream_ - used_);
            for (size_t k = 0; k < take; ++k)
                p[i + k] ^= stream_[used_ + k];
            i += take;
            used_ += take;
        }
    }
    // Finishing the digest ends the HMAC, so this is called once after all data; only the digest's
    // first 10 bytes are compared.
    bool authentic(const unsigned char* code)
    {
        unsigned char d[SHA1_DIGEST_SIZE];
        hmac_sha1_digest(&mac_, sizeof d, d);
        return std::memcmp(d, code, 10) == 0;
    }

private:
    // The key stream of the next 256 blocks, encrypted in one call.
    void refill()
    {
        unsigned char blocks[sizeof stream_];
        for (size_t b = 0; b < sizeof blocks; b += 16) {
            // The counter is raised before each copy, so the first block uses 1; the carry runs
            // from byte 0 upward, a little-endian 128-bit count.
            for (int k = 0; k < 16 && ++counter_[k] == 0; ++k) {
            }
            std::memcpy(blocks + b, counter_, 16);
        }
        // One call turns all 256 counter blocks into key stream.
        switch (strength_) {
        case 1: aes128_encrypt(&ctx_.a128, sizeof blocks, stream_, blocks); break;
        case 2: aes192_encrypt(&ctx_.a192, sizeof blocks, stream_, blocks); break;
        default: aes256_encrypt(&ctx_.a256, sizeof blocks, stream_, blocks); break;
        }
        used_ = 0;
    }

    // Only the member matching strength_ is set and used.
    union {
        aes128_ctx a128;
        aes192_ctx a192;
        aes256_ctx a256;
    } ctx_;
    hmac_sha1_ctx mac_;
    size_t keyLen_ = 0;
    int strength_ = 3;
    unsigned char counter_[16] = {};
    unsigned char stream_[4096];
    size_t used_ = sizeof stream_;
};

}  // namespace

// Checks byte structure only: a lead byte says how many 10xxxxxx bytes follow, 0 to 3. Stray
// continuation bytes, leads 0xC0, 0xC1 and 0xF8 upward, and cut-off sequences fail: C3 A9 passes,
// a lone E9 fails.
bool isUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = uint8_t(s[i]);
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || (c >= 0x80 && c < 0xc2))
            return false;
        ++i;
        for (; more > 0; --more, ++i)
            if (i >= s.size() || (uint8_t(s[i]) >> 6) != 2)
                return false;
    }
    return true;
}

// Each high byte maps through kCp437High to a code point that takes two or three UTF-8 bytes:
// 0x2500, for example, becomes E2 94 80.
std::string cp437ToUtf8(const std::string& s)
{
    std::string out;
    for (const char ch : s) {
        const unsigned char c = uint8_t(ch);
        if (c < 0x80) {
            out += ch;
            continue;
        }
        const unsigned u = kCp437High[c - 0x80];
        if (u < 0x800) {
            out += char(0xc0 | (u >> 6));
            out += char(0x80 | (u & 0x3f));
        } else {
            out += char(0xe0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3f));
            out += char(0x80 | (u & 0x3f));
        }
    }
    return out;
}

// Finds the end record, reads the whole central directory in one go and keeps one ZipEntry per
// record; no entry data is read here.
bool ZipReader::open(int fd, std::string* error)
{
    fd_ = fd;
    entries_.clear();
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    fileSize_ = st.st_size;
    // The end record is 22 bytes plus a comment of at most 65535, so it lies within the file's
    // last 65557 bytes.
    const int64_t tailLen = std::min<int64_t>(fileSize_, 65535 + 22);
    const int64_t tailStart = fileSize_ - tailLen;
    std::vector<unsigned char> tail(size_t(tailLen) + 1);
    if (tailLen < 22 || !readAt(fd, tailStart, tail.data(), size_t(tailLen))) {
        *error = "The archive is too short.";
        return false;
    }
    int64_t eocd = -1;
    // The scan runs backwards so the last signature wins, and a match counts only when its comment
    // length ends within the file, which rejects a stray signature whose comment would run past
    // the end.
    for (int64_t i = tailLen - 22; i >= 0; --i) {
        const unsigned char* p = tail.data() + i;
        if (p[0] == 'P' && p[1] == 'K' && p[2] == 5 && p[3] == 6 && i + 22 + rd16(p + 20) <= tailLen) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0) {
        *error = "No Zip archive was found in the file.";
        return false;
    }
    const unsigned char* e = tail.data() + eocd;
    // Entry count at 10, directory size at 12 and directory offset at 16; Zip64 values may replace
    // all three.
    uint64_t count = rd16(e + 10), cdSize = rd32(e + 12), cdOffset = rd32(e + 16);
    int64_t cdEnd = tailStart + eocd;
    // The 20-byte Zip64 locator sits right before the end record; its offset 8 holds the Zip64
    // record's stored offset.
    if (eocd >= 20 && std::memcmp(e - 20, "PK\x06\x07", 4) == 0) {
        // Zip64: the record usually sits just before its locator; otherwise
        // where the locator says.
        const int64_t stored = int64_t(rd64(e - 20 + 8));
        unsigned char r[56];
        bool found = false;
        // The place just in front of the locator is tried first because the stored offset does not
        // count a stub in front of the archive. The 56 bytes reach through the directory offset at
        // 48.
        for (const int64_t pos : {tailStart + eocd - 20 - 56, stored}) {
            if (pos >= 0 && pos + 56 <= fileSize_ && readAt(fd, pos, r, 56) && std::memcmp(r, "PK\x06\x06", 4) == 0) {
                count = rd64(r + 32);
                cdSize = rd64(r + 40);
                cdOffset = rd64(r + 48);
                cdEnd = pos;
                found = true;
                break;
            }
        }
        if (!found) {
            *error = "The archive's Zip64 directory is damaged.";
            return false;
        }
    }
    // The directory ends where the end record, or the Zip64 record, begins.
    const int64_t cdStart = cdEnd - int64_t(cdSize);
    // Each directory record is at least 46 bytes, so a count above cdSize / 46 + 1 cannot fit and
    // is refused before anything is allocated for it.
    if (cdStart < 0 || cdSize > uint64_t(fileSize_) || count > cdSize / 46 + 1) {
        *error = "The archive's directory is damaged.";
        return false;
    }
    // The archive may be moved inside the file (it is, behind the stub): the
    // directory's true place says by how much.
    shift_ = cdStart - int64_t(cdOffset);
    // Example: a 100000-byte stub in front of an archive whose directory says offset 5000 finds it
    // at 105000, so shift_ is 100000, and read adds it to each local header offset. The extra byte
    // keeps the buffer non-empty when cdSize is 0.
    std::vector<unsigned char> cd(size_t(cdSize) + 1);
    if (cdSize > 0 && !readAt(fd, cdStart, cd.data(), size_t(cdSize))) {
        *error = "The archive's directory cannot be read.";
        return false;
    }
    size_t pos = 0;
    uint64_t packedTotal = 0;
    for (uint64_t n = 0; n < count; ++n) {
        // Each record's fixed part must lie in the buffer before any field is read.
        if (pos + 46 > cdSize || std::memcmp(cd.data() + pos, "PK\x01\x02", 4) != 0) {
            *error = "The archive's directory is damaged.";
            return false;
        }
        const unsigned char* c = cd.data() + pos;
        ZipEntry z;
        z.index = size_t(n);
        z.madeBy = rd16(c + 4);
        z.flags = rd16(c + 8);
        z.method = rd16(c + 10);
        z.dosTime = rd32(c + 12);
        z.crc = rd32(c + 16);
        z.packed = rd32(c + 20);
        z.size = rd32(c + 24);
        const size_t nameLen = rd16(c + 28), extraLen = rd16(c + 30), commentLen = rd16(c + 32);
        const uint32_t ext = rd32(c + 38);
        z.localOffset = rd32(c + 42);
        // The name, extra and comment must also fit in what was read.
        if (pos + 46 + nameLen + extraLen + commentLen > cdSize) {
            *error = "The archive's directory is damaged.";
            return false;
        }
        std::string raw(reinterpret_cast<const char*>(c + 46), nameLen);
        // Names flagged as UTF-8 (bit 11) or already valid UTF-8 are kept; others are read as code
        // page 437.
        z.name = (z.flags & 0x800) || isUtf8(raw) ? raw : cp437ToUtf8(raw);
        z.encrypted = z.flags & 1;
        const unsigned char* x = c + 46 + nameLen;
        const unsigned char* xend = x + extraLen;
        // Extra fields are an id, a length and data; one whose length runs past the extra area
        // ends the walk.
        while (x + 4 <= xend) {
            const uint16_t id = rd16(x), len = rd16(x + 2);
            const unsigned char* d = x + 4;
            if (d + len > xend)
                break;
            // This field holds 8-byte values only for fields whose 32-bit value is 0xffffffff, in
            // the order size, packed size, local offset; a field too short for one leaves its
            // 32-bit value.
            if (id == 0x0001) {
                const unsigned char* q = d;
                auto take = [&](uint64_t* v) {
                    if (q + 8 <= d + len) {
                        *v = rd64(q);
                        q += 8;
                    }
                };
                if (z.size == 0xffffffffu)
                    take(&z.size);
                if (z.packed == 0xffffffffu)
                    take(&z.packed);
                if (z.localOffset == 0xffffffffu)
                    take(&z.localOffset);
            } else if (id == 0x9901 && len >= 7) {
                // The AES field gives the vendor version, the strength and, in place of method 99,
                // the real compression method.
                z.aesVersion = rd16(d);
                z.aesStrength = d[4];
                if (z.method == 99)
                    z.method = rd16(d + 5);
            } else if (id == 0x5455 && len >= 5 && (d[0] & 1)) {
                // With bit 0 of its flags set, the 4 bytes after the flags are the modification
                // time in Unix seconds.
                z.mtime = int32_t(rd32(d + 1));
            }
            x = d + len;
        }
        // With mtime still negative, the DOS time is used.
        if (z.mtime < 0)
            z.mtime = dosToUnix(z.dosTime);
        const int host = z.madeBy >> 8;
        // For the two host codes tested here, the high 16 bits of the external attributes are read
        // as a file mode, giving permissions and the link or directory type.
        if ((host == 3 || host == 19) && (ext >> 16) != 0) {
            const uint32_t m = ext >> 16;
            z.mode = m & 07777;
            z.isLink = S_ISLNK(m);
            z.isDir = S_ISDIR(m);
        }
        // A trailing '/' or attribute bit 0x10 also marks a directory, unless the mode said link.
        if (!z.isLink && ((!z.name.empty() && z.name.back() == '/') || (ext & 0x10)))
            z.isDir = true;
        packedTotal += z.packed;
        entries_.push_back(std::move(z));
        pos += 46 + nameLen + extraLen + commentLen;
    }
    // Entries that claim more packed data than the file holds overlap one
    // another (a known kind of zip bomb).
    if (packedTotal > uint64_t(fileSize_)) {
        *error = "The archive is damaged: its entries overlap one another.";
        return false;
    }
    return true;
}

// Streams one entry's bytes to sink in chunks, decrypting and inflating as needed, and checks
// size, CRC and the AES code at the end; bytes already given to sink are not taken back when a
// later check fails. sink returning false gives Stopped, and *why gets a reason for every result
// but Ok.
ReadResult ZipReader::read(const ZipEntry& e, const std::string& password,
                           const std::function<bool(const char*, size_t)>& sink, std::string* why) const
{
    auto fail = [why](ReadResult r, const char* text) {
        *why = text;
        return r;
    };
    // Flag bit 6 marks strong encryption.
    if (e.flags & 0x40)
        return fail(ReadResult::Unsupported, "strong encryption is not supported");
    // Method 99 without an AES extra field cannot be decrypted.
    if (e.encrypted && e.aesStrength == 0 && (e.method == 99))
        return fail(ReadResult::Unsupported, "the encryption method is not supported");
    if (e.method != 0 && e.method != 8)
        return fail(ReadResult::Unsupported, "the compression method is not supported");
    if (e.aesStrength < 0 || e.aesStrength > 3)
        return fail(ReadResult::Unsupported, "the encryption method is not supported");

    unsigned char lh[30];
    // The local header's own name and extra lengths, at 26 and 28, place the data; they may differ
    // from the directory's.
    const int64_t local = int64_t(e.localOffset) + shift_;
    if (local < 0 || !readAt(fd_, local, lh, 30) || std::memcmp(lh, "PK\x03\x04", 4) != 0)
        return fail(ReadResult::Damaged, "its local header is missing");
    int64_t data = local + 30 + rd16(lh + 26) + rd16(lh + 28);
    int64_t left = int64_t(e.packed);
    if (left < 0 || data + left > fileSize_)
        return fail(ReadResult::Damaged, "its data run past the end of the file");

    PkCrypt* pk = nullptr;
    AesCrypt* aes = nullptr;
    // pkStore is primed even when unused; at most one of pk and aes is set below.
    PkCrypt pkStore(password);
    AesCrypt aesStore;
    unsigned char authCode[10];
    if (e.encrypted && e.aesStrength > 0) {
        // The AES layout is salt, 2-byte check, encrypted data, then a 10-byte code; saltLen is at
        // most 16, so head holds salt and check.
        const int saltLen = 4 + 4 * e.aesStrength;
        if (left < saltLen + 2 + 10)
            return fail(ReadResult::Damaged, "its encryption header is short");
        unsigned char head[18];
        if (!readAt(fd_, data, head, size_t(saltLen + 2)) || !readAt(fd_, data + left - 10, authCode, 10))
            return fail(ReadResult::Damaged, "it cannot be read");
        if (!aesStore.init(e.aesStrength, password, head, head + saltLen))
            return fail(ReadResult::WrongPassword, "wrong password");
        aes = &aesStore;
        data += saltLen + 2;
        left -= saltLen + 2 + 10;
    } else if (e.encrypted) {
        if (left < 12)
            return fail(ReadResult::Damaged, "its encryption header is short");
        unsigned char head[12];
        if (!readAt(fd_, data, head, 12))
            return fail(ReadResult::Damaged, "it cannot be read");
        pkStore.decrypt(head, 12);
        // The last decrypted header byte must match the CRC's high byte or, with bit 3 set, the
        // DOS time's second byte.
        const uint8_t check = (e.flags & 8) ? uint8_t(e.dosTime >> 8) : uint8_t(e.crc >> 24);
        if (head[11] != check)
            return fail(ReadResult::WrongPassword, "wrong password");
        pk = &pkStore;
        data += 12;
        left -= 12;
    }
    // Garbage from a wrong traditional password that passed its one-byte
    // check shows as a damaged stream or a CRC error.
    const ReadResult damaged = pk ? ReadResult::WrongPassword : ReadResult::Damaged;

    z_stream zs{};
    const bool deflated = e.method == 8;
    // -MAX_WBITS reads raw deflate with no zlib header or trailer.
    if (deflated && inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return fail(ReadResult::Damaged, "out of memory");
    // Frees the inflate state on every return from here on.
    struct InflateEnd {
        z_stream* z;
        bool on;
        ~InflateEnd()
        {
            if (on)
                inflateEnd(z);
        }
    } endGuard{&zs, deflated};

    std::vector<unsigned char> in(1 << 16), out(1 << 17);
    uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool ended = !deflated;
    // Returns 1 when output would pass the declared size, before sink sees it, 2 when sink asks to
    // stop, 0 otherwise; the CRC covers exactly what sink received.
    auto deliver = [&](const unsigned char* p, size_t n) -> int {
        total += n;
        if (total > e.size)
            return 1;
        crc = crc32(crc, p, uInt(n));
        return sink(reinterpret_cast<const char*>(p), n) ? 0 : 2;
    };
    while (left > 0) {
        // Input comes in blocks of at most 64 KiB and is decrypted in place before use.
        const size_t n = size_t(std::min<int64_t>(left, int64_t(in.size())));
        if (!readAt(fd_, data, in.data(), n))
            return fail(ReadResult::Damaged, "it cannot be read");
        data += int64_t(n);
        left -= int64_t(n);
        if (aes)
            aes->decrypt(in.data(), n);
        else if (pk)
            pk->decrypt(in.data(), n);
        if (!deflated) {
            const int r = deliver(in.data(), n);
            if (r == 1)
                return fail(damaged, "more data than the archive declares");
            if (r == 2)
                return fail(ReadResult::Stopped, "stopped");
            continue;
        }
        if (ended)
            continue;   // data after the end of the stream are ignored (but authenticated)
        zs.next_in = in.data();
        zs.avail_in = uInt(n);
        // inflate runs while input remains or while the last pass filled the whole 128 KiB buffer,
        // which can mean more output is waiting.
        while (zs.avail_in > 0 || zs.avail_out == 0) {
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            const int z = inflate(&zs, Z_NO_FLUSH);
            if (z != Z_OK && z != Z_STREAM_END && z != Z_BUF_ERROR)
                return fail(damaged, "its compressed data are damaged");
            const size_t got = out.size() - zs.avail_out;
            if (got > 0) {
                const int r = deliver(out.data(), got);
                if (r == 1)
                    return fail(damaged, "more data than the archive declares");
                if (r == 2)
                    return fail(ReadResult::Stopped, "stopped");
            }
            if (z == Z_STREAM_END) {
                ended = true;
                break;
            }
            // Z_BUF_ERROR with no output means inflate needs the next block.
            if (z == Z_BUF_ERROR && got == 0)
                break;
        }
    }
    if (!ended)
        return fail(damaged, "its compressed data end too early");
    // The code is checked only after every byte, including any after the stream's end, went
    // through the HMAC.
    if (aes && !aes->authentic(authCode))
        return fail(ReadResult::Damaged, "its authentication code does not match");
    if (total != e.size)
        return fail(damaged, "less data than the archive declares");
    // AES version 2 entries carry no CRC to check; their authentication code is the only check of
    // the content.
    const bool crcStored = !(aes && e.aesVersion == 2);
    if (crcStored && uint32_t(crc) != e.crc)
        return fail(damaged, "CRC error");
    return ReadResult::Ok;
}

}  // namespace zxsfx

// Listing Zip archives with libzip and RAR archives with libarchive.
#include "archives/archive.h"

#include "archives/decompress.h"
#include "archives/streamread.h"
#include "platform/filenames.h"

#include <QFile>
#include <functional>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QThread>
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>
#include <thread>

namespace zx::archives {

namespace {

QString zipErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString s = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return s;
}

// A null progress means nobody can cancel. A relaxed load is enough because the flag is only
// polled and orders no other data.
bool cancelled(ArchiveProgress* p)
{
    return p && p->cancel.load(std::memory_order_relaxed);
}

// What the RAR file headers say beyond libarchive's entries: the packed size
// and whether the data is encrypted (libarchive does not report either for
// every format version).
struct RarHeaderFacts {
    // Size of the entry's packed data as the file header records it. listRar puts it in place of
    // libarchive's value, which it first sets equal to the unpacked size.
    qint64 packed = 0;
    bool encrypted = false;
    // Set only when crc holds a checksum of the whole file, so crc means nothing while this is
    // false.
    bool hasCrc = false;
    quint32 crc = 0;
};

// A RAR 5 variable-length integer at p[i] (7 bits a byte, low first); moves
// i past it. False when it runs past size.
bool readVint(const uchar* p, int size, int& i, quint64& v)
{
    // Example: the bytes 0x96 0x01 give 0x16 | (0x01 << 7) = 150, and i moves on by two. The loop
    // allows ten bytes at most (shifts 0 to 63). Ten bytes that all have the high bit set, or the
    // end of the buffer, return false with v holding the bits read so far.
    v = 0;
    for (int shift = 0; shift < 64 && i < size; shift += 7) {
        const uchar b = p[i++];
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// The facts of each file header in order; an empty list when the layout is
// not understood.
QList<RarHeaderFacts> rarHeaderFacts(const QString& path)
{
    // An empty list also means the layout was not understood. listRar uses the facts only when
    // their count matches its entries, so every early `return {}` leaves libarchive's values in
    // place.
    QList<RarHeaderFacts> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const qint64 fileSize = f.size();
    QByteArray sig = f.read(8);
    auto u16 = [](const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8; };
    auto u32 = [](const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; };
    // The 8-byte signature marks the RAR 5 layout. The 7-byte one further down marks the older
    // block layout.
    if (sig.startsWith(QByteArray("Rar!\x1a\x07\x01\x00", 8))) {
        qint64 pos = 8;
        // Each block needs at least 7 bytes. The cap on headers bounds the loop on damaged or
        // enormous files.
        while (pos + 7 <= fileSize && out.size() < 10000000) {
            f.seek(pos);
            // Four bytes of header CRC (not checked), then room for ten variable-length integers
            // of up to 10 bytes each and 8 more. That is enough for every field read below.
            const QByteArray h = f.read(4 + 10 * 10 + 8);
            const uchar* p = reinterpret_cast<const uchar*>(h.constData());
            int i = 4;
            auto vint = [&](quint64& v) { return readVint(p, int(h.size()), i, v); };
            quint64 hsize = 0, type = 0, flags = 0, extra = 0, data = 0;
            if (!vint(hsize))
                return {};
            // The header size counts the bytes after its own integer, so a block spans sizeEnd +
            // hsize + data. Example: CRC 4 bytes and a one-byte size give sizeEnd 5; with hsize 30
            // and data 1000, the next block starts at pos + 1035.
            const int sizeEnd = i;
            if (!vint(type) || !vint(flags))
                return {};
            // Header flag bit 1 announces an extra-area size and bit 2 a data size. Each is read
            // only when its bit is set, in that order.
            if ((flags & 1) && !vint(extra))
                return {};
            if ((flags & 2) && !vint(data))
                return {};
            // Refuses a zero size, which would never advance pos, and sizes above 2 MiB.
            if (hsize == 0 || hsize > (1u << 21))
                return {};
            // Type 2 is a file header. Only these yield facts, so the list lines up with
            // libarchive's file entries.
            if (type == 2) {
                RarHeaderFacts facts;
                facts.packed = qint64(data);
                // File fields: flags, unpacked size, attributes, [mtime], [data CRC-32].
                quint64 fileFlags = 0, unpacked = 0, attributes = 0;
                if (vint(fileFlags) && vint(unpacked) && vint(attributes)) {
                    // File flag 0x2 means a 4-byte modification time comes before the CRC; it is
                    // skipped.
                    if (fileFlags & 0x2)
                        i += 4;
                    // File flag 0x4 means a CRC-32 follows. The bounds check keeps u32 inside the
                    // bytes actually read.
                    if ((fileFlags & 0x4) && i + 4 <= h.size()) {
                        facts.hasCrc = true;
                        facts.crc = u32(p + i);
                    }
                }
                // The extra area ends the header; an encryption record (type 1) marks encrypted data.
                if (extra > 0 && extra < hsize) {
                    // The extra area is the last `extra` bytes of the header, which itself starts
                    // at pos + sizeEnd.
                    f.seek(pos + sizeEnd + qint64(hsize) - qint64(extra));
                    const QByteArray x = f.read(qint64(extra));
                    const uchar* xp = reinterpret_cast<const uchar*>(x.constData());
                    int j = 0;
                    auto xvint = [&](quint64& v) { return readVint(xp, int(x.size()), j, v); };
                    // Each record is a size (counting the bytes after that size integer), then a
                    // type. j jumps to start + rsize. Since the size integer takes at least one
                    // byte, j always moves forward, even when rsize is 0.
                    while (j < x.size()) {
                        quint64 rsize = 0, rtype = 0;
                        if (!xvint(rsize))
                            break;
                        const int start = j;
                        if (!xvint(rtype))
                            break;
                        if (rtype == 1)
                            facts.encrypted = true;
                        // The min keeps the int conversion in range. A size past the end ends the
                        // loop on the next check.
                        j = start + int(std::min<quint64>(rsize, quint64(x.size())));
                    }
                }
                out << facts;
            }
            if (type == 5)   // end of archive
                break;
            // data is unsigned. It is compared with the bytes left before it is added to pos, so a
            // huge value cannot overflow pos.
            if (data > quint64(fileSize - pos))
                return {};   // sizes that point past the end: damaged
            pos += sizeEnd + qint64(hsize) + qint64(data);
        }
        return out;
    }
    if (sig.startsWith(QByteArray("Rar!\x1a\x07\x00", 7))) {
        qint64 pos = 7;
        while (pos + 7 <= fileSize && out.size() < 10000000) {
            f.seek(pos);
            // 36 bytes cover every field read here: type at 2, flags at 3, header size at 5,
            // packed size at 7, CRC at 16 and the high half of the packed size at 32.
            const QByteArray h = f.read(36);
            if (h.size() < 7)
                break;
            const uchar* p = reinterpret_cast<const uchar*>(h.constData());
            const int type = p[2];
            const quint32 flags = u16(p + 3), hsize = u16(p + 5);
            // A header size below 7 could not even cover the fields just read and might never
            // advance pos.
            if (hsize < 7)
                return {};
            qint64 add = 0;
            // Type 0x74 is a file header; it needs 32 bytes for the CRC and attributes.
            if (type == 0x74 && h.size() >= 32) {
                add = u32(p + 7);
                if ((flags & 0x100) && h.size() >= 36)   // large file: high 32 bits after the attributes
                    add |= qint64(u32(p + 32)) << 32;
                RarHeaderFacts facts;
                facts.packed = add;
                facts.encrypted = flags & 0x04;
                facts.hasCrc = !(flags & 0x03);   // parts of a file split over volumes carry no whole CRC
                facts.crc = u32(p + 16);
                out << facts;
            } else if ((flags & 0x8000) && h.size() >= 11) {
                add = u32(p + 7);
            }
            if (type == 0x7b)   // end of archive
                break;
            if (add < 0 || add > fileSize - pos)
                return {};   // sizes that point past the end: damaged
            // The next block starts after the header and any data. Example: header 32 bytes with
            // 5000 bytes of packed data moves pos by 5032.
            pos += hsize + add;
        }
        return out;
    }
    return out;
}

// ---- The central directory, read directly --------------------------------
//
// Listing needs only the archive's central directory, which is one block at
// its end. libzip builds its whole model of an archive when it opens one
// (entries, a hash of the names, a local time for every entry); reading the
// block ourselves lists a large archive in a fraction of that. Anything this
// reader is not sure of (an archive spread over disks, data before the
// archive, names in an old DOS code page, Unicode name fields, damage) it
// leaves to libzip, which stays the one judge of what an archive holds.

quint16 le16(const uchar* p)
{
    // p[1] << 8 is computed as int; the cast brings the result back to 16 bits.
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint64 le64(const uchar* p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}

// pread leaves the descriptor's offset alone. The loop repeats after short reads and retries after
// EINTR. An error or an early end of file (r == 0) returns false before n bytes arrive.
bool preadAll(int fd, void* buf, size_t n, off_t at)
{
    auto* b = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, b, n, at);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        b += r;
        n -= size_t(r);
        at += r;
    }
    return true;
}

// ASCII bytes mean the same in Latin-1 and UTF-8, so such names take the cheap Latin-1 path.
bool isAscii(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (uchar(p[i]) >= 0x80)
            return false;
    return true;
}

// Control characters in a name: libzip judges such an archive (it refuses
// some of them).
bool hasControl(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (uchar(p[i]) < 0x20 || uchar(p[i]) == 0x7f)
            return true;
    return false;
}

// A DOS date and time as seconds since the epoch, in local time as libzip
// reads it (mktime deciding on summer time). Entries made together share
// their stamp, so each stamp is converted once.
class DosTimes {
public:
    // The key puts the date in the high 16 bits and the time in the low 16. Example: time 0x6C2A
    // gives hour (0x6C2A >> 11) & 31 = 13, minute (0x6C2A >> 5) & 63 = 33 and second (0x6C2A & 31)
    // * 2 = 20.
    qint64 get(quint16 time, quint16 date)
    {
        const quint32 key = (quint32(date) << 16) | time;
        const auto it = cache_.constFind(key);
        if (it != cache_.cend())
            return *it;
        struct tm tm {};
        // -1 lets mktime decide whether summer time applies, as the comment above the class
        // describes.
        tm.tm_isdst = -1;
        tm.tm_year = ((date >> 9) & 127) + 1980 - 1900;
        tm.tm_mon = ((date >> 5) & 15) - 1;
        tm.tm_mday = date & 31;
        tm.tm_hour = (time >> 11) & 31;
        tm.tm_min = (time >> 5) & 63;
        // DOS stores seconds halved, so only even seconds up to 62 come out.
        tm.tm_sec = (time << 1) & 62;
        const qint64 t = qint64(::mktime(&tm));
        // Every result is cached, mktime's failure value included, so each distinct stamp costs
        // one mktime call.
        cache_.insert(key, t);
        return t;
    }

private:
    QHash<quint32, qint64> cache_;
};

}  // namespace

// Done fills out completely. Cancelled stops part-way with out partly filled. Unsure also can
// leave partial entries, which listZip clears before falling back to libzip.
ZipDirectoryRead readZipDirectory(const QString& path, ArchiveListing& out, ArchiveProgress* progress)
{
    using CdRead = ZipDirectoryRead;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return CdRead::Unsure;
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    // A file shorter than 22 bytes cannot hold even an end record with an empty comment.
    if (::fstat(fd, &st) != 0 || st.st_size < 22)
        return CdRead::Unsure;
    const qint64 fileSize = st.st_size;
    // The end record: 22 bytes and a comment of up to 65,535.
    const qint64 tailLen = std::min<qint64>(fileSize, 22 + 65535);
    std::vector<uchar> tail(static_cast<size_t>(tailLen));
    if (!preadAll(fd, tail.data(), tail.size(), off_t(fileSize - tailLen)))
        return CdRead::Unsure;
    qint64 eocd = -1;
    // The search runs backwards from the last place a 22-byte record fits. A candidate counts only
    // if its comment length makes it end exactly at the file's end, which rejects signature bytes
    // that happen to sit inside a comment.
    for (qint64 i = tailLen - 22; i >= 0; --i) {
        const uchar* p = tail.data() + i;
        if (le32(p) == 0x06054b50 && i + 22 + le16(p + 20) == tailLen) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0)
        return CdRead::Unsure;
    const uchar* e = tail.data() + eocd;
    const qint64 eocdPos = fileSize - tailLen + eocd;
    // Both disk numbers must be 0, and the entries on this disk must equal the total; otherwise
    // the archive spans disks.
    if (le16(e + 4) != 0 || le16(e + 6) != 0 || le16(e + 8) != le16(e + 10))
        return CdRead::Unsure;   // spread over several disks
    quint64 count = le16(e + 10);
    quint64 cdSize = le32(e + 12);
    quint64 cdOffset = le32(e + 16);
    qint64 cdEnd = eocdPos;   // where the central directory must end
    // Any saturated field means the real values live in the larger record.
    if (count == 0xffff || cdSize == 0xffffffff || cdOffset == 0xffffffff) {
        // Zip64: a locator just before the end record points at a larger one.
        if (eocdPos < 20 + 56)
            return CdRead::Unsure;
        uchar loc[20];
        if (!preadAll(fd, loc, sizeof loc, off_t(eocdPos - 20)) || le32(loc) != 0x07064b50)
            return CdRead::Unsure;
        const quint64 z64 = le64(loc + 8);
        uchar rec[56];
        // The record must lie wholly before the locator, and its two disk numbers (at 16 and 20)
        // must be zero.
        if (z64 > quint64(eocdPos - 20 - 56) || !preadAll(fd, rec, sizeof rec, off_t(z64)) ||
            le32(rec) != 0x06064b50 || le32(rec + 16) != 0 || le32(rec + 20) != 0)
            return CdRead::Unsure;
        count = le64(rec + 32);
        cdSize = le64(rec + 40);
        cdOffset = le64(rec + 48);
        // With Zip64, the central directory ends where the larger record begins, not at the end
        // record.
        cdEnd = qint64(z64);
    }
    // Data before the archive (a self-extractor's program) shifts every
    // offset: libzip's business.
    if (cdOffset > quint64(cdEnd) || cdOffset + cdSize != quint64(cdEnd) || count > cdSize / 46 + 1)
        return CdRead::Unsure;
    // One spare byte keeps the buffer non-empty when the directory is empty.
    std::vector<uchar> cd(static_cast<size_t>(cdSize) + 1);
    if (cdSize > 0 && !preadAll(fd, cd.data(), size_t(cdSize), off_t(cdOffset)))
        return CdRead::Unsure;
    if (progress)
        progress->total = qint64(count);
    // The reservation is capped at 16M entries, so a large count in the record cannot force a huge
    // allocation up front.
    out.entries.reserve(qsizetype(std::min<quint64>(count, 1 << 24)));
    DosTimes times;
    size_t pos = 0;
    for (quint64 i = 0; i < count; ++i) {
        // Checking the cancel flag only every 1024 entries keeps the atomic load out of the hot
        // path.
        if ((i & 1023) == 0 && cancelled(progress))
            return CdRead::Cancelled;
        if (pos + 46 > cdSize)
            return CdRead::Unsure;
        const uchar* h = cd.data() + pos;
        if (le32(h) != 0x02014b50)
            return CdRead::Unsure;
        const quint16 madeBy = le16(h + 4);
        const quint16 flags = le16(h + 8);
        const quint16 mtime = le16(h + 12), mdate = le16(h + 14);
        quint64 packed = le32(h + 20);
        quint64 size = le32(h + 24);
        const int nameLen = le16(h + 28), extraLen = le16(h + 30), commentLen = le16(h + 32);
        const quint32 attr = le32(h + 38);
        // The name, extra fields and comment follow the 46-byte fixed part. next must stay inside
        // the directory.
        const size_t next = pos + 46 + size_t(nameLen) + size_t(extraLen) + size_t(commentLen);
        if (next > cdSize)
            return CdRead::Unsure;
        const char* name = reinterpret_cast<const char*>(h + 46);
        if (hasControl(name, nameLen))
            return CdRead::Unsure;
        // The extra fields: Zip64 sizes; a Unicode name field is left to libzip.
        const uchar* x = h + 46 + nameLen;
        bool aes = false;
        // Each extra field has a 2-byte id and a 2-byte length. A field running past the extra
        // area ends the scan rather than failing.
        for (int k = 0; k + 4 <= extraLen;) {
            const quint16 id = le16(x + k), len = le16(x + k + 2);
            if (k + 4 + len > extraLen)
                break;
            const uchar* d = x + k + 4;
            if (id == 0x0001) {
                int off = 0;
                // The Zip64 field holds only the values saturated in the fixed part, in the order
                // unpacked size then packed size. A field too short for one of them is damage.
                if (size == 0xffffffff) {
                    if (off + 8 > len)
                        return CdRead::Unsure;
                    size = le64(d + off);
                    off += 8;
                }
                if (packed == 0xffffffff) {
                    if (off + 8 > len)
                        return CdRead::Unsure;
                    packed = le64(d + off);
                }
            } else if (id == 0x7075) {
                return CdRead::Unsure;
            } else if (id == 0x9901) {
                aes = true;
            }
            k += 4 + len;
        }
        pos = next;
        // pos has already moved on, so a nameless header is skipped. The index i still counts it,
        // keeping indexes equal to libzip's numbering.
        if (nameLen == 0)
            continue;
        ArchiveEntry en;
        // Plain ASCII, or UTF-8 (marked so or not: libzip guesses it too);
        // anything else (a DOS code page, a marked name that is not UTF-8)
        // is libzip's to judge.
        if (isAscii(name, nameLen)) {
            en.name = QString::fromLatin1(name, nameLen);
        } else {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // A stateless decoder keeps no partial sequence between calls. hasError reports any
            // invalid UTF-8 in this one name.
            en.name = utf8.decode(QByteArrayView(name, nameLen));
            if (utf8.hasError())
                return CdRead::Unsure;
        }
        en.index = qint64(i);
        en.size = qint64(size);
        en.packed = qint64(packed);
        en.mtime = times.get(mtime, mdate);
        // General-purpose flag bit 0 marks traditional encryption; an AES extra field also counts.
        en.encrypted = (flags & 1) || aes;
        en.isDir = en.name.endsWith(QLatin1Char('/'));
        // The high byte of "version made by" names the host system. Unix archivers keep st_mode in
        // the top 16 bits of the external attributes.
        if ((madeBy >> 8) == ZIP_OPSYS_UNIX) {
            const quint32 mode = attr >> 16;
            en.mode = mode & 07777;
            en.isLink = S_ISLNK(mode);
            if (S_ISDIR(mode))
                en.isDir = true;
        }
        out.entries << en;
        if (progress)
            progress->done = qint64(i + 1);
    }
    return CdRead::Done;
}

QString entryDir(const QString& name)
{
    // Example: "a/b/c.txt" gives "a/b/". A name without a slash gives lastIndexOf -1, so left(0)
    // returns an empty string.
    return name.left(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString entryFileName(const QString& name)
{
    // Example: "a/b/c.txt" gives "c.txt", and a directory name "a/b/" gives an empty string.
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

int workerCount()
{
    // At least one worker even when Qt reports no core count, and at most 16.
    return std::clamp(QThread::idealThreadCount(), 1, 16);
}

ArchiveListing listZip(const QString& path, ArchiveProgress* progress)
{
    ArchiveListing out;
    switch (readZipDirectory(path, out, progress)) {
    case ZipDirectoryRead::Done:
        return out;
    case ZipDirectoryRead::Cancelled:
        out.cancelled = true;
        return out;
    case ZipDirectoryRead::Unsure:
        // Partial entries from the direct reader are dropped so libzip's listing is not mixed with
        // them.
        out.entries.clear();
        break;
    }
    return listZipWithLibzip(path, progress);
}

ArchiveListing listZipWithLibzip(const QString& path, ArchiveProgress* progress)
{
    ArchiveListing out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za) {
        out.error = zipErrorText(err);
        return out;
    }
    const zip_int64_t n = zip_get_num_entries(za, 0);
    if (progress)
        progress->total = n;
    // Entries that fail to stat, or have no name or an empty one, are skipped below. The index i
    // stays libzip's own.
    out.entries.reserve(int(std::min<zip_int64_t>(n, 1 << 24)));
    for (zip_int64_t i = 0; i < n; ++i) {
        if ((i & 1023) == 0 && cancelled(progress)) {
            out.cancelled = true;
            break;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        // ZIP_FL_ENC_GUESS has libzip guess the name encoding, including DOS code pages, and hand
        // back UTF-8.
        if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        ArchiveEntry e;
        e.name = QString::fromUtf8(st.name);
        if (e.name.isEmpty())
            continue;
        e.index = i;
        // Fields libzip does not mark valid are left at 0.
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        e.packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        if (st.valid & ZIP_STAT_MTIME)
            e.mtime = qint64(st.mtime);
        e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        e.isDir = e.name.endsWith(QLatin1Char('/'));
        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        if (zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attr) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            const quint32 mode = attr >> 16;
            e.mode = mode & 07777;
            e.isLink = S_ISLNK(mode);
            if (S_ISDIR(mode))
                e.isDir = true;
        }
        out.entries << e;
        if (progress)
            progress->done = i + 1;
    }
    // Freeing a big archive's directory takes a while; the listing is ready now.
    if (n > 10000)
        std::thread([za] { zip_discard(za); }).detach();
    else
        zip_discard(za);
    return out;
}

// Reads the headers of an open reader until its end, a damaged header (the
// error goes to out) or a cancel; `take` gets each entry and returns whether
// to go on.
static void readEveryHeader(archive* a, ArchiveProgress* progress, ArchiveListing& out,
                            const std::function<bool(archive_entry*)>& take)
{
    archive_entry* ae = nullptr;
    while (true) {
        if (cancelled(progress)) {
            out.cancelled = true;
            return;
        }
        const int r = archive_read_next_header(a, &ae);
        if (r == ARCHIVE_EOF)
            return;
        // ARCHIVE_WARN still reaches take; only worse results end the read with an error.
        if (r < ARCHIVE_WARN) {
            const char* s = archive_error_string(a);
            out.error = s ? QString::fromUtf8(s) : QStringLiteral("Damaged archive");
            return;
        }
        if (!take(ae))
            return;
    }
}

ArchiveListing listRar(const QString& path, ArchiveProgress* progress)
{
    ArchiveListing out;
    archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    // Unlike openStreamReader, RAR is opened here with 64 KiB blocks and no separate decompression
    // thread.
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 1 << 16) != ARCHIVE_OK) {
        out.error = QString::fromUtf8(archive_error_string(a));
        archive_read_free(a);
        return out;
    }
    qint64 index = 0;
    readEveryHeader(a, progress, out, [&](archive_entry* ae) {
        ArchiveEntry e;
        const char* name = archive_entry_pathname_utf8(ae);
        // Without a UTF-8 form, the name is decoded from the archive's bytes in the local 8-bit
        // encoding.
        e.name = name ? QString::fromUtf8(name) : QString::fromLocal8Bit(archive_entry_pathname(ae));
        // RAR names may use backslashes; the rest of the listing expects '/'.
        e.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        e.index = index++;
        e.size = archive_entry_size_is_set(ae) ? archive_entry_size(ae) : 0;
        e.packed = e.size;
        if (archive_entry_mtime_is_set(ae))
            e.mtime = qint64(archive_entry_mtime(ae));
        e.encrypted = archive_entry_is_encrypted(ae);
        e.isDir = archive_entry_filetype(ae) == AE_IFDIR;
        e.isLink = archive_entry_filetype(ae) == AE_IFLNK;
        e.mode = archive_entry_perm(ae) & 07777;
        out.entries << e;
        if (progress)
            progress->done = index;
        return true;
    });
    archive_read_free(a);
    // Packed sizes and encryption from the headers, when they line up with the entries.
    const QList<RarHeaderFacts> facts = rarHeaderFacts(path);
    // Facts are matched to entries by position, so they are used only on a full listing whose
    // count agrees.
    if (!out.cancelled && facts.size() == out.entries.size())
        for (int i = 0; i < facts.size(); ++i) {
            out.entries[i].packed = facts[i].packed;
            out.entries[i].encrypted = out.entries[i].encrypted || facts[i].encrypted;
            // Directories never report a CRC, whatever their header says.
            out.entries[i].hasCrc = facts[i].hasCrc && !out.entries[i].isDir;
            out.entries[i].crc = facts[i].crc;
        }
    return out;
}

// The caller owns the returned reader and must release it with archive_read_free. error must point
// to a string, since every failure writes it.
archive* openStreamReader(ArchiveKind kind, const QString& path, QString* error)
{
    archive* a = archive_read_new();
    switch (kind) {
    case ArchiveKind::Rar:
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        break;
    case ArchiveKind::Compressed:
        // The raw format exposes a single compressed stream as one entry.
        archive_read_support_filter_all(a);
        archive_read_support_format_raw(a);
        break;
    default:
        // The content decides among these (a .deb is an ar archive).
        archive_read_support_filter_all(a);
        archive_read_support_format_tar(a);
        archive_read_support_format_cpio(a);
        archive_read_support_format_iso9660(a);
        archive_read_support_format_7zip(a);
        archive_read_support_format_ar(a);
        break;
    }
    const QByteArray bytes = platform::encodeFileName(path);
    // gzip and xz are decompressed ahead on a thread of their own.
    int opened = kind == ArchiveKind::Rar ? 1 : openDecompressed(a, bytes);
    if (opened == 1)
        opened = archive_read_open_filename(a, bytes.constData(), 1 << 20);
    if (opened != ARCHIVE_OK) {
        const char* s = archive_error_string(a);
        *error = s ? QString::fromUtf8(s) : QStringLiteral("The archive cannot be read");
        archive_read_free(a);
        return nullptr;
    }
    return a;
}

// Reading the mask from /proc leaves the process's mask untouched, whereas umask() can only report
// it by setting a new one. The value is parsed as octal, and 022 is the fallback when the file or
// line is absent.
mode_t currentUmask()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

qint64 streamPosition(archive* a)
{
    // A negative count means the thread decompressing ahead is not in use. The read position of
    // the filter nearest the file (index -1) is used then.
    const qint64 n = compressedBytesRead(a);
    return n >= 0 ? n : qint64(archive_filter_bytes(a, -1));
}

QString compressedEntryName(const QString& fileName)
{
    // Example: "notes.txt.gz" gives "notes.txt" and "x.Z" gives "x". A bare ".gz", or an unknown
    // ending, gets ".out" appended so the name is never empty.
    static const char* const endings[] = {".gz", ".xz", ".bz2", ".zst", ".lz4", ".z", ".lzma", ".lz"};
    for (const char* e : endings)
        if (fileName.size() > qsizetype(qstrlen(e)) && fileName.endsWith(QLatin1String(e), Qt::CaseInsensitive))
            return fileName.left(fileName.size() - qsizetype(qstrlen(e)));
    return fileName + QStringLiteral(".out");
}

ArchiveEntry streamEntry(archive_entry* ae, ArchiveKind kind, const QString& archiveName, qint64 index)
{
    ArchiveEntry e;
    e.index = index;
    if (kind == ArchiveKind::Compressed) {
        e.name = compressedEntryName(archiveName);
        // -1 marks sizes as unknown until listStream reads the stream through.
        e.size = -1;
        e.packed = -1;
        if (archive_entry_mtime_is_set(ae))
            e.mtime = qint64(archive_entry_mtime(ae));
        return e;
    }
    // Names are bytes: those that are not UTF-8 survive (surrogate escapes).
    const char* raw = archive_entry_pathname(ae);
    if (raw)
        e.name = platform::decodeFileName(QByteArray(raw));
    else if (const char* u = archive_entry_pathname_utf8(ae))
        e.name = QString::fromUtf8(u);
    e.size = archive_entry_size_is_set(ae) ? archive_entry_size(ae) : -1;
    e.packed = e.size;
    if (archive_entry_mtime_is_set(ae))
        e.mtime = qint64(archive_entry_mtime(ae));
    e.encrypted = archive_entry_is_encrypted(ae);
    const mode_t type = archive_entry_filetype(ae);
    // A hard link's data belongs to its target, so it shows no size of its own.
    if (const char* hl = archive_entry_hardlink(ae)) {
        e.isHardLink = true;
        e.linkTarget = platform::decodeFileName(QByteArray(hl));
        e.size = 0;
        e.packed = 0;
    } else {
        e.isDir = type == AE_IFDIR;
        e.isLink = type == AE_IFLNK;
        e.isSpecial = type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO || type == AE_IFSOCK;
    }
    // A trailing slash marks directories the same way in every kind of listing.
    if (e.isDir && !e.name.endsWith(QLatin1Char('/')))
        e.name += QLatin1Char('/');
    // A symbolic link keeps the size the archive gives it, while directories and special files
    // show 0.
    if (e.isDir || e.isSpecial || e.isLink) {
        e.size = e.isLink ? e.size : 0;
        e.packed = e.size;
    }
    e.mode = archive_entry_perm(ae) & 07777;
    return e;
}

ArchiveListing listStream(ArchiveKind kind, const QString& path, ArchiveProgress* progress)
{
    ArchiveListing out;
    archive* a = openStreamReader(kind, path, &out.error);
    if (!a)
        return out;
    // The part after the last '/' names the single entry of a compressed file.
    const QString fileName = path.section(QLatin1Char('/'), -1);
    if (progress)
        progress->total = QFileInfo(path).size();
    qint64 index = 0;
    readEveryHeader(a, progress, out, [&](archive_entry* ae) {
        ArchiveEntry e = streamEntry(ae, kind, fileName, index++);
        if (kind == ArchiveKind::Compressed) {
            // The size is known only by reading the data through.
            qint64 total = 0;
            const void* buf = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int rr;
            while ((rr = archive_read_data_block(a, &buf, &size, &offset)) == ARCHIVE_OK) {
                total += qint64(size);
                if (progress)
                    progress->done = streamPosition(a);
                if (cancelled(progress)) {
                    out.cancelled = true;
                    break;
                }
            }
            if (rr == ARCHIVE_EOF)
                e.size = total;
            else if (!out.cancelled) {
                const char* s = archive_error_string(a);
                out.error = s ? QString::fromUtf8(s) : QStringLiteral("Damaged archive");
            }
            // The whole file is the packed data of its one entry.
            e.packed = QFileInfo(path).size();
        }
        // The top directory itself ("./" of "tar -c .") is no entry to show.
        const bool top = e.isDir && QString(e.name).remove(QLatin1Char('.')).remove(QLatin1Char('/')).isEmpty() &&
                         !e.name.startsWith(QLatin1Char('/'));
        if (!e.name.isEmpty() && !top)
            out.entries << e;
        if (progress && kind != ArchiveKind::Compressed)
            progress->done = streamPosition(a);
        // A compressed file has a single entry, so reading stops after it.
        return !out.cancelled && kind != ArchiveKind::Compressed;
    });
    archive_read_free(a);
    return out;
}

// Only the first header is read. empty becomes false when one exists; an immediate end leaves
// empty as StreamProbe sets it, with no error.
StreamProbe probeStream(ArchiveKind kind, const QString& path)
{
    StreamProbe p;
    archive* a = openStreamReader(kind, path, &p.error);
    if (!a)
        return p;
    archive_entry* ae = nullptr;
    const int r = archive_read_next_header(a, &ae);
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN) {
        p.empty = false;
        // An encrypted first entry, or libarchive reporting encrypted entries for the whole
        // reader, marks the archive encrypted.
        p.encrypted = archive_entry_is_encrypted(ae) || archive_read_has_encrypted_entries(a) > 0;
    } else if (r != ARCHIVE_EOF) {
        const char* s = archive_error_string(a);
        p.error = s ? QString::fromUtf8(s) : QStringLiteral("Damaged archive");
    }
    archive_read_free(a);
    return p;
}

std::optional<ArchiveKind> detectArchiveKind(const QString& path)
{
    QByteArray head(8, '\0');
    const int fd = ::open(platform::encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const ssize_t got = ::read(fd, head.data(), size_t(head.size()));
    ::close(fd);
    // A short or failed read leaves a shorter or empty head, which matches none of the signatures.
    head.resize(got > 0 ? int(got) : 0);
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06") || head.startsWith("PK\x07\x08"))
        return ArchiveKind::Zip;
    if (head.startsWith("Rar!\x1a\x07"))
        return ArchiveKind::Rar;
    // libarchive's bidders for the rest: the format of the first entry, else a compression alone.
    QString error;
    archive* a = openStreamReader(ArchiveKind::Tar, path, &error);
    if (a) {
        archive_entry* ae = nullptr;
        const int r = archive_read_next_header(a, &ae);
        // The format is fixed once the first header is read. The base mask strips the variant
        // bits, so every tar flavour compares equal.
        const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
        archive_read_free(a);
        // An immediate end still names the format, so an empty tar is still a tar.
        if (r == ARCHIVE_OK || r == ARCHIVE_WARN || r == ARCHIVE_EOF) {
            switch (format) {
            case ARCHIVE_FORMAT_TAR: return ArchiveKind::Tar;
            case ARCHIVE_FORMAT_CPIO: return ArchiveKind::Cpio;
            case ARCHIVE_FORMAT_ISO9660: return ArchiveKind::Iso;
            case ARCHIVE_FORMAT_7ZIP: return ArchiveKind::SevenZip;
            case ARCHIVE_FORMAT_AR: return ArchiveKind::Ar;
            default: break;
            }
        }
    }
    a = openStreamReader(ArchiveKind::Compressed, path, &error);
    if (a) {
        archive_entry* ae = nullptr;
        const int r = archive_read_next_header(a, &ae);
        // Compressed: by libarchive's own filter, or decompressed ahead by ours.
        const bool compressed = archive_filter_count(a) > 1 || compressedBytesRead(a) >= 0;
        archive_read_free(a);
        // The raw format yields one header for any readable stream. A plain file with no
        // compression is refused by the compressed check.
        if ((r == ARCHIVE_OK || r == ARCHIVE_WARN) && compressed)
            return ArchiveKind::Compressed;
    }
    return std::nullopt;
}

ArchiveListing listArchive(ArchiveKind kind, const QString& path, ArchiveProgress* progress)
{
    switch (kind) {
    // Zip and RAR have their own listers. Every other kind goes through libarchive's stream
    // reader.
    case ArchiveKind::Zip: return listZip(path, progress);
    case ArchiveKind::Rar: return listRar(path, progress);
    default: return listStream(kind, path, progress);
    }
}

}  // namespace zx::archives

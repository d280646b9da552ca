// Assembling and reading self-extractors.
#include "archives/sfx.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstring>

namespace zx::archives {

namespace {

// Eight bytes that open the options block. The block is these bytes, a 32-bit little-endian length
// at offset 8, then that many bytes of JSON.
const QByteArray kMagic("ZXSFX1\0\0", 8);

// Little-endian readers, with each wider one built from two narrower ones. They do no bounds
// checks, so p must have 2, 4 or 8 readable bytes.
quint16 rd16(const char* p) { return quint16(uchar(p[0]) | uchar(p[1]) << 8); }
quint32 rd32(const char* p) { return quint32(rd16(p)) | quint32(rd16(p + 2)) << 16; }
quint64 rd64(const char* p) { return quint64(rd32(p)) | quint64(rd32(p + 4)) << 32; }
void wr32(char* p, quint32 v) { for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i)); }
void wr64(char* p, quint64 v) { for (int i = 0; i < 8; ++i) p[i] = char(v >> (8 * i)); }

// Each field is stored under its own key, and the overwrite mode is stored as its enum number.
QByteArray encodeOptions(const SfxOptions& o)
{
    QJsonObject j;
    j["askCmdLine"] = o.askCmdLine;
    j["askFiles"] = o.askFiles;
    j["hideOverwriteBox"] = o.hideOverwriteBox;
    j["autoRun"] = o.autoRun;
    j["noSuccessMsg"] = o.noSuccessMsg;
    j["overwrite"] = int(o.overwrite);
    j["caption"] = o.caption;
    j["defaultDir"] = o.defaultDir;
    j["commandLine"] = o.commandLine;
    j["message"] = o.message;
    return QJsonDocument(j).toJson(QJsonDocument::Compact);
}

// Unparseable JSON yields an empty object, so every field keeps its default. An overwrite number
// other than 1 or 2 becomes Confirm.
SfxOptions decodeOptions(const QByteArray& b)
{
    const QJsonObject j = QJsonDocument::fromJson(b).object();
    SfxOptions o;
    o.askCmdLine = j["askCmdLine"].toBool();
    o.askFiles = j["askFiles"].toBool();
    o.hideOverwriteBox = j["hideOverwriteBox"].toBool();
    o.autoRun = j["autoRun"].toBool();
    o.noSuccessMsg = j["noSuccessMsg"].toBool();
    const int ow = j["overwrite"].toInt();
    o.overwrite = ow == 1 ? SfxOptions::Always : ow == 2 ? SfxOptions::Never : SfxOptions::Confirm;
    o.caption = j["caption"].toString();
    o.defaultDir = j["defaultDir"].toString();
    o.commandLine = j["commandLine"].toString();
    o.message = j["message"].toString();
    return o;
}

// The end of an ELF image: its section header table comes last.
qint64 elfImageSize(QFile& f)
{
    // Byte 4 of the header is the ELF class. The end is computed as section header offset + entry
    // size × entry count. For example, offset 10000 with 30 headers of 64 bytes gives 11920. A
    // file that is not ELF returns -1.
    f.seek(0);
    const QByteArray h = f.read(64);
    if (h.size() < 64 || !h.startsWith("\x7f" "ELF"))
        return -1;
    if (h[4] == 2) {   // 64-bit
        const quint64 shoff = rd64(h.constData() + 0x28);
        return qint64(shoff + quint64(rd16(h.constData() + 0x3A)) * rd16(h.constData() + 0x3C));
    }
    const quint32 shoff = rd32(h.constData() + 0x20);
    return qint64(shoff) + qint64(rd16(h.constData() + 0x2E)) * rd16(h.constData() + 0x30);
}

// Moves every offset of a Zip archive's central directory and end records by
// `shift` (what Info-ZIP's zip -A does). Returns false when the archive's end
// records are not found or not consistent.
bool shiftZipTail(QByteArray& tail, qint64 tailStart, qint64 shift, qint64* cdStartOut)
{
    // The last end-of-central-directory signature in the window is used. Its fixed 22 bytes must
    // all lie inside the tail.
    const int eocd = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0 || eocd + 22 > tail.size())
        return false;
    char* e = tail.data() + eocd;
    quint64 cdOffset = rd32(e + 16);
    quint64 cdEntries = rd16(e + 10);
    int z64 = -1;
    // A Zip64 locator sits exactly 20 bytes before the end record. Its absolute pointer to the
    // Zip64 end record is turned into a tail index through tailStart, and that record then
    // supplies the entry count and directory offset.
    if (eocd >= 20 && std::memcmp(tail.constData() + eocd - 20, "PK\x06\x07", 4) == 0) {
        char* loc = tail.data() + eocd - 20;
        const quint64 z64off = rd64(loc + 8);
        z64 = int(qint64(z64off) - tailStart);
        if (z64 < 0 || z64 + 56 > tail.size() || std::memcmp(tail.constData() + z64, "PK\x06\x06", 4) != 0)
            return false;
        wr64(loc + 8, z64off + quint64(shift));
        char* r = tail.data() + z64;
        cdEntries = rd64(r + 32);
        cdOffset = rd64(r + 48);
        wr64(r + 48, cdOffset + quint64(shift));
    }
    // 0xffffffff means the offset lives only in the Zip64 record, so it is left alone. Otherwise
    // the shifted value must still fit in 32 bits, or the archive is refused.
    if (rd32(e + 16) != 0xffffffffu) {
        if (quint64(rd32(e + 16)) + quint64(shift) > 0xfffffffeULL)
            return false;
        wr32(e + 16, quint32(rd32(e + 16) + quint64(shift)));
    }
    // A directory that starts before the window gives a negative index. The function fails, and
    // makeSfx retries from the directory's start.
    qint64 pos = qint64(cdOffset) - tailStart;
    if (pos < 0)
        return false;
    *cdStartOut = qint64(cdOffset);
    for (quint64 n = 0; n < cdEntries; ++n) {
        // Each central header has 46 fixed bytes. The name length is at 28, extra length at 30,
        // comment length at 32, and the local header offset at 42.
        if (pos + 46 > tail.size() || std::memcmp(tail.constData() + pos, "PK\x01\x02", 4) != 0)
            return false;
        char* c = tail.data() + pos;
        const int nameLen = rd16(c + 28), extraLen = rd16(c + 30), commentLen = rd16(c + 32);
        const quint32 local = rd32(c + 42);
        // In the Zip64 extra field (id 1), the local offset follows an 8-byte uncompressed size
        // and an 8-byte compressed size, each present only when its 32-bit field holds 0xffffffff.
        if (local == 0xffffffffu) {
            // Zip64 extra field: sizes first when they overflow, then the offset.
            int x = int(pos) + 46 + nameLen;
            const int xend = x + extraLen;
            bool done = false;
            while (x + 4 <= xend && !done) {
                const int id = rd16(tail.constData() + x), len = rd16(tail.constData() + x + 2);
                if (id == 1) {
                    int off = x + 4;
                    if (rd32(c + 24) == 0xffffffffu)
                        off += 8;
                    if (rd32(c + 20) == 0xffffffffu)
                        off += 8;
                    if (off + 8 > x + 4 + len)
                        return false;
                    wr64(tail.data() + off, rd64(tail.constData() + off) + quint64(shift));
                    done = true;
                }
                x += 4 + len;
            }
            if (!done)
                return false;
        } else {
            // Same 32-bit limit as the end record; an entry that would overflow aborts the whole
            // shift.
            if (quint64(local) + quint64(shift) > 0xfffffffeULL)
                return false;
            wr32(c + 42, quint32(local + quint64(shift)));
        }
        pos += 46 + nameLen + extraLen + commentLen;
    }
    return true;
}

}  // namespace

// For example, "a.ZIP" gives "a" and "a.tar" gives "a.tar-sfx".
QString sfxNameFor(const QString& zipPath)
{
    if (zipPath.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return zipPath.left(zipPath.size() - 4);
    return zipPath + QStringLiteral("-sfx");
}

int makeSfx(const QString& zipPath, const QString& stubPath, const SfxOptions& options, QString* newPath,
            QString* error, ArchiveProgress* progress)
{
    QFile stub(stubPath);
    if (!stub.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The self-extractor program cannot be read: ") + stub.errorString();
        return 1;
    }
    const QByteArray stubBytes = stub.readAll();
    QFile zip(zipPath);
    if (!zip.open(QIODevice::ReadOnly)) {
        *error = zip.errorString();
        return 2;
    }
    const QByteArray opts = encodeOptions(options);
    // Resizing to 12 reserves the length field after the magic. shift is everything placed before
    // the archive's first byte. For example, a 200000-byte stub and 150 bytes of JSON give 200162.
    QByteArray block = kMagic;
    block.resize(12);
    wr32(block.data() + 8, quint32(opts.size()));
    block += opts;
    const qint64 shift = stubBytes.size() + block.size();

    // The end records and central directory sit in the archive's last part.
    const qint64 size = zip.size();
    // The end record plus the largest possible comment (65535 bytes) always fits in this window.
    // shiftZipTail works on a copy, so a failed try leaves tail unshifted for reading the end
    // record below.
    qint64 tailStart = std::max<qint64>(0, size - (1 << 16) - 22);
    QByteArray tail;
    qint64 cdStart = 0;
    // The second try starts at the directory's original offset, so the whole directory is inside
    // tail. A second failure is final.
    for (int attempt = 0; attempt < 2; ++attempt) {
        zip.seek(tailStart);
        tail = zip.read(size - tailStart);
        QByteArray copy = tail;
        cdStart = 0;
        if (shiftZipTail(copy, tailStart, shift, &cdStart)) {
            tail = copy;
            break;
        }
        // The central directory starts before the window: read from it.
        const int eocd = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
        if (attempt == 1 || eocd < 0 || eocd + 22 > tail.size()) {
            *error = QStringLiteral("The archive's directory cannot be read.");
            return 2;
        }
        qint64 cd = rd32(tail.constData() + eocd + 16);
        if (eocd >= 20 && std::memcmp(tail.constData() + eocd - 20, "PK\x06\x07", 4) == 0) {
            const qint64 z64 = qint64(rd64(tail.constData() + eocd - 20 + 8)) - tailStart;
            if (z64 >= 0 && z64 + 56 <= tail.size())
                cd = qint64(rd64(tail.constData() + z64 + 48));
        }
        // A directory offset at or past tailStart was already inside the window, so rereading
        // cannot help.
        if (cd < 0 || cd >= tailStart) {
            *error = QStringLiteral("The archive's directory cannot be read.");
            return 2;
        }
        tailStart = cd;
    }

    const QString out = sfxNameFor(zipPath);
    if (QFileInfo::exists(out)) {
        *error = QStringLiteral("A file named %1 exists already.").arg(QFileInfo(out).fileName());
        return 4;
    }
    // QSaveFile writes a temporary file and renames it on commit. With the direct-write fallback
    // off, a failure or cancel never leaves a partial result under the final name.
    QSaveFile f(out);
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = f.errorString();
        return 3;
    }
    // Local headers and data before the directory keep their bytes, since their offsets are only
    // referenced from the directory. So the stub, the block, the unchanged front, then the shifted
    // tail are written.
    f.write(stubBytes);
    f.write(block);
    zip.seek(0);
    qint64 left = tailStart;
    if (progress)
        progress->total = tailStart;
    // The copy goes in 1 MiB chunks. Cancel is checked before each chunk, and cancelWriting
    // discards the temporary file.
    while (left > 0) {
        if (progress && progress->cancel.load()) {
            f.cancelWriting();
            *error = QStringLiteral("Cancelled.");
            return 5;
        }
        const QByteArray chunk = zip.read(std::min<qint64>(left, 1 << 20));
        // An early empty read leaves left above zero, which is reported as error 3 below.
        if (chunk.isEmpty())
            break;
        f.write(chunk);
        left -= chunk.size();
        if (progress)
            progress->done += chunk.size();
    }
    f.write(tail);
    if (left != 0 || !f.commit()) {
        *error = f.errorString();
        return 3;
    }
    // The execute bits are added for everyone, and owner read is added so the stub can read
    // itself.
    QFile::setPermissions(out, QFile::permissions(out) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                   QFileDevice::ExeOther | QFileDevice::ReadOwner);
    *newPath = out;
    return 0;
}

// Candidates are tried in order, and the first readable regular file is returned canonicalized.
QString findSfxStub(const QString& programDir)
{
    const QString name = QStringLiteral("zxsfx");
    QStringList candidates{programDir + QStringLiteral("/../lib/zarvex/") + name,
                           programDir + QStringLiteral("/../libexec/zarvex/") + name, programDir + u'/' + name};
#ifdef ZX_STUB_INSTALLED
    candidates << QStringLiteral(ZX_STUB_INSTALLED);
#endif
    for (const QString& c : candidates) {
        const QFileInfo fi(c);
        if (fi.isFile() && fi.isReadable())
            return fi.canonicalFilePath();
    }
    return programDir + u'/' + name;
}

// The options block must begin where the ELF image ends. Its length is capped at 1 MiB.
bool readSfx(const QString& exePath, SfxOptions* options, qint64* archiveOffset)
{
    QFile f(exePath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 image = elfImageSize(f);
    if (image <= 0 || image + 12 > f.size())
        return false;
    f.seek(image);
    const QByteArray head = f.read(12);
    if (!head.startsWith(kMagic))
        return false;
    const quint32 len = rd32(head.constData() + 8);
    if (len > (1u << 20))
        return false;
    if (options)
        *options = decodeOptions(f.read(len));
    // This equals makeSfx's shift. For example, image 200000 and length 150 give 200162. Either
    // out pointer may be null.
    if (archiveOffset)
        *archiveOffset = image + 12 + len;
    return true;
}

}  // namespace zx::archives

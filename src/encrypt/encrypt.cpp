// Encrypting, decrypting and wiping files in place (see encrypt.h).
#include "encrypt/encrypt.h"

#include "encrypt/keys.h"
#include "encrypt/names.h"
#include "platform/filenames.h"
#include "platform/filesync.h"
#include "platform/treewalk.h"
#include "platform/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimeZone>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx::encrypt {

// ---------------------------------------------------------------- strings

QString cryptstring(const QString& text, bool encrypt)
{
    Cipher cipher(settingsKey());
    if (encrypt) {
        QByteArray bytes = text.toUtf8();
        cipher.encryptCFB8(reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(bytes.size()));
        return QString::fromLatin1(bytes.toBase64());
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QString();
    QByteArray bytes = *decoded;
    cipher.decryptCFB8(reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(bytes.size()));
    const QString out = QString::fromUtf8(bytes);
    secureFill(bytes.data(), std::size_t(bytes.size()), 0xFF);
    return out;
}

QByteArray fileKeyMaterial(const QString& loginPassword)
{
    return loginPassword.toUtf8() + keySuffix();
}

QDateTime dosTimeStamp(const QDateTime& t)
{
    if (!t.isValid())
        return {};
    const QDateTime local = t.toLocalTime();
    if (local.date().year() < 1980 || local.date().year() > 2107)
        return {};
    // Time-zone offsets are whole minutes, so an even UTC second is an even local one.
    qint64 secs = t.toSecsSinceEpoch();
    secs -= ((secs % 2) + 2) % 2;
    return QDateTime::fromSecsSinceEpoch(secs);
}

// ---------------------------------------------------------------- report

void EncryptReport::add(const QString& path, FileResult r)
{
    switch (r) {
    case FileResult::Done: ++done; break;
    case FileResult::NotApplicable: break;
    case FileResult::TooLarge: tooLarge << path; break;
    case FileResult::Failed: failed << path; break;
    case FileResult::NotWiped: ++done; notWiped << path; break;
    case FileResult::NotTrashed: ++done; notTrashed << path; break;
    case FileResult::NotReplaced: notReplaced << path; break;
    case FileResult::NameKept: ++done; namesKept << path; break;
    }
}

// ---------------------------------------------------------------- wiping

namespace {

void fillWipeBuffer(QByteArray& buffer)
{
    if (buffer.size() != kWipeBufferSize)
        buffer.resize(kWipeBufferSize);
    auto* rng = QRandomGenerator::global();
    for (char& c : buffer)
        c = char(rng->bounded(255));   // 0..254
}

QByteArray bytesOf(const QString& path)
{
    return platform::encodeFileName(path);
}

bool lstatOf(const QString& path, struct stat* st)
{
    return ::lstat(bytesOf(path).constData(), st) == 0;
}

bool isPlainRegularFile(const QString& path)
{
    struct stat st;
    return lstatOf(path, &st) && S_ISREG(st.st_mode);
}

bool makeOwnerWritable(const QString& path)
{
    struct stat st;
    if (!lstatOf(path, &st))
        return false;
    if (st.st_mode & S_IWUSR)
        return true;
    return ::chmod(bytesOf(path).constData(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

// Opens path (never through a link) into f.
bool openByName(QFile& f, const QString& path, int flags, QIODevice::OpenMode mode)
{
    const int fd = ::open(bytesOf(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    if (!f.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Whether a file may be worked on: a plain file (no link, no special file)
// below the size limit; Done when it may.
FileResult checkCandidate(const QString& path)
{
    struct stat st;
    if (!lstatOf(path, &st))
        return FileResult::Failed;
    if (!S_ISREG(st.st_mode))
        return FileResult::NotApplicable;
    if (st.st_size >= kSizeLimit)
        return FileResult::TooLarge;
    return FileResult::Done;
}

// A hidden name beside path that says what it holds, should the program be
// stopped while it is in use.
QString besideName(const QString& path, const char* what)
{
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(slash + 1).left(200);
    return path.left(slash + 1) + QLatin1Char('.') + name + QLatin1String(what) +
           QString::number(QRandomGenerator::global()->generate() & 0xffffff, 16);
}

}  // namespace

bool overwriteOpenFile(QFile& f, QByteArray& buffer, int allocationUnit)
{
    fillWipeBuffer(buffer);
    const qint64 unit = allocationUnit > 0 ? allocationUnit : 4096;
    const qint64 size = f.size();
    const qint64 total = (size + unit - 1) / unit * unit;
    if (!f.seek(0))
        return false;
    for (qint64 done = 0; done < total;) {
        const qint64 n = qMin<qint64>(total - done, buffer.size());
        const qint64 w = f.write(buffer.constData(), n);
        if (w <= 0)
            return false;
        done += w;
    }
    return platform::syncFile(f);
}

bool EncryptSession::wipefile(const QString& path)
{
    if (!isPlainRegularFile(path))
        return false;
    // Another hard link shares these data blocks: overwriting them would
    // destroy the other name's content, so the file is left alone.
    if (platform::linkCount(path) != 1)
        return false;
    if (!makeOwnerWritable(path))
        return false;
    // The plain name goes first: should the wipe be interrupted, the
    // overwritten bytes are left under a name that says so, never under the
    // plain file's own name beside its encrypted copy.
    QString wiping;
    int rc = -1;
    for (int tries = 0; tries < 16 && rc != 0; ++tries) {
        wiping = besideName(path, ".zxwipe-");
        rc = platform::renameNoReplace(AT_FDCWD, bytesOf(path).constData(), AT_FDCWD, bytesOf(wiping).constData());
        if (rc != 0 && errno != EEXIST)
            break;
    }
    if (rc != 0)
        return false;
    if (onWipeStart)
        onWipeStart(wiping);
    QFile f;
    if (!openByName(f, wiping, O_RDWR, QIODevice::ReadWrite | QIODevice::Unbuffered) ||
        !overwriteOpenFile(f, wipeBuffer_, allocationUnit_) || !f.resize(0)) {
        // Not wiped: the file keeps its own name.
        f.close();
        ::rename(bytesOf(wiping).constData(), bytesOf(path).constData());
        return false;
    }
    const QDateTime epoch(QDate(1980, 1, 1), QTime(0, 0), QTimeZone::systemTimeZone());
    f.setFileTime(epoch, QFileDevice::FileAccessTime);
    f.setFileTime(epoch, QFileDevice::FileModificationTime);
    f.close();
    return ::unlink(bytesOf(wiping).constData()) == 0;
}

// ---------------------------------------------------------------- files

EncryptSession::EncryptSession(const QString& loginPassword, int allocationUnit)
    : allocationUnit_(allocationUnit > 0 ? allocationUnit : 4096)
{
    QByteArray material = fileKeyMaterial(loginPassword);
    cipher_.init(material);
    secureFill(material.data(), std::size_t(material.size()), 0xFF);
    wipeBuffer_.resize(kWipeBufferSize);
}

EncryptSession::~EncryptSession()
{
    cipher_.burn();
    secureFill(wipeBuffer_.data(), std::size_t(wipeBuffer_.size()), 0);
}

FileResult EncryptSession::transform(const QString& path, const QString& newPath, bool encrypt)
{
    QFile in;
    if (!openByName(in, path, O_RDONLY, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return FileResult::Failed;
    struct stat st;
    if (::fstat(in.handle(), &st) != 0)
        return FileResult::Failed;
    const qint64 size = st.st_size;
    if (size >= kSizeLimit)
        return FileResult::TooLarge;
    const QDateTime stamp = dosTimeStamp(
        QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000));

    // The new file is written under a temporary name beside its final one
    // and renamed into place only when complete and on disk; a failure
    // leaves the source and any older file of the new name as they were.
    const QString dir = newPath.left(newPath.lastIndexOf(QLatin1Char('/')));
    QByteArray temp;
    int fd = -1;
    for (int tries = 0; tries < 16 && fd < 0; ++tries) {
        temp = bytesOf(besideName(newPath, ".zxcrypt-"));
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return FileResult::Failed;
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(temp.constData());
        return FileResult::Failed;
    }
    const auto failed = [&] {
        out.close();
        ::unlink(temp.constData());
        return FileResult::Failed;
    };

    cipher_.reset();
    QByteArray chunk(kChunkSize, Qt::Uninitialized);
    auto* data = reinterpret_cast<std::uint8_t*>(chunk.data());
    for (qint64 left = size; left > 0;) {
        const qint64 n = qMin(left, kChunkSize);
        qint64 got = 0;
        while (got < n) {
            const qint64 r = in.read(chunk.data() + got, n - got);
            if (r <= 0)
                return failed();   // shrank or unreadable
            got += r;
        }
        if (encrypt)
            cipher_.encryptCBC(data, std::size_t(n));
        else
            cipher_.decryptCBC(data, std::size_t(n));
        if (out.write(chunk.constData(), n) != n)
            return failed();
        left -= n;
    }
    secureFill(data, std::size_t(chunk.size()), 0);

    ::fchmod(out.handle(), st.st_mode & 07777);
    if (!platform::syncFile(out))
        return failed();
    if (stamp.isValid())
        out.setFileTime(stamp, QFileDevice::FileModificationTime);
    out.close();

    if (::rename(temp.constData(), bytesOf(newPath).constData()) != 0) {
        ::unlink(temp.constData());
        return FileResult::Failed;
    }
    platform::syncDirectory(dir);
    return FileResult::Done;
}

FileResult EncryptSession::encryptfile(const QString& path, bool namesToo, QString* newPath)
{
    if (isEncryptedName(path))
        return FileResult::NotApplicable;
    if (const FileResult r = checkCandidate(path); r != FileResult::Done)
        return r;

    QString target = path + QLatin1Char('.') + QLatin1String(kPlainExt);
    bool nameKept = false;
    if (namesToo) {
        const QString disguised = scramblename(path) + QLatin1Char('.') + QLatin1String(kDisguisedExt);
        const QString name = disguised.mid(disguised.lastIndexOf(QLatin1Char('/')) + 1);
        // The disguised name must give the original bytes back once it has
        // been on disk (bytes that are not UTF-8, moved next to each other,
        // could read back as other characters); otherwise the name is kept.
        const bool exact = platform::decodeFileName(bytesOf(disguised)) == disguised;
        if (bytesOf(name).size() <= kMaxNameBytes && exact)
            target = disguised;
        else if (exact == false)
            nameKept = true;
    }
    const FileResult r = transform(path, target, true);
    if (r != FileResult::Done)
        return r;
    if (newPath)
        *newPath = target;
    // The encrypted file is complete and on disk: only now the plain one goes.
    if (!wipefile(path))
        return FileResult::NotWiped;
    return nameKept ? FileResult::NameKept : FileResult::Done;
}

FileResult EncryptSession::decryptfile(const QString& path, QString* newPath)
{
    if (!isEncryptedName(path))
        return FileResult::NotApplicable;
    if (const FileResult r = checkCandidate(path); r != FileResult::Done)
        return r;

    const QString ext = lastExtension(path);
    QString target = path.left(path.size() - ext.size() - 1);
    if (isDisguisedName(path))
        target = unscramblename(target);
    if (target.endsWith(QLatin1Char('/')) || target.isEmpty())
        return FileResult::Failed;

    // A file already holding the plain name goes to the trash rather than
    // being overwritten (a wrong key would otherwise replace it with noise).
    // When it cannot go there, or is no plain file, nothing is decrypted.
    struct stat existing;
    if (lstatOf(target, &existing)) {
        if (!S_ISREG(existing.st_mode) || !platform::moveToTrash(target))
            return FileResult::NotReplaced;
    }

    const FileResult r = transform(path, target, false);
    if (r != FileResult::Done)
        return r;
    if (newPath)
        *newPath = target;
    // The format cannot tell a wrong key from the right one, so the encrypted
    // file is kept in the trash instead of being deleted.
    return platform::moveToTrash(path) ? FileResult::Done : FileResult::NotTrashed;
}

void EncryptSession::processPath(const QString& path, bool encrypt, bool namesToo, EncryptReport& report)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return;
    struct stat st;
    if (!lstatOf(path, &st)) {
        report.failed << path;
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        encryptfolder(path, encrypt, namesToo, report);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        report.skipped << path;   // a link or a special file: left as it is
        return;
    }
    report.add(path, encrypt ? encryptfile(path, namesToo) : decryptfile(path));
}

namespace {

// The folder walk of the command: each folder's subfolders first, then its
// files. Links, special files and folders of other file systems are left
// alone and reported.
class FolderWalk : public platform::WalkVisitor {
public:
    FolderWalk(EncryptSession& s, bool encrypt, bool namesToo, EncryptReport& report)
        : s_(s), encrypt_(encrypt), namesToo_(namesToo), report_(report)
    {
    }

    platform::WalkStep entry(const platform::WalkEntry& e) override
    {
        switch (e.type) {
        case platform::EntryType::Directory: return platform::WalkStep::Descend;
        case platform::EntryType::File: files_.back().push_back(e.path()); break;
        default: report_.skipped << platform::decodeFileName(e.path()); break;
        }
        return platform::WalkStep::Continue;
    }

    void afterRead(const QByteArray&, int) override { files_.emplace_back(); }

    void leave(int, const QByteArray&, int) override
    {
        // The whole listing was taken first, so the files written here are
        // not visited again.
        const std::vector<QByteArray> files = std::move(files_.back());
        files_.pop_back();
        for (const QByteArray& f : files) {
            const QString path = platform::decodeFileName(f);
            report_.add(path, encrypt_ ? s_.encryptfile(path, namesToo_) : s_.decryptfile(path));
        }
    }

    void unreadable(const QByteArray& path, int) override { report_.failed << platform::decodeFileName(path); }
    void skipped(const QByteArray& path, platform::SkipReason) override
    {
        report_.skipped << platform::decodeFileName(path);
    }

private:
    EncryptSession& s_;
    bool encrypt_, namesToo_;
    EncryptReport& report_;
    std::vector<std::vector<QByteArray>> files_;
};

}  // namespace

void EncryptSession::encryptfolder(const QString& dir, bool encrypt, bool namesToo, EncryptReport& report)
{
    FolderWalk walk(*this, encrypt, namesToo, report);
    platform::walkTree(bytesOf(dir), platform::WalkOptions{}, walk);
}

FileResult encryptfile(const QString& path, const QString& loginPassword, bool namesToo)
{
    if (loginPassword.isEmpty())
        return FileResult::Failed;
    EncryptSession s(loginPassword, platform::allocationUnitSize(QFileInfo(path).absolutePath()));
    return s.encryptfile(path, namesToo);
}

FileResult decryptfile(const QString& path, const QString& loginPassword)
{
    if (loginPassword.isEmpty())
        return FileResult::Failed;
    EncryptSession s(loginPassword, platform::allocationUnitSize(QFileInfo(path).absolutePath()));
    return s.decryptfile(path);
}

}  // namespace zx::encrypt

// The copy and move engine: the chunk loop and its checks, faults injected
// through the I/O seam, overwrite choices, trees, links, moves across volumes.
#include "fileops/copyengine.h"
#include "fileops/deleteengine.h"
#include "mainform/format.h"

#include "faultyio.h"
#include "platform/filenames.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QDir>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <QTimer>
#include <QTest>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace zx;
using namespace zx::test;

namespace {

QByteArray pattern(qint64 n, int seed = 1)
{
    QByteArray b(int(n), Qt::Uninitialized);
    quint32 x = 2463534242u + seed;
    for (qint64 i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[int(i)] = char(x);
    }
    return b;
}

struct stat statOf(const QString& p)
{
    struct stat st {};
    ::lstat(QFile::encodeName(p).constData(), &st);
    return st;
}

// The names in dir that are copies in the making (left behind they would be
// lost room).
QStringList leftovers(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).filter(QStringLiteral(".zxpart-"));
}

// Builds `levels` nested folders of 200-character names under root (a path
// far longer than PATH_MAX) with a file "leaf" at the bottom.
void makeDeepTree(const QString& root, int levels, const QByteArray& content)
{
    ::mkdir(QFile::encodeName(root).constData(), 0755);
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        const QByteArray n(200, char('a' + i % 26));
        ASSERT_EQ(::mkdirat(fd, n.constData(), 0755), 0);
        const int c = ::openat(fd, n.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(c, 0);
        fd = c;
    }
    const int f = ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::write(f, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(f);
    ::close(fd);
}

// How many levels of such a tree are there, and the leaf's content when the
// bottom is reached.
int deepTreeLevels(const QString& root, int levels, QByteArray* leaf)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int depth = 0;
    for (; depth < levels; ++depth) {
        const QByteArray n(200, char('a' + depth % 26));
        const int c = ::openat(fd, n.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (c < 0)
            break;
        ::close(fd);
        fd = c;
    }
    const int f = ::openat(fd, "leaf", O_RDONLY | O_CLOEXEC);
    if (f >= 0) {
        char buf[256];
        const ssize_t n = ::read(f, buf, sizeof buf);
        *leaf = QByteArray(buf, int(std::max<ssize_t>(n, 0)));
        ::close(f);
    }
    ::close(fd);
    return depth;
}

std::string logText(const ScriptedUserInterface& ui)
{
    QStringList texts;
    for (const Shown& s : ui.log())
        texts << s.text;
    return texts.join(QLatin1Char('|')).toStdString();
}

bool existsBytes(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

void setMtime(const QString& p, qint64 secs)
{
    const timespec t[2] = {{secs, 0}, {secs, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), t, AT_SYMLINK_NOFOLLOW);
}

class FileOpsEngine : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString src, dst;
    ScriptedUserInterface ui;
    ProgressState progress;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        src = tmp.filePath(QStringLiteral("src"));
        dst = tmp.filePath(QStringLiteral("dst"));
        QDir().mkpath(src);
        QDir().mkpath(dst);
    }
    QString s(const QString& n) const { return src + QLatin1Char('/') + n; }
    QString d(const QString& n) const { return dst + QLatin1Char('/') + n; }
};

// Sizes around the chunk boundary, through the kernel copy and through our
// own reads and writes: content, time and permissions arrive intact.
TEST_F(FileOpsEngine, CopiesFilesAroundTheChunkSize)
{
    const qint64 sizes[] = {0, 1, kCopyBufferSize - 1, kCopyBufferSize, kCopyBufferSize + 1,
                            3 * kCopyBufferSize + 17};
    for (bool kernel : {true, false}) {
        for (qint64 n : sizes) {
            SCOPED_TRACE(testing::Message() << "size " << n << " kernel " << kernel);
            const QString name = QStringLiteral("f%1-%2").arg(n).arg(kernel);
            const QByteArray data = pattern(n, int(n));
            ASSERT_TRUE(writeFile(s(name), data));
            ::chmod(QFile::encodeName(s(name)).constData(), 0640);
            setMtime(s(name), 1400000000);
            PosixFileIO io;
            io.copyRangeEnabled = kernel;
            Transfer t(ui, progress, &io);
            const TransferResult r = t.run({s(name)}, dst, Operation::Copy);
            EXPECT_EQ(r.filesDone, 1);
            EXPECT_EQ(readFile(d(name)), data);
            EXPECT_EQ(statOf(d(name)).st_mtim.tv_sec, 1400000000);
            EXPECT_EQ(statOf(d(name)).st_mode & 07777, 0640u);
            // Every chunk is counted when read and when written.
            EXPECT_EQ(t.processed(), 2 * n);
        }
    }
    EXPECT_TRUE(ui.log().isEmpty());
}

// A chunk may come in several short reads; the attempts are retried and no
// byte is lost.
TEST_F(FileOpsEngine, ShortReadsLoseNoBytes)
{
    const QByteArray data = pattern(2 * kCopyBufferSize + 1000);
    ASSERT_TRUE(writeFile(s(QStringLiteral("a")), data));
    FaultyIO io;
    io.maxRead = 100000;   // four reads per chunk: three count as failed attempts
    Transfer t(ui, progress, &io);
    t.run({s(QStringLiteral("a"))}, dst, Operation::Copy);
    EXPECT_EQ(readFile(d(QStringLiteral("a"))), data);
    EXPECT_TRUE(ui.log().isEmpty());
}

// Five failed attempts at a chunk are survived; the sixth gives up with the
// read error, the partial copy is removed, and OK goes on while Cancel stops.
TEST_F(FileOpsEngine, ReadFailuresAreRetriedSixTimes)
{
    struct Case {
        int failures;
        bool shortRead;
        int answer;   // -1: no question expected; 0 OK; 1 Cancel
        bool firstCopied, secondCopied;
    } cases[] = {
        {5, false, -1, true, true},
        {5, true, -1, true, true},
        {6, false, 0, false, true},
        {6, true, 0, false, true},
        {6, false, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failures << " failures, short " << c.shortRead);
        ui.clear();
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        const QByteArray one = pattern(kCopyBufferSize + 5000, 1), two = pattern(1000, 2);
        ASSERT_TRUE(writeFile(s(QStringLiteral("one")), one));
        ASSERT_TRUE(writeFile(s(QStringLiteral("two")), two));
        FaultyIO io;
        io.readFailAt = kCopyBufferSize;   // the second chunk
        io.readFailures = c.failures;
        io.shortInsteadOfError = c.shortRead;
        if (c.answer >= 0)
            ui.expectAsk(kAskReadError, c.answer);
        Transfer t(ui, progress, &io);
        t.run({s(QStringLiteral("one")), s(QStringLiteral("two"))}, dst, Operation::Copy);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        EXPECT_EQ(QFileInfo::exists(d(QStringLiteral("one"))), c.firstCopied);
        if (c.firstCopied) {
            EXPECT_EQ(readFile(d(QStringLiteral("one"))), one);
        }
        EXPECT_EQ(QFileInfo::exists(d(QStringLiteral("two"))), c.secondCopied);
        if (c.answer >= 0) {
            EXPECT_TRUE(ui.shown(QStringLiteral("File read error after 6 tries.")));
            EXPECT_TRUE(ui.shown(s(QStringLiteral("one"))));
            EXPECT_FALSE(ui.shown(QStringLiteral("not correctly copied")));
        } else {
            EXPECT_TRUE(ui.log().isEmpty());
        }
    }
}

// A full disk or a failing write ends that file with a message naming it and
// the system's reason; the partial file is removed; OK goes on, Cancel stops.
TEST_F(FileOpsEngine, WriteFailuresRemoveThePartialCopy)
{
    struct Case {
        const char* what;
        bool diskFull;
        int answer;
        const char* reason;
    } cases[] = {
        {"disk full, OK", true, 0, "No space left on device"},
        {"disk full, Cancel", true, 1, "No space left on device"},
        {"write error, OK", false, 0, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        ASSERT_TRUE(writeFile(s(QStringLiteral("big")), pattern(3 * kCopyBufferSize)));
        ASSERT_TRUE(writeFile(s(QStringLiteral("small")), pattern(10)));
        FaultyIO io;
        if (c.diskFull)
            io.diskSpace = kCopyBufferSize + 100;
        else
            io.writeFailAt = kCopyBufferSize + 100;
        ui.expectAsk(kAskWriteError, c.answer);
        Transfer t(ui, progress, &io);
        t.run({s(QStringLiteral("big")), s(QStringLiteral("small"))}, dst, Operation::Copy);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        EXPECT_FALSE(QFileInfo::exists(d(QStringLiteral("big"))));
        EXPECT_TRUE(ui.shown(QStringLiteral("Cannot write ") + d(QStringLiteral("big"))));
        EXPECT_TRUE(ui.shown(QString::fromLatin1(c.reason)));
        // The small file fits after the partial big one is gone.
        EXPECT_EQ(QFileInfo::exists(d(QStringLiteral("small"))), c.answer == 0);
    }
}

// The byte count decides: a source that does not hold the size it was listed
// with is not left as a copy.
TEST_F(FileOpsEngine, SizeMismatchIsReportedAndRemoved)
{
    ASSERT_TRUE(writeFile(s(QStringLiteral("a")), pattern(100)));
    Transfer t(ui, progress);
    bool ok = true;
    EXPECT_TRUE(t.QCopyFile(s(QStringLiteral("a")), dst, false, 90, &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(ui.messages(), QStringList{d(QStringLiteral("a")) + QStringLiteral(" not correctly copied")});
    EXPECT_FALSE(QFileInfo::exists(d(QStringLiteral("a"))));
}

TEST_F(FileOpsEngine, MissingSourceAndUncreatableDestination)
{
    ASSERT_TRUE(writeFile(s(QStringLiteral("gone")), "x"));
    ASSERT_TRUE(writeFile(s(QStringLiteral("b")), "b"));
    ASSERT_TRUE(writeFile(s(QStringLiteral("c")), "c"));
    // A directory of the same name where the file should go.
    QDir().mkpath(d(QStringLiteral("b")));
    const QStringList list = {s(QStringLiteral("gone")), s(QStringLiteral("b")), s(QStringLiteral("c"))};
    QFile::remove(s(QStringLiteral("gone")));
    ui.expectAsk(kAskCopyOptions, OwT);
    ui.expectAsk(kAskCannotCreate, 0);
    Transfer t(ui, progress);
    t.run(list, dst, Operation::Copy);
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_TRUE(ui.shown(QStringLiteral("Cannot open ") + s(QStringLiteral("gone")) +
                         QStringLiteral("\rNo such file or directory")));
    EXPECT_TRUE(ui.shown(QStringLiteral("Cannot create ") + d(QStringLiteral("b"))));
    EXPECT_TRUE(QFileInfo(d(QStringLiteral("b"))).isDir());
    EXPECT_EQ(readFile(d(QStringLiteral("c"))), QByteArray("c"));
}

// The sticky choices of the overwrite dialog, over three existing files.
TEST_F(FileOpsEngine, OverwriteChoices)
{
    struct Case {
        const char* what;
        QList<int> answers;                 // dialog answers in order
        QList<bool> replaced;               // per file
        bool ended;
    } cases[] = {
        {"replace all", {OwR}, {true, true, true}, false},
        {"skip all", {OwS}, {false, false, false}, false},
        {"this only, skip this, this only", {OwT, OwF, OwT}, {true, false, true}, false},
        {"cancel ends the transfer", {OwCancel}, {false, false, false}, true},
        {"replace older: only the older one", {OwU}, {true, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        const QStringList names = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QStringList list;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(writeFile(s(names[i]), "new"));
            ASSERT_TRUE(writeFile(d(names[i]), "old"));
            setMtime(s(names[i]), 1600000000);
            list << s(names[i]);
        }
        setMtime(d(QStringLiteral("a")), 1500000000);   // older
        setMtime(d(QStringLiteral("b")), 1700000000);   // newer
        setMtime(d(QStringLiteral("c")), 1600000001);   // same within two seconds
        ASSERT_TRUE(writeFile(s(QStringLiteral("fresh")), "fresh"));
        list << s(QStringLiteral("fresh"));
        for (int a : c.answers)
            ui.expectAsk(kAskCopyOptions, a);
        // Through the worker thread: the questions come to this thread.
        const TransferResult r = runTransfer(ui, list, dst, Operation::Copy);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(readFile(d(names[i])), c.replaced[i] ? QByteArray("new") : QByteArray("old")) << i;
        EXPECT_EQ(QFileInfo::exists(d(QStringLiteral("fresh"))), !c.ended);
        EXPECT_EQ(r.stopped, c.ended);
        EXPECT_TRUE(ui.shown(QStringLiteral("A file of the same name already exists:\r\"a\"")));
        QFile::remove(d(QStringLiteral("fresh")));
    }
}

// The overwrite question carries both files' size and time and says which
// one is newer, as "Replace (update) older files" would judge it.
TEST_F(FileOpsEngine, OverwriteQuestionShowsBothFilesAndWhichIsNewer)
{
    struct Case {
        const char* name;
        qint64 destTime;
        const char* newer;
    } cases[] = {
        {"older", 1500000000, "The source file is newer"},
        {"newer", 1700000000, "The existing file is newer"},
        {"same", 1600000001, "Both files have the same modification time"},
    };
    QStringList list;
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(s(QString::fromLatin1(c.name)), "new!"));
        ASSERT_TRUE(writeFile(d(QString::fromLatin1(c.name)), "old"));
        setMtime(s(QString::fromLatin1(c.name)), 1600000000);
        setMtime(d(QString::fromLatin1(c.name)), c.destTime);
        list << s(QString::fromLatin1(c.name));
    }
    QList<QList<Question::Field>> asked;
    for (int i = 0; i < 3; ++i)
        ui.expectAsk(kAskCopyOptions, [&](Question& q) {
            asked << q.fields;
            return int(OwF);
        });
    runTransfer(ui, list, dst, Operation::Copy);
    ASSERT_EQ(asked.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        const QList<Question::Field>& f = asked[i];
        ASSERT_EQ(f.size(), 4);
        EXPECT_EQ(f[0].label, kFileNameField);
        EXPECT_EQ(f[0].value, QString::fromLatin1(cases[i].name));
        EXPECT_EQ(f[1].label, kExistingFileField);
        EXPECT_EQ(f[1].value, QStringLiteral("3 bytes, ") + getdatetimestring(cases[i].destTime * 1000));
        EXPECT_EQ(f[2].label, kSourceFileField);
        EXPECT_EQ(f[2].value, QStringLiteral("4 bytes, ") + getdatetimestring(1600000000LL * 1000));
        EXPECT_EQ(f[3].value, QString::fromLatin1(cases[i].newer));
        // The question's text says the same, line by line.
        EXPECT_TRUE(ui.shown(QStringLiteral("\"\rExisting file: 3 bytes, ") + getdatetimestring(cases[i].destTime * 1000) +
                             QStringLiteral("\rSource file: 4 bytes, ")));
        EXPECT_TRUE(ui.shown(QString::fromLatin1(cases[i].newer)));
    }
    // Skipped: nothing was replaced.
    EXPECT_EQ(readFile(d(QStringLiteral("older"))), QByteArray("old"));
}

TEST_F(FileOpsEngine, ReadOnlyDestinationAsksFirst)
{
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        ui.clear();
        ASSERT_TRUE(writeFile(s(QStringLiteral("r")), "new"));
        QFile::remove(d(QStringLiteral("r")));
        ASSERT_TRUE(writeFile(d(QStringLiteral("r")), "old"));
        ::chmod(QFile::encodeName(d(QStringLiteral("r"))).constData(), 0444);
        ui.expectAsk(kAskCopyOptions, OwT);
        ui.expectConfirm(yes);
        Transfer t(ui, progress);
        t.run({s(QStringLiteral("r"))}, dst, Operation::Copy);
        EXPECT_EQ(readFile(d(QStringLiteral("r"))), yes ? QByteArray("new") : QByteArray("old"));
        ASSERT_GE(ui.log().size(), 2);
        EXPECT_EQ(ui.log()[1].title, QStringLiteral("Verify"));
        EXPECT_EQ(ui.log()[1].text, QStringLiteral("Copy over read-only file\n\n") + d(QStringLiteral("r")) +
                                        QStringLiteral(" already exists \rand is marked 'READ ONLY'. \r\r"
                                                       "Are you sure you want to copy over it?"));
    }
}

TEST_F(FileOpsEngine, DestisolderComparesAtTwoSecondResolution)
{
    struct Case {
        qint64 srcTime, destTime;
        bool older;
    } cases[] = {
        {1600000000, 1500000000, true},
        {1600000000, 1600000000, false},
        {1600000001, 1600000000, false},   // same two-second slot
        {1600000004, 1600000000, true},
        {1500000000, 1600000000, false},
        {2600000000, 1600000000, true},    // after 2044: still in order
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(s(QStringLiteral("x")), "1"));
        ASSERT_TRUE(writeFile(d(QStringLiteral("x")), "2"));
        setMtime(s(QStringLiteral("x")), c.srcTime);
        setMtime(d(QStringLiteral("x")), c.destTime);
        EXPECT_EQ(destisolder(s(QStringLiteral("x")), d(QStringLiteral("x"))), c.older) << c.srcTime << " " << c.destTime;
    }
    EXPECT_FALSE(destisolder(s(QStringLiteral("x")), d(QStringLiteral("missing"))));
}

// Over itself: by name, and by another name of the same file (a hard link),
// which must not truncate the source.
TEST_F(FileOpsEngine, NeverCopiesAFileOverItself)
{
    const QByteArray data = pattern(5000);
    ASSERT_TRUE(writeFile(s(QStringLiteral("f")), data));
    ASSERT_TRUE(writeFile(s(QStringLiteral("g")), "g"));
    Transfer t(ui, progress);
    t.run({s(QStringLiteral("f")), s(QStringLiteral("g"))}, src, Operation::Copy);
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Cannot copy file over itself")});

    ui.clear();
    ASSERT_EQ(::link(QFile::encodeName(s(QStringLiteral("f"))).constData(),
                     QFile::encodeName(d(QStringLiteral("f"))).constData()),
              0);
    Transfer t2(ui, progress);
    t2.run({s(QStringLiteral("f"))}, dst, Operation::Copy);
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Cannot copy file over itself")});
    EXPECT_EQ(readFile(s(QStringLiteral("f"))), data);
}

TEST_F(FileOpsEngine, RefusesADirectoryIntoItself)
{
    QDir().mkpath(s(QStringLiteral("tree/sub")));
    ASSERT_TRUE(writeFile(s(QStringLiteral("tree/sub/x")), "x"));
    for (Operation op : {Operation::Copy, Operation::Move}) {
        ui.clear();
        Transfer t(ui, progress);
        const TransferResult r = t.run({s(QStringLiteral("tree"))}, s(QStringLiteral("tree/sub")), op);
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(ui.messages(),
                  QStringList{(op == Operation::Copy ? QStringLiteral("Cannot copy ") : QStringLiteral("Cannot move ")) +
                              s(QStringLiteral("tree")) + QStringLiteral(" into itself")});
        EXPECT_FALSE(QFileInfo::exists(s(QStringLiteral("tree/sub/tree"))));
        EXPECT_TRUE(QFileInfo::exists(s(QStringLiteral("tree/sub/x"))));
    }
}

// A tree: nested directories, links copied as links, a pipe that is made
// anew and never read, permissions and times kept.
TEST_F(FileOpsEngine, CopiesTreesWithLinksPipesAndAttributes)
{
    const QString t = s(QStringLiteral("t"));
    QDir().mkpath(t + QStringLiteral("/a/b"));
    ASSERT_TRUE(writeFile(t + QStringLiteral("/a/b/deep"), pattern(400000)));
    ASSERT_TRUE(writeFile(t + QStringLiteral("/top"), "top"));
    ASSERT_EQ(::symlink("a/b/deep", QFile::encodeName(t + QStringLiteral("/link")).constData()), 0);
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(t + QStringLiteral("/dangling")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(t + QStringLiteral("/pipe")).constData(), 0600), 0);
    ::chmod(QFile::encodeName(t + QStringLiteral("/a")).constData(), 0750);
    ::chmod(QFile::encodeName(t + QStringLiteral("/top")).constData(), 0604);
    setMtime(t + QStringLiteral("/a/b"), 1300000000);
    setMtime(t + QStringLiteral("/link"), 1200000000);

    const TransferResult r = runTransfer(ui, {t}, dst, Operation::Copy);
    EXPECT_TRUE(ui.log().isEmpty());
    EXPECT_EQ(r.dirsCreated, QStringList{d(QStringLiteral("t"))});
    const QString c = d(QStringLiteral("t"));
    EXPECT_EQ(readFile(c + QStringLiteral("/a/b/deep")), pattern(400000));
    EXPECT_EQ(QFileInfo(c + QStringLiteral("/link")).symLinkTarget(), c + QStringLiteral("/a/b/deep"));
    EXPECT_TRUE(S_ISLNK(statOf(c + QStringLiteral("/link")).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(c + QStringLiteral("/dangling")).st_mode));
    EXPECT_TRUE(S_ISFIFO(statOf(c + QStringLiteral("/pipe")).st_mode));
    EXPECT_EQ(statOf(c + QStringLiteral("/a")).st_mode & 07777, 0750u);
    EXPECT_EQ(statOf(c + QStringLiteral("/top")).st_mode & 07777, 0604u);
    EXPECT_EQ(statOf(c + QStringLiteral("/a/b")).st_mtim.tv_sec, 1300000000);
    EXPECT_EQ(statOf(c + QStringLiteral("/link")).st_mtim.tv_sec, 1200000000);
}

// Copying a tree into an existing one asks about the files that exist.
TEST_F(FileOpsEngine, MergesTreesWithTheSameQuestions)
{
    ASSERT_TRUE(writeFile(s(QStringLiteral("t/same")), "new"));
    ASSERT_TRUE(writeFile(s(QStringLiteral("t/other")), "other"));
    ASSERT_TRUE(writeFile(d(QStringLiteral("t/same")), "old"));
    ui.expectAsk(kAskCopyOptions, OwF);
    runTransfer(ui, {s(QStringLiteral("t"))}, dst, Operation::Copy);
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_EQ(readFile(d(QStringLiteral("t/same"))), QByteArray("old"));
    EXPECT_EQ(readFile(d(QStringLiteral("t/other"))), QByteArray("other"));
}

TEST_F(FileOpsEngine, OpticalSourcesLoseTheirReadOnlyState)
{
    ASSERT_TRUE(writeFile(s(QStringLiteral("ro")), "x"));
    ::chmod(QFile::encodeName(s(QStringLiteral("ro"))).constData(), 0444);
    Transfer t(ui, progress);
    t.sourceIsOptical = true;
    t.run({s(QStringLiteral("ro"))}, dst, Operation::Copy);
    EXPECT_EQ(statOf(d(QStringLiteral("ro"))).st_mode & 0777, 0644u);
}

TEST_F(FileOpsEngine, MoveWithinAVolumeRenames)
{
    ASSERT_TRUE(writeFile(s(QStringLiteral("t/x")), "x"));
    ASSERT_TRUE(writeFile(s(QStringLiteral("f")), "f"));
    const ino_t ino = statOf(s(QStringLiteral("f"))).st_ino;
    const TransferResult r = runTransfer(ui, {s(QStringLiteral("t")), s(QStringLiteral("f"))}, dst, Operation::Move);
    EXPECT_TRUE(ui.log().isEmpty());
    EXPECT_EQ(statOf(d(QStringLiteral("f"))).st_ino, ino);
    EXPECT_EQ(readFile(d(QStringLiteral("t/x"))), QByteArray("x"));
    EXPECT_FALSE(QFileInfo::exists(s(QStringLiteral("t"))));
    EXPECT_FALSE(QFileInfo::exists(s(QStringLiteral("f"))));
    EXPECT_EQ(r.dirsRemoved, QStringList{s(QStringLiteral("t"))});
    EXPECT_EQ(r.dirsCreated, QStringList{d(QStringLiteral("t"))});
}

// --- Nothing lost -----------------------------------------------------------

// A file system without files that have no name yet (O_TMPFILE): copies
// go under hidden temporary names.
class NamedOnly : public FaultyIO {
public:
    int createUnnamed(int, mode_t) override
    {
        errno = EOPNOTSUPP;
        return -1;
    }
};

// Replacing a file: the old one stays whole until its replacement is
// complete and checked. A full disk, a failing write or Cancel part way
// leave the old file as it was and no partial copy under any name.
TEST_F(FileOpsEngine, ReplacingKeepsTheOldFileUntilTheNewOneIsWhole)
{
    enum Fault { None, DiskFull, WriteError, Cancel };
    struct Case {
        const char* what;
        Fault fault;
        bool destIsLink;
        const char* reason;
    } cases[] = {
        {"replaced", None, false, nullptr},
        {"disk full part way", DiskFull, false, "No space left on device"},
        {"write error part way", WriteError, false, "Input/output error"},
        {"cancelled part way", Cancel, false, nullptr},
        {"a link is replaced, never its target", None, true, nullptr},
        {"a link survives a full disk", DiskFull, true, "No space left on device"},
    };
    const QByteArray oldBytes = pattern(5 * kCopyBufferSize, 9);
    const QByteArray newBytes = pattern(3 * kCopyBufferSize, 1);
    for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(round == 0 ? "unnamed files" : "temporary names");
        ui.clear();
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        ASSERT_TRUE(writeFile(s(QStringLiteral("big")), newBytes));
        const QString target = tmp.filePath(QStringLiteral("target"));
        ASSERT_TRUE(writeFile(c.destIsLink ? target : d(QStringLiteral("big")), oldBytes));
        if (c.destIsLink)
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(d(QStringLiteral("big"))).constData()), 0);
        ProgressState state;
        FaultyIO unnamedIo;
        NamedOnly namedIo;
        FaultyIO& io = round == 0 ? unnamedIo : namedIo;
        // The old file counts against the pretend disk: the new copy does not fit beside it.
        if (c.fault == DiskFull)
            io.diskSpace = kCopyBufferSize + 100;
        if (c.fault == WriteError)
            io.writeFailAt = kCopyBufferSize + 100;
        if (c.fault == Cancel)
            io.afterWrite = [&](qint64 written) {
                if (written > kCopyBufferSize)
                    state.cancel();
            };
        ui.expectAsk(kAskCopyOptions, OwT);
        if (c.fault == DiskFull || c.fault == WriteError)
            ui.expectAsk(kAskWriteError, 0);
        runTransfer(ui, {s(QStringLiteral("big"))}, dst, Operation::Copy, nullptr, &io, false, &state);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        EXPECT_TRUE(leftovers(dst).isEmpty()) << leftovers(dst).join(QLatin1Char(' ')).toStdString();
        if (c.fault == None) {
            EXPECT_EQ(readFile(d(QStringLiteral("big"))), newBytes);
            EXPECT_TRUE(S_ISREG(statOf(d(QStringLiteral("big"))).st_mode));
        } else {
            EXPECT_EQ(readFile(d(QStringLiteral("big"))), oldBytes);
            EXPECT_EQ(S_ISLNK(statOf(d(QStringLiteral("big"))).st_mode), c.destIsLink);
        }
        if (c.destIsLink)
            EXPECT_EQ(readFile(target), oldBytes);
        if (c.reason)
            EXPECT_TRUE(ui.shown(QString::fromLatin1(c.reason)));
        QFile::remove(target);
    }
}

// A copy in the making never shows under its own name, and nothing is left
// beside it once the copy is done; with files that have no name yet (where
// the file system has them) nothing shows at all while it is written, and
// a file system without them gets a hidden temporary name.
TEST_F(FileOpsEngine, ACopyTakesItsNameOnlyWhenComplete)
{
    for (bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed files" : "temporary names");
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        ASSERT_TRUE(writeFile(s(QStringLiteral("f")), pattern(3 * kCopyBufferSize)));
        FaultyIO plain;
        NamedOnly named;
        FaultyIO& io = unnamedFiles ? plain : named;
        bool seenUnderItsName = false;
        QStringList seen;
        int writes = 0;
        io.afterWrite = [&](qint64) {
            ++writes;
            seenUnderItsName = seenUnderItsName || QFileInfo::exists(d(QStringLiteral("f")));
            seen << QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        runTransfer(ui, {s(QStringLiteral("f"))}, dst, Operation::Copy, nullptr, &io);
        EXPECT_TRUE(ui.log().isEmpty());
        EXPECT_FALSE(seenUnderItsName);
        ASSERT_GT(writes, 1);
        if (unnamedFiles) {
            EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char(' ')).toStdString();
        } else {
            ASSERT_FALSE(seen.isEmpty());
            EXPECT_TRUE(seen.first().startsWith(QStringLiteral(".f.zxpart-")));
        }
        EXPECT_TRUE(leftovers(dst).isEmpty());
        EXPECT_EQ(readFile(d(QStringLiteral("f"))), pattern(3 * kCopyBufferSize));
    }
}

// A child of a folder that cannot be looked up is reported, never taken as
// gone; the rest of the folder is copied.
TEST_F(FileOpsEngine, AChildThatCannotBeLookedUpIsReported)
{
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(writeFile(s(QStringLiteral("t/") + QLatin1String(name)), name));
    FaultyIO io;
    io.statFailNames = {"b"};
    const TransferResult r = runTransfer(ui, {s(QStringLiteral("t"))}, dst, Operation::Copy, nullptr, &io);
    EXPECT_TRUE(ui.shown(QStringLiteral("Cannot open ") + s(QStringLiteral("t/b"))));
    EXPECT_TRUE(ui.shown(QStringLiteral("Input/output error")));
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(readFile(d(QStringLiteral("t/a"))), QByteArray("a"));
    EXPECT_EQ(readFile(d(QStringLiteral("t/c"))), QByteArray("c"));
    EXPECT_FALSE(QFileInfo::exists(d(QStringLiteral("t/b"))));
}

// Names that are not UTF-8 are passed to the kernel as the bytes on disk:
// a file and a folder (with such a child) are copied, then moved.
TEST_F(FileOpsEngine, NamesThatAreNotUtf8AreCopiedAndMoved)
{
    const QByteArray file = "bad\xff\xfe", folder = "dir\xe9", child = "in\xff";
    const QByteArray sb = QFile::encodeName(src) + '/', db = QFile::encodeName(dst) + '/';
    {
        ASSERT_EQ(::mkdir(QByteArray(sb + folder).constData(), 0755), 0);
        const int fd = ::open(QByteArray(sb + file).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "xyz", 3), 3);
        ::close(fd);
        const int cd = ::open(QByteArray(sb + folder + '/' + child).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(cd, 0);
        ::close(cd);
    }
    const QStringList sources = {platform::decodeFileName(sb + file), platform::decodeFileName(sb + folder)};
    TransferResult r = runTransfer(ui, sources, dst, Operation::Copy);
    EXPECT_TRUE(ui.log().isEmpty()) << logText(ui);
    EXPECT_EQ(r.filesDone, 2);
    EXPECT_TRUE(existsBytes(db + file));
    EXPECT_TRUE(existsBytes(db + folder + '/' + child));
    struct stat fst {};
    ASSERT_EQ(::lstat(QByteArray(db + file).constData(), &fst), 0);
    EXPECT_EQ(fst.st_size, 3);

    const QString other = tmp.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    r = runTransfer(ui, sources, other, Operation::Move);
    EXPECT_TRUE(ui.log().isEmpty()) << logText(ui);
    const QByteArray ob = QFile::encodeName(other) + '/';
    EXPECT_TRUE(existsBytes(ob + file));
    EXPECT_TRUE(existsBytes(ob + folder + '/' + child));
    EXPECT_FALSE(existsBytes(sb + file));
    EXPECT_FALSE(existsBytes(sb + folder));
}

// Depth is no limit: a tree whose paths are about 6,000 bytes long is copied
// whole, and deleted whole.
TEST_F(FileOpsEngine, TreesDeeperThanPathMaxAreCopiedAndDeleted)
{
    const int levels = 30;   // 30 x 201 bytes of path below the top
    makeDeepTree(s(QStringLiteral("deep")), levels, "bottom");
    const TransferResult r = runTransfer(ui, {s(QStringLiteral("deep"))}, dst, Operation::Copy);
    EXPECT_TRUE(ui.log().isEmpty()) << logText(ui);
    EXPECT_EQ(r.failures, 0);
    QByteArray leaf;
    EXPECT_EQ(deepTreeLevels(d(QStringLiteral("deep")), levels, &leaf), levels);
    EXPECT_EQ(leaf, QByteArray("bottom"));

    QList<DeleteFailure> failures;
    EXPECT_TRUE(removeTree(d(QStringLiteral("deep")), nullptr, &failures));
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(d(QStringLiteral("deep"))));
    EXPECT_TRUE(removeTree(s(QStringLiteral("deep")), nullptr, &failures));
    EXPECT_FALSE(QFileInfo::exists(s(QStringLiteral("deep"))));
}

// Every permission a file has arrives, whether the copy could be made with
// it at once (the umask leaves it whole) or has it set when complete.
TEST_F(FileOpsEngine, CopiesKeepEveryPermission)
{
    const mode_t old = ::umask(022);
    const mode_t modes[] = {0444, 0755, 0640, 0666, 0600, 04755, 02750, 0000};
    for (mode_t m : modes) {
        const QString name = QStringLiteral("m%1").arg(m, 0, 8);
        QFile f(s(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pattern(1000 + qint64(m)));
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(s(name)).constData(), m), 0);
    }
    const TransferResult r = runTransfer(ui, {src}, dst, Operation::Copy);
    ::umask(old);
    EXPECT_TRUE(ui.log().isEmpty()) << logText(ui);
    EXPECT_EQ(r.failures, 0);
    for (mode_t m : modes) {
        const QString name = QStringLiteral("src/m%1").arg(m, 0, 8);
        EXPECT_EQ(statOf(d(name)).st_mode & 07777, m) << name.toStdString();
        EXPECT_EQ(statOf(d(name)).st_size, 1000 + qint64(m)) << name.toStdString();
    }
}

// Deleting a tree removes links, never what they lead to, goes through
// folders of any depth, and stops at once when cancelled.
TEST_F(FileOpsEngine, DeletingATreeRemovesLinksNotWhatTheyLeadTo)
{
    QDir().mkpath(s(QStringLiteral("t/a/b/c")));
    QDir().mkpath(s(QStringLiteral("outside/keep")));
    QFile::link(s(QStringLiteral("outside")), s(QStringLiteral("t/a/dirlink")));
    QFile::link(s(QStringLiteral("outside/keep")), s(QStringLiteral("t/a/b/c/deeplink")));
    for (const char* n : {"t/f", "t/a/f", "t/a/b/f", "t/a/b/c/f", "outside/keep/x"}) {
        QFile f(s(QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(s(QStringLiteral("t/a/pipe"))).constData(), 0644), 0);

    // Cancelled before it starts: nothing goes.
    ProgressState cancelled;
    cancelled.cancel();
    QList<DeleteFailure> failures;
    EXPECT_FALSE(removeTree(s(QStringLiteral("t")), &cancelled, &failures));
    EXPECT_TRUE(QFileInfo::exists(s(QStringLiteral("t/a/b/c/f"))));
    EXPECT_TRUE(QFileInfo::exists(s(QStringLiteral("t/f"))));
    EXPECT_TRUE(failures.isEmpty());

    EXPECT_TRUE(removeTree(s(QStringLiteral("t")), &progress, &failures));
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(s(QStringLiteral("t"))));
    EXPECT_TRUE(QFileInfo::exists(s(QStringLiteral("outside/keep/x"))));
    EXPECT_EQ(progress.itemsDone.load(), 7);   // every entry but the folders

    // A link to a folder given itself is removed as a link.
    QFile::link(s(QStringLiteral("outside")), s(QStringLiteral("top-link")));
    EXPECT_TRUE(removeTree(s(QStringLiteral("top-link")), nullptr, &failures));
    EXPECT_TRUE(QFileInfo::exists(s(QStringLiteral("outside/keep/x"))));
}

// What cannot be removed is reported once, by its own name: not again as
// each folder above it that is therefore not empty.
TEST_F(FileOpsEngine, DeletingReportsOnlyWhatCouldNotGo)
{
    QDir().mkpath(s(QStringLiteral("t/a/b")));
    QDir().mkpath(s(QStringLiteral("t/z")));
    for (const char* n : {"t/a/b/stuck", "t/a/b/free", "t/z/free"}) {
        QFile f(s(QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // An immutable file cannot be removed, even by root.
    const QString stuck = s(QStringLiteral("t/a/b/stuck"));
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), stuck}) != 0)
        GTEST_SKIP() << "chattr +i is not possible here";
    QList<DeleteFailure> failures;
    EXPECT_FALSE(removeTree(s(QStringLiteral("t")), nullptr, &failures));
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), stuck});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].path, stuck);
    EXPECT_EQ(failures[0].error, EPERM);
    EXPECT_TRUE(QFileInfo::exists(stuck));
    EXPECT_FALSE(QFileInfo::exists(s(QStringLiteral("t/a/b/free"))));
    EXPECT_FALSE(QFileInfo::exists(s(QStringLiteral("t/z"))));
}

// Trees copied with several files in flight (the real file system, the
// transfer on its worker thread): every byte, time and permission arrives;
// replacing with "Replace all" keeps every old file until its new one is
// whole; cancelled part way, each file is either its old self or its new
// self, never a part, and no copy in the making is left behind.
TEST_F(FileOpsEngine, FilesInFlightArriveWholeAndReplaceSafely)
{
    const int dirs = 6, files = 40;
    auto name = [](int k, int f) { return QStringLiteral("tree/d%1/f%2").arg(k).arg(f); };
    auto size = [](int k, int f) { return qint64((k * files + f) % 5 == 0 ? 2 * kCopyBufferSize + f : 1000 + 37 * f); };
    for (int k = 0; k < dirs; ++k) {
        QDir().mkpath(s(QStringLiteral("tree/d%1/sub").arg(k)));
        ASSERT_TRUE(writeFile(s(QStringLiteral("tree/d%1/sub/deep").arg(k)), pattern(100, k)));
        for (int f = 0; f < files; ++f) {
            ASSERT_TRUE(writeFile(s(name(k, f)), pattern(size(k, f), k * 100 + f)));
            ::chmod(QFile::encodeName(s(name(k, f))).constData(), f % 3 == 0 ? 0640 : 0644);
            setMtime(s(name(k, f)), 1600000000 + k * 1000 + f);
        }
    }
    // A fresh copy.
    TransferResult r = runTransfer(ui, {s(QStringLiteral("tree"))}, dst, Operation::Copy);
    EXPECT_TRUE(ui.log().isEmpty()) << logText(ui);
    EXPECT_EQ(r.failures, 0);
    EXPECT_EQ(r.filesDone, dirs * files + dirs);
    for (int k = 0; k < dirs; ++k) {
        EXPECT_EQ(readFile(d(name(k, 0))), pattern(size(k, 0), k * 100));
        for (int f = 0; f < files; ++f) {
            ASSERT_EQ(readFile(d(name(k, f))), pattern(size(k, f), k * 100 + f)) << name(k, f).toStdString();
            EXPECT_EQ(statOf(d(name(k, f))).st_mode & 07777, mode_t(f % 3 == 0 ? 0640 : 0644));
            EXPECT_EQ(statOf(d(name(k, f))).st_mtim.tv_sec, 1600000000 + k * 1000 + f);
        }
        EXPECT_EQ(readFile(d(QStringLiteral("tree/d%1/sub/deep").arg(k))), pattern(100, k));
        EXPECT_TRUE(leftovers(d(QStringLiteral("tree/d%1").arg(k))).isEmpty());
        // The folder's time is set once every file in it is written.
        EXPECT_EQ(statOf(d(QStringLiteral("tree/d%1").arg(k))).st_mtim.tv_sec,
                  statOf(s(QStringLiteral("tree/d%1").arg(k))).st_mtim.tv_sec);
    }

    // New contents, copied over the old ones with "Replace all", cancelled
    // once about half the bytes are done.
    for (int k = 0; k < dirs; ++k)
        for (int f = 0; f < files; ++f)
            ASSERT_TRUE(writeFile(s(name(k, f)), pattern(size(k, f) + 11, 7000 + k * 100 + f)));
    ProgressState state;
    std::atomic<bool> over{false};
    std::thread canceller([&] {
        while (!over.load() && (state.totalTotal.load() == 0 || state.totalDone.load() < state.totalTotal.load() / 2))
            std::this_thread::yield();
        state.cancel();
    });
    ui.expectAsk(kAskCopyOptions, OwR);
    r = runTransfer(ui, {s(QStringLiteral("tree"))}, dst, Operation::Copy, nullptr, nullptr, false, &state);
    over = true;
    canceller.join();
    EXPECT_TRUE(r.cancelled);
    int replaced = 0, kept = 0;
    for (int k = 0; k < dirs; ++k) {
        EXPECT_TRUE(leftovers(d(QStringLiteral("tree/d%1").arg(k))).isEmpty());
        for (int f = 0; f < files; ++f) {
            const QByteArray now = readFile(d(name(k, f)));
            if (now == pattern(size(k, f) + 11, 7000 + k * 100 + f))
                ++replaced;
            else if (now == pattern(size(k, f), k * 100 + f))
                ++kept;
            else
                ADD_FAILURE() << name(k, f).toStdString() << " is neither the old file nor the new one";
        }
    }
    EXPECT_GT(replaced, 0);
    EXPECT_GT(kept, 0);
}

// A new folder has its own mode from the start: an interrupted copy or move
// does not leave it at 0700.
TEST_F(FileOpsEngine, NewFoldersHaveTheirModeFromTheStart)
{
    ASSERT_TRUE(writeFile(s(QStringLiteral("t/f")), pattern(2 * kCopyBufferSize)));
    ::chmod(QFile::encodeName(s(QStringLiteral("t"))).constData(), 0755);
    FaultyIO io;
    mode_t during = 0;
    io.afterWrite = [&](qint64) { during = statOf(d(QStringLiteral("t"))).st_mode & 07777; };
    runTransfer(ui, {s(QStringLiteral("t"))}, dst, Operation::Copy, nullptr, &io);
    EXPECT_EQ(during, 0755u);
    EXPECT_EQ(statOf(d(QStringLiteral("t"))).st_mode & 07777, 0755u);
}

// Two volumes: a folder in /dev/shm (tmpfs) and one beside the tests.
class FileOpsCrossVolume : public FileOpsEngine {
protected:
    QTemporaryDir shm{QStringLiteral("/dev/shm/zxfileops-XXXXXX")};
    void SetUp() override
    {
        FileOpsEngine::SetUp();
        if (!shm.isValid() || statOf(shm.path()).st_dev == statOf(tmp.path()).st_dev)
            GTEST_SKIP() << "no second file system";
        dst = shm.path();
    }
};

TEST_F(FileOpsCrossVolume, MovesCopyCheckAndThenRemove)
{
    const QString t = s(QStringLiteral("tree"));
    ASSERT_TRUE(writeFile(t + QStringLiteral("/a/one"), pattern(700000, 1)));
    ASSERT_TRUE(writeFile(t + QStringLiteral("/two"), pattern(10, 2)));
    ASSERT_EQ(::symlink("two", QFile::encodeName(t + QStringLiteral("/ln")).constData()), 0);
    ::chmod(QFile::encodeName(t + QStringLiteral("/a")).constData(), 0700);
    setMtime(t + QStringLiteral("/two"), 1234567890);
    ASSERT_TRUE(writeFile(s(QStringLiteral("file")), pattern(3000, 3)));

    const TransferResult r = runTransfer(ui, {t, s(QStringLiteral("file"))}, dst, Operation::Move);
    EXPECT_TRUE(ui.log().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(t));
    EXPECT_FALSE(QFileInfo::exists(s(QStringLiteral("file"))));
    EXPECT_EQ(readFile(d(QStringLiteral("tree/a/one"))), pattern(700000, 1));
    EXPECT_EQ(readFile(d(QStringLiteral("tree/two"))), pattern(10, 2));
    EXPECT_EQ(statOf(d(QStringLiteral("tree/two"))).st_mtim.tv_sec, 1234567890);
    EXPECT_TRUE(S_ISLNK(statOf(d(QStringLiteral("tree/ln"))).st_mode));
    EXPECT_EQ(statOf(d(QStringLiteral("tree/a"))).st_mode & 07777, 0700u);
    EXPECT_EQ(readFile(d(QStringLiteral("file"))), pattern(3000, 3));
    EXPECT_EQ(r.dirsRemoved, QStringList{t});
}

// A failed write in a move across volumes leaves that source file in place
// and no partial copy; the other files move.
TEST_F(FileOpsCrossVolume, AFailedMoveKeepsTheSource)
{
    const QString t = s(QStringLiteral("tree"));
    ASSERT_TRUE(writeFile(t + QStringLiteral("/big"), pattern(3 * kCopyBufferSize, 1)));
    ASSERT_TRUE(writeFile(t + QStringLiteral("/small"), pattern(10, 2)));
    FaultyIO io;
    io.writeFailAt = kCopyBufferSize + 1;
    ui.expectAsk(kAskWriteError, 0);
    const TransferResult r = runTransfer(ui, {t}, dst, Operation::Move, nullptr, &io);
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_EQ(readFile(t + QStringLiteral("/big")), pattern(3 * kCopyBufferSize, 1));
    EXPECT_FALSE(QFileInfo::exists(d(QStringLiteral("tree/big"))));
    EXPECT_FALSE(QFileInfo::exists(t + QStringLiteral("/small")));
    EXPECT_EQ(readFile(d(QStringLiteral("tree/small"))), pattern(10, 2));
    EXPECT_TRUE(r.dirsRemoved.isEmpty());
}

// Cancel in the middle of a file: the file is abandoned and removed, nothing
// after it is copied, and a move keeps its source.
TEST_F(FileOpsCrossVolume, CancelInTheMiddleOfAFile)
{
    for (Operation op : {Operation::Copy, Operation::Move}) {
        SCOPED_TRACE(op == Operation::Copy ? "copy" : "move");
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        ASSERT_TRUE(writeFile(s(QStringLiteral("a")), pattern(10, 1)));
        ASSERT_TRUE(writeFile(s(QStringLiteral("b")), pattern(8 * kCopyBufferSize, 2)));
        ASSERT_TRUE(writeFile(s(QStringLiteral("c")), pattern(10, 3)));
        ProgressState state;
        FaultyIO io;
        io.afterWrite = [&](qint64 written) {
            if (written > 2 * kCopyBufferSize)
                state.cancel();
        };
        const TransferResult r =
            runTransfer(ui, {s(QStringLiteral("a")), s(QStringLiteral("b")), s(QStringLiteral("c"))}, dst, op,
                        nullptr, &io, false, &state);
        EXPECT_TRUE(r.cancelled);
        EXPECT_TRUE(ui.log().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(d(QStringLiteral("a"))));
        EXPECT_FALSE(QFileInfo::exists(d(QStringLiteral("b"))));
        EXPECT_FALSE(QFileInfo::exists(d(QStringLiteral("c"))));
        EXPECT_EQ(readFile(s(QStringLiteral("b"))), pattern(8 * kCopyBufferSize, 2));
        EXPECT_TRUE(QFileInfo::exists(s(QStringLiteral("c"))));
    }
}

TEST_F(FileOpsCrossVolume, MoveOverAnExistingFileAsksFirst)
{
    ASSERT_TRUE(writeFile(s(QStringLiteral("x")), "new"));
    ASSERT_TRUE(writeFile(d(QStringLiteral("x")), "old"));
    ui.expectAsk(kAskCopyOptions, OwF);
    runTransfer(ui, {s(QStringLiteral("x"))}, dst, Operation::Move);
    EXPECT_EQ(readFile(d(QStringLiteral("x"))), QByteArray("old"));
    EXPECT_EQ(readFile(s(QStringLiteral("x"))), QByteArray("new"));
    ui.expectAsk(kAskCopyOptions, OwT);
    runTransfer(ui, {s(QStringLiteral("x"))}, dst, Operation::Move);
    EXPECT_EQ(readFile(d(QStringLiteral("x"))), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(s(QStringLiteral("x"))));
}

// Across volumes too: a move over an existing file keeps both the old file
// and the source when the disk fills up; a deep tree and a name that is not
// UTF-8 move whole.
TEST_F(FileOpsCrossVolume, AFullDiskKeepsTheOldFileAndTheSource)
{
    const QByteArray newBytes = pattern(3 * kCopyBufferSize, 1);
    ASSERT_TRUE(writeFile(s(QStringLiteral("x")), newBytes));
    ASSERT_TRUE(writeFile(d(QStringLiteral("x")), "old"));
    FaultyIO io;
    io.diskSpace = kCopyBufferSize;
    ui.expectAsk(kAskCopyOptions, OwT);
    ui.expectAsk(kAskWriteError, 0);
    runTransfer(ui, {s(QStringLiteral("x"))}, dst, Operation::Move, nullptr, &io);
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_EQ(readFile(d(QStringLiteral("x"))), QByteArray("old"));
    EXPECT_EQ(readFile(s(QStringLiteral("x"))), newBytes);
    EXPECT_TRUE(leftovers(dst).isEmpty());
}

TEST_F(FileOpsCrossVolume, DeepTreesAndOddNamesMoveWhole)
{
    const int levels = 30;
    makeDeepTree(s(QStringLiteral("deep")), levels, "bottom");
    const QByteArray odd = QFile::encodeName(src) + "/odd\xff";
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    runTransfer(ui, {s(QStringLiteral("deep")), platform::decodeFileName(odd)}, dst, Operation::Move);
    EXPECT_TRUE(ui.log().isEmpty()) << logText(ui);
    QByteArray leaf;
    EXPECT_EQ(deepTreeLevels(d(QStringLiteral("deep")), levels, &leaf), levels);
    EXPECT_EQ(leaf, QByteArray("bottom"));
    EXPECT_FALSE(QFileInfo::exists(s(QStringLiteral("deep"))));
    EXPECT_TRUE(existsBytes(QFile::encodeName(dst) + "/odd\xff"));
    EXPECT_FALSE(existsBytes(odd));
}

}  // namespace

// A panel's directory may be reached through symbolic links (a link to the
// folder itself or to one above it): copy and move work there, while links
// inside the copied tree are still copied as links.
TEST_F(FileOpsEngine, PanelDirectoriesReachedThroughLinks)
{
    const QString top = tmp.filePath(QStringLiteral("real"));
    QDir().mkpath(top + QStringLiteral("/in"));
    ASSERT_EQ(::symlink(QFile::encodeName(src).constData(), QFile::encodeName(tmp.filePath(QStringLiteral("olink"))).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(top).constData(), QFile::encodeName(tmp.filePath(QStringLiteral("uplink"))).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(dst).constData(), QFile::encodeName(tmp.filePath(QStringLiteral("dlink"))).constData()), 0);
    struct Case {
        const char* what;
        QString from;   // the source panel's directory
        QString to;     // the destination panel's directory
    };
    const QList<Case> cases = {
        {"source folder is a link", tmp.filePath(QStringLiteral("olink")), dst},
        {"destination folder is a link", src, tmp.filePath(QStringLiteral("dlink"))},
        {"both links", tmp.filePath(QStringLiteral("olink")), tmp.filePath(QStringLiteral("dlink"))},
        {"a link above the source folder", tmp.filePath(QStringLiteral("uplink/in")), dst},
    };
    for (Operation op : {Operation::Copy, Operation::Move}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (op == Operation::Copy ? " copy" : " move"));
            ui.clear();
            QDir(dst).removeRecursively();
            QDir().mkpath(dst);
            const QString from = c.from + QLatin1Char('/');
            ASSERT_TRUE(writeFile(from + QStringLiteral("f"), "file"));
            ASSERT_TRUE(writeFile(from + QStringLiteral("t/inner"), "inner"));
            QFile::remove(from + QStringLiteral("t/ln"));
            ASSERT_EQ(::symlink("/", QFile::encodeName(from + QStringLiteral("t/ln")).constData()), 0);
            const TransferResult r =
                runTransfer(ui, {from + QStringLiteral("f"), from + QStringLiteral("t")}, c.to, op);
            EXPECT_EQ(logText(ui), "");
            EXPECT_EQ(r.failures, 0);
            EXPECT_EQ(readFile(d(QStringLiteral("f"))), QByteArray("file"));
            EXPECT_EQ(readFile(d(QStringLiteral("t/inner"))), QByteArray("inner"));
            EXPECT_TRUE(S_ISLNK(statOf(d(QStringLiteral("t/ln"))).st_mode));
            EXPECT_EQ(QFileInfo::exists(from + QStringLiteral("f")), op == Operation::Copy);
            QDir(from + QStringLiteral("t")).removeRecursively();
            QFile::remove(from + QStringLiteral("f"));
        }
    }
}

// Moving or copying a folder onto an existing folder of the same name merges
// the contents; the existing folder keeps its own mode (a private folder
// stays private).
TEST_F(FileOpsEngine, AnExistingDestinationFolderKeepsItsMode)
{
    for (Operation op : {Operation::Copy, Operation::Move}) {
        SCOPED_TRACE(op == Operation::Copy ? "copy" : "move");
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        ASSERT_TRUE(writeFile(s(QStringLiteral("box/new")), "n"));
        ::chmod(QFile::encodeName(s(QStringLiteral("box"))).constData(), 0755);
        ASSERT_TRUE(writeFile(d(QStringLiteral("box/old")), "o"));
        ::chmod(QFile::encodeName(d(QStringLiteral("box"))).constData(), 0700);
        runTransfer(ui, {s(QStringLiteral("box"))}, dst, op);
        EXPECT_EQ(logText(ui), "");
        EXPECT_EQ(readFile(d(QStringLiteral("box/new"))), QByteArray("n"));
        EXPECT_EQ(readFile(d(QStringLiteral("box/old"))), QByteArray("o"));
        EXPECT_EQ(statOf(d(QStringLiteral("box"))).st_mode & 07777, 0700u);
        QDir(s(QStringLiteral("box"))).removeRecursively();
    }
}

TEST_F(FileOpsCrossVolume, AnExistingDestinationFolderKeepsItsMode)
{
    ASSERT_TRUE(writeFile(s(QStringLiteral("box/new")), "n"));
    ::chmod(QFile::encodeName(s(QStringLiteral("box"))).constData(), 0755);
    ASSERT_TRUE(writeFile(d(QStringLiteral("box/old")), "o"));
    ::chmod(QFile::encodeName(d(QStringLiteral("box"))).constData(), 0700);
    runTransfer(ui, {s(QStringLiteral("box"))}, dst, Operation::Move);
    EXPECT_EQ(logText(ui), "");
    EXPECT_EQ(readFile(d(QStringLiteral("box/new"))), QByteArray("n"));
    EXPECT_FALSE(QFileInfo::exists(s(QStringLiteral("box"))));
    EXPECT_EQ(statOf(d(QStringLiteral("box"))).st_mode & 07777, 0700u);
}

// A move across volumes onto a read-only file asks about the read-only file
// once, whatever the answer.
TEST_F(FileOpsCrossVolume, MoveOverAReadOnlyFileAsksOnce)
{
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        ui.clear();
        ASSERT_TRUE(writeFile(s(QStringLiteral("r")), "new"));
        QFile::remove(d(QStringLiteral("r")));
        ASSERT_TRUE(writeFile(d(QStringLiteral("r")), "old"));
        ::chmod(QFile::encodeName(d(QStringLiteral("r"))).constData(), 0444);
        ui.expectAsk(kAskCopyOptions, OwT);
        ui.expectConfirm(yes);
        runTransfer(ui, {s(QStringLiteral("r"))}, dst, Operation::Move);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        int asked = 0;
        for (const Shown& sh : ui.log())
            asked += sh.title == QStringLiteral("Verify");
        EXPECT_EQ(asked, 1) << logText(ui);
        EXPECT_EQ(readFile(d(QStringLiteral("r"))), yes ? QByteArray("new") : QByteArray("old"));
        EXPECT_EQ(QFileInfo::exists(s(QStringLiteral("r"))), !yes);
    }
}

namespace {
// A volume that stops answering: looking up "slow" hangs until released.
class HangingLookUpIO : public PosixFileIO {
public:
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    int statAt(int dirfd, const char* name, struct stat* st) override
    {
        if (QByteArray(name).endsWith("slow")) {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            returned = true;
        }
        return PosixFileIO::statAt(dirfd, name, st);
    }
};

class CancellingView : public ProgressView {
public:
    QElapsedTimer clock;
    qint64 shownAt = -1;
    bool lookUpDoneWhenShown = true;
    HangingLookUpIO* io = nullptr;
    void showProgress(ProgressState* s, UserInterface*) override
    {
        if (shownAt < 0) {
            shownAt = clock.elapsed();
            lookUpDoneWhenShown = io->returned.load();
        }
        s->cancel();   // the user's Cancel, confirmed
    }
    void hideProgress() override {}
};
}  // namespace

// Copy from a volume that stops answering: the progress window with its
// Cancel shows after the usual short delay while the sources are still being
// looked at, whatever their number; Cancel ends the command though the call
// still hangs, and nothing is copied.
TEST_F(FileOpsEngine, TheProgressWindowShowsWhileTheSourcesAreLookedAt)
{
    ASSERT_TRUE(writeFile(s(QStringLiteral("slow")), "x"));
    static HangingLookUpIO* io = new HangingLookUpIO;   // outlives the abandoned call
    io->release = false;
    io->returned = false;
    CancellingView view;
    view.io = io;
    view.clock.start();
    QTimer::singleShot(6000, [] { io->release = true; });   // without a window and Cancel, the volume comes back
    const TransferResult r = runTransfer(ui, {s(QStringLiteral("slow"))}, dst, Operation::Copy, &view, io);
    const qint64 ended = view.clock.elapsed();
    EXPECT_GE(view.shownAt, 0);
    EXPECT_FALSE(view.lookUpDoneWhenShown);
    EXPECT_TRUE(r.cancelled);
    EXPECT_LT(ended, 6000);
    io->release = true;
    EXPECT_TRUE(waitUntil([] { return io->returned.load(); }));
    QTest::qWait(100);   // the abandoned transfer ends on its own
    EXPECT_FALSE(QFileInfo::exists(d(QStringLiteral("slow"))));
    EXPECT_TRUE(ui.log().isEmpty());
}

// The self-extractor stub as users meet it: made from archives of the
// system's zip, 7z and our own creation code, run with an empty environment
// (no Qt, no library path), answered through a pipe or through a stand-in
// dialog program on PATH, and installed with cmake --install.
#include "archives/create.h"
#include "archives/sfx.h"
#include "archives/sfx/stubextract.h"
#include "archives/sfx/stubui.h"
#include "archivetestutil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zx::archives;
using namespace zx::archtest;

namespace {

// code is -1 when the process did not end normally, for instance when it was killed after the
// timeout in run. out holds stdout and stderr merged.
struct StubRun {
    int code = -1;
    QString out;
};

// Builds a source tree in src/ for each test, makes zips of it several ways, wraps them with
// makeSfx and runs the result in a stripped environment. The output and the files written are then
// checked.
class SfxStub : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString path(const QString& rel) const { return tmp.filePath(rel); }

    // A display that answers, for the dialog programs: a listening socket
    // named by WAYLAND_DISPLAY (the fake dialog programs never connect).
    int displaySocket_ = -1;
    QString display()
    {
        // The socket file lives in the test's temporary directory, so it goes away with it.
        const QByteArray name = QFile::encodeName(path("wl-0"));
        // The socket is made at most once per test; later calls only return the variable again.
        // memcpy copies the name with its terminating null.
        if (displaySocket_ < 0) {
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path, name.constData(), size_t(name.size()) + 1);
            displaySocket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ(::bind(displaySocket_, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
            EXPECT_EQ(::listen(displaySocket_, 8), 0);
        }
        // Returned as a VAR=value string, ready to pass into run's environment list.
        return "WAYLAND_DISPLAY=" + QString::fromLocal8Bit(name);
    }
    void TearDown() override
    {
        // Closes the listening socket, if display() made one.
        if (displaySocket_ >= 0)
            ::close(displaySocket_);
    }

    void SetUp() override
    {
        writeFile(path("src/a.txt"), "alpha\n");
        QByteArray b;
        // 20000 numbers, taken as i*7919 mod 10007. For example, i=2 gives 15838 mod 10007 = 5831.
        // The file is thereby large and varied, so its compressed data spans many bytes, which the
        // damage test relies on.
        for (int i = 0; i < 20000; ++i)
            b += QByteArray::number(i * 7919 % 10007) + ' ';
        writeFile(path("src/sub/b.txt"), b);
        writeFile(path("src/sub/deeper/c.sh"), "#!/bin/sh\necho c\n");
        // Owner read, write and execute only, so the extraction tests can check that the
        // executable bit survives.
        QFile::setPermissions(path("src/sub/deeper/c.sh"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // An archive of src/ by the system's zip with extra arguments.
    QString systemZip(const QString& name, const QStringList& extra = {})
    {
        QStringList args{"-qr"};
        // Runs in src with "." so the names are relative; extra options go before the archive
        // name.
        args << extra << path(name) << ".";
        EXPECT_EQ(runTool(path("src"), "zip", args).exitCode, 0);
        return path(name);
    }
    QString sevenZip(const QString& name, const QStringList& extra)
    {
        // 7z with -tzip writes zip format, so the stub reads a third writer's zip.
        QStringList args{"a", "-tzip"};
        args << extra << path(name) << ".";
        EXPECT_EQ(runTool(path("src"), "7z", args).exitCode, 0);
        return path(name);
    }
    // An archive of src/ by the program's own creation code.
    QString ourZip(const QString& name, const QByteArray& password = {})
    {
        ZipAddRequest r;
        r.archive = path(name);
        r.rootDir = path("src");
        // a.txt and the sub tree, saved with their paths and recursed, so this archive holds the
        // same three files as the system zip's.
        r.sources = {{"a.txt", false}, {"sub", true}};
        r.savePaths = true;
        r.recurse = true;
        r.password = password;
        const ZipAddReport rep = addToZip(r);
        // Any error text from addToZip fails the test.
        EXPECT_TRUE(rep.error.isEmpty()) << rep.error.toStdString();
        return path(name);
    }
    QString sfx(const QString& zip, const SfxOptions& o, const QString& stub = QStringLiteral(ZX_SFX_STUB))
    {
        QString made, error;
        // makeSfx returns 0 on success and fills made with the self-extractor's path. On failure
        // its error text is printed, and an empty path is returned.
        EXPECT_EQ(makeSfx(zip, stub, o, &made, &error), 0) << error.toStdString();
        return made;
    }

    // Runs a self-extractor as `env -i` would: no variables but those given,
    // an empty library path, input from a pipe.
    StubRun run(const QString& exe, const QStringList& args, const QByteArray& input = {},
                const QStringList& env = {QStringLiteral("PATH=/usr/bin:/bin")})
    {
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        // env -i starts from an empty environment. LD_LIBRARY_PATH is set empty and HOME points to
        // tmp/home, which is where "~/" defaults resolve. The caller's variables come after these.
        QStringList a{"-i", "LD_LIBRARY_PATH=", "HOME=" + path("home")};
        a << env << exe << args;
        p.start("/usr/bin/env", a);
        p.waitForStarted();
        p.write(input);
        // Closing the write channel gives the stub end of input after the given answers. The
        // "input ends" cases depend on this.
        p.closeWriteChannel();
        // A stub that hangs is killed after 60 s, and the result then reports code -1.
        if (!p.waitForFinished(60000))
            p.kill();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
    }

    void expectTree(const QString& dir)
    {
        EXPECT_EQ(readFile(dir + "/a.txt"), "alpha\n");
        EXPECT_EQ(readFile(dir + "/sub/b.txt"), readFile(path("src/sub/b.txt")));
        EXPECT_EQ(readFile(dir + "/sub/deeper/c.sh"), "#!/bin/sh\necho c\n");
    }
    bool leftovers(const QString& dir)
    {
        // Any name starting with .zx-sfx- left anywhere under dir counts as a leftover.
        return !runTool(dir, "find", {".", "-name", ".zx-sfx-*"}).output.trimmed().isEmpty();
    }
};

QString lddOf(const QString& file)
{
    // Run from the temporary directory; only ldd's text output is used.
    return runTool(QDir::tempPath(), "ldd", {file}).output;
}

// ---- The program itself ----------------------------------------------------

TEST_F(SfxStub, StubNeedsNoSharedLibraryAndIsSmall)
{
    const QString ldd = lddOf(ZX_SFX_STUB);
    SCOPED_TRACE(ldd.toStdString());
    // None of these library names may appear in ldd's output for the stub.
    for (const char* lib : {"Qt", "libzip", "libarchive", "libz.", "nettle", "libstdc++"})
        EXPECT_FALSE(ldd.contains(lib)) << lib;
    EXPECT_TRUE(ldd.contains("not a dynamic executable") || ldd.contains("statically linked"));
    // The stub must be at most 2 MiB.
    EXPECT_LE(QFileInfo(ZX_SFX_STUB).size(), 2 * 1024 * 1024);
}

// Archives of every writer the stub meets extract in an empty environment,
// and the self-extractor stays an archive that unzip reads.
TEST_F(SfxStub, ExtractsEveryKindOfArchiveWithoutQt)
{
    struct Case {
        const char* what;
        std::function<QString()> make;
    };
    const std::vector<Case> cases{
        {"deflated by zip", [&] { return systemZip("deflated.zip"); }},
        {"stored by zip", [&] { return systemZip("stored.zip", {"-0"}); }},
        {"zip64 by zip", [&] { return systemZip("z64.zip", {"-fz"}); }},
        {"our own", [&] { return ourZip("ours.zip"); }},
        {"7z", [&] { return sevenZip("seven.zip", {}); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's archive is wrapped with default options.
        const QString exe = sfx(c.make(), SfxOptions());
        ASSERT_FALSE(exe.isEmpty());
        // unzip -t on the self-extractor itself checks that it is still a readable zip.
        const auto t = runTool(tmp.path(), "unzip", {"-t", exe});
        EXPECT_EQ(t.exitCode, 0) << t.output.toStdString();
        // Each case extracts into its own directory, out1 to out5.
        const QString out = path("out" + QString::number(++n));
        // -y answers every question with its default, and -d names the target.
        const StubRun r = run(exe, {"-y", "-d", out});
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        // Three files: a.txt, sub/b.txt and sub/deeper/c.sh.
        EXPECT_TRUE(r.out.contains("3 files were extracted")) << r.out.toStdString();
        expectTree(out);
        EXPECT_TRUE(QFileInfo(out + "/sub/deeper/c.sh").isExecutable());
        // The stored time is kept (DOS times have two-second steps).
        EXPECT_LE(std::abs(QFileInfo(out + "/sub/b.txt").lastModified().secsTo(
                      QFileInfo(path("src/sub/b.txt")).lastModified())),
                  2);
        // No temporary .zx-sfx- files may remain after a good extraction.
        EXPECT_FALSE(leftovers(out));
    }
}

TEST_F(SfxStub, DefaultDirectoryIsBesideTheProgramOrInHome)
{
    SfxOptions o;
    o.defaultDir = "unpacked";
    // A relative default directory is placed beside the program, which lies in tmp here, so the
    // files land in tmp/unpacked.
    const QString exe = sfx(systemZip("rel.zip"), o);
    EXPECT_EQ(run(exe, {"-y"}).code, 0);
    expectTree(path("unpacked"));

    // The first self-extractor is removed before another is made from the same rel.zip.
    QFile::remove(exe);
    o.defaultDir = "~/from-home";
    const QString home = sfx(path("rel.zip"), o);
    EXPECT_EQ(run(home, {"-y"}).code, 0);
    // "~/" resolves against HOME, which run sets to tmp/home.
    expectTree(path("home/from-home"));
}

// ---- Passwords -------------------------------------------------------------

TEST_F(SfxStub, PasswordArchivesAskAndRefuseWrongPasswords)
{
    struct Case {
        const char* what;
        std::function<QString()> make;
    };
    const std::vector<Case> cases{
        {"traditional by zip", [&] { return systemZip("trad.zip", {"-P", "secret"}); }},
        {"AES-256 by our creation", [&] { return ourZip("aes256.zip", "secret"); }},
        {"AES-128 by 7z", [&] { return sevenZip("aes128.zip", {"-mem=AES128", "-psecret"}); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString exe = sfx(c.make(), SfxOptions());
        const QString out = path("pw" + QString::number(++n));

        // Three wrong answers: said so, and nothing written, not even the directory.
        StubRun r = run(exe, {"-y", "-d", out}, "nope\nsecreT\nsecret \n");
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.contains("Wrong password: nothing was extracted.")) << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        // One wrong answer, then input ends.
        r = run(exe, {"-y", "-d", out}, "nope\n");
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.contains("Wrong password")) << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        // A wrong one, then the right one.
        r = run(exe, {"-y", "-d", out}, "nope\nsecret\n");
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Wrong password. Please try again.")) << r.out.toStdString();
        expectTree(out);
    }
}

// ---- Questions in a terminal -------------------------------------------------

TEST_F(SfxStub, OverwriteModesAndAnswers)
{
    // Each "name=content" item becomes one stored entry, so a, b and c each get new text.
    ASSERT_TRUE(makeRawZip(path("abc.zip"), {"a.txt=new a", "b.txt=new b", "c.txt=new c"}));
    struct Case {
        const char* what;
        SfxOptions::Overwrite mode;
        QStringList args;
        QByteArray answers;
        QByteArray a, b, c;   // the files afterwards
    };
    // Answers per file in archive order: y overwrites a, n keeps b, and a means yes to all, so c
    // is overwritten. l keeps everything, as does -y in Confirm mode. Uppercase A overwrites all.
    // After "yes" for a, input ends and the rest are kept.
    const std::vector<Case> cases{
        {"always", SfxOptions::Always, {}, "", "new a", "new b", "new c"},
        {"never", SfxOptions::Never, {}, "", "old", "old", "old"},
        {"ask, but -y asks nothing", SfxOptions::Confirm, {"-y"}, "", "old", "old", "old"},
        {"ask: yes, no, yes to all", SfxOptions::Confirm, {}, "y\nn\na\n", "new a", "old", "new c"},
        {"ask: no to all", SfxOptions::Confirm, {}, "l\n", "old", "old", "old"},
        {"ask: yes to all", SfxOptions::Confirm, {}, "A\n", "new a", "new b", "new c"},
        {"ask: input ends", SfxOptions::Confirm, {}, "yes\n", "new a", "old", "old"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = "ow" + QString::number(++n);
        SfxOptions o;
        o.autoRun = true;   // straight to the files
        o.overwrite = c.mode;
        o.defaultDir = dir;
        // Removes the self-extractor of the previous case, made from the same abc.zip.
        QFile::remove(path("abc"));
        const QString exe = sfx(path("abc.zip"), o);
        // The old files are written after the self-extractor is made, so every case starts from
        // three files reading "old".
        for (const char* f : {"a.txt", "b.txt", "c.txt"})
            writeFile(path(dir + "/" + f), "old");
        const StubRun r = run(exe, c.args, c.answers);
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_EQ(readFile(path(dir + "/a.txt")), c.a) << r.out.toStdString();
        EXPECT_EQ(readFile(path(dir + "/b.txt")), c.b);
        EXPECT_EQ(readFile(path(dir + "/c.txt")), c.c);
        EXPECT_FALSE(leftovers(path(dir)));
    }
}

// The start questions, answered in order: the start message, the directory,
// the overwrite mode, the files, the command.
TEST_F(SfxStub, StartQuestionsInATerminal)
{
    SfxOptions o;
    o.caption = "Tool Installer";
    // With this message the stub first asks whether to go on; an "n" answer stops it before
    // anything is written.
    o.message = QString(QChar(2)) + "Install the tool?";
    o.defaultDir = "default-target";
    o.askFiles = true;
    o.askCmdLine = true;
    o.commandLine = "touch ran";
    const QString exe = sfx(systemZip("q.zip"), o);

    // No at the start message: nothing at all.
    StubRun r = run(exe, {}, "n\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("Tool Installer")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Install the tool?"));
    EXPECT_FALSE(QFileInfo::exists(path("default-target")));

    // Yes; another directory; Always Overwrite; only sub/b.txt (its number in
    // the list); run the command: no.
    writeFile(path("chosen/sub/b.txt"), "old");
    // A first run answers the start question, the directory and overwrite choice 2, then input
    // ends at the file list. Its output only serves to find b.txt's number.
    r = run(exe, {}, "y\n" + path("chosen").toUtf8() + "\n2\n");
    // The file list is numbered in archive order: find b.txt's number.
    const QStringList lines = r.out.split('\n');
    QString number;
    for (const QString& l : lines)
        if (l.trimmed().endsWith(") sub/b.txt"))
            number = l.trimmed().section(')', 0, 0);
    ASSERT_FALSE(number.isEmpty()) << r.out.toStdString();
    // The full run chooses only that number and answers n to the command, so ran is never created.
    r = run(exe, {}, "y\n" + path("chosen").toUtf8() + "\n2\n" + number.toUtf8() + "\nn\n");
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("1 file was extracted")) << r.out.toStdString();
    EXPECT_EQ(readFile(path("chosen/sub/b.txt")), readFile(path("src/sub/b.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("chosen/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("chosen/ran")));

    // Enter everywhere: the defaults, all files, and the command runs.
    r = run(exe, {}, "\n\n\n\n\n");
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    expectTree(path("default-target"));
    EXPECT_TRUE(QFileInfo::exists(path("default-target/ran")));
}

// Which questions the stored options bring.
TEST_F(SfxStub, StoredOptionsChooseTheQuestions)
{
    struct Case {
        bool autoRun, hideOverwriteBox, askFiles, askCmdLine;
        QStringList asked;
    };
    // The question texts whose presence in the output each case checks.
    const QStringList all{"Extract to:", "Default Overwrite Action", "Files to extract:", "Run afterwards:"};
    const std::vector<Case> cases{
        {false, false, false, false, {"Extract to:", "Default Overwrite Action"}},
        {false, true, false, false, {"Extract to:"}},
        {false, true, true, true, {"Extract to:", "Files to extract:", "Run afterwards:"}},
        {true, false, true, true, {}},
    };
    systemZip("opts.zip");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        SfxOptions o;
        o.autoRun = c.autoRun;
        o.hideOverwriteBox = c.hideOverwriteBox;
        o.askFiles = c.askFiles;
        o.askCmdLine = c.askCmdLine;
        o.commandLine = "true";
        o.defaultDir = "opts" + QString::number(++n);
        QFile::remove(path("opts"));
        // Six Enters cover the most questions any case can ask. With autoRun, none of the four is
        // shown.
        const StubRun r = run(sfx(path("opts.zip"), o), {}, "\n\n\n\n\n\n");
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        for (const QString& q : all)
            EXPECT_EQ(r.out.contains(q), c.asked.contains(q)) << q.toStdString() << "\n" << r.out.toStdString();
        expectTree(path(o.defaultDir));
    }
}

// The command line runs in the target directory after a clean extraction,
// with "><" standing for the directory however the command quotes it.
TEST_F(SfxStub, CommandAfterExtraction)
{
    SfxOptions o;
    // printf prints each argument on its own line: >< unquoted, then in double quotes, then in
    // single quotes. pwd then appends one more line, so where.txt must hold the odd path four
    // times.
    o.commandLine = "printf '%s\\n' >< \"><\" '><' > where.txt; pwd >> where.txt";
    o.noSuccessMsg = true;
    const QString exe = sfx(systemZip("cmd.zip"), o);
    // The path holds a quote, double quotes, $HOME and backticks, so any wrong quoting or shell
    // expansion would change the written path.
    const QString odd = path("it's a \"dir\" $HOME `x`");
    const StubRun r = run(exe, {"-y", "-d", odd});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("extracted")) << "no success message";
    EXPECT_EQ(readFile(odd + "/where.txt"), QString(odd + "\n" + odd + "\n" + odd + "\n" + odd + "\n").toUtf8());

    // Not after a damaged entry.
    QFile::remove(exe);
    o.commandLine = "touch ran";
    const QString bad = sfx(path("cmd.zip"), o);
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray all = f.readAll();
    // Inside b.txt's data: its local header ends with the name and about 28
    // bytes of extra fields.
    const qsizetype name = all.indexOf("sub/b.txt", all.indexOf("ZXSFX1"));
    ASSERT_GT(name, 0);
    // Name length 9, plus about 28 bytes of extra fields, plus 500 lands inside b.txt's compressed
    // data, where four bytes are overwritten.
    f.seek(name + 9 + 28 + 500);
    f.write("XXXX");
    f.close();
    const StubRun d = run(bad, {"-y", "-d", path("damaged")});
    EXPECT_EQ(d.code, 1);
    // The other two files, a.txt and c.sh, are still extracted. Exit code 1 marks the problem, and
    // it stops the command.
    EXPECT_TRUE(d.out.contains("2 files were extracted")) << "problems are shown despite no success message";
    EXPECT_TRUE(d.out.contains("Damaged, not extracted:")) << d.out.toStdString();
    EXPECT_TRUE(d.out.contains("sub/b.txt")) << d.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("damaged/sub/b.txt")));
    EXPECT_EQ(readFile(path("damaged/a.txt")), "alpha\n");
    EXPECT_FALSE(QFileInfo::exists(path("damaged/ran")));
    EXPECT_FALSE(leftovers(path("damaged")));
}

TEST_F(SfxStub, HostileNamesAndLinksAreRefused)
{
    // Items starting with @ are symbolic links (name=target), and "sub/" is a directory. tolink
    // points at sub, and tolink/through.txt tries to write through that link.
    ASSERT_TRUE(makeRawZip(path("hostile.zip"), {"../climb.txt=x", "/tmp/zx-sfx-absolute.txt=x", "a/../../climb2.txt=x",
                                                 "dir\\..\\..\\climb3.txt=x", "ok.txt=fine", "@out=../../outside",
                                                 "@inside=ok.txt", "@tolink=sub", "sub/", "tolink/through.txt=x"}));
    // Removes any copy left from an earlier run, so the check below means this run wrote nothing
    // there.
    QFile::remove("/tmp/zx-sfx-absolute.txt");
    const QString exe = sfx(path("hostile.zip"), SfxOptions());
    const StubRun r = run(exe, {"-y", "-d", path("t/target")});
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Refused (the name or link leads out of the target directory):")) << r.out.toStdString();
    for (const char* name : {"../climb.txt", "/tmp/zx-sfx-absolute.txt", "a/../../climb2.txt", "out"})
        EXPECT_TRUE(r.out.contains(name)) << name;
    EXPECT_FALSE(QFileInfo::exists(path("t/climb.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("climb2.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("climb3.txt")));
    EXPECT_FALSE(QFileInfo::exists("/tmp/zx-sfx-absolute.txt"));
    // out would point two levels above the target, so no link may be made.
    EXPECT_FALSE(QFileInfo(path("t/target/out")).isSymLink());
    EXPECT_EQ(readFile(path("t/target/ok.txt")), "fine");
    // inside points at a file within the target, so it is kept.
    EXPECT_EQ(QFileInfo(path("t/target/inside")).symLinkTarget(), path("t/target/ok.txt"));
    // Nothing went through the link to sub.
    EXPECT_FALSE(QFileInfo::exists(path("t/target/sub/through.txt")));
}

// ---- Without a terminal --------------------------------------------------------

// A stand-in dialog program: logs its arguments and answers from a list
// ("exit code|output" per call).
void writeFakeTool(const QString& file)
{
    // Each call increments the count file and logs a "== n name" header followed by one argument
    // per line. It then answers with line n of the answers file, as an exit code and output split
    // at the first '|'. No line for this call means exit 1.
    writeFile(file, R"SH(#!/bin/sh
PATH=/usr/bin:/bin
n=$(cat "$FAKE/count" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$FAKE/count"
{ echo "== $n $(basename "$0")"; for a in "$@"; do printf '%s\n' "$a"; done; } >> "$FAKE/log"
line=$(sed -n "${n}p" "$FAKE/answers")
[ -z "$line" ] && exit 1
code=${line%%|*}; out=${line#*|}
# A progress window reads to the end, or (answer 1) is cancelled at the first step past 0.
case " $* " in *" --progress "*|*" --gauge "*)
  if [ "$code" = 0 ]; then cat >> "$FAKE/progress"
  else while read -r p; do echo "$p" >> "$FAKE/progress"; [ "$p" -ge 1 ] && exit 1; done; fi ;;
esac
[ -n "$out" ] && printf '%s\n' "$out"
exit $code
)SH");
    // Owner-only permissions with execute, so PATH lookups can run the script.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The calls in the log, each as its argument list.
QList<QStringList> fakeCalls(const QString& log)
{
    // Each "== " header starts a new argument list. Lines before the first header are ignored.
    QList<QStringList> calls;
    for (const QString& line : QString::fromUtf8(readFile(log)).split('\n')) {
        if (line.startsWith("== "))
            calls << QStringList();
        else if (!calls.isEmpty())
            calls.last() << line;
    }
    return calls;
}

TEST_F(SfxStub, DialogProgramsAskWithoutATerminal)
{
    struct Case {
        const char* tool;
        // The argument that marks each call: start question, directory,
        // overwrite mode, password (wrong), its warning, password, progress
        // (but kdialog's), result.
        QStringList marks;
    };
    // kdialog has no progress mark, so its calls use seven of the eight answers, and its last call
    // is the result.
    const std::vector<Case> cases{
        {"zenity",
         {"--question", "--entry", "--radiolist", "--hide-text", "--warning", "--hide-text", "--progress", "--info"}},
        {"yad", {"--image=dialog-question", "--entry", "--radiolist", "--hide-text", "--image=dialog-warning",
                 "--hide-text", "--progress", "--image=dialog-information"}},
        {"kdialog", {"--yesno", "--inputbox", "--radiolist", "--password", "--sorry", "--password", "--msgbox"}},
        {"Xdialog",
         {"--yesno", "--inputbox", "--radiolist", "--password", "--msgbox", "--password", "--gauge", "--msgbox"}},
    };
    const QString zip = ourZip("dlg.zip", "secret");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const QString fake = path(QString("fake-") + c.tool);
        QDir().mkpath(fake + "/bin");
        writeFakeTool(fake + "/bin/" + c.tool);
        const QString target = fake + "/chosen dir";
        writeFile(target + "/a.txt", "old");
        // Answers in order: yes to start, the target directory, radiolist choice 1, the wrong
        // password, OK to the warning, the right password, the progress window read to its end,
        // and OK to the result.
        writeFile(fake + "/answers", "0|\n0|" + target.toUtf8() + "\n0|1\n0|wrong\n0|\n0|secret\n0|\n0|\n");
        SfxOptions o;
        o.caption = "Dialog Caption";
        o.message = QString(QChar(2)) + "Go on?";
        QFile::remove(path("dlg"));
        const QString exe = sfx(zip, o);
        // PATH holds only the fake tool. display() provides a socket that listens, so the stub
        // treats the display as answering.
        const StubRun r = run(exe, {}, {}, {"PATH=" + fake + "/bin", display(), "FAKE=" + fake});
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        expectTree(target);   // a.txt replaced: "Always Overwrite" was chosen
        const QList<QStringList> calls = fakeCalls(fake + "/log");
        ASSERT_EQ(calls.size(), c.marks.size()) << readFile(fake + "/log").toStdString();
        for (int i = 0; i < calls.size(); ++i) {
            EXPECT_TRUE(calls[i].contains(c.marks[i])) << i << ": " << calls[i].join(' ').toStdString();
            EXPECT_TRUE(calls[i].contains("Dialog Caption") || calls[i].contains("--title=Dialog Caption")) << i;
        }
        EXPECT_TRUE(calls[0].join(' ').contains("Go on?"));
        // The directory question offers the self-extractor's own folder, tmp, as the default.
        EXPECT_TRUE(calls[1].join(' ').contains(path("dlg").section('/', 0, -2))) << "the default directory is offered";
        EXPECT_TRUE(calls.last().join(' ').contains("3 files were extracted"));
        if (c.marks.contains("--progress") || c.marks.contains("--gauge")) {
            // The progress values written to the fake window end with 100.
            EXPECT_TRUE(readFile(fake + "/progress").endsWith("\n100\n")) << readFile(fake + "/progress").toStdString();
        }
    }
}

// The file list, the command question and the overwrite question through a
// dialog program.
TEST_F(SfxStub, DialogProgramFileListAndOverwriteQuestion)
{
    ASSERT_TRUE(makeRawZip(path("abc.zip"), {"a.txt=new a", "b.txt=new b", "c.txt=new c"}));
    const QString fake = path("fake");
    QDir().mkpath(fake + "/bin");
    writeFakeTool(fake + "/bin/zenity");
    const QString target = path("picked");
    for (const char* f : {"a.txt", "b.txt", "c.txt"})
        writeFile(target + "/" + f, "old");
    // Directory; Ask User; a.txt and c.txt; no command; a.txt: Yes to All; progress; result.
    writeFile(fake + "/answers", "0|" + target.toUtf8() + "\n0|0\n0|0 2\n1|\n0|1\n0|\n0|\n");
    SfxOptions o;
    o.askFiles = true;
    o.askCmdLine = true;
    o.commandLine = "touch ran";
    const QString exe = sfx(path("abc.zip"), o);
    const StubRun r = run(exe, {}, {}, {"PATH=" + fake + "/bin", display(), "FAKE=" + fake});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_EQ(readFile(target + "/a.txt"), "new a");
    EXPECT_EQ(readFile(target + "/b.txt"), "old");
    EXPECT_EQ(readFile(target + "/c.txt"), "new c");
    EXPECT_FALSE(QFileInfo::exists(target + "/ran"));
    const QList<QStringList> calls = fakeCalls(fake + "/log");
    ASSERT_EQ(calls.size(), 7) << readFile(fake + "/log").toStdString();
    EXPECT_TRUE(calls[2].contains("--checklist"));
    EXPECT_TRUE(calls[2].contains("b.txt"));
    EXPECT_TRUE(calls[3].contains("--text=Run afterwards: touch ran"));
    EXPECT_TRUE(calls[4].contains("--text=a.txt already exists.  Overwrite it?")) << calls[4].join(' ').toStdString();
    EXPECT_TRUE(calls[4].contains("Yes to All"));
    EXPECT_TRUE(calls[6].join(' ').contains("2 files were extracted"));
}

// Cancelling the progress window stops the extraction: the file being
// written is dropped, the rest is not written, and the result counts as a
// problem (so the command does not run).
TEST_F(SfxStub, CancelStopsTheExtraction)
{
    // 40 files of 256 KiB each, 10 MiB in all, each filled with one letter.
    for (int i = 0; i < 40; ++i)
        writeFile(path("bigsrc/f" + QString::number(i)), QByteArray(256 * 1024, char('a' + i % 26)));
    ASSERT_EQ(runTool(path("bigsrc"), "zip", {"-qr", path("big.zip"), "."}).exitCode, 0);
    // Opened with a raw descriptor, which is what ZipReader::open takes.
    const int fd = ::open(QFile::encodeName(path("big.zip")).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    zxsfx::ZipReader zip;
    std::string error;
    ASSERT_TRUE(zip.open(fd, &error)) << error;
    QDir().mkpath(path("big-out"));
    zxsfx::Job job;
    job.zip = &zip;
    job.target = QFile::encodeName(path("big-out")).toStdString();
    int calls = 0;
    job.progress = [&](uint64_t done, uint64_t total) {
        ++calls;
        // Returning false cancels. The callback says yes only while done is below half of total,
        // so the extraction stops near the middle.
        return done < total / 2;
    };
    const zxsfx::Report r = zxsfx::extractArchive(job);
    ::close(fd);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.problems());
    EXPECT_GT(calls, 1);
    const int written = int(QDir(path("big-out")).entryList(QDir::Files).size());
    // Every file left behind is counted as extracted, and each has its full 256 KiB. The file
    // being written when cancelled was removed rather than left short.
    EXPECT_EQ(written, r.extracted);
    EXPECT_GT(written, 10);
    EXPECT_LT(written, 30);
    for (const QString& f : QDir(path("big-out")).entryList(QDir::Files))
        EXPECT_EQ(QFileInfo(path("big-out/" + f)).size(), 256 * 1024) << f.toStdString();
    EXPECT_FALSE(leftovers(path("big-out")));
}

// The progress window of a dialog program: closing it is noticed.
TEST_F(SfxStub, ClosedProgressWindowIsNoticed)
{
    const QString fake = path("fake");
    QDir().mkpath(fake + "/bin");
    writeFakeTool(fake + "/bin/zenity");
    // The single answer "1|" makes the fake progress window exit at the first value of 1 or more.
    writeFile(fake + "/answers", "1|\n");
    // FAKE is set in this process's own environment, where the fake zenity started by makeToolUi
    // reads it.
    qputenv("FAKE", QFile::encodeName(fake));
    const auto ui = zxsfx::makeToolUi(QFile::encodeName(fake + "/bin/zenity").toStdString());
    // The first call, at 0, opens the window and returns true.
    EXPECT_TRUE(ui->progress("t", 0));   // opens it; it closes at the first step past 0
    bool stopped = false;
    // Up to 499 steps, 10 ms apart, with values cycling from 2 to 99 (i=1 gives 2). This gives the
    // fake time to exit and the stub time to notice it.
    for (int i = 1; i < 500 && !stopped; ++i) {
        stopped = !ui->progress("t", 1 + i % 98);
        QThread::msleep(10);
    }
    EXPECT_TRUE(stopped);
    ui->progressEnd();
    EXPECT_TRUE(fakeCalls(fake + "/log").value(0).contains("--progress"));
    // FAKE is cleared again so it does not leak into later tests in this process.
    qunsetenv("FAKE");
}

// In a terminal the stub asks there, even with a display, and the password
// is not echoed.
TEST_F(SfxStub, TerminalPasswordIsNotEchoed)
{
    const QString exe = sfx(ourZip("tty.zip", "secret"), SfxOptions());
    const QString fake = path("fake");
    QDir().mkpath(fake + "/bin");
    writeFakeTool(fake + "/bin/zenity");
    // The child runs under a pseudo-terminal, with DISPLAY :97 and a fake zenity on PATH. The
    // script waits for "Password:", types secret, then collects everything the terminal shows
    // until it goes quiet or closes.
    const char* script = R"PY(
import os, pty, sys, select
exe, out, fakebin, fake = sys.argv[1:5]
pid, fd = pty.fork()
if pid == 0:
    os.execve(exe, [exe, '-y', '-d', out], {'PATH': fakebin, 'DISPLAY': ':97', 'FAKE': fake})
buf = b''
def more():
    global buf
    r, _, _ = select.select([fd], [], [], 20)
    if not r: return False
    try: d = os.read(fd, 4096)
    except OSError: return False
    buf += d
    return bool(d)
while b'Password:' not in buf and more(): pass
os.write(fd, b'secret\n')
while more(): pass
os.waitpid(pid, 0)
sys.stdout.write(buf.decode('utf-8', 'replace'))
)PY";
    const auto t = runTool(tmp.path(), "python3",
                           {"-c", QString::fromLatin1(script), exe, path("tty-out"), fake + "/bin", fake});
    EXPECT_TRUE(t.output.contains("Password:")) << t.output.toStdString();
    // With echo off, the typed password never appears in what the terminal shows.
    EXPECT_FALSE(t.output.contains("secret")) << t.output.toStdString();
    EXPECT_TRUE(t.output.contains("3 files were extracted")) << t.output.toStdString();
    expectTree(path("tty-out"));
    // No log means the fake zenity was never called, because the terminal won over the display.
    EXPECT_FALSE(QFileInfo::exists(fake + "/log"));
}

TEST_F(SfxStub, DialogProgramCancelAndWrongPassword)
{
    const QString zip = ourZip("cancel.zip", "secret");
    const QString fake = path("fake");
    QDir().mkpath(fake + "/bin");
    writeFakeTool(fake + "/bin/zenity");
    SfxOptions o;
    o.autoRun = true;
    o.defaultDir = "cancel-target";
    const QString exe = sfx(zip, o);
    const QStringList env{"PATH=" + fake + "/bin", display(), "FAKE=" + fake};

    // The password dialog cancelled.
    writeFile(fake + "/answers", "1|\n");
    StubRun r = run(exe, {}, {}, env);
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFileInfo::exists(path("cancel-target")));

    // Three wrong passwords: two warnings, then the final one, nothing written.
    QFile::remove(fake + "/count");
    QFile::remove(fake + "/log");
    // Three passwords (a, b, c) each followed by OK to a warning. The third warning is the final
    // message, making six calls.
    writeFile(fake + "/answers", "0|a\n0|\n0|b\n0|\n0|c\n0|\n");
    r = run(exe, {}, {}, env);
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFileInfo::exists(path("cancel-target")));
    const QList<QStringList> calls = fakeCalls(fake + "/log");
    ASSERT_EQ(calls.size(), 6);
    EXPECT_TRUE(calls[5].join(' ').contains("Wrong password: nothing was extracted.")) << calls[5].join(' ').toStdString();
}

// A display that is named but does not answer (a session that ended, a
// forwarded display gone): the dialog program would fail as if cancelled, so
// nobody is asked and the archive goes to its default directory.
TEST_F(SfxStub, DisplayThatDoesNotAnswerIsNotAskedThrough)
{
    // A real X server on :97 would answer, which would defeat the test.
    if (QFileInfo::exists("/tmp/.X11-unix/X97"))
        GTEST_SKIP() << "an X server runs on :97 here";
    const QString fake = path("fake");
    QDir().mkpath(fake + "/bin");
    writeFakeTool(fake + "/bin/zenity");
    writeFakeTool(fake + "/bin/notify-send");
    SfxOptions o;
    o.defaultDir = "unseen-out";
    const QString exe = sfx(systemZip("unseen.zip"), o);
    // If any dialog were started, its Cancel would stop the run, so exit code 0 with files in the
    // default directory shows that none was.
    writeFile(fake + "/answers", "1|\n1|\n1|\n");   // every dialog would say Cancel
    // One case names an X display on :97 with no server behind it. The other names a Wayland
    // socket path that does not exist.
    for (const QStringList& env : {QStringList{"DISPLAY=:97"}, QStringList{"WAYLAND_DISPLAY=" + path("no-socket")}}) {
        QDir(path("unseen-out")).removeRecursively();
        QFile::remove(fake + "/log");
        QFile::remove(fake + "/count");
        // run puts these variables after PATH and FAKE in the stub's empty environment.
        const StubRun r = run(exe, {}, {}, QStringList{"PATH=" + fake + "/bin", "FAKE=" + fake} + env);
        EXPECT_EQ(r.code, 0) << env.join(' ').toStdString() << r.out.toStdString();
        EXPECT_EQ(readFile(path("unseen-out/sub/b.txt")), readFile(path("src/sub/b.txt")));
        const QList<QStringList> calls = fakeCalls(fake + "/log");
        for (const QStringList& c : calls)
            EXPECT_FALSE(c.contains("--question") || c.contains("--entry") || c.contains("--progress"))
                << "a dialog was started: " << c.join(' ').toStdString();
    }
}

// The checks of a display themselves: what answers and what cannot be told.
TEST(SfxDisplay, ReachableOnlyWhereSomethingListens)
{
    QTemporaryDir dir;
    const QByteArray sock = QFile::encodeName(dir.filePath("wl"));
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, sock.constData(), size_t(sock.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    const QByteArray runtime = QFile::encodeName(dir.path());
    const bool x97 = QFileInfo::exists("/tmp/.X11-unix/X97");
    // The arguments are an X display, a Wayland name and a runtime folder. An absolute socket path
    // that listens counts as reachable.
    EXPECT_TRUE(zxsfx::displayReachable(nullptr, sock.constData(), nullptr));
    EXPECT_TRUE(zxsfx::displayReachable(nullptr, "wl", runtime.constData()));   // a name in the runtime folder
    // A name with no socket in the runtime folder is not reachable, and neither is a call with no
    // display at all.
    EXPECT_FALSE(zxsfx::displayReachable(nullptr, "gone", runtime.constData()));
    EXPECT_FALSE(zxsfx::displayReachable(nullptr, nullptr, nullptr));
    EXPECT_FALSE(zxsfx::displayReachable("", "", nullptr));
    if (!x97) {
        EXPECT_FALSE(zxsfx::displayReachable(":97", nullptr, nullptr));
        EXPECT_FALSE(zxsfx::displayReachable("unix:97.0", nullptr, nullptr));
        // Even with an X display that does not answer, a listening Wayland socket is enough.
        EXPECT_TRUE(zxsfx::displayReachable(":97", "wl", runtime.constData()));   // Wayland answers
    }
    // A display on another host cannot be probed locally, so it is taken as reachable.
    EXPECT_TRUE(zxsfx::displayReachable("remotehost:10.0", nullptr, nullptr));   // cannot be checked from here
    ::close(fd);
}

TEST_F(SfxStub, WithoutDialogProgramExtractsAndNotifies)
{
    const QString fake = path("fake");
    QDir().mkpath(fake + "/bin");
    // Only notify-send is on PATH, with no dialog program, so nothing can ask questions.
    writeFakeTool(fake + "/bin/notify-send");
    SfxOptions o;
    o.caption = "Quiet One";
    o.message = QString(QChar(1)) + "Read me";
    o.defaultDir = "quiet-out";
    o.overwrite = SfxOptions::Confirm;
    writeFile(path("quiet-out/a.txt"), "old");
    const QString exe = sfx(systemZip("silent.zip"), o);
    const QStringList env{"PATH=" + fake + "/bin", display(), "FAKE=" + fake};
    // Both notify-send calls succeed.
    writeFile(fake + "/answers", "0|\n0|\n");
    StubRun r = run(exe, {}, {}, env);
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    // In Confirm mode with nobody to ask, the existing a.txt is kept.
    EXPECT_EQ(readFile(path("quiet-out/a.txt")), "old");   // nobody to ask: kept
    EXPECT_EQ(readFile(path("quiet-out/sub/b.txt")), readFile(path("src/sub/b.txt")));
    QList<QStringList> calls = fakeCalls(fake + "/log");
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_TRUE(calls.last().contains("Quiet One"));
    // The last notification carries the caption and the count; b.txt and c.sh are extracted, while
    // a.txt is kept.
    EXPECT_TRUE(calls.last().join(' ').contains("2 files were extracted")) << calls.last().join(' ').toStdString();

    // A password cannot be asked: nothing is written, and the notice says why.
    QFile::remove(fake + "/count");
    // The fake's counter and log are reset before the password archive runs.
    QFile::remove(fake + "/log");
    o.defaultDir = "quiet-pw-out";
    const QString pw = sfx(ourZip("quiet-pw.zip", "secret"), o);
    r = run(pw, {}, {}, env);
    // A password archive cannot be opened without asking, so the run exits with 1 and creates no
    // directory.
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFileInfo::exists(path("quiet-pw-out")));
    calls = fakeCalls(fake + "/log");
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_TRUE(calls.last().join(' ').contains("password")) << calls.last().join(' ').toStdString();
}

// ---- Installation --------------------------------------------------------------

TEST_F(SfxStub, InstalledStubIsFoundAndMakesSelfExtractors)
{
    const QString prefix = path("prefix");
    // Installs only the sfx component of the build into a fresh prefix.
    const auto inst = runTool(tmp.path(), ZX_CMAKE, {"--install", ZX_BUILD_DIR, "--prefix", prefix, "--component", "sfx"});
    ASSERT_EQ(inst.exitCode, 0) << inst.output.toStdString();
    const QString installed = prefix + "/lib/zarvex/zxsfx";
    ASSERT_TRUE(QFileInfo(installed).isExecutable());
    // The installed stub must not link libc.so dynamically.
    EXPECT_FALSE(lddOf(installed).contains("libc.so")) << lddOf(installed).toStdString();

    QDir().mkpath(prefix + "/bin");
    // From prefix/bin, findSfxStub must find the installed stub under prefix/lib/zarvex, returned
    // as its canonical path.
    EXPECT_EQ(findSfxStub(prefix + "/bin"), QFileInfo(installed).canonicalFilePath());
    // In the build tree: beside the program.
    const QString buildBin = QFileInfo(ZX_SFX_STUB).absolutePath();
    EXPECT_EQ(findSfxStub(buildBin), QFileInfo(ZX_SFX_STUB).canonicalFilePath());

    // The stub found this way must make a working self-extractor.
    const QString exe = sfx(systemZip("inst.zip"), SfxOptions(), findSfxStub(prefix + "/bin"));
    const StubRun r = run(exe, {"-y", "-d", path("from-installed")});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    expectTree(path("from-installed"));
}

}  // namespace

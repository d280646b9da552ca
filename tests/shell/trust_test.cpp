// Launchers the user has not trusted, against a fake desktop, in a process
// of their own (the desktop's application index is read once a process).
#include "platform/launch.h"

#include "fakedesktop.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace zx;
using namespace zx::platform;
using namespace zx::test;

namespace {
void makeExecutable(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
}  // namespace

// A launcher from a download or an archive is not run on Enter: a .desktop
// file without the execute bit (and not installed, nor marked trusted), or a
// program whose only claim is its type, comes back Untrusted and nothing
// starts; with the bit, or when the user says to run it, it runs.
TEST(Launch, UntrustedLaunchersAreNotRun)
{
    FakeDesktop desk;
    desk.addApplication(QStringLiteral("zxtest-text.desktop"), QStringLiteral("texteditor"),
                        {QStringLiteral("text/plain")});
    desk.addApplication(QStringLiteral("zxtest-wine.desktop"), QStringLiteral("wine"),
                        {QStringLiteral("application/x-ms-dos-executable")});
    writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\napplication/x-ms-dos-executable=zxtest-wine.desktop\n"
              "text/plain=zxtest-text.desktop\n");
    const QString dir = desk.root() + QStringLiteral("/Downloads");
    QDir().mkpath(dir);
    const QString evil = desk.addRecorder(QStringLiteral("evil"));
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=photo\nExec=" + evil.toUtf8() + "\n";
    const QString photo = dir + QStringLiteral("/photo.jpg.desktop");
    writeFile(photo, entry);
    const QString exe = dir + QStringLiteral("/setup.exe");
    QByteArray mz("MZ\x90\x00\x03\x00\x00\x00", 8);
    mz += QByteArray(120, '\0');
    writeFile(exe, mz);

    struct Case {
        const char* what;
        StartRequest req;
        StartResult expected;
    } cases[] = {
        {".desktop without the execute bit", {photo, {}, false, dir}, StartResult::Untrusted},
        {".desktop without the bit, with files", {photo, {QStringLiteral("x")}, false, dir}, StartResult::Untrusted},
        {"a Windows program by type", {exe, {}, false, dir}, StartResult::Untrusted},
        {"elevated, not a program", {photo, {}, true, dir}, StartResult::NoAssociation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(startFile(c.req), c.expected);
        QString error;
        if (!c.req.elevate && c.req.args.isEmpty()) {
            EXPECT_FALSE(openWithDefaultApplication(c.req.file, dir, &error));
            EXPECT_TRUE(error.contains(QStringLiteral("untrusted application launcher"))) << error.toStdString();
        }
    }
    QTest::qWait(300);
    EXPECT_EQ(desk.starts(QStringLiteral("evil")), 0);
    EXPECT_EQ(desk.starts(QStringLiteral("wine")), 0);

    // Trusted by the user: it runs.
    StartRequest yes{photo, {}, false, dir};
    yes.trusted = true;
    EXPECT_EQ(startFile(yes), StartResult::Started);
    EXPECT_TRUE(desk.waitForStart(QStringLiteral("evil")).found);
    // With the execute bit: it runs.
    makeExecutable(photo);
    EXPECT_EQ(startFile({photo, {}, false, dir}), StartResult::Started);
    EXPECT_TRUE(desk.waitForStart(QStringLiteral("evil")).found);
    // Opened as text instead.
    EXPECT_EQ(openAsText(photo, dir), StartResult::Started);
    EXPECT_EQ(desk.waitForStart(QStringLiteral("texteditor")).args, QStringList{photo});
}

// Parameters given for a file with the execute bit that is no program (every
// file on a vfat stick has the bit) are not dropped without a word.
TEST(Launch, ParametersForAFileThatIsNoProgram)
{
    FakeDesktop desk;
    desk.addApplication(QStringLiteral("zxtest-text.desktop"), QStringLiteral("texteditor"),
                        {QStringLiteral("text/plain")});
    desk.setDefault(QStringLiteral("text/plain"), QStringLiteral("zxtest-text.desktop"));
    const QString text = desk.root() + QStringLiteral("/readme.txt");
    writeFile(text, "just text\n");
    makeExecutable(text);
    EXPECT_EQ(startFile({text, {QStringLiteral("-v")}, false, desk.root()}), StartResult::NotAProgram);
    QTest::qWait(200);
    EXPECT_EQ(desk.starts(QStringLiteral("texteditor")), 0);
    EXPECT_EQ(startFile({text, {}, false, desk.root()}), StartResult::Started);
    EXPECT_EQ(desk.waitForStart(QStringLiteral("texteditor")).args, QStringList{text});
}


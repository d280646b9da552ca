// The encryption commands as the user meets them: login, accounts, Logout,
// Change password, the forget timer, and Encrypt / Decrypt on a tree, with
// the user's answers scripted; the real login dialog driven with key clicks.
#include "encrypt/accounts.h"
#include "encrypt/encryptcommands.h"
#include "encrypt/encryptingform.h"
#include "encrypt/getpasswordform.h"
#include "app/qtuserinterface.h"
#include "platform/trash.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSet>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zx::encrypt;
using zx::test::readFile;
using zx::test::ScriptedUserInterface;
using zx::test::writeFile;

namespace {

// Maps each file's path, relative to root, to its bytes, going into subfolders and taking hidden
// files; folders are not entries, so an empty folder does not show up.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out.insert(QDir(root).relativeFilePath(p), readFile(p));
    }
    return out;
}

// Builds n bytes from a 32-bit state started from seed, taking the state's top byte after each
// step; the same n and seed always give the same bytes, so decrypted files can be compared with
// the originals.
QByteArray pattern(qsizetype n, int seed)
{
    QByteArray b(n, '\0');
    quint32 x = quint32(seed) * 2654435761u + 7;
    for (char& c : b) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return b;
}

// A scripted login: the next password dialog gets these texts and "&Ok".
void answerLogin(ScriptedUserInterface& ui, const QString& user, const QString& password,
                 QString* title = nullptr, QString* prefilledUser = nullptr)
{
    // Queues one answer for the next "password" question. It optionally records the dialog title
    // and the user name shown in field 0, fills field 0 with the user and field 1 with the
    // password, and picks button 0. Queued answers are used in order, one per question.
    ui.expectAsk(QStringLiteral("password"), [=](zx::Question& q) {
        if (title)
            *title = q.title;
        if (prefilledUser)
            *prefilledUser = q.fields.value(0).value;
        q.fields[0].value = user;
        q.fields[1].value = password;
        return 0;
    });
}

// The second asking of a new password gets this text.
void answerAgain(ScriptedUserInterface& ui, const QString& password)
{
    // Fills the one field of the "type it again" question and picks button 0; 1 would be Cancel.
    ui.expectAsk(QStringLiteral("passwordagain"), [=](zx::Question& q) {
        q.fields[0].value = password;
        return 0;
    });
}

void makeAccount(const QString& user, const QString& password)
{
    // Stores the password form that a login writes itself, so readINIfile compares it with
    // cryptstring(password, true); a failing ASSERT here leaves only this helper.
    ASSERT_TRUE(writeINIfile(user, cryptstring(password, true)));
}

// Members are built in the order declared, so ui and window exist before cmd receives them; the
// temporary folder is removed when the session ends.
struct Session {
    ScriptedUserInterface ui;
    QWidget window;
    EncryptionCommands cmd{ui, &window};
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
};

}  // namespace

TEST(EncryptLogin, FirstUseSetsThePasswordAndLogsIn)
{
    Session s;
    writeFile(s.file(QStringLiteral("a.txt")), "hello");
    ASSERT_FALSE(QFileInfo::exists(accountsFilePath()));
    QString title;
    // The name is trimmed to "alice", and the repeated "pass " matches "pass" once trimmed.
    answerLogin(s.ui, QStringLiteral("  alice "), QStringLiteral("pass"), &title);
    answerAgain(s.ui, QStringLiteral("pass "));
    // With nobody logged in, encrypting first asks for a login; with no account file yet, the
    // dialog becomes the set-password one.
    s.cmd.encrypt({s.file(QStringLiteral("a.txt"))}, false);

    EXPECT_EQ(title, QStringLiteral("Set password"));
    EXPECT_EQ(s.ui.messages(), QStringList{QStringLiteral("A new password has been set")});
    EXPECT_TRUE(s.cmd.loggedIn());
    EXPECT_EQ(s.cmd.currentUserName(), QStringLiteral("alice"));
    EXPECT_EQ(s.cmd.lastUserName(), QStringLiteral("alice"));
    EXPECT_EQ(readINIfile(QStringLiteral("ALICE")), cryptstring(QStringLiteral("pass"), true));
    // The account file has no read bits for group or others.
    EXPECT_EQ(QFileInfo(accountsFilePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // With the second argument false, the file keeps its name and gains ".scrp"; the plain file is
    // gone.
    EXPECT_TRUE(QFileInfo::exists(s.file(QStringLiteral("a.txt.scrp"))));
    EXPECT_FALSE(QFileInfo::exists(s.file(QStringLiteral("a.txt"))));
}

// Each faulty entry shows its message and the dialog comes back; a password
// of exactly four characters is taken.
TEST(EncryptLogin, ChecksKeepTheDialogOpen)
{
    Session s;
    struct C { const char *user, *password, *message; };
    // Spaces are trimmed before the length check, so " abc  " counts as three characters and is
    // refused.
    const C faulty[] = {
        {"", "secret", "You must enter a user name."},
        {"   ", "secret", "You must enter a user name."},
        {"bob", "", "You must enter a password."},
        {"bob", "   ", "You must enter a password."},
        {"bob", "abc", "Password must be at least 4 characters long."},
        {"bob", " abc  ", "Password must be at least 4 characters long."},
    };
    // One queued answer per faulty entry: after each message the dialog is asked again and takes
    // the next answer.
    for (const C& c : faulty)
        answerLogin(s.ui, QString::fromUtf8(c.user), QString::fromUtf8(c.password));
    // Exactly four characters is the shortest password accepted.
    answerLogin(s.ui, QStringLiteral("bob"), QStringLiteral("abcd"));
    answerAgain(s.ui, QStringLiteral("abcd"));
    EXPECT_TRUE(s.cmd.GetEncryptPassword(false));

    QStringList expected;
    for (const C& c : faulty)
        expected << QString::fromUtf8(c.message);
    expected << QStringLiteral("A new password has been set");
    EXPECT_EQ(s.ui.messages(), expected);
    // Every queued answer was used, so the dialog came back once after each faulty entry.
    EXPECT_EQ(s.ui.pendingAnswers(), 0);
}

TEST(EncryptLogin, WrongPasswordLogsNobodyInAndTheCommandDoesNothing)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    writeFile(s.file(QStringLiteral("a.txt")), "hello");
    QString title;
    // "Alice" matches the stored "alice" without regard to case, but the password does not, so the
    // login fails.
    answerLogin(s.ui, QStringLiteral("Alice"), QStringLiteral("pass2"), &title);
    s.cmd.encrypt({s.file(QStringLiteral("a.txt"))}, false);

    // With an account file present, the dialog keeps its ordinary title.
    EXPECT_EQ(title, QStringLiteral("Password Dialog"));
    EXPECT_EQ(s.ui.messages(), QStringList{QStringLiteral("Password Incorrect")});
    EXPECT_FALSE(s.cmd.loggedIn());
    // The refused login leaves the file unencrypted.
    EXPECT_EQ(readFile(s.file(QStringLiteral("a.txt"))), QByteArray("hello"));
    // The name typed is remembered even so.
    EXPECT_EQ(s.cmd.lastUserName(), QStringLiteral("Alice"));
}

TEST(EncryptLogin, UnknownUserIsOfferedANewAccount)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    s.cmd.setLastUserName(QStringLiteral("alice"));
    const QByteArray iniBefore = readFile(accountsFilePath());

    // No: nothing changes.
    answerLogin(s.ui, QStringLiteral("carol"), QStringLiteral("pass3"));
    // No to the new-account question ends the login with nothing written.
    s.ui.expectConfirm(false);
    EXPECT_FALSE(s.cmd.GetEncryptPassword(false));
    // The log holds the login question, then the confirmation.
    ASSERT_EQ(s.ui.log().size(), 2);
    EXPECT_EQ(s.ui.log().at(1).kind, zx::test::Shown::Confirm);
    // The scripted interface sees "\r" line breaks; the Qt interface shows them as "\n", as
    // UnknownUserInTheRealDialogs checks.
    EXPECT_EQ(s.ui.log().at(1).text, QStringLiteral("User name is unknown.\r\rDo you want to create a new account\r"
                                                    "with this user name and password?"));
    // The refused name does not replace the current or last user name.
    EXPECT_EQ(s.cmd.currentUserName(), QStringLiteral("alice"));
    EXPECT_EQ(s.cmd.lastUserName(), QStringLiteral("alice"));
    EXPECT_EQ(readFile(accountsFilePath()), iniBefore);
    EXPECT_TRUE(s.ui.messages().isEmpty());

    // Yes: the account is made and used.
    answerLogin(s.ui, QStringLiteral("carol"), QStringLiteral("pass3"));
    s.ui.expectConfirm(true);
    // After Yes, the new password is asked a second time before the account is written.
    answerAgain(s.ui, QStringLiteral("pass3"));
    EXPECT_TRUE(s.cmd.GetEncryptPassword(false));
    EXPECT_EQ(s.ui.messages(), QStringList{QStringLiteral("A new password has been set")});
    EXPECT_EQ(s.cmd.currentUserName(), QStringLiteral("carol"));
    EXPECT_EQ(readINIfile(QStringLiteral("carol")), cryptstring(QStringLiteral("pass3"), true));
    // Adding carol leaves alice's stored password as it was.
    EXPECT_EQ(readINIfile(QStringLiteral("alice")), cryptstring(QStringLiteral("pass1"), true));
}

TEST(EncryptLogin, SpacesAroundNameAndPasswordAndCaseOfTheNameDoNotMatter)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    answerLogin(s.ui, QStringLiteral("  ALICE  "), QStringLiteral("pass1 "));
    EXPECT_TRUE(s.cmd.GetEncryptPassword(false));
    EXPECT_TRUE(s.ui.messages().isEmpty());
    // The current user name keeps the case typed, with the spaces trimmed; "pass1 " matched once
    // trimmed.
    EXPECT_EQ(s.cmd.currentUserName(), QStringLiteral("ALICE"));
}

// Files encrypted under one account open only under it.
TEST(EncryptLogin, FilesBelongToTheirAccount)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    makeAccount(QStringLiteral("bob"), QStringLiteral("pass2"));
    const QString f = s.file(QStringLiteral("letter.txt"));
    writeFile(f, "dear bob");
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass1"));
    s.cmd.encrypt({f}, false);
    const QByteArray ciphertext = readFile(f + QStringLiteral(".scrp"));
    // After logging out, the next command must ask for bob's login.
    s.cmd.logout();
    answerLogin(s.ui, QStringLiteral("bob"), QStringLiteral("pass2"));
    s.cmd.decrypt({f + QStringLiteral(".scrp")});
    // Decrypting with bob's key still writes letter.txt, but not with the original text.
    EXPECT_NE(readFile(f), QByteArray("dear bob"));
    // The encrypted file goes to the trash with its bytes unchanged.
    EXPECT_EQ(readFile(zx::platform::trashFilesDir() + QStringLiteral("/letter.txt.scrp")), ciphertext);
}

TEST(EncryptLogout, NoticeThenTheNextCommandAsksAgainWithTheName)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass1"));
    ASSERT_TRUE(s.cmd.GetEncryptPassword(false));

    QString noticeText, noticeTitle;
    // logout() does not return while its notice is up, so a timer firing 300 ms in catches the
    // visible notice's text and title.
    QTimer::singleShot(300, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* n = qobject_cast<Tencryptingform*>(w); n && n->isVisible()) {
                noticeText = n->text();
                noticeTitle = n->windowTitle();
            }
    });
    QElapsedTimer t;
    t.start();
    s.cmd.logout();
    // The notice keeps logout busy for at least 750 ms.
    EXPECT_GE(t.elapsed(), 750);
    EXPECT_EQ(noticeText, QStringLiteral("Logged out"));
    EXPECT_EQ(noticeTitle, QStringLiteral("Zarvex Encrypt"));
    EXPECT_FALSE(s.cmd.loggedIn());
    // The name stays after logout, so the next login dialog shows it.
    EXPECT_EQ(s.cmd.currentUserName(), QStringLiteral("alice"));

    const QString f = s.file(QStringLiteral("x"));
    writeFile(f, "x");
    QString prefilled;
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass1"), nullptr, &prefilled);
    s.cmd.encrypt({f}, false);
    // The next command's login dialog came with the old name already filled in.
    EXPECT_EQ(prefilled, QStringLiteral("alice"));
    EXPECT_TRUE(QFileInfo::exists(f + QStringLiteral(".scrp")));
}

// A new password is asked twice: a mismatch is refused with a message and
// the dialog comes back; the account holds only a password typed twice.
TEST(EncryptLogin, ANewPasswordIsTypedTwice)
{
    Session s;
    QString title;
    answerLogin(s.ui, QStringLiteral("dave"), QStringLiteral("secret1"), &title);
    // The repeat does not match: a message is shown and the set-password dialog is asked again.
    answerAgain(s.ui, QStringLiteral("secret2"));   // a typing error
    answerLogin(s.ui, QStringLiteral("dave"), QStringLiteral("secret1"));
    // Cancel on the repeat goes back to the dialog with no message.
    s.ui.expectAsk(QStringLiteral("passwordagain"), 1);   // Cancel: back to the dialog
    answerLogin(s.ui, QStringLiteral("dave"), QStringLiteral("secret1"));
    answerAgain(s.ui, QStringLiteral("secret1"));
    EXPECT_TRUE(s.cmd.GetEncryptPassword(false));
    EXPECT_EQ(s.ui.pendingAnswers(), 0);
    EXPECT_EQ(title, QStringLiteral("Set password"));
    // Only the mismatch gave a message; the Cancel did not.
    EXPECT_EQ(s.ui.messages(),
              (QStringList{QStringLiteral("The two passwords are not the same. Type the new password again."),
                           QStringLiteral("A new password has been set")}));
    EXPECT_EQ(readINIfile(QStringLiteral("dave")), cryptstring(QStringLiteral("secret1"), true));
}

TEST(EncryptChangePassword, NewPasswordReplacesTheOld)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    // Not logged in: login first, then the question, then the set-password dialog.
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass1"));
    s.ui.expectConfirm(true);
    QString title;
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass2"), &title);
    answerAgain(s.ui, QStringLiteral("pass2"));
    s.cmd.changePassword();
    EXPECT_TRUE(s.ui.shown(QStringLiteral("Are you sure you want to Change your password?")));
    EXPECT_EQ(title, QStringLiteral("Set password"));
    EXPECT_EQ(s.ui.messages(), QStringList{QStringLiteral("A new password has been set")});
    EXPECT_TRUE(s.cmd.loggedIn());

    s.cmd.logout();
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass1"));
    // The old password is refused after the change.
    EXPECT_FALSE(s.cmd.GetEncryptPassword(false));
    EXPECT_TRUE(s.ui.shown(QStringLiteral("Password Incorrect")));
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass2"));
    EXPECT_TRUE(s.cmd.GetEncryptPassword(false));

    // Answering No keeps the login and the password.
    s.ui.expectConfirm(false);
    // No leaves the login and the stored password as they were.
    s.cmd.changePassword();
    EXPECT_TRUE(s.cmd.loggedIn());
    EXPECT_EQ(readINIfile(QStringLiteral("alice")), cryptstring(QStringLiteral("pass2"), true));
}

// A short period through the same setting the configuration dialog edits.
TEST(EncryptForgetTimer, ForgetsAfterThePeriodUnlessSwitchedOff)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    s.cmd.setForgetPassword(true, 0.005);   // 300 ms
    // The interval is the period in minutes times 60 000 ms: 0.005 × 60 000 = 300.
    EXPECT_EQ(s.cmd.forgetTimer()->interval(), 300);
    // The timer runs as soon as forgetting is switched on, before anyone logs in.
    EXPECT_TRUE(s.cmd.forgetTimer()->isActive());
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass1"));
    ASSERT_TRUE(s.cmd.GetEncryptPassword(false));
    // Waits up to 3 s for the forget; forgetting shows no message.
    EXPECT_TRUE(zx::test::waitUntil([&] { return !s.cmd.loggedIn(); }, 3000));
    EXPECT_TRUE(s.ui.messages().isEmpty());

    s.cmd.setForgetPassword(false, 0.005);
    // Switching forgetting off stops the timer.
    EXPECT_FALSE(s.cmd.forgetTimer()->isActive());
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass1"));
    ASSERT_TRUE(s.cmd.GetEncryptPassword(false));
    // 800 ms is well past the 300 ms period, yet the login stays.
    QTest::qWait(800);
    EXPECT_TRUE(s.cmd.loggedIn());
}

// The period counts from the end of the last command.
TEST(EncryptForgetTimer, CommandRestartsThePeriod)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    // 1.5 / 60 minutes × 60 000 ms = 1500 ms.
    s.cmd.setForgetPassword(true, 1.5 / 60.0);   // 1.5 s
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass1"));
    ASSERT_TRUE(s.cmd.GetEncryptPassword(false));
    // Waits 1 s of the period, then a command restarts it when it ends.
    QTest::qWait(1000);
    writeFile(s.file(QStringLiteral("f")), "f");
    s.cmd.encrypt({s.file(QStringLiteral("f"))}, false);
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    QTest::qWait(900);   // 1.9 s after the start: the first period is over
    // The restarted period ends 1.5 s after encrypt returned; the check runs only while under 1.4
    // s has passed, so a slow run skips it instead of failing.
    if (sinceEnd.elapsed() < 1400)
        EXPECT_TRUE(s.cmd.loggedIn());
    // The restarted period still ends in a forget.
    EXPECT_TRUE(zx::test::waitUntil([&] { return !s.cmd.loggedIn(); }, 3000));
}

// Encrypt with names too, then Decrypt, on a tree; the window keeps running
// its events while the notice is up.
TEST(EncryptCommand, TreeWithNamesTooComesBackWhole)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    const QString root = s.file(QStringLiteral("docs"));
    // The sizes are 24 << 20 = 25 165 824 bytes, 1000, 70 000, 5 for a hidden file, and 8192 × 3 +
    // 1 = 24 577, which is not a multiple of 8192.
    const QMap<QString, QByteArray> files = {
        {QStringLiteral("big.bin"), pattern(24 << 20, 1)},
        {QStringLiteral("notes.TXT"), pattern(1000, 2)},
        {QStringLiteral("img/holiday.jpeg"), pattern(70000, 3)},
        {QStringLiteral("img/.thumbs"), pattern(5, 4)},
        {QStringLiteral("deep/er/archive.tar.gz"), pattern(8192 * 3 + 1, 5)},
    };
    for (auto it = files.begin(); it != files.end(); ++it)
        ASSERT_TRUE(writeFile(root + QLatin1Char('/') + it.key(), it.value()));
    const QString loose = s.file(QStringLiteral("loose file.odt"));
    writeFile(loose, "loose");

    // Every 5 ms the ticker counts a tick and records each new text of a visible notice; ticks
    // only grow while the event loop runs during the command.
    int ticks = 0;
    QStringList noticeTexts;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* n = qobject_cast<Tencryptingform*>(w); n && n->isVisible() && !noticeTexts.contains(n->text()))
                noticeTexts << n->text();
    });
    ticker.start(5);

    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass1"));
    // True as the second argument encrypts names too, which the ".sscrp" checks below rely on.
    s.cmd.encrypt({root, loose}, true);
    const int ticksDuringEncrypt = ticks;
    // More than two ticks during encrypt shows events kept running while the notice was up.
    EXPECT_GT(ticksDuringEncrypt, 2);
    EXPECT_EQ(noticeTexts, QStringList{QStringLiteral("Encrypting data")});
    // The command is no longer busy once encrypt returns.
    EXPECT_FALSE(s.cmd.isBusy());

    // Names are hidden, so only the count and the ".sscrp" ending of every file are checked.
    const auto encrypted = snapshot(root);
    EXPECT_EQ(encrypted.size(), files.size());
    for (auto it = encrypted.begin(); it != encrypted.end(); ++it)
        EXPECT_TRUE(it.key().endsWith(QStringLiteral(".sscrp"))) << it.key().toStdString();
    // Folder names are kept: the nested folder still exists under its old name.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/deep/er")).isDir());
    EXPECT_FALSE(QFileInfo::exists(loose));

    // The loose file's new name is not known beforehand, so it is found by its ending.
    const QStringList looseEnc = QDir(s.dir.path()).entryList({QStringLiteral("*.sscrp")}, QDir::Files);
    ASSERT_EQ(looseEnc.size(), 1);
    EXPECT_TRUE(looseEnc.first().endsWith(QStringLiteral(".sscrp")));

    s.cmd.decrypt({root, s.file(looseEnc.first())});
    // Decrypting restores every file with its original name and bytes.
    EXPECT_EQ(snapshot(root), files);
    EXPECT_EQ(readFile(loose), QByteArray("loose"));
    EXPECT_TRUE(noticeTexts.contains(QStringLiteral("Decrypting data")));
    EXPECT_TRUE(s.ui.messages().isEmpty());
    // No override cursor is left set after the commands.
    EXPECT_FALSE(QApplication::overrideCursor());
}

// With only the parent entry selected, the login still comes first; after it
// nothing more is shown and nothing changes.
TEST(EncryptCommand, ParentEntryAloneAsksForTheLoginThenDoesNothing)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    writeFile(s.file(QStringLiteral("a")), "a");
    // Taken before any command, to show at the end that no file changed.
    const auto before = snapshot(s.dir.path());
    bool noticeShown = false;
    QTimer watch;
    // Checked every 1 ms; the flag is set if a notice window is ever visible.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<Tencryptingform*>(w) && w->isVisible())
                noticeShown = true;
    });
    watch.start(1);

    // Nobody logged in: the login is asked; cancelled, nothing happens.
    s.ui.expectAsk(QStringLiteral("password"), 1);
    // The parent entry alone still makes the command ask for a login; Cancel leaves nobody logged
    // in.
    s.cmd.encrypt({s.dir.path() + QStringLiteral("/..")}, false);
    // The queued Cancel was used, so the login was asked.
    EXPECT_EQ(s.ui.pendingAnswers(), 0);
    EXPECT_FALSE(s.cmd.loggedIn());

    // Logged in through it: nothing more is shown.
    s.ui.clear();
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass1"));
    s.cmd.decrypt({s.dir.path() + QStringLiteral("/..")});
    EXPECT_EQ(s.ui.pendingAnswers(), 0);
    EXPECT_TRUE(s.cmd.loggedIn());
    // The login question is the only thing shown.
    ASSERT_EQ(s.ui.log().size(), 1);
    EXPECT_EQ(s.ui.log().first().id, QStringLiteral("password"));

    // Logged in already: nothing at all.
    s.ui.clear();
    // Logged in, neither the parent entry alone nor an empty list shows anything.
    s.cmd.encrypt({s.dir.path() + QStringLiteral("/..")}, true);
    s.cmd.decrypt({});
    EXPECT_TRUE(s.ui.log().isEmpty());
    EXPECT_FALSE(noticeShown);
    EXPECT_EQ(snapshot(s.dir.path()), before);
}

TEST(EncryptCommand, CancelledLoginDoesNothing)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    writeFile(s.file(QStringLiteral("a")), "a");
    // Button 1 is Cancel.
    s.ui.expectAsk(QStringLiteral("password"), 1);
    s.cmd.encrypt({s.file(QStringLiteral("a"))}, false);
    // A cancelled login shows no message and leaves the file untouched.
    EXPECT_TRUE(s.ui.messages().isEmpty());
    EXPECT_EQ(readFile(s.file(QStringLiteral("a"))), QByteArray("a"));
}

// Files the format cannot hold are named at the end; the rest is done.
TEST(EncryptCommand, SkippedFilesAreReportedAtTheEnd)
{
    Session s;
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    const QString big = s.file(QStringLiteral("disk.img"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize makes the file kSizeLimit + 10 bytes long without writing its contents.
        ASSERT_TRUE(f.resize(kSizeLimit + 10));
    }
    writeFile(s.file(QStringLiteral("small.txt")), "small");
    answerLogin(s.ui, QStringLiteral("alice"), QStringLiteral("pass1"));
    s.cmd.encrypt({big, s.file(QStringLiteral("small.txt"))}, false);
    // The skipped file is reported in a single message at the end, naming its path.
    ASSERT_EQ(s.ui.messages().size(), 1);
    EXPECT_TRUE(s.ui.messages().first().contains(QStringLiteral("4 GB or larger")));
    EXPECT_TRUE(s.ui.messages().first().contains(big));
    // The too-large file is left at its size.
    EXPECT_EQ(QFileInfo(big).size(), kSizeLimit + 10);
    // The small file given in the same command is still encrypted.
    EXPECT_TRUE(QFileInfo::exists(s.file(QStringLiteral("small.txt.scrp"))));
}

// ---------------------------------------------------------------- the real dialog

namespace {
// Runs f on the login dialog once it is up.
void onDialog(std::function<void(Tgetpasswordform*)> f)
{
    // Allocated on the heap because onDialog returns before the dialog opens; the timer captures
    // poll and f by value, runs f inside the dialog's modal loop, then stops and deletes itself
    // after the first match.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, f] {
        if (auto* d = qobject_cast<Tgetpasswordform*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            poll->stop();
            poll->deleteLater();
            f(d);
        }
    });
    poll->start(10);
}
}  // namespace

TEST(EncryptDialog, TypingIntoTheLoginDialog)
{
    Session s;
    // The real login dialog is used instead of the scripted question.
    s.cmd.setUseLoginDialog(true);
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    // The last user name is filled into the dialog when it opens.
    s.cmd.setLastUserName(QStringLiteral("alice"));

    QString caption, focused, mask;
    int messagesWhileOpen = -1;
    bool stillOpen = false;
    int maxLen = 0;
    onDialog([&](Tgetpasswordform* d) {
        caption = d->windowTitle();
        focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
        EXPECT_EQ(d->usernameedit->text(), QStringLiteral("alice"));
        // 30 characters are typed, but the password box keeps only 24.
        QTest::keyClicks(d->passwordedit, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"));
        maxLen = int(d->passwordedit->text().size());
        d->passwordedit->clear();
        QTest::keyClicks(d->passwordedit, QStringLiteral("pas"));
        mask = d->passwordedit->displayText();
        // OK with three characters shows the length message through the scripted interface and
        // keeps the dialog open.
        QTest::mouseClick(d->okbutton, Qt::LeftButton);
        messagesWhileOpen = int(s.ui.messages().size());
        stillOpen = d->isVisible();
        // "pas" plus "s1" makes "pass1", which Return accepts.
        QTest::keyClicks(d->passwordedit, QStringLiteral("s1"));
        QTest::keyClick(d->passwordedit, Qt::Key_Return);
    });
    EXPECT_TRUE(s.cmd.GetEncryptPassword(false));
    EXPECT_EQ(caption, QStringLiteral("Password Dialog"));
    // With a name already filled in, the password box has the focus.
    EXPECT_EQ(focused, QStringLiteral("passwordedit"));
    EXPECT_EQ(maxLen, 24);
    EXPECT_EQ(mask, QStringLiteral("***"));   // "*" whatever the style's own mask character
    EXPECT_EQ(messagesWhileOpen, 1);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(s.ui.messages(), QStringList{QStringLiteral("Password must be at least 4 characters long.")});
    EXPECT_TRUE(s.cmd.loggedIn());
}

TEST(EncryptDialog, EscapeCancelsAndFirstUseAsksToSetAPassword)
{
    Session s;
    s.cmd.setUseLoginDialog(true);
    QString caption, focused;
    onDialog([&](Tgetpasswordform* d) {
        caption = d->windowTitle();
        focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
        QTest::keyClicks(d->usernameedit, QStringLiteral("someone"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // With no account file the dialog is the set-password one; Escape cancels it.
    EXPECT_FALSE(s.cmd.GetEncryptPassword(false));
    EXPECT_EQ(caption, QStringLiteral("Set password"));
    // With no name to fill in, the user name box has the focus.
    EXPECT_EQ(focused, QStringLiteral("usernameedit"));
    EXPECT_TRUE(s.ui.log().isEmpty());
    // The cancel writes no account file and sets no user name.
    EXPECT_FALSE(QFileInfo::exists(accountsFilePath()));
    EXPECT_TRUE(s.cmd.currentUserName().isEmpty());
}

// Through the program's Qt dialogs: the unknown-user question keeps its line
// breaks, and both password boxes (login and typing it again) show "*".
TEST(EncryptDialog, UnknownUserInTheRealDialogs)
{
    makeAccount(QStringLiteral("alice"), QStringLiteral("pass1"));
    // The program's own Qt interface, so questions come up as real message boxes and a dialog with
    // a line edit.
    zx::QtUserInterface qui;
    QWidget window;
    EncryptionCommands cmd(qui, &window);
    cmd.setUseLoginDialog(true);

    QString question, informative, loginMask, againMask;
    QStringList messages;
    // The timer keeps firing while a window is still up, so each modal window is handled only
    // once.
    QSet<QWidget*> handled;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || handled.contains(w))
            return;
        handled.insert(w);
        // Every click is queued, so this handler returns before the next
        // dialog starts its own loop.
        auto click = [](QAbstractButton* b) { QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection); };
        // The login dialog, filled with a user name that has no account.
        if (auto* d = qobject_cast<Tgetpasswordform*>(w)) {
            QTest::keyClicks(d->usernameedit, QStringLiteral("carol"));
            QTest::keyClicks(d->passwordedit, QStringLiteral("pass3"));
            loginMask = d->passwordedit->displayText();
            click(d->okbutton);
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            // Only the new-account question has a Yes button; any other message box is a notice
            // and is answered with Ok.
            if (box->standardButtons() & QMessageBox::Yes) {
                question = box->text();
                informative = box->informativeText();
                click(box->button(QMessageBox::Yes));
            } else {
                messages << box->text();
                click(box->button(QMessageBox::Ok));
            }
        } else if (auto* edit = w->findChild<QLineEdit*>()) {
            QTest::keyClicks(edit, QStringLiteral("pass3"));
            againMask = edit->displayText();
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("&Ok"))
                    click(b);
        }
    });
    poll.start(10);
    EXPECT_TRUE(cmd.GetEncryptPassword(false));
    poll.stop();

    // The Qt interface turns the "\r" breaks into "\n", and the whole question is the main text.
    EXPECT_EQ(question, QStringLiteral("User name is unknown.\n\nDo you want to create a new account\n"
                                       "with this user name and password?"));
    EXPECT_TRUE(informative.isEmpty());
    EXPECT_EQ(loginMask, QStringLiteral("*****"));
    // The repeat box also shows "*" for each character.
    EXPECT_EQ(againMask, QStringLiteral("*****"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("A new password has been set")});
    EXPECT_EQ(readINIfile(QStringLiteral("carol")), cryptstring(QStringLiteral("pass3"), true));
}

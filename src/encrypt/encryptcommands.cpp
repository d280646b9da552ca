// The "ZX File encryption" commands of the context menu (see encryptcommands.h).
#include "encrypt/encryptcommands.h"

#include "ui/offthread.h"
#include "ui/userinterface.h"
#include "encrypt/accounts.h"
#include "encrypt/encryptingform.h"
#include "platform/filenames.h"
#include "platform/filesync.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <exception>

namespace zx::encrypt {

namespace {
// Overwrites the characters of s in place, then empties it.
void burnString(QString& s)
{
    QChar* d = s.data();   // detaches: other copies keep their text, this buffer is cleared
    for (qsizetype i = 0; i < s.size(); ++i)
        d[i] = QLatin1Char('X');
    s.clear();
}

// Returns true for an empty path and for the "." and ".." entries; for example "/home/a/.." has
// the file name "..", and the endsWith tests catch those trailing forms directly.
bool isNavigationalEntry(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return path.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
           path.endsWith(QLatin1String("/.")) || path.endsWith(QLatin1String("/.."));
}
}  // namespace

// The own login dialog is used only when the interface shows windows; otherwise the login is asked
// as a Question. The timer is only connected here and first runs once restartForgetTimer starts
// it.
EncryptionCommands::EncryptionCommands(UserInterface& ui, QWidget* parent)
    : QObject(parent), ui_(ui), parent_(parent)
{
    useLoginDialog_ = ui.showsWindows();
    forgettimer_.setObjectName(QStringLiteral("forgettimer"));
    connect(&forgettimer_, &QTimer::timeout, this, &EncryptionCommands::forgettimerTimer);
}

// The stored password form is overwritten before the object goes.
EncryptionCommands::~EncryptionCommands()
{
    forgetLoginPassword();
}

// ---------------------------------------------------------------- settings

void EncryptionCommands::setForgetPassword(bool on, double minutes)
{
    // A minutes value of zero or less keeps the previous period, while the on/off switch always
    // takes effect through the restart.
    forgetOn_ = on;
    if (minutes > 0)
        forgetMinutes_ = minutes;
    restartForgetTimer();
}

void EncryptionCommands::setLastUserName(const QString& name)
{
    lastUserName_ = name;
    // The last user name fills currentUser_ only while no user has been chosen, so a name set
    // during the session is not replaced.
    if (!name.isEmpty() && currentUser_.isEmpty())
        currentUser_ = name;
}

void EncryptionCommands::restartForgetTimer()
{
    forgettimer_.stop();
    // Minutes become milliseconds bounded to fit an int and be at least 1: 5 minutes gives 300000,
    // 0.00001 minutes gives 0.6 and so 1, and 40000 minutes is capped at 2147483647.
    forgettimer_.setInterval(int(qBound<double>(1, forgetMinutes_ * 60000.0, 2147483647.0)));
    // The timer was stopped above, so it runs only while forgetting is on.
    if (forgetOn_)
        forgettimer_.start();
}

void EncryptionCommands::forgettimerTimer()
{
    // The timer keeps firing; the password form is burned only while loggedIn() holds.
    if (forgetOn_ && loggedIn())
        forgetLoginPassword();
}

void EncryptionCommands::forgetLoginPassword()
{
    // loginPassword_ holds the cryptstring form of the password, the form EncryptSession is keyed
    // from; burning it ends the login.
    burnString(loginPassword_);
}

// ---------------------------------------------------------------- login

EncryptionCommands::OkResult EncryptionCommands::loginOk(const QString& userText, const QString& passwordText)
{
    using O = Tgetpasswordform::OkOutcome;
    const QString user = userText.trimmed();
    QString password = passwordText.trimmed();
    if (user.isEmpty()) {
        ui_.message(QStringLiteral("You must enter a user name."), MsgKind::Information);
        // focusField tells the caller which edit gets the focus: 0 the user name, 1 the password,
        // -1 none.
        return {O::StayOpen, 0};
    }
    if (password.isEmpty()) {
        ui_.message(QStringLiteral("You must enter a password."), MsgKind::Information);
        return {O::StayOpen, 1};
    }
    // The length counts UTF-16 characters after trimming, so "  ab  " fails with 2.
    if (password.size() < 4) {
        ui_.message(QStringLiteral("Password must be at least 4 characters long."), MsgKind::Information);
        return {O::StayOpen, 1};
    }

    // cryptstring is deterministic, so the typed password's encrypted form compares directly with
    // the form stored for the user; an empty stored form means the user is unknown.
    const QString typedForm = cryptstring(password, true);
    const QString stored = readINIfile(user);
    // A new password is typed twice: a typing error would lock the user out
    // of every file encrypted with it.
    const auto typedAgain = [&] {
        // The lambda burns the typed password after the second entry has been compared, whatever
        // the answer.
        const bool same = passwordTypedAgain(password);
        burnString(password);
        return same;
    };

    // In set mode the account is written even when the user already exists, once the password has
    // been typed twice alike.
    if (setPasswordMode_) {
        if (!typedAgain())
            return {O::StayOpen, 1};
        setAccount(user, typedForm);
        return {O::Accept, -1};
    }
    if (!stored.isEmpty()) {
        burnString(password);
        // A wrong password still closes the dialog with Accept, but loginPassword_ keeps its old
        // value, so the caller's loggedIn() check decides the result.
        if (stored != typedForm) {
            ui_.message(QStringLiteral("Password Incorrect"), MsgKind::Warning);
        } else {
            lastUserName_ = user;
            loginPassword_ = typedForm;
        }
        return {O::Accept, -1};
    }
    // One text with its line breaks (a question's separate content would
    // lose them).
    if (ui_.confirm(QString(), QStringLiteral("User name is unknown.\r\rDo you want to create a new account\r"
                                              "with this user name and password?"))) {
        if (!typedAgain())
            return {O::StayOpen, 1};
        setAccount(user, typedForm);
        return {O::Accept, -1};
    }
    burnString(password);
    // Declining to create the account closes the dialog without a login.
    return {O::Reject, -1};
}

bool EncryptionCommands::passwordTypedAgain(const QString& password)
{
    Question q;
    q.id = QStringLiteral("passwordagain");
    q.title = QStringLiteral("Set password");
    q.text = QStringLiteral("Type the new password again:");
    q.fields = {{QStringLiteral("Password:"), QString(), true}};
    q.buttons = {QStringLiteral("&Ok"), QStringLiteral("&Cancel")};
    q.defaultButton = 0;
    q.cancelButton = 1;
    // Only the Ok button, index 0, counts as answered; Cancel gives false with no message, and
    // loginOk then keeps the dialog open on the password field.
    const bool answered = ui_.ask(q) == 0;
    // The second entry is cut and trimmed as the first one was, so both compare in the same form.
    QString again = q.fields[0].value.left(Tgetpasswordform::kMaxPasswordLength).trimmed();
    // The question's own copy of the typed text is burned as well as the local one.
    burnString(q.fields[0].value);
    const bool same = answered && again == password;
    burnString(again);
    if (answered && !same)
        ui_.message(QStringLiteral("The two passwords are not the same. Type the new password again."),
                    MsgKind::Information);
    return same;
}

void EncryptionCommands::setAccount(const QString& user, const QString& passwordForm)
{
    currentUser_ = user;
    loginPassword_ = passwordForm;
    QString error;
    // The login holds from here on whether or not the write succeeds; the confirmation shows in
    // both cases and the error text follows it.
    const bool stored = writeINIfile(currentUser_, loginPassword_, &error);
    ui_.message(QStringLiteral("A new password has been set"), MsgKind::Information);
    if (!stored) {
        // The login holds for this session, but the account could not be kept.
        ui_.message(QStringLiteral("The password could not be saved, so it will be unknown the next time "
                                   "Zarvex starts.\r") + error,
                    MsgKind::Warning);
    }
}

bool EncryptionCommands::GetEncryptPassword(bool setMode)
{
    using O = Tgetpasswordform::OkOutcome;
    // Without an accounts file the first login creates an account; the mode is reset at the end so
    // later logins only check.
    setPasswordMode_ = !QFileInfo::exists(accountsFilePath()) || setMode;
    O result = O::Reject;
    QString typedUser;

    if (useLoginDialog_) {
        Tgetpasswordform dlg(parent_);
        dlg.setSetPasswordMode(setPasswordMode_);
        if (!currentUser_.isEmpty())
            dlg.setUserName(currentUser_);
        // Each Ok press goes through loginOk; StayOpen keeps the dialog up, and typedUser records
        // the name of the latest try.
        dlg.onOk = [&] {
            const OkResult r = loginOk(dlg.userName(), dlg.password());
            if (r.focusField == 0)
                dlg.usernameedit->setFocus();
            else if (r.focusField == 1)
                dlg.passwordedit->setFocus();
            typedUser = dlg.userName();
            return r.outcome;
        };
        result = dlg.exec() == QDialog::Accepted ? O::Accept : O::Reject;
        dlg.passwordedit->clear();
        // Let the main window redraw its highlight bar and refocus the panel.
        ui_.ownDialogClosed();
    } else {
        Question q;
        q.id = QStringLiteral("password");
        q.title = setPasswordMode_ ? QStringLiteral("Set password") : QStringLiteral("Password Dialog");
        q.fields = {{QStringLiteral("User name:"), currentUser_, false},
                    {QStringLiteral("Password:"), QString(), true}};
        q.buttons = {QStringLiteral("&Ok"), QStringLiteral("&Cancel")};
        q.defaultButton = 0;
        q.cancelButton = 1;
        // The question is asked again after each StayOpen, until Cancel or an Accept or Reject
        // outcome.
        for (;;) {
            if (ui_.ask(q) != 0) {
                result = O::Reject;
                break;
            }
            typedUser = q.fields[0].value;
            // Only the password is cut to the dialog's maximum length; loginOk trims both texts.
            const OkResult r =
                loginOk(typedUser, q.fields[1].value.left(Tgetpasswordform::kMaxPasswordLength));
            if (r.outcome != O::StayOpen) {
                result = r.outcome;
                break;
            }
        }
        burnString(q.fields[1].value);
    }

    // An Accept, including a wrong password that closed the dialog, makes the typed name the
    // current and last user.
    if (result == O::Accept) {
        currentUser_ = typedUser.trimmed();
        lastUserName_ = currentUser_;
        Q_EMIT lastUserNameChanged(lastUserName_);
    }
    setPasswordMode_ = false;
    // The result is whether a password form is held, not how the dialog closed.
    return loggedIn();
}

// ---------------------------------------------------------------- commands

void EncryptionCommands::logout()
{
    forgetLoginPassword();
    showNotice(QStringLiteral("Logged out"), 800);
}

void EncryptionCommands::changePassword()
{
    // busy_ blocks a second command while Encrypt1Click is still running its event loop.
    if (busy_)
        return;
    if (!loggedIn() && !GetEncryptPassword(false))
        return;
    if (!ui_.confirm(QString(), QStringLiteral("Are you sure you want to Change your password?")))
        return;
    // The old password form is forgotten first; cancelling the set dialog leaves the user logged
    // out.
    forgetLoginPassword();
    GetEncryptPassword(true);
    restartForgetTimer();
}

void EncryptionCommands::encrypt(const QStringList& fullPaths, bool namesToo)
{
    Encrypt1Click(fullPaths, true, namesToo);
}

void EncryptionCommands::decrypt(const QStringList& fullPaths)
{
    Encrypt1Click(fullPaths, false, false);
}

void EncryptionCommands::showNotice(const QString& text, int ms)
{
    // The notice stays for ms milliseconds in a local event loop, so windows keep painting while
    // this call waits.
    Tencryptingform notice(parent_);
    notice.setText(text);
    notice.showCentred();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    notice.finish();
}

void EncryptionCommands::Encrypt1Click(const QStringList& fullPaths, bool encryptMode, bool namesToo)
{
    // A command started while another runs does nothing, since runWithEventsRunning keeps events
    // flowing meanwhile.
    if (busy_)
        return;
    // The login comes first, whatever was selected.
    if (!loggedIn() && !GetEncryptPassword(false))
        return;
    if (!loggedIn())
        return;
    // "." and ".." are never worked on: the parent entry alone does nothing
    // more, though the command counts as run for the forget timer.
    QStringList paths;
    for (const QString& p : fullPaths)
        if (!isNavigationalEntry(p))
            paths << p;
    if (paths.isEmpty()) {
        restartForgetTimer();
        return;
    }

    busy_ = true;
    // The forget timer is stopped so it cannot burn the password during the work; it is restarted
    // once the work has ended.
    forgettimer_.stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);

    Tencryptingform notice(parent_);
    notice.setText(encryptMode ? QStringLiteral("Encrypting data") : QStringLiteral("Decrypting data"));
    notice.showCentred();
    QCoreApplication::processEvents();

    // The files are worked on a worker thread while this thread keeps the
    // windows painted; the command still returns only when all is done.
    EncryptReport report;
    // The worker gets its own copy of the password form, burned as soon as the work returns.
    QString password = loginPassword_;
    runWithEventsRunning([&] {
        try {
            // Asking the volume for its block size is a disk call too.
            EncryptSession session(password, platform::allocationUnitSize(QFileInfo(paths.first()).absolutePath()));
            for (const QString& p : paths)
                session.processPath(p, encryptMode, namesToo, report);
        } catch (const std::exception&) {
            report.failed << paths.first();
        }
    });
    burnString(password);

    notice.finish();
    QApplication::restoreOverrideCursor();
    restartForgetTimer();
    busy_ = false;

    // A run without problems shows no message.
    if (report.hasProblems())
        ui_.message(reportText(report, encryptMode), MsgKind::Warning);
    // The signal carries the paths that were worked on, with "." and ".." entries removed.
    Q_EMIT commandFinished(paths);
}

QString EncryptionCommands::reportText(const EncryptReport& r, bool encryptMode) const
{
    auto section = [](const QString& heading, const QStringList& files) {
        // Each section lists at most 10 names: 13 files give 10 lines and "... and 3 more".
        constexpr int kShown = 10;
        QString s = heading;
        for (int i = 0; i < files.size() && i < kShown; ++i)
            s += QLatin1Char('\r') + platform::displayFileName(files[i]);
        if (files.size() > kShown)
            s += QStringLiteral("\r... and %1 more").arg(files.size() - kShown);
        return s;
    };
    QStringList parts;
    if (!r.tooLarge.isEmpty())
        parts << section(QStringLiteral("These files are 4 GB or larger and were left unchanged:"), r.tooLarge);
    if (!r.failed.isEmpty())
        parts << section(encryptMode ? QStringLiteral("These files could not be encrypted and were left unchanged:")
                                     : QStringLiteral("These files could not be decrypted and were left unchanged:"),
                         r.failed);
    if (!r.notWiped.isEmpty())
        parts << section(QStringLiteral("These files were encrypted, but their plain copies could not be wiped:"),
                         r.notWiped);
    if (!r.notTrashed.isEmpty())
        parts << section(QStringLiteral("These files were decrypted, but the encrypted files could not be moved "
                                        "to the trash and were kept:"),
                         r.notTrashed);
    if (!r.notReplaced.isEmpty())
        parts << section(QStringLiteral("These files were not decrypted: a file of the plain name is in the way and "
                                        "could not be moved to the trash:"),
                         r.notReplaced);
    if (!r.namesKept.isEmpty())
        parts << section(QStringLiteral("These files were encrypted with their names kept, as their names could not "
                                        "be disguised and restored byte for byte:"),
                         r.namesKept);
    if (!r.skipped.isEmpty())
        parts << section(encryptMode ? QStringLiteral("These were not encrypted: links, special files and folders of "
                                                      "other file systems are left as they are:")
                                     : QStringLiteral("These were not decrypted: links, special files and folders of "
                                                      "other file systems are left as they are:"),
                         r.skipped);
    // Sections appear in this fixed order, separated by an empty line.
    return parts.join(QStringLiteral("\r\r"));
}

}  // namespace zx::encrypt

// The self-extractor stub: a small static program that finds the Zip archive
// appended to itself and extracts it with the options stored beside it
// (start message, caption, default directory, overwrite mode, command line
// to run afterwards, success message). It needs nothing but the kernel: no
// toolkit, no shared library.
//
//   <self-extractor> [-d DIR] [-y]
//
// -d extracts into DIR instead of the stored default directory; -y asks
// nothing but a password the archive needs (for scripts): the start message
// and questions are skipped, existing files are treated as the stored
// overwrite mode says ("Ask User" then keeps them) and the result is printed.
//
// In a terminal (or without a display) it asks on standard input; with a
// display and no terminal it asks through zenity, kdialog, yad or Xdialog,
// and with none of them it extracts to the default directory and shows the
// result through notify-send.
#include "archives/sfx/stubextract.h"
#include "archives/sfx/stubformat.h"
#include "archives/sfx/stubui.h"
#include "archives/sfx/zipread.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zxsfx;

namespace {

void onSignal(int)
{
    removeTemporaryFile();
    ::_exit(130);
}

std::string dirName(const std::string& p)
{
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

std::string baseName(const std::string& p) { return p.substr(p.rfind('/') + 1); }

// "/a/./b//c/../d" to "/a/b/d" (lexically; relative paths keep leading "..").
std::string cleanPath(const std::string& p)
{
    const bool abs = !p.empty() && p[0] == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        const std::string part = p.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!abs)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = abs ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    return out.empty() ? "." : out;
}

std::string expandDir(std::string d, const std::string& exeDir)
{
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t'))
        d.pop_back();
    while (!d.empty() && (d[0] == ' ' || d[0] == '\t'))
        d.erase(0, 1);
    if (d.empty())
        return exeDir;
    const char* home = std::getenv("HOME");
    if ((d == "~" || d.rfind("~/", 0) == 0) && home && *home)
        d = home + d.substr(1);
    if (d[0] != '/')
        d = exeDir + "/" + d;
    return cleanPath(d);
}

bool makePath(const std::string& dir)
{
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string parent = dirName(dir);
    if (parent != dir && !makePath(parent))
        return false;
    return ::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string countText(int n)
{
    return std::to_string(n) + (n == 1 ? " file was extracted" : " files were extracted");
}

std::string problems(const Report& r)
{
    std::string s;
    auto section = [&s](const char* head, const std::vector<std::string>& names) {
        if (names.empty())
            return;
        s += std::string("\n\n") + head;
        for (size_t i = 0; i < names.size() && i < 10; ++i)
            s += "\n  " + names[i];
        if (names.size() > 10)
            s += "\n  ... and " + std::to_string(names.size() - 10) + " more";
    };
    if (!r.error.empty())
        s += "\n\n" + r.error;
    section("Refused (the name or link leads out of the target directory):", r.refused);
    section("Damaged, not extracted:", r.damaged);
    section("Could not be written:", r.failed);
    section("Wrong password, not extracted:", r.wrongPassword);
    if (r.cancelled)
        s += "\n\nThe extraction was cancelled.";
    return s;
}

// The command line with "><" standing for the target directory, quoted for
// the shell wherever it stands (outside quotes, inside "..." or '...').
std::string commandFor(const std::string& cmd, const std::string& target)
{
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < cmd.size(); ++i) {
        const char c = cmd[i];
        if (c == '>' && i + 1 < cmd.size() && cmd[i + 1] == '<') {
            ++i;
            if (quote == '"') {
                for (const char t : target) {
                    if (t == '"' || t == '\\' || t == '$' || t == '`')
                        out += '\\';
                    out += t;
                }
            } else {
                std::string q = "'";
                for (const char t : target)
                    q += t == '\'' ? std::string("'\\''") : std::string(1, t);
                q += "'";
                out += quote == '\'' ? "'" + q + "'" : q;
            }
            continue;
        }
        if (quote == 0 && c == '\\' && i + 1 < cmd.size()) {
            out += c;
            out += cmd[++i];
            continue;
        }
        if (quote == '"' && c == '\\' && i + 1 < cmd.size()) {
            out += c;
            out += cmd[++i];
            continue;
        }
        if (quote == 0 && (c == '"' || c == '\''))
            quote = c;
        else if (quote == c)
            quote = 0;
        out += c;
    }
    return out;
}

// Runs the command line in the target directory: in the foreground for a
// terminal (returns its exit code), detached otherwise (returns 0).
int runCommand(const std::string& cmd, const std::string& target, bool foreground)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::chdir(target.c_str()) != 0)
            ::_exit(126);
        if (!foreground) {
            ::setsid();
            if (::fork() != 0)
                ::_exit(0);
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
        }
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            ::signal(s, SIG_DFL);
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (!foreground)
        return 0;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

void usage(const char* argv0)
{
    std::printf("Usage: %s [-d DIRECTORY] [-y]\n"
                "  -d DIRECTORY  extract into DIRECTORY instead of the stored one\n"
                "  -y            ask nothing but a password (existing files are kept when the archive says Ask User)\n",
                baseName(argv0).c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(s, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);   // a closed progress window is noticed by its write

    std::string targetArg;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-d" && i + 1 < argc) {
            targetArg = argv[++i];
        } else if (a == "-y") {
            quiet = true;
        } else if (a == "-h" || a == "--help") {
            usage(argv[0]);
            return 0;
        } else {
            std::fprintf(stderr, "Unknown option: %s\n", a.c_str());
            usage(argv[0]);
            return 2;
        }
    }

    // This program's own file: through /proc, or (without /proc) as it was started.
    char selfBuf[PATH_MAX];
    const ssize_t len = ::readlink("/proc/self/exe", selfBuf, sizeof selfBuf - 1);
    std::string self = len > 0 ? std::string(selfBuf, size_t(len)) : std::string(argv[0]);
    if (len <= 0 && self.find('/') == std::string::npos)
        self = findProgram(self);
    if (len <= 0 && ::realpath(self.c_str(), selfBuf))
        self = selfBuf;
    int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    Options o;
    if (fd < 0 || !readOptions(fd, &o)) {
        std::fprintf(stderr, "This program holds no archive.\n");
        return 2;
    }

    // Who is asked.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool display = (x11 && *x11) || (wayland && *wayland);
    std::unique_ptr<Ui> ui;
    if (::isatty(0) || !display) {
        ui = makeTextUi();
    } else if (!displayReachable(x11, wayland, std::getenv("XDG_RUNTIME_DIR"))) {
        // A display is named but nothing answers there: a dialog program
        // would fail as if cancelled. Nobody can be asked.
        ui = makeSilentUi(findProgram("notify-send"));
    } else {
        const std::string tool = findDialogTool();
        ui = tool.empty() ? makeSilentUi(findProgram("notify-send")) : makeToolUi(tool);
    }
    const bool asking = !quiet && ui->asks();
    const std::string caption = o.caption.empty() ? baseName(self) : o.caption;
    auto say = [&](const std::string& text, bool problem) {
        if (quiet && !ui->isText())
            std::fprintf(problem ? stderr : stdout, "%s\n", text.c_str());
        else
            ui->message(caption, text, problem ? Ui::Warning : Ui::Info);
    };

    // Cancelled at a question: a terminal is told (its input may simply have ended).
    auto stop = [&] {
        if (ui->isText())
            std::printf("\nNothing was extracted.\n");
        return 1;
    };

    ZipReader zip;
    std::string error;
    if (!zip.open(fd, &error)) {
        say(error, true);
        return 2;
    }
    if (ui->isText() && !quiet && !o.caption.empty())
        std::printf("%s\n\n", o.caption.c_str());

    // The start message, by its type.
    if (!quiet && !o.message.empty()) {
        const char kind = o.message[0];
        const std::string text = (kind == 1 || kind == 2) ? o.message.substr(1) : o.message;
        if (kind == 1 && ui->question(caption, text, {"&OK", "&Cancel"}) != 0)
            return stop();
        if (kind == 2 && ui->question(caption, text, {"&Yes", "&No"}) != 0)
            return stop();
        if (kind != 1 && kind != 2)
            ui->message(caption, text, Ui::Info);
    }

    // Where to, what to do with existing files, which files, whether to run
    // the command.
    std::string target = targetArg.empty() ? expandDir(o.defaultDir, dirName(self)) : targetArg;
    Options::Overwrite overwrite = o.overwrite;
    bool run = !o.commandLine.empty();
    std::vector<size_t> chosen;
    if (asking && !o.autoRun) {
        std::string typed;
        if (!ui->entry(caption, "Extract to:", target, &typed))
            return stop();
        if (!typed.empty())
            target = expandDir(typed, dirName(self));
        if (!o.hideOverwriteBox) {
            const int c = ui->choose(caption, "Default Overwrite Action",
                                     {"Ask User", "Always Overwrite", "Skip extraction"}, int(overwrite));
            if (c < 0)
                return stop();
            overwrite = Options::Overwrite(c);
        }
        if (o.askFiles) {
            std::vector<std::string> names;
            std::vector<size_t> index;
            for (const ZipEntry& e : zip.entries())
                if (!e.isDir || e.isLink) {
                    names.push_back(e.name);
                    index.push_back(e.index);
                }
            std::vector<bool> on(names.size(), true);
            if (!ui->pick(caption, "Files to extract:", names, &on))
                return stop();
            for (size_t i = 0; i < on.size(); ++i)
                if (on[i])
                    chosen.push_back(index[i]);
            // Directories keep their place (and empty ones are made) only
            // when everything is extracted.
            if (chosen.empty()) {
                say("No files were chosen: nothing was extracted.", false);
                return 1;
            }
            if (chosen.size() == names.size())
                chosen.clear();
        }
        if (run && o.askCmdLine) {
            const int a = ui->question(caption, "Run afterwards: " + o.commandLine, {"&Yes", "&No"});
            if (a < 0)
                return stop();
            run = a == 0;
        }
    }

    // The password, checked before anything is written.
    std::string password;
    if (needsPassword(zip, chosen)) {
        for (int attempt = 1;; ++attempt) {
            if (!ui->password(caption, "Password:", &password)) {
                say(attempt > 1     ? "Wrong password: nothing was extracted."
                    : ui->asks()    ? "No password was given: nothing was extracted."
                                    : "This archive is protected by a password, and there is no terminal or dialog "
                                      "program to ask for it: nothing was extracted.",
                    true);
                return 1;
            }
            if (checkPassword(zip, chosen, password) == ReadResult::Ok)
                break;
            if (attempt == 3) {
                say("Wrong password: nothing was extracted.", true);
                return 1;
            }
            ui->message(caption, "Wrong password. Please try again.", Ui::Warning);
        }
    }

    if (!makePath(target)) {
        say("Cannot make directory " + target + ": " + std::strerror(errno), true);
        return 1;
    }

    Job job;
    job.zip = &zip;
    job.target = target;
    job.indices = chosen;
    job.password = password;
    job.overwrite = overwrite;
    if (overwrite == Options::Confirm && asking)
        job.ask = [&](const std::string& name) {
            const int a = ui->question(caption, name + " already exists.  Overwrite it?",
                                       {"&Yes", "Yes to &All", "&No", "No to A&ll"});
            return a == 0 ? Answer::Yes : a == 1 ? Answer::YesToAll : a == 2 ? Answer::No : Answer::NoToAll;
        };
    int shown = -1;
    job.progress = [&](uint64_t done, uint64_t total) {
        const int percent = total ? int(done * 100 / total) : 0;
        if (percent == shown)
            return true;
        shown = percent;
        return ui->progress(caption, percent);
    };
    const Report report = extractArchive(job);
    ui->progressEnd();

    std::string text = countText(report.extracted);
    if (!report.skipped.empty())
        text += report.skipped.size() == 1 ? "\n1 existing file was kept."
                                           : "\n" + std::to_string(report.skipped.size()) + " existing files were kept.";
    const std::string extra = problems(report);
    const bool bad = report.problems();
    if (!o.noSuccessMsg || bad)
        say(text + extra, bad);

    if (run && !bad) {
        const int code = runCommand(commandFor(o.commandLine, target), target, ui->isText());
        if (code != 0)
            say("The command after extraction ended with exit code " + std::to_string(code) + ".", true);
    }
    return bad ? 1 : 0;
}

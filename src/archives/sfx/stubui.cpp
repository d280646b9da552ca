// The stub's user interfaces: text, dialog programs, notify-send.
#include "archives/sfx/stubui.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <cstddef>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace zxsfx {

namespace {

// Returns a copy with every byte lowered through tolower; the cast to uint8_t keeps bytes above
// 127 from reaching tolower as negative values.
std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(uint8_t(c)));
    return s;
}

// Drops leading and trailing whitespace; an empty or all-space string gives an empty one.
std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(uint8_t(s[a])))
        ++a;
    while (b > a && std::isspace(uint8_t(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// The integers in a text (the choices a dialog program prints).
std::vector<int> numbers(const std::string& s)
{
    std::vector<int> out;
    int v = -1;
    // The appended space ends any number still being read, so "2 15" gives {2, 15} and a text with
    // no digits gives an empty vector. v is -1 between numbers, and each value is capped at
    // 1000000 so that a long digit run cannot overflow int.
    for (const char c : s + ' ') {
        if (c >= '0' && c <= '9') {
            v = (v < 0 ? 0 : v * 10) + (c - '0');
            if (v > 1000000)
                v = 1000000;
        } else if (v >= 0) {
            out.push_back(v);
            v = -1;
        }
    }
    return out;
}

// What runProgram collects from one child: its exit code and everything it wrote to standard
// output.
struct Run {
    int status = -1;   // the exit code; -1 when it did not start or was killed
    std::string out;
};

// Runs path with args and waits for it, with standard input on /dev/null, standard output captured
// and standard error left as the parent's. Output is read to end of file before waitpid, so a
// child that writes more than a pipe holds is not left blocked. Trailing line ends are removed,
// and status is -1 when pipe, fork or exec fails or the child dies by a signal.
Run runProgram(const std::string& path, const std::vector<std::string>& args)
{
    Run r;
    int p[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd program; the copy dup2 makes as descriptor
    // 1 carries no close-on-exec flag, so only that copy survives execv.
    if (::pipe2(p, O_CLOEXEC) != 0)
        return r;
    // argv borrows the strings of path and args and ends with the null pointer execv needs.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(p[0]);
        ::close(p[1]);
        return r;
    }
    if (pid == 0) {
        // A failed execv leaves through _exit(127), which skips the atexit handlers and stdio
        // buffers inherited from the parent.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0)
            ::dup2(null, 0);
        ::dup2(p[1], 1);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(p[1]);
    // With the writing end closed, read returns 0 once the child has closed its copy.
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(p[0], buf, sizeof buf);
        // EINTR is retried; any other error or end of file stops the reading.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        r.out.append(buf, size_t(n));
    }
    ::close(p[0]);
    int st = 0;
    // waitpid is retried after interruptions so the child is always reaped.
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // 127 is what the child's failed execv exits with, so it counts as not started; a program that
    // itself exits 127 is treated the same.
    if (r.status == 127)
        r.status = -1;
    // An answer printed as "secret\n" comes back as "secret".
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r'))
        r.out.pop_back();
    return r;
}

// Starts a program that reads its input from a pipe (a progress window):
// its process id, with the pipe's writing end in *in; -1 when it cannot start.
pid_t startReading(const std::string& path, const std::vector<std::string>& args, int* in)
{
    // The reverse of runProgram: the child reads the pipe and its output goes to /dev/null. The
    // caller owns *in and closing it gives the child end of file; the child is not waited for
    // here.
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0)
        return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(p[0]);
        ::close(p[1]);
        return -1;
    }
    if (pid == 0) {
        ::dup2(p[0], 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0)
            ::dup2(null, 1);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(p[0]);
    *in = p[1];
    // *in is set only when the child was started.
    return pid;
}

// ---- Text ----------------------------------------------------------------

class TextUi : public Ui {
public:
    // Info goes to standard output, warnings and errors to standard error; the title is not shown,
    // and the flush keeps the order when both streams share a terminal.
    void message(const std::string&, const std::string& text, Kind kind) override
    {
        std::FILE* f = kind == Info ? stdout : stderr;
        std::fprintf(f, "%s\n", text.c_str());
        std::fflush(f);
    }

    // Each "&" marks its button's key: "&Yes" and "&No" give the prompt "[Y]es / [N]o" and the
    // keys 'y' and 'n'. A button without "&" shows as it is, with key 0.
    int question(const std::string&, const std::string& text, const std::vector<std::string>& buttons) override
    {
        std::string prompt;
        std::vector<char> keys;
        for (size_t i = 0; i < buttons.size(); ++i) {
            const std::string& b = buttons[i];
            const size_t amp = b.find('&');
            std::string shown = b;
            char key = 0;
            if (amp != std::string::npos && amp + 1 < b.size()) {
                key = char(std::tolower(uint8_t(b[amp + 1])));
                shown = b.substr(0, amp) + "[" + b[amp + 1] + "]" + b.substr(amp + 2);
            }
            keys.push_back(key);
            prompt += (i ? " / " : "") + shown;
        }
        std::printf("%s\n", text.c_str());
        while (true) {
            std::printf("%s: ", prompt.c_str());
            std::fflush(stdout);
            std::string line;
            // End of input gives -1, as for a closed question.
            if (!readLine(&line))
                return -1;
            line = lower(trimmed(line));
            // An empty answer takes the first button, the default.
            if (line.empty())
                return 0;
            // Matching ignores case and accepts the whole label, the 1-based position or the key
            // letter: for "&Yes", "yes", "1" and "y" all return 0. Anything else asks again.
            for (size_t i = 0; i < buttons.size(); ++i)
                if (line == lower(plainLabel(buttons[i])) || line == std::to_string(i + 1) ||
                    (line.size() == 1 && line[0] == keys[i]))
                    return int(i);
            std::printf("Please answer with one of the letters in brackets.\n");
        }
    }

    // The default is shown in brackets; an answer of only whitespace keeps initial, and anything
    // else is returned untrimmed.
    bool entry(const std::string&, const std::string& text, const std::string& initial, std::string* out) override
    {
        std::printf("%s [%s]: ", text.c_str(), initial.c_str());
        std::fflush(stdout);
        std::string line;
        if (!readLine(&line))
            return false;
        *out = trimmed(line).empty() ? initial : line;
        return true;
    }

    bool password(const std::string&, const std::string& text, std::string* out) override
    {
        // Echo goes off before the prompt shows, so that nothing typed after it is echoed.
        struct termios old {};
        // Echo is only touched when standard input is a terminal whose settings could be read;
        // piped input is read as it is.
        const bool tty = ::isatty(0) && ::tcgetattr(0, &old) == 0;
        if (tty) {
            // TCSAFLUSH also drops input still waiting, so keys pressed before the prompt are not
            // taken as the password.
            struct termios quiet = old;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(0, TCSAFLUSH, &quiet);
        }
        std::printf("%s ", text.c_str());
        std::fflush(stdout);
        const bool ok = readLine(out);
        // The saved settings come back whether or not a line was read.
        if (tty)
            ::tcsetattr(0, TCSAFLUSH, &old);
        std::printf("\n");   // the line end that was not echoed
        // An empty password counts as none, the same as end of input.
        return ok && !out->empty();
    }

    // Items are numbered from 1 and the default shown is current + 1; Enter returns current.
    int choose(const std::string&, const std::string& text, const std::vector<std::string>& items, int current) override
    {
        std::printf("%s\n", text.c_str());
        for (size_t i = 0; i < items.size(); ++i)
            std::printf("  %zu) %s\n", i + 1, items[i].c_str());
        while (true) {
            std::printf("Choice [%d]: ", current + 1);
            std::fflush(stdout);
            std::string line;
            if (!readLine(&line))
                return -1;
            line = trimmed(line);
            if (line.empty())
                return current;
            const std::vector<int> n = numbers(line);
            // Only a line of digits alone is taken, such as "2"; "2 3", "2a" or "0" ask again. The
            // cap in numbers makes a long digit run fail the range test.
            if (n.size() == 1 && n[0] >= 1 && size_t(n[0]) <= items.size() && line.find_first_not_of("0123456789") == std::string::npos)
                return n[0] - 1;
            std::printf("Please type a number from 1 to %zu.\n", items.size());
        }
    }

    bool pick(const std::string&, const std::string& text, const std::vector<std::string>& items,
              std::vector<bool>* on) override
    {
        std::printf("%s\n", text.c_str());
        for (size_t i = 0; i < items.size(); ++i)
            std::printf("  %zu) %s\n", i + 1, items[i].c_str());
        while (true) {
            std::printf("Numbers of the files (such as 1 3 5-7), Enter for all: ");
            std::fflush(stdout);
            std::string line;
            if (!readLine(&line))
                return false;
            line = trimmed(line);
            // chosen starts all true for an empty line and all false otherwise, so Enter selects
            // every item.
            std::vector<bool> chosen(items.size(), line.empty());
            bool valid = true;
            size_t i = 0;
            // Tokens are separated by spaces or commas: "1 3 5-7" sets items 1, 3, 5, 6 and 7.
            while (valid && i < line.size()) {
                if (line[i] == ' ' || line[i] == ',') {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < line.size() && line[j] != ' ' && line[j] != ',')
                    ++j;
                const std::string token = line.substr(i, j - i);
                i = j;
                const size_t dash = token.find('-');
                const std::vector<int> n = numbers(token);
                // A token may hold only digits and dashes, with one number alone or two around a
                // dash: "5-" and "5-7-9" fail here.
                if (token.find_first_not_of("0123456789-") != std::string::npos || n.empty() || n.size() > 2 ||
                    (n.size() == 2) != (dash != std::string::npos)) {
                    valid = false;
                    break;
                }
                const int a = n[0], b = n.size() == 2 ? n[1] : n[0];
                // Ranges must run forward within 1..items.size(); "7-5" or "0" rejects the whole
                // line.
                if (a < 1 || b < a || size_t(b) > items.size()) {
                    valid = false;
                    break;
                }
                for (int k = a; k <= b; ++k)
                    chosen[size_t(k - 1)] = true;
            }
            // *on changes only for a fully valid line.
            if (valid) {
                *on = chosen;
                return true;
            }
            std::printf("Please type numbers from 1 to %zu.\n", items.size());
        }
    }

    bool isText() const override { return true; }

private:
    // Reads one line byte by byte from stdin without its '\n' or a trailing '\r'. A last line with
    // no newline still counts; false means end of file came before any byte.
    static bool readLine(std::string* out)
    {
        out->clear();
        bool any = false;
        while (true) {
            const int c = std::fgetc(stdin);
            if (c == EOF)
                return any;
            any = true;
            if (c == '\n')
                break;
            *out += char(c);
        }
        if (!out->empty() && out->back() == '\r')
            out->pop_back();
        return true;
    }
};

// ---- Dialog programs -----------------------------------------------------

enum class Tool { Zenity, Yad, KDialog, XDialog };

// Replaces the three characters that markup would read as tags or entities; used for yad, which is
// given no --no-markup option here.
std::string markupEscaped(const std::string& s)
{
    std::string out;
    for (const char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

class ToolUi : public Ui {
public:
    // The kind comes from the exact file name after the last '/'; with no '/', rfind gives npos
    // and npos + 1 is 0, so the whole path is the name. Any other name is run as zenity.
    explicit ToolUi(const std::string& path) : path_(path)
    {
        const std::string name = path.substr(path.rfind('/') + 1);
        tool_ = name == "kdialog" ? Tool::KDialog : name == "yad" ? Tool::Yad : name == "Xdialog" ? Tool::XDialog : Tool::Zenity;
    }

    // The result of run is ignored in each branch. kdialog shows warnings with --sorry; Xdialog
    // has one message box for all three kinds.
    void message(const std::string& title, const std::string& text, Kind kind) override
    {
        switch (tool_) {
        case Tool::Zenity:
            run({kind == Info ? "--info" : kind == Warning ? "--warning" : "--error", "--title=" + title, "--text=" + text,
                 "--no-markup"});
            break;
        case Tool::Yad:
            run({"--title=" + title, "--text=" + markupEscaped(text),
                 kind == Info ? "--image=dialog-information" : kind == Warning ? "--image=dialog-warning" : "--image=dialog-error",
                 "--button=OK:0"});
            break;
        case Tool::KDialog:
            run({"--title", title, kind == Info ? "--msgbox" : kind == Warning ? "--sorry" : "--error", text});
            break;
        case Tool::XDialog:
            run({"--title", title, "--msgbox", text, "0", "0"});
            break;
        }
    }

    int question(const std::string& title, const std::string& text, const std::vector<std::string>& buttons) override
    {
        // With more than two buttons the question becomes a radio list through choose, which
        // returns the chosen index or -1.
        if (buttons.size() > 2) {
            std::vector<std::string> items;
            for (const std::string& b : buttons)
                items.push_back(plainLabel(b));
            return choose(title, text, items, 0);
        }
        // buttons.at(0) requires at least one button; with only one, the second answer is labelled
        // Cancel.
        const std::string yes = plainLabel(buttons.at(0)), no = buttons.size() > 1 ? plainLabel(buttons[1]) : "Cancel";
        Run r;
        switch (tool_) {
        case Tool::Zenity:
            r = run({"--question", "--title=" + title, "--text=" + text, "--no-markup", "--ok-label=" + yes,
                     "--cancel-label=" + no});
            break;
        case Tool::Yad:
            r = run({"--title=" + title, "--text=" + markupEscaped(text), "--image=dialog-question", "--button=" + yes + ":0",
                     "--button=" + no + ":1"});
            break;
        case Tool::KDialog:
            r = run({"--title", title, "--yesno", text, "--yes-label", yes, "--no-label", no});
            break;
        case Tool::XDialog:
            r = run({"--title", title, "--ok-label", yes, "--cancel-label", no, "--yesno", text, "0", "0"});
            break;
        }
        // Status 0 is the first button and 1 the second; anything else, including a tool that
        // could not start, is -1.
        return r.status == 0 ? 0 : r.status == 1 ? 1 : -1;
    }

    bool entry(const std::string& title, const std::string& text, const std::string& initial, std::string* out) override
    {
        Run r;
        switch (tool_) {
        case Tool::Zenity:
            r = run({"--entry", "--title=" + title, "--text=" + text, "--entry-text=" + initial, "--width=480"});
            break;
        case Tool::Yad:
            r = run({"--entry", "--title=" + title, "--text=" + markupEscaped(text), "--entry-text=" + initial,
                     "--width=480"});
            break;
        case Tool::KDialog: r = run({"--title", title, "--inputbox", text, initial}); break;
        // --stdout is passed so that the answer reaches standard output, the only stream
        // runProgram collects.
        case Tool::XDialog: r = run({"--stdout", "--title", title, "--inputbox", text, "0", "0", initial}); break;
        }
        // A cancelled dialog leaves *out unchanged; the answer's trailing line ends are already
        // stripped.
        if (r.status != 0)
            return false;
        *out = r.out;
        return true;
    }

    bool password(const std::string& title, const std::string& text, std::string* out) override
    {
        Run r;
        switch (tool_) {
        case Tool::Zenity: r = run({"--entry", "--hide-text", "--title=" + title, "--text=" + text}); break;
        case Tool::Yad: r = run({"--entry", "--hide-text", "--title=" + title, "--text=" + markupEscaped(text)}); break;
        case Tool::KDialog: r = run({"--title", title, "--password", text}); break;
        case Tool::XDialog: r = run({"--stdout", "--title", title, "--password", "--inputbox", text, "0", "0"}); break;
        }
        // An empty password is refused like a cancel.
        if (r.status != 0 || r.out.empty())
            return false;
        *out = r.out;
        return true;
    }

    int choose(const std::string& title, const std::string& text, const std::vector<std::string>& items, int current) override
    {
        // Each row is tagged with its index and the tool prints the tag of the chosen row, so
        // choosing the third row prints "2", which is returned.
        std::vector<std::string> a = listHead(title, text, true);
        for (size_t i = 0; i < items.size(); ++i)
            addRow(a, int(i), items[i], int(i) == current);
        const Run r = run(a);
        const std::vector<int> n = numbers(r.out);
        // n[0] is never negative, so the size test alone keeps the index inside items.
        if (r.status != 0 || n.empty() || size_t(n[0]) >= items.size())
            return -1;
        return n[0];
    }

    bool pick(const std::string& title, const std::string& text, const std::vector<std::string>& items,
              std::vector<bool>* on) override
    {
        // *on must hold at least items.size() flags: they set each row's starting state before the
        // result replaces them.
        std::vector<std::string> a = listHead(title, text, false);
        for (size_t i = 0; i < items.size(); ++i)
            addRow(a, int(i), items[i], (*on)[i]);
        // --separate-output is added for kdialog only; numbers reads the tags whatever separates
        // them.
        if (tool_ == Tool::KDialog)
            a.push_back("--separate-output");
        const Run r = run(a);
        if (r.status != 0)
            return false;
        std::vector<bool> chosen(items.size(), false);
        // Each number printed is a chosen row's index; values outside the list are dropped and
        // rows not printed become false.
        for (const int n : numbers(r.out))
            if (size_t(n) < items.size())
                chosen[size_t(n)] = true;
        *on = chosen;
        return true;
    }

    bool progress(const std::string& title, int percent) override
    {
        // kdialog gets no window and never reports a cancel.
        if (tool_ == Tool::KDialog)
            return true;   // its progress bar is driven over D-Bus: none
        // The window starts on the first call; progressPid_ carries its state to the calls after.
        if (progressPid_ == 0) {
            std::vector<std::string> a;
            if (tool_ == Tool::XDialog)
                a = {"--title", title, "--gauge", "Extracting...", "0", "0", "0"};
            else
                a = {"--progress", "--title=" + title, "--text=Extracting...", "--percentage=0", "--auto-close",
                     "--width=420"};
            progressPid_ = startReading(path_, a, &progressFd_);
        }
        // A window that failed to start leaves progressPid_ at -1, so later calls neither retry
        // nor write.
        if (progressPid_ < 0)
            return true;   // no window, but the work goes on
        // The window closed before the end: the user cancelled.
        int st = 0;
        // WNOHANG keeps this check from blocking while the window is still open.
        if (::waitpid(progressPid_, &st, WNOHANG) == progressPid_) {
            progressPid_ = -1;
            ::close(progressFd_);
            return false;
        }
        // Percent is held to 0..99 so --auto-close cannot fire before progressEnd sends 100: 150
        // is sent as 99 and -3 as 0.
        const std::string line = std::to_string(percent < 0 ? 0 : percent > 99 ? 99 : percent) + "\n";
        // write sees EPIPE only when SIGPIPE does not end this process; the window is gone, so it
        // is reaped and a cancel reported.
        if (::write(progressFd_, line.data(), line.size()) < 0 && errno == EPIPE) {
            ::waitpid(progressPid_, &st, 0);
            progressPid_ = -1;
            ::close(progressFd_);
            return false;
        }
        return true;
    }

    void progressEnd() override
    {
        // Nothing to close when no window was started, it failed, or it was cancelled.
        if (progressPid_ <= 0)
            return;
        const std::string done = "100\n";
        (void)!::write(progressFd_, done.data(), done.size());
        ::close(progressFd_);
        // It closes itself at 100; one that does not is closed.
        int st = 0;
        // The window gets 40 polls 50 ms apart, two seconds in all, to exit after 100; then it is
        // sent SIGTERM and reaped.
        for (int i = 0; i < 40; ++i) {
            if (::waitpid(progressPid_, &st, WNOHANG) == progressPid_) {
                progressPid_ = 0;
                return;
            }
            ::usleep(50000);
        }
        ::kill(progressPid_, SIGTERM);
        ::waitpid(progressPid_, &st, 0);
        // Resetting to 0 lets a later progress call open a new window.
        progressPid_ = 0;
    }

private:
    // Leading arguments of a radio list (radio true) or check list. For zenity and yad the rows
    // have a toggle, a hidden "#" column holding the row's index and the label; --print-column=2
    // with a space separator makes the output a list of indices that numbers can read.
    std::vector<std::string> listHead(const std::string& title, const std::string& text, bool radio)
    {
        switch (tool_) {
        case Tool::Zenity:
            return {"--list", radio ? "--radiolist" : "--checklist", "--title=" + title, "--text=" + text, "--column=",
                    "--column=#", "--column=" + std::string(radio ? "Choice" : "File"), "--hide-column=2",
                    "--print-column=2", "--separator= ", "--width=520", "--height=300"};
        case Tool::Yad:
            return {"--list", radio ? "--radiolist" : "--checklist", "--title=" + title, "--text=" + markupEscaped(text),
                    "--column=", "--column=#:NUM", "--column=" + std::string(radio ? "Choice" : "File"), "--hide-column=2",
                    "--print-column=2", "--separator= ", "--width=520", "--height=360"};
        // kdialog and Xdialog take tag, label and state triples and print the tags of the chosen
        // rows.
        case Tool::KDialog: return {"--title", title, radio ? "--radiolist" : "--checklist", text};
        case Tool::XDialog:
            return {"--stdout", "--no-tags", "--separate-output", "--title", title, radio ? "--radiolist" : "--checklist",
                    text, "0", "0", "0"};
        }
        return {};
    }
    // Appends one row in the order listHead's tool expects: toggle, index, label for zenity and
    // yad; index, label, on or off for kdialog and Xdialog.
    void addRow(std::vector<std::string>& a, int index, const std::string& item, bool on)
    {
        if (tool_ == Tool::Zenity || tool_ == Tool::Yad) {
            a.push_back(on ? "TRUE" : "FALSE");
            a.push_back(std::to_string(index));
            a.push_back(item);
        } else {
            a.push_back(std::to_string(index));
            a.push_back(item);
            a.push_back(on ? "on" : "off");
        }
    }
    Run run(const std::vector<std::string>& args) { return runProgram(path_, args); }

    std::string path_;
    Tool tool_;
    pid_t progressPid_ = 0;   // 0: not started; -1: none
    // The writing end of the window's input pipe, meaningful only while progressPid_ is above 0.
    int progressFd_ = -1;
};

// ---- Nobody to ask -------------------------------------------------------

class SilentUi : public Ui {
public:
    // With an empty notify path, messages go to standard error only.
    explicit SilentUi(const std::string& notify) : notify_(notify) {}
    void message(const std::string& title, const std::string& text, Kind kind) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        // notify-send gets the title and text; Warning and Error both use the warning icon, and
        // its result is not checked.
        if (!notify_.empty())
            runProgram(notify_, {kind == Info ? "--icon=dialog-information" : "--icon=dialog-warning", title, text});
    }
    // Nobody can answer: the text is shown, and the default (go ahead) taken.
    int question(const std::string& title, const std::string& text, const std::vector<std::string>&) override
    {
        message(title, text, Info);
        return 0;
    }
    // The default is taken as if it had been typed.
    bool entry(const std::string&, const std::string&, const std::string& initial, std::string* out) override
    {
        *out = initial;
        return true;
    }
    // Without a person there is no password, so none is reported.
    bool password(const std::string&, const std::string&, std::string*) override { return false; }
    int choose(const std::string&, const std::string&, const std::vector<std::string>&, int current) override
    {
        // The preselected choice is kept; pick below leaves *on as it was given.
        return current;
    }
    bool pick(const std::string&, const std::string&, const std::vector<std::string>&, std::vector<bool>*) override
    {
        return true;
    }
    bool asks() const override { return false; }

private:
    std::string notify_;
};

}  // namespace

// Removes only the first "&": "&Save" becomes "Save".
std::string plainLabel(const std::string& label)
{
    std::string s = label;
    const size_t amp = s.find('&');
    if (amp != std::string::npos)
        s.erase(amp, 1);
    return s;
}

std::unique_ptr<Ui> makeTextUi() { return std::make_unique<TextUi>(); }
std::unique_ptr<Ui> makeToolUi(const std::string& path) { return std::make_unique<ToolUi>(path); }
std::unique_ptr<Ui> makeSilentUi(const std::string& notifyPath) { return std::make_unique<SilentUi>(notifyPath); }

// Each PATH element is tried in order, and an empty one, from "::" or a leading or trailing ':',
// stands for ".". With PATH "/usr/bin:" the candidates are "/usr/bin/name", then "./name". Only
// regular files this process may execute are returned.
std::string findProgram(const std::string& name)
{
    const char* env = std::getenv("PATH");
    const std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= bound lets the empty element after a trailing ':' be tried; start passes the size
    // only after the last element.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string dir = end > start ? path.substr(start, end - start) : ".";
        const std::string full = dir + "/" + name;
        struct stat st;
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0)
            return full;
        start = end + 1;
    }
    return {};
}

namespace {

// Tests whether a Unix stream socket accepts a connection, then closes it. abstract leaves the
// first byte of sun_path zero (a{} zeroes it), which selects Linux's abstract namespace; that
// length counts no terminator, while a file path's length includes its zero.
bool connectsTo(const std::string& path, bool abstract)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const size_t off = abstract ? 1 : 0;
    // The name plus its terminator or leading zero must fit sun_path; an empty path is refused.
    if (path.empty() || off + path.size() + 1 > sizeof a.sun_path)
        return false;
    std::memcpy(a.sun_path + off, path.data(), path.size());
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + off + path.size() + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), len) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool displayReachable(const char* x11, const char* wayland, const char* runtimeDir)
{
    // A relative name such as "wayland-0" is looked up in runtimeDir, or in /run/user/<uid> when
    // that is unset or empty. A Wayland socket that refuses still leaves X11 to try.
    if (wayland && *wayland) {
        std::string socket = wayland;
        if (socket[0] != '/')
            socket = std::string(runtimeDir && *runtimeDir ? runtimeDir : "/run/user/" + std::to_string(::getuid())) +
                     "/" + socket;
        if (connectsTo(socket, false))
            return true;
    }
    if (!x11 || !*x11)
        return false;
    std::string d = x11;
    // Only four characters are dropped so that the ':' stays: "unix:1" becomes ":1".
    if (d.rfind("unix:", 0) == 0)
        d.erase(0, 4);
    if (d[0] != ':')
        return true;   // another host's display, or a form this cannot check
    // The display number ends at the first '.': ":1.0" gives "1", while ":" or ":x" give a number
    // that cannot be checked and count as reachable.
    const std::string number = d.substr(1, d.find('.') == std::string::npos ? std::string::npos : d.find('.') - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return true;
    const std::string socket = "/tmp/.X11-unix/X" + number;
    // The X server's socket is tried in the abstract namespace first, then as the file of the same
    // name.
    return connectsTo(socket, true) || connectsTo(socket, false);
}

std::string findDialogTool()
{
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    std::vector<std::string> order{"zenity", "yad", "kdialog", "Xdialog"};
    // strstr finds "KDE" anywhere in the value, such as "ubuntu:KDE"; case matters.
    if (desktop && std::strstr(desktop, "KDE"))
        order = {"kdialog", "zenity", "yad", "Xdialog"};
    for (const std::string& t : order) {
        const std::string p = findProgram(t);
        if (!p.empty())
            return p;
    }
    return {};
}

}  // namespace zxsfx

// Finding the terminal emulator and building the command lines that run a command in it.
#include "platform/terminal.h"

#include "platform/cmdline.h"
#include "platform/spawn.h"

#include <QFileInfo>

namespace zx::platform {

QStringList commonTerminals()
{
    // The fallbacks, tried in this order after $TERMINAL's program and x-terminal-emulator.
    return {QStringLiteral("gnome-terminal"), QStringLiteral("konsole"),       QStringLiteral("xfce4-terminal"),
            QStringLiteral("mate-terminal"),  QStringLiteral("qterminal"),     QStringLiteral("lxterminal"),
            QStringLiteral("tilix"),          QStringLiteral("terminator"),    QStringLiteral("alacritty"),
            QStringLiteral("kitty"),          QStringLiteral("foot"),          QStringLiteral("wezterm"),
            QStringLiteral("urxvt"),          QStringLiteral("xterm")};
}

QStringList terminalExecPrefix(const QString& program)
{
    // Chosen by file name only: "--" for the GNOME-style terminals, "-x" for xfce4-terminal,
    // mate-terminal and terminator, nothing for kitty and foot, which take the command as trailing
    // arguments, "start --" for wezterm, and "-e" for every other name.
    const QString name = QFileInfo(program).fileName();
    if (name == QLatin1String("gnome-terminal") || name == QLatin1String("kgx") ||
        name == QLatin1String("ptyxis"))
        return {QStringLiteral("--")};
    if (name == QLatin1String("xfce4-terminal") || name == QLatin1String("mate-terminal") ||
        name == QLatin1String("terminator"))
        return {QStringLiteral("-x")};
    if (name == QLatin1String("kitty") || name == QLatin1String("foot"))
        return {};
    if (name == QLatin1String("wezterm"))
        return {QStringLiteral("start"), QStringLiteral("--")};
    return {QStringLiteral("-e")};
}

Terminal findTerminal(const QString& terminalVariable)
{
    QStringList candidates;
    QStringList givenArgs;
    // $TERMINAL may carry options of its own ("kitty --single-instance").
    QStringList words;
    // When $TERMINAL is empty or cannot be split, only x-terminal-emulator and the common
    // terminals are tried.
    if (splitArguments(terminalVariable, &words) && !words.isEmpty()) {
        candidates << words.takeFirst();
        givenArgs = words;
    }
    candidates << QStringLiteral("x-terminal-emulator") << commonTerminals();
    // The first candidate that resolves to an executable that is not a directory wins. The extra
    // words from $TERMINAL are used only when the chosen one is at index 0, which is $TERMINAL's
    // own program whenever it was set.
    for (int i = 0; i < candidates.size(); ++i) {
        const QString path = findProgram(candidates.at(i));
        const QFileInfo fi(path);
        if (path.isEmpty() || fi.isDir() || !fi.isExecutable())
            continue;
        // x-terminal-emulator is a link to the emulator chosen on this system.
        const QString real = fi.canonicalFilePath();
        Terminal t;
        t.program = path;
        // The prefix follows the link's target: an x-terminal-emulator that points to
        // xfce4-terminal gets "-x".
        t.execPrefix = (i == 0 ? givenArgs : QStringList()) + terminalExecPrefix(real.isEmpty() ? path : real);
        return t;
    }
    return {};
}

QStringList terminalCommand(const Terminal& t, const QStringList& command)
{
    const QString real = QFileInfo(t.program).canonicalFilePath();
    const QString name = QFileInfo(real.isEmpty() ? t.program : real).fileName();
    // These two take the whole command as one string after their option: ["ls", "my dir"] becomes
    // a single argument, each word passed through shellQuote and joined by spaces.
    if (name == QLatin1String("lxterminal") || name == QLatin1String("tilix")) {
        QStringList quoted;
        for (const QString& c : command)
            quoted << shellQuote(c);
        return QStringList{t.program} + t.execPrefix + QStringList{quoted.join(QLatin1Char(' '))};
    }
    return QStringList{t.program} + t.execPrefix + command;
}

QString userShell()
{
    const QString s = qEnvironmentVariable("SHELL");
    // An unset or empty SHELL falls back to /bin/sh.
    return s.isEmpty() ? QStringLiteral("/bin/sh") : s;
}

QString noTerminalMessage()
{
    return QStringLiteral("No terminal emulator was found. Install one (for example the package xterm, "
                          "xfce4-terminal, konsole or gnome-terminal) or name yours in the TERMINAL "
                          "environment variable.");
}

}  // namespace zx::platform

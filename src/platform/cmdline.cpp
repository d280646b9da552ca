// Splitting a typed command line into arguments as a POSIX shell would, and quoting names for a shell.
#include "platform/cmdline.h"

#include "platform/filenames.h"

#include <glib.h>

namespace zx::platform {

bool splitArguments(const QString& line, QStringList* args, QString* error)
{
    args->clear();
    if (line.trimmed().isEmpty())
        return true;
    // Names are passed as the bytes they have on disk, so the line goes to
    // GLib in the same encoding and comes back the same way.
    const QByteArray bytes = encodeFileName(line);
    gint argc = 0;
    gchar** argv = nullptr;
    GError* err = nullptr;
    if (!g_shell_parse_argv(bytes.constData(), &argc, &argv, &err)) {
        const bool empty = err && err->domain == G_SHELL_ERROR && err->code == G_SHELL_ERROR_EMPTY_STRING;
        if (error && !empty)
            *error = err ? QString::fromUtf8(err->message) : QStringLiteral("The command line cannot be read");
        if (err)
            g_error_free(err);
        return empty;
    }
    for (gint i = 0; i < argc; ++i)
        args->append(decodeFileName(QByteArray(argv[i])));
    g_strfreev(argv);
    return true;
}

QString shellQuote(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("''");
    static const QString plainChars = QStringLiteral("-_./,:+=@%");
    bool plain = true;
    bool doubleQuotable = true;
    for (QChar c : text) {
        if (!(c.isLetterOrNumber() || plainChars.contains(c)))
            plain = false;
        if (c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('"') || c == QLatin1Char('\\') ||
            c == QLatin1Char('!'))
            doubleQuotable = false;
    }
    // A leading "=" would be expanded by zsh.
    if (plain && !text.startsWith(QLatin1Char('=')))
        return text;
    if (doubleQuotable)
        return QLatin1Char('"') + text + QLatin1Char('"');
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace zx::platform

#pragma once
// GLib's errors as messages (for the code in src/platform only).

#include <QString>
#include <glib.h>

namespace zx::platform {

// The error's message (empty when there is no error) and frees the error.
inline QString takeMessage(GError*& err)
{
    if (!err)
        return QString();
    QString m = QString::fromUtf8(err->message);
    g_error_free(err);
    err = nullptr;
    return m;
}

// Gives the error's message to *error when it is asked for, frees the error
// and returns false: `return failedWith(err, error);`.
inline bool failedWith(GError*& err, QString* error)
{
    QString m = takeMessage(err);
    if (error)
        *error = std::move(m);
    return false;
}

}  // namespace zx::platform

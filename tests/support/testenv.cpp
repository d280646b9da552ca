/*
 * Helpers for the tests: writing and reading whole files, locating the shared fixtures folder,
 * waiting on a condition while events run, and finding a menu item through submenus.
 */
#include "support/testenv.h"

#include <QAction>
#include <QMenu>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <functional>

namespace zx::test {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString fixturesDir()
{
#ifdef ZX_SHARED_DIR
    return QDir::cleanPath(QStringLiteral(ZX_SHARED_DIR) + QStringLiteral("/fixtures"));
#else
    return QString();
#endif
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // pred is checked before the deadline, so a condition already true succeeds even with a zero
    // timeout; qWait(5) processes events between checks.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

QAction* findMenuAction(QMenu* menu, const QString& text)
{
    // Depth first: each item's own text is compared before its submenu is searched.
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* s = findMenuAction(a->menu(), text))
                return s;
    }
    return nullptr;
}

}  // namespace zx::test

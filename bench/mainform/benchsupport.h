#pragma once
// What the panel benchmarks share: timing, medians, the heap in use, a
// user interface that answers nothing, and the test directory of FILES files
// (in scrambled order) and 1,000 folders, made once.
#include "ui/userinterface.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace zx::bench {

inline double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double timeMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Bytes the allocator has handed out, mapped blocks included.
inline size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

inline void touch(const QByteArray& p)
{
    const int fd = ::open(p.constData(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0)
        ::close(fd);
}

inline void makeTestDirectory(const QString& dir, int files)
{
    if (QDir(dir).exists())
        return;
    QDir().mkpath(dir);
    const QByteArray base = QFile::encodeName(dir);
    for (int i = 0; i < 1000; ++i)
        QDir().mkpath(dir + QStringLiteral("/dir%1").arg(i, 4, 10, QLatin1Char('0')));
    for (int i = 0; i < files; ++i)
        touch(base + "/File_" + QByteArray::number((i * 7919) % files) + ".txt");
}

struct NullUi : UserInterface {
    void message(const QString&, MsgKind, const QString&) override {}
    bool confirm(const QString&, const QString&, const QString&) override { return true; }
    int ask(Question& q) override { return q.cancelButton; }
};

}  // namespace zx::bench

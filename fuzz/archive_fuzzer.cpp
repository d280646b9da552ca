// Reads arbitrary bytes as a Zip and as a RAR archive: lists, tests and
// extracts them. Nothing may crash, hang or leak, and extraction may write
// only inside its target directory.
#include "archives/archive.h"
#include "archives/extract.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

static QString g_root;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("TZ", ":/etc/localtime", 0);
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    g_root = QStringLiteral("/dev/shm/zx-archive-fuzz-%1").arg(::getpid());
    QDir(g_root).removeRecursively();
    QDir().mkpath(g_root);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zx::archives;
    const QString file = g_root + QStringLiteral("/input");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QString box = g_root + QStringLiteral("/box");
    const QString out = box + QStringLiteral("/out");
    for (ArchiveKind kind : {ArchiveKind::Zip, ArchiveKind::Rar}) {
        listArchive(kind, file);
        ExtractRequest t;
        t.kind = kind;
        t.archive = file;
        t.testOnly = true;
        t.threads = 1;
        extract(t);

        QDir().mkpath(out);
        ExtractRequest r = t;
        r.testOnly = false;
        r.targetDir = out;
        r.password = "password";
        r.freeRoom = [] { return qint64(64) << 20; };   // bigger expansions are refused, not written
        extract(r);
        // Only "out" may exist in the box.
        const QStringList inBox = QDir(box).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (inBox != QStringList{QStringLiteral("out")}) {
            std::fprintf(stderr, "written outside the target: %s\n", qPrintable(inBox.join(QLatin1Char(' '))));
            abort();
        }
        QDir(box).removeRecursively();
    }
    return 0;
}

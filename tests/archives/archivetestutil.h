#pragma once
// Helpers of the archive tests: running the system's tools and making files.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}';
}
QT_END_NAMESPACE

namespace zx::archtest {

struct ToolResult {
    int exitCode = -1;
    QString output;
};

// Runs a program in dir and returns its exit code and joined output.
inline ToolResult runTool(const QString& dir, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

inline void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A hand-made RAR archive (tests/archives/makerar.py).
inline bool makeRar(int version, const QString& out, const QStringList& items)
{
    QStringList args{QStringLiteral(ZX_MAKERAR), QString::number(version), out};
    args << items;
    return runTool(QDir::tempPath(), QStringLiteral("python3"), args).exitCode == 0;
}

// Writes a Zip archive with Python's zipfile: each item is "name=text",
// "name/" for a directory, "@name=target" for a symbolic link. Names are
// stored exactly as given (hostile names included).
inline bool makeRawZip(const QString& out, const QStringList& items)
{
    const char* script = R"PY(
import sys, zipfile
out, items = sys.argv[1], [bytes.fromhex(a).decode('utf-8') for a in sys.argv[2:]]
with zipfile.ZipFile(out, 'w') as z:
    for it in items:
        link = it.startswith('@')
        if link: it = it[1:]
        name, _, text = it.partition('=')
        zi = zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6))
        zi.create_system = 3
        zi.external_attr = ((0o120777 if link else (0o040755 if name.endswith('/') else 0o100644)) << 16)
        z.writestr(zi, text)
)PY";
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(script), out};
    for (const QString& it : items)
        args << QString::fromLatin1(it.toUtf8().toHex());
    const ToolResult r = runTool(QDir::tempPath(), QStringLiteral("python3"), args);
    if (r.exitCode != 0)
        fprintf(stderr, "%s\n", qPrintable(r.output));
    return r.exitCode == 0;
}

}  // namespace zx::archtest

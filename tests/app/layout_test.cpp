// The rules of the source folders: src/app is the composition root and no
// other folder includes from it; every source file opens with a comment
// saying what it holds.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

QStringList sourceFiles()
{
    QStringList out;
    QDirIterator it(QStringLiteral(ZX_SOURCE_DIR "/src"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

QString relative(const QString& path)
{
    return path.mid(int(qstrlen(ZX_SOURCE_DIR)) + 1);
}

TEST(Layout, NothingOutsideTheCompositionRootIncludesFromIt)
{
    const QRegularExpression appInclude(QStringLiteral(R"(^\s*#\s*include\s*"app/)"),
                                        QRegularExpression::MultilineOption);
    QStringList offenders;
    const QStringList files = sourceFiles();
    ASSERT_GT(files.size(), 50);
    for (const QString& f : files) {
        if (relative(f).startsWith(QLatin1String("src/app/")))
            continue;
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(f);
        if (appInclude.match(QString::fromUtf8(file.readAll())).hasMatch())
            offenders << relative(f);
    }
    EXPECT_TRUE(offenders.isEmpty()) << qPrintable(offenders.join(QLatin1Char('\n')));
}

TEST(Layout, EverySourceFileOpensWithAComment)
{
    QStringList offenders;
    for (const QString& f : sourceFiles()) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(f);
        // The first line that is neither blank nor "#pragma once".
        QString first;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line == QLatin1String("#pragma once"))
                continue;
            first = line;
            break;
        }
        if (!first.startsWith(QLatin1String("//")) && !first.startsWith(QLatin1String("/*")))
            offenders << relative(f);
    }
    EXPECT_TRUE(offenders.isEmpty()) << qPrintable(offenders.join(QLatin1Char('\n')));
}

}  // namespace

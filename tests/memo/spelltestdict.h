#pragma once
// A small Hunspell dictionary of a few English words, written by the tests.
#include "support/testenv.h"

#include <QString>

namespace zx::test {

inline void writeTestDictionary(const QString& dir, const QString& name = QStringLiteral("en_US"))
{
    writeFile(dir + "/" + name + ".aff", "SET UTF-8\nTRY esianrtolcdugmfphbyvkw\n");
    writeFile(dir + "/" + name + ".dic", "9\nthe\ncat\nsat\non\nmat\nhello\nworld\na\ndon't\n");
}

}  // namespace zx::test

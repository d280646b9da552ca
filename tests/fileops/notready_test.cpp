// Copy or move to a drive that is not ready asks "Drive X: is not ready.
// Retry?" (OK tries again, Cancel stops) instead of returning silently.
#include "fileops/fileops.h"

#include "fakehost.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

TEST(FileOpsNotReady, CopyToADriveThatIsNotReadyAsksToRetry)
{
    QTemporaryDir tmp;
    const QString left = tmp.filePath(QStringLiteral("left"));
    QDir().mkpath(left);
    ASSERT_TRUE(writeFile(left + QStringLiteral("/a"), "a"));
    FakeHost host;
    platform::Volume z;
    z.letter = QLatin1Char('Z');
    z.root = tmp.filePath(QStringLiteral("not-mounted/"));
    z.type = platform::DriveType::Removable;
    host.vols << z;
    host.list(1, left);
    host.active = 1;
    host.select(1, QStringLiteral("a"));
    ScriptedUserInterface ui;
    ui.expectAsk(kAskCopyToDrive, [](Question& q) {
        q.fields[0].value = QStringLiteral("Z");
        return 0;
    });
    int asked = 0;
    ui.expectAsk(QStringLiteral("notready"), [&](Question& q) {
        ++asked;
        EXPECT_EQ(q.text.toStdString(), "Drive Z: is not ready. Retry?");
        EXPECT_EQ(q.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
        return 0;   // OK: try again, still not there
    });
    ui.expectAsk(QStringLiteral("notready"), 1);   // Cancel
    FileOps ops(host, ui);
    ops.copyandmovefiles(Operation::Copy);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_TRUE(ui.shown(QStringLiteral("Drive Z: is not ready. Retry?")));
}

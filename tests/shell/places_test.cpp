/*
 * Tests the place commands and specialFolder. The first test opens a real MainWindow rooted at a
 * temporary folder and registers the place commands. It then runs each command by name and waits
 * for that panel's listing to finish before reading its directory. The second test writes an XDG
 * user-dirs file, one of whose entries points at a folder that is never created, and checks
 * specialFolder's answer for each name in a table.
 */
#include "shell/places.h"

#include "mainform/mainwindow.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zx;

TEST(Places, GoToFoldersAndTrash)
{
    QTemporaryDir tmp;
    zx::test::writeFile(tmp.path() + QStringLiteral("/note.txt"), "n");
    Settings settings;
    zx::test::ScriptedUserInterface ui;
    MainWindowOptions opt;
    opt.startdir = tmp.path();
    opt.portablemode = true;
    MainWindow w(settings, ui, opt);
    registerPlaceCommands(w);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // Every "Go to" place that exists here opens in the next free panel.
    ASSERT_TRUE(w.runCommand(QStringLiteral("goto:temp")));
    // The window's start folder fills the first panel, so "goto:temp" is expected to open in panel
    // 2.
    ASSERT_TRUE(zx::test::waitUntil([&] { return !w.listingPending(2); }));
    // Both sides are normalised with cleanPath, because the panel stores a cleaned path.
    EXPECT_EQ(w.model(2).st.dir, QDir::cleanPath(QDir::tempPath()));
    // An unknown place name gives an empty string rather than a fallback folder.
    EXPECT_EQ(specialFolder(QStringLiteral("nosuch")), QString());

    // The trash opens as a folder (created when the user never used it).
    ASSERT_TRUE(w.runCommand(QStringLiteral("recyclebin")));
    // Panel 2 now holds the temp folder, so the trash opens in panel 3.
    ASSERT_TRUE(zx::test::waitUntil([&] { return !w.listingPending(3); }));
    EXPECT_TRUE(w.model(3).st.dir.endsWith(QStringLiteral("/Trash/files")));

    // (The clipboard commands belong to the file operations; their test is
    // tests/fileops/program_props_test.cpp.)
}

TEST(Places, SpecialFoldersFollowTheXdgUserDirectories)
{
    QTemporaryDir tmp;
    const QString docs = tmp.path() + QStringLiteral("/Dokumente");
    const QString desk = tmp.path() + QStringLiteral("/Schreibtisch");
    QDir().mkpath(docs);
    QDir().mkpath(desk);
    // user-dirs.dirs is written into XDG_CONFIG_HOME, which is where specialFolder reads it from.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    zx::test::writeFile(config + QStringLiteral("/user-dirs.dirs"),
                        "XDG_DOCUMENTS_DIR=\"" + docs.toUtf8() + "\"\nXDG_DESKTOP_DIR=\"" + desk.toUtf8() +
                            "\"\nXDG_PICTURES_DIR=\"" + tmp.path().toUtf8() + "/missing\"\n");
    struct Case {
        const char* which;
        QString expected;
    } cases[] = {
        {"documents", docs},
        {"desktop", desk},
        {"pictures", QString()},   // named, but not there: opens nothing
        {"appdata", config},
        {"localappdata", qEnvironmentVariable("XDG_DATA_HOME")},
        {"cache", qEnvironmentVariable("XDG_CACHE_HOME")},
        {"temp", QDir::tempPath()},
    };
    // Each expectation is tagged with its place name, so a failure shows which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(specialFolder(QString::fromLatin1(c.which)), c.expected) << c.which;
}

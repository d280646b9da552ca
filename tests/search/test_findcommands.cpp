// The find commands of the whole program: f, Ctrl+F and the menu's
// "Find files   (F)", with the desktop's own search tool (a fake one on PATH)
// and without one, and the choice of that tool.
#include "app/wiring.h"

#include "mainform/mainwindow.h"
#include "mainform/panelview.h"
#include "platform/searchtool.h"
#include "search/findform.h"
#include "support/programwindow.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zx;
using zx::test::waitUntil;

namespace {

// A PATH of its own for one test: fake tools that write their name, working
// directory and arguments into one file, a line per start.
struct FakeTools {
    QTemporaryDir bin;
    QString out;
    QByteArray oldPath = qgetenv("PATH");

    explicit FakeTools(const QStringList& names, const QStringList& notExecutable = {})
    {
        out = bin.filePath(QStringLiteral("started.txt"));
        qputenv("ZX_FAKE_SEARCH_OUT", QFile::encodeName(out));
        qputenv("PATH", QFile::encodeName(bin.path()));
        for (const QString& n : names + notExecutable) {
            const QString p = bin.filePath(n);
            zx::test::writeFile(p, "#!/bin/sh\n"
                                   "{ printf '%s|%s' \"${0##*/}\" \"$PWD\"; for a; do printf '|%s' \"$a\"; done; echo; }"
                                   " >> \"$ZX_FAKE_SEARCH_OUT\"\n");
            if (!notExecutable.contains(n))
                QFile::setPermissions(p, QFile::permissions(p) | QFile::ExeOwner);
        }
    }
    ~FakeTools() { qputenv("PATH", oldPath); }

    QStringList started() const
    {
        const QString text = QString::fromUtf8(zx::test::readFile(out));
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

struct FindCommands : ::testing::Test, zx::test::ProgramWindow {
    void start()
    {
        zx::test::writeFile(tmp.path() + QStringLiteral("/apple.txt"), "apple pie");
        startProgram(tmp.path());
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([&] { return w->model(1).st.dir == tmp.path(); }));
    }
    QString root() const { return w->driveRoot(w->driveLetterOf(tmp.path())); }

    Tfilefindform* findWindow() const
    {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<Tfilefindform*>(t); f && f->isVisible())
                return f;
        return nullptr;
    }
    void menuFindFiles()
    {
        w->menuHook = [&](QMenu* m) {
            QAction* a = zx::test::findMenuAction(m, QStringLiteral("Find files   (F)"));
            ASSERT_TRUE(a);
            a->trigger();
        };
        const QRect r = w->getlistbox(1)->rowRect(1);
        QTest::mouseClick(w->getlistbox(1)->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(60, r.center().y()));
    }
};

}  // namespace

TEST(DesktopSearchTool, WhichToolAndHowItIsTold)
{
    struct C {
        const char* what;
        QStringList installed;
        const char* desktop;
        const char* chosen;       // "" for none
        bool pathOption, pathArgument;
    } cases[] = {
        {"none installed", {}, "GNOME", "", false, false},
        {"the only one", {"fsearch"}, "", "fsearch", false, false},
        {"the list's order without a desktop", {"kfind", "catfish"}, "", "catfish", true, false},
        {"KDE's own first", {"kfind", "catfish"}, "KDE", "kfind", false, true},
        {"XFCE's own first", {"gnome-search-tool", "catfish"}, "XFCE", "catfish", true, false},
        {"a desktop list, any case", {"catfish", "gnome-search-tool"}, "ubuntu:gnome", "gnome-search-tool", true, false},
        {"MATE's own", {"mate-search-tool", "gnome-search-tool"}, "MATE", "mate-search-tool", true, false},
        {"the desktop's own missing", {"searchmonkey", "fsearch"}, "KDE", "searchmonkey", false, false},
    };
    const QString dir = QStringLiteral("/some dir");
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTools tools(c.installed);
        const platform::SearchTool t = platform::findDesktopSearchTool(dir, QString::fromLatin1(c.desktop));
        if (!*c.chosen) {
            EXPECT_TRUE(t.program.isEmpty());
            continue;
        }
        EXPECT_EQ(t.program, tools.bin.filePath(QString::fromLatin1(c.chosen)));
        const QStringList args = c.pathOption     ? QStringList{QStringLiteral("--path=/some dir")}
                                 : c.pathArgument ? QStringList{dir}
                                                  : QStringList{};
        EXPECT_EQ(t.args, args);
    }
    // A file of the name that cannot be run is not a tool.
    FakeTools broken({"fsearch"}, {"catfish"});
    EXPECT_EQ(platform::findDesktopSearchTool(dir, QStringLiteral("XFCE")).program, broken.bin.filePath("fsearch"));
}

// With "WindowsFileFind" on: f starts the desktop's tool in the panel's
// directory, Ctrl+F at its volume's root; no find window opens.
TEST_F(FindCommands, KeysStartTheDesktopsToolWhenAskedFor)
{
    FakeTools tools({"catfish"});
    settings.windowsFileFind = true;
    start();
    QTest::keyClick(w->getlistbox(1), 'f');
    ASSERT_TRUE(waitUntil([&] { return tools.started().size() == 1; }));
    QTest::keyClick(w->getlistbox(1), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return tools.started().size() == 2; }));
    const QStringList starts = tools.started();
    const QStringList keyF = starts[0].split(QLatin1Char('|'));
    const QStringList ctrlF = starts[1].split(QLatin1Char('|'));
    ASSERT_EQ(keyF.size(), 3);
    ASSERT_EQ(ctrlF.size(), 3);
    EXPECT_EQ(keyF[0], QStringLiteral("catfish"));
    EXPECT_EQ(QDir(keyF[1]).canonicalPath(), QDir(tmp.path()).canonicalPath());
    EXPECT_EQ(keyF[2], QStringLiteral("--path=") + tmp.path());
    EXPECT_EQ(QDir(ctrlF[1]).canonicalPath(), QDir(root()).canonicalPath());
    EXPECT_EQ(ctrlF[2], QStringLiteral("--path=") + root());
    QTest::qWait(100);
    EXPECT_EQ(findWindow(), nullptr);
}

// With it on but no tool installed, the keys open our window as they would
// with it off.
TEST_F(FindCommands, WithoutADesktopToolTheKeysOpenTheFindWindow)
{
    FakeTools none({});
    settings.windowsFileFind = true;
    start();
    QTest::keyClick(w->getlistbox(1), 'f');
    ASSERT_TRUE(waitUntil([&] { return findWindow() != nullptr; }));
    EXPECT_EQ(findWindow()->windowTitle(), QStringLiteral("Searching: ") + tmp.path());
}

// The menu's "Find files   (F)" searches from the volume's root: the
// desktop's tool when there is one, whatever the setting, else our window
// as Ctrl+F opens it.
TEST_F(FindCommands, MenuItemSearchesFromTheVolumesRoot)
{
    {
        FakeTools tools({"kfind"});
        settings.windowsFileFind = false;
        start();
        menuFindFiles();
        ASSERT_TRUE(waitUntil([&] { return tools.started().size() == 1; }));
        const QStringList line = tools.started().first().split(QLatin1Char('|'));
        ASSERT_EQ(line.size(), 3);
        EXPECT_EQ(line[0], QStringLiteral("kfind"));
        EXPECT_EQ(QDir(line[1]).canonicalPath(), QDir(root()).canonicalPath());
        EXPECT_EQ(line[2], root());
    }
    FakeTools none({});
    menuFindFiles();
    ASSERT_TRUE(waitUntil([&] { return findWindow() != nullptr; }));
    EXPECT_EQ(findWindow()->windowTitle(), QStringLiteral("Searching: ") + root());
    EXPECT_EQ(findWindow()->startDirectory(), root());
    EXPECT_TRUE(findWindow()->sfcb->isChecked());
}

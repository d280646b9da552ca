#pragma once
// A main window over a small tree for the window tests: volume A is "/",
// B, C and D are folders of the tree (removable, remote and RAM), so drive
// tabs of every colour can be tested without real mounts. Keys go to the
// widget with the focus, as a keyboard sends them.
#include "mainform/mainwindow.h"

#include "mainform/panelview.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace zx::test {

struct WindowTest : ::testing::Test {
    QTemporaryDir tmp;
    Settings settings;
    ScriptedUserInterface ui;
    std::unique_ptr<MainWindow> w;
    QString work, volB, volC, volD;
    // Portable: the settings are never written, and the first-show work
    // (first-run colours, the small-screen notice) is skipped.
    bool portable = true;

    void SetUp() override
    {
        work = tmp.path() + QStringLiteral("/work");
        volB = tmp.path() + QStringLiteral("/volb");
        volC = tmp.path() + QStringLiteral("/volc");
        volD = tmp.path() + QStringLiteral("/vold");
        QDir().mkpath(work + QStringLiteral("/alpha"));
        QDir().mkpath(volB + QStringLiteral("/onb"));
        QDir().mkpath(volC);
        QDir().mkpath(volD);
        writeFile(work + QStringLiteral("/apple.txt"), "12345");
        writeFile(work + QStringLiteral("/cherry"), "");
    }

    static platform::Volume volume(char letter, const QString& root, platform::DriveType type)
    {
        platform::Volume v;
        v.letter = QLatin1Char(letter);
        v.root = root;
        v.type = type;
        return v;
    }

    void open(MainWindowOptions opt = {})
    {
        if (!opt.volumes) {
            const QList<platform::Volume> vols = {
                volume('A', QStringLiteral("/"), platform::DriveType::Fixed),
                volume('B', volB + QLatin1Char('/'), platform::DriveType::Removable),
                volume('C', volC + QLatin1Char('/'), platform::DriveType::Remote),
                volume('D', volD + QLatin1Char('/'), platform::DriveType::Ram)};
            opt.volumes = [vols] { return vols; };
        }
        if (opt.startdir.isEmpty())
            opt.startdir = work;
        opt.portablemode = portable;   // the XDG folders are the test's own either way
        opt.openFile = [](const QString&, const QString&, QString*) { return true; };
        w = std::make_unique<MainWindow>(settings, ui, opt);
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        waitListed();
    }

    void waitListed()
    {
        ASSERT_TRUE(waitUntil([this] {
            return !w->listingPending(1) && !w->listingPending(2) && !w->listingPending(3);
        }));
    }

    // The widget a keyboard would deliver to.
    QWidget* target() const
    {
        QWidget* f = QApplication::focusWidget();
        return f ? f : w->getlistbox(w->activepanel());
    }
    // A key as the keyboard sends it: its code, its text and the modifiers held.
    void press(Qt::Key k, const QString& text, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::sendKeyEvent(QTest::Click, target(), k, text, m);
        waitListed();
    }
    QString currentName(int p) const
    {
        const Entry* e = w->model(p).currentEntry();
        return e ? e->name() : QString();
    }
    int indexOf(int p, const QString& name) const
    {
        const PanelModel& m = w->model(p);
        for (int i = 0; i < m.count(); ++i)
            if (m.entries[i].name() == name)
                return i;
        return -1;
    }
};

}  // namespace zx::test

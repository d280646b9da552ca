#pragma once
// A main window over a small tree for the window tests: volume A is "/",
// volume B a folder of the tree (so drive keys and tabs can be tested
// without real mounts). Keys and clicks go through the window as the
// keyboard and the mouse send them; opened files are recorded.
#include "mainform/mainwindow.h"

#include "mainform/panelview.h"
#include "support/scripteduserinterface.h"
#include "support/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace zx::test {

// A window over a small tree: volume A is "/", volume B is a folder of the
// tree (so drive keys and tabs can be tested without real mounts).
struct WindowFixture : ::testing::Test {
    QTemporaryDir tmp;
    Settings settings;
    ScriptedUserInterface ui;
    std::unique_ptr<MainWindow> w;
    QString work, volB;

    void SetUp() override
    {
        work = tmp.path() + QStringLiteral("/work");
        volB = tmp.path() + QStringLiteral("/volb");
        QDir().mkpath(work + QStringLiteral("/alpha/inner"));
        QDir().mkpath(work + QStringLiteral("/beta"));
        QDir().mkpath(volB + QStringLiteral("/onb"));
        writeFile(work + QStringLiteral("/apple.txt"), "12345");
        writeFile(work + QStringLiteral("/banana.exe"), "1234567890");
        writeFile(work + QStringLiteral("/cherry"), "");
        for (int i = 0; i < 5; ++i)
            writeFile(work + QStringLiteral("/alpha/f%1").arg(i), "");
    }

    void open(MainWindowOptions opt = {})
    {
        const QString b = volB;
        if (!opt.volumes)
            opt.volumes = [b] {
                platform::Volume a;
                a.letter = QLatin1Char('A');
                a.root = QStringLiteral("/");
                a.type = platform::DriveType::Fixed;
                platform::Volume v;
                v.letter = QLatin1Char('B');
                v.root = b + QLatin1Char('/');
                v.type = platform::DriveType::Removable;
                return QList<platform::Volume>{a, v};
            };
        if (opt.startdir.isEmpty())
            opt.startdir = work;
        opt.portablemode = true;   // tests never write the user's settings
        opt.openFile = [this](const QString& path, const QString&, QString*) {
            opened << path;
            return true;
        };
        w = std::make_unique<MainWindow>(settings, ui, opt);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        waitListed();
    }

    void waitListed()
    {
        ASSERT_TRUE(waitUntil([this] {
            return !w->listingPending(1) && !w->listingPending(2) && !w->listingPending(3);
        }));
    }

    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(w->getlistbox(w->activepanel()), Qt::Key(k), m);
        waitListed();
    }
    void type(char c, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(w->getlistbox(w->activepanel()), c, m);
        waitListed();
    }
    QString currentName(int p) const
    {
        const Entry* e = w->model(p).currentEntry();
        return e ? e->name() : QString();
    }
    QStringList names(int p) const
    {
        QStringList out;
        for (const Entry& e : w->model(p).entries)
            out << e.name();
        return out;
    }
    QPoint rowPoint(int p, int index, int x = 60) const
    {
        const QRect r = w->getlistbox(p)->rowRect(index);
        return QPoint(x, r.center().y());
    }
    void click(int p, int index, Qt::KeyboardModifiers m = Qt::NoModifier, int x = 60)
    {
        QTest::mouseClick(w->getlistbox(p)->viewport(), Qt::LeftButton, m, rowPoint(p, index, x));
        waitListed();
    }

    QStringList opened;
};

}  // namespace zx::test

#pragma once
// The whole program's main window with every command wired, as the program
// starts it, for tests that drive it through keys, menus and dialogs.
#include "app/wiring.h"
#include "mainform/mainwindow.h"
#include "mainform/settings.h"
#include "support/scripteduserinterface.h"

#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace zx::test {

struct ProgramWindow {
    QTemporaryDir tmp;
    Settings settings;
    ScriptedUserInterface ui;
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<ProgramCommands> commands;

    // Builds and shows the window listing startdir: portable (no settings
    // file of the user's is read or written) and with a short settling
    // time for followed changes, unless adjust says otherwise.
    void startProgram(const QString& startdir, const std::function<void(MainWindowOptions&)>& adjust = {})
    {
        MainWindowOptions opt;
        opt.startdir = startdir;
        opt.portablemode = true;
        opt.settleMs = 100;
        if (adjust)
            adjust(opt);
        w = std::make_unique<MainWindow>(settings, ui, opt);
        commands = std::make_unique<ProgramCommands>(*w, settings, ui);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    // Closes the window before the fixture's own members go (a private bus,
    // a fake desktop) that it may still use.
    void stopProgram()
    {
        commands.reset();
        w.reset();
    }
};

}  // namespace zx::test

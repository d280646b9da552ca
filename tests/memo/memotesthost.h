#pragma once
// A stand-in for the main window in the editor's window tests.
#include "memo/memohost.h"

#include <QStringList>

namespace zx::test {

class FakeMemoHost : public MemoHost {
public:
    QString selected;
    QString panelDir;
    QString progDir;
    int closedCount = 0;
    QStringList opened;

    QString selectedEntryPath() const override { return selected; }
    QString activePanelDir() const override { return panelDir; }
    QString programDir() const override { return progDir; }
    void editorClosed() override { ++closedCount; }
    bool openLink(const QString& url, QString*) override
    {
        opened << url;
        return true;
    }
};

}  // namespace zx::test

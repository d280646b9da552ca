#pragma once
// A main window stand-in for properties, drag and drop and the clipboard:
// the file operations' fake panels, plus a record of what those commands ask
// of the main window. Drops run the real copy and move commands.

#include "fakehost.h"
#include "fileops/fileops.h"
#include "fileops/propshost.h"

#include <memory>

namespace zx::test {

class FakePropsHost : public FakeHost, public PropsHost {
public:
    bool winProps = false;
    std::unique_ptr<FileOps> ops;   // made on the first drop

    UserInterface* ui = nullptr;    // for the drops' copy and move commands

    int activePanel() const override { return FakeHost::activePanel(); }
    QString panelDir(int p) const override { return FakeHost::panelDir(p); }
    QList<PanelEntry> entries(int p) const override { return FakeHost::entries(p); }
    int currentIndex(int p) const override { return FakeHost::currentIndex(p); }
    void drawhighlightbar(int p) override { calls << QStringLiteral("drawhighlightbar %1").arg(p); }
    bool showCaseOfFilenames() const override { return FakeHost::showCaseOfFilenames(); }

    void setEntryAttr(int p, int index, quint32 attr) override
    {
        calls << QStringLiteral("setEntryAttr %1 %2 %3").arg(p).arg(panels[p].entries[index].name).arg(attr);
        panels[p].entries[index].attr = attr;
    }
    void locate(int p, const QString& dir, const QString& name) override
    {
        calls << QStringLiteral("locate %1 %2 %3").arg(p).arg(dir, name);
        list(p, dir);
        select(p, name);
        active = p;
    }
    void activate(int p) override
    {
        calls << QStringLiteral("activate %1").arg(p);
        active = p;
    }
    void dropfiles(const QStringList& paths, int destPanel, const QString& destDir, bool move) override
    {
        calls << QStringLiteral("dropfiles %1 %2 %3").arg(destPanel).arg(destDir, move ? "move" : "copy");
        if (!ops)
            ops = std::make_unique<FileOps>(static_cast<FileOpsHost&>(*this), *ui);
        ops->dropfiles(paths, destPanel, destDir, move ? Operation::Move : Operation::Copy);
    }
    bool winPropertiesDlg() const override { return winProps; }
};

}  // namespace zx::test

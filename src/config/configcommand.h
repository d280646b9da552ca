#pragma once
// "Conf&ig" and the key i: opens the configuration dialog and, after it
// closes, puts skins back on Cancel, writes the settings, resets the
// password-forget timer and re-reads or repaints the panels.

#include "ui/userinterface.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace zx {
class ConfigHost;
}

namespace zx::config {

class SkinEngine;
class TConfigPages;

class ConfigCommand {
public:
    ConfigCommand(ConfigHost& host, SkinEngine& skins, UserInterface& ui);

    // Switches the skin engine by "SkinsEnabled" and "SkinName" (at start).
    void applyStartSkin();

    // Opens the dialog modally and finishes the work after it closes.
    void run(QWidget* parent);

    // Opens the dialog without waiting; the work after it closes runs when it
    // closes (tests drive the dialog this way).
    TConfigPages* open(QWidget* parent);

    QString lastAcceptedSkin() const { return lastAcceptedSkin_; }

private:
    void finished(bool ok, bool hiddenBefore, bool caseBefore);
    ConfigHost& host_;
    SkinEngine& skins_;
    UserInterface& ui_;
    QString lastAcceptedSkin_;
    QPointer<TConfigPages> dialog_;
};

}  // namespace zx::config

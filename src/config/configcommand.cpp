// Opening the configuration dialog and the main window's work after it closes.
#include "config/configcommand.h"

#include "config/confighost.h"
#include "config/configpages.h"
#include "config/skinengine.h"
#include "mainform/settings.h"

namespace zx::config {

ConfigCommand::ConfigCommand(ConfigHost& host, SkinEngine& skins, UserInterface& ui)
    : host_(host), skins_(skins), ui_(ui)
{
}

// Remembers the skin the engine actually took as the last accepted one, so a later Cancel goes
// back to that skin even when the stored name was unknown.
void ConfigCommand::applyStartSkin()
{
    const Settings& s = host_.settings();
    // An unknown stored name keeps the default skin.
    skins_.setSkin(s.skinName);
    skins_.setActive(s.skinsEnabled);
    lastAcceptedSkin_ = skins_.currentSkin();
}

// A dialog that is already open is returned as it is; dialog_ is a QPointer, so it becomes null
// once WA_DeleteOnClose deletes the closed dialog.
TConfigPages* ConfigCommand::open(QWidget* parent)
{
    if (dialog_)
        return dialog_;
    host_.quitrenamebox();
    const Settings& s = host_.settings();
    // The hidden-file and filename-case flags are captured before editing, so finished can tell
    // whether the panels need a full re-read.
    const bool hidden = s.showHiddenFiles;
    const bool caseOf = s.showCaseOfFilenames;
    auto* dlg = new TConfigPages(host_, skins_, ui_, parent);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dlg, &QDialog::finished, dlg, [this, hidden, caseOf](int result) {
        finished(result == QDialog::Accepted, hidden, caseOf);
    });
    dialog_ = dlg;
    return dlg;
}

void ConfigCommand::run(QWidget* parent)
{
    if (dialog_) {   // already open: bring it forward instead of opening it twice
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    TConfigPages* dlg = open(parent);
    // exec blocks, and the finished signal runs ConfigCommand::finished before exec returns.
    dlg->exec();
}

void ConfigCommand::finished(bool ok, bool hiddenBefore, bool caseBefore)
{
    Settings& s = host_.settings();
    if (!ok) {
        // On Cancel the skin is put back only while skins are on, and the engine is switched back
        // and the panels refitted if the dialog toggled it.
        if (s.skinsEnabled && skins_.currentSkin() != lastAcceptedSkin_)
            skins_.setSkin(lastAcceptedSkin_);
        if (skins_.isActive() != s.skinsEnabled) {
            skins_.setActive(s.skinsEnabled);
            host_.refitPanels();
        }
    } else if (s.skinsEnabled) {
        lastAcceptedSkin_ = skins_.currentSkin();
    }
    // "SkinName" is the engine's skin.
    s.skinName = skins_.currentSkin();
    host_.writeSettings();
    host_.setForgetTimer(s.forgetPassword, s.forgetMinutes);
    // A changed hidden or case flag re-reads the panels; otherwise only the drive space indicators
    // are repainted, and only when they are on.
    if (s.showHiddenFiles != hiddenBefore || s.showCaseOfFilenames != caseBefore)
        host_.refresh();
    else if (s.spaceIndicators)
        host_.updatedrivespaceindicators();
    host_.focusactivepanel();
}

}  // namespace zx::config

#pragma once
// What the configuration dialog needs from the main window. The main window
// implements it (src/app/wiring.cpp); tests give a fake.

#include <QString>

namespace zx {

struct Settings;

class ConfigHost {
public:
    virtual ~ConfigHost() = default;

    // The program's settings in memory.
    virtual Settings& settings() = 0;

    // The display settings of `display` (colour table, "DrawIcons",
    // "UseWindowsIcons", "TagColSameAsText", the panel font) take effect at
    // once: they are copied into settings(), each panel's row height becomes
    // font size x 2 + 2, the panels are refitted and repainted.
    virtual void applyDisplay(const Settings& display) = 0;

    // The skin engine was switched on or off: refit the panels.
    virtual void refitPanels() = 0;

    // "Re-initialize drive tabs".
    virtual void rereadtabs() = 0;

    // The screen's logical pixels per inch (for the default panel font).
    virtual int screenDpi() const = 0;

    // Opens the help window at a topic.
    virtual void showHelp(int topic) = 0;

    // The main window's side of opening and closing the dialog.
    virtual void quitrenamebox() = 0;
    virtual void setindicatorsvisible() = 0;
    virtual void applyHints() = 0;
    virtual void writeSettings() = 0;
    virtual void setForgetTimer(bool on, int minutes) = 0;
    virtual void refresh() = 0;
    virtual void updatedrivespaceindicators() = 0;
    virtual void focusactivepanel() = 0;
};

}  // namespace zx

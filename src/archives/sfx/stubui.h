#pragma once
// How the stub talks to its user, without any toolkit: text prompts in a
// terminal; with a display and no terminal, the desktop's dialog program
// (zenity, kdialog, yad or Xdialog); with neither, no questions at all and
// the result shown through notify-send.

#include <memory>
#include <string>
#include <vector>

namespace zxsfx {

class Ui {
public:
    enum Kind { Info, Warning, Error };
    virtual ~Ui() = default;
    virtual void message(const std::string& title, const std::string& text, Kind kind) = 0;
    // Buttons are labels with "&" before their key letter (the first is the
    // default). Returns the button's index, -1 when the question was closed
    // or input ended.
    virtual int question(const std::string& title, const std::string& text, const std::vector<std::string>& buttons) = 0;
    virtual bool entry(const std::string& title, const std::string& text, const std::string& initial,
                       std::string* out) = 0;
    virtual bool password(const std::string& title, const std::string& text, std::string* out) = 0;
    // One of items (current is chosen at first); -1 when closed.
    virtual int choose(const std::string& title, const std::string& text, const std::vector<std::string>& items,
                       int current) = 0;
    // Some of items (*on holds the first choice and receives the result).
    virtual bool pick(const std::string& title, const std::string& text, const std::vector<std::string>& items,
                      std::vector<bool>* on) = 0;
    // A progress window for the extraction (none in a terminal or with
    // kdialog): started at the first report, percent from 0 to 99; false
    // when the user cancelled it. progressEnd closes it.
    virtual bool progress(const std::string& title, int percent) { return true; }
    virtual void progressEnd() {}
    // True when questions reach a person (false for the notify-send fallback).
    virtual bool asks() const { return true; }
    // True when it writes to a terminal or pipe (messages are printed).
    virtual bool isText() const { return false; }
};

// Text prompts on standard input and output (echo off for passwords when
// input is a terminal).
std::unique_ptr<Ui> makeTextUi();

// The dialog program at path; its kind is told by the file name.
std::unique_ptr<Ui> makeToolUi(const std::string& path);

// No questions; messages through notify-send at notifyPath (when not empty)
// and on standard error.
std::unique_ptr<Ui> makeSilentUi(const std::string& notifyPath);

// The full path of a program found on PATH (or the usual directories when
// PATH is not set); empty when there is none.
std::string findProgram(const std::string& name);

// The first dialog program present: kdialog first on KDE, then zenity, yad,
// kdialog, Xdialog. Empty when none.
std::string findDialogTool();

// Whether a window can be shown: the Wayland socket (WAYLAND_DISPLAY, a
// name in runtimeDir or a full path) or the local X server of DISPLAY
// (":N", "unix:N") accepts a connection. A display on another host (an X
// display forwarded over ssh) cannot be checked here and counts as there.
// False when neither is set.
bool displayReachable(const char* x11, const char* wayland, const char* runtimeDir);

// The label without its "&" marker.
std::string plainLabel(const std::string& label);

}  // namespace zxsfx

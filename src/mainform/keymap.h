#pragma once
// The key map of the main window: one table from key (with its exact
// modifier set) to command id, and one from typed character to command id.
// Commands are registered by id on the main window; a key whose command is
// not registered does nothing.

#include <QChar>
#include <QString>
#include <Qt>

namespace zx {

class PanelModel;

enum class Mods { None, Shift, Ctrl, Alt, CtrlShift };

struct KeyBinding {
    int key;
    Mods mods;
    const char* command;
};

struct CharBinding {
    char16_t ch;
    const char* command;
};

// Exact modifier set of an event (keypad flag ignored); Mods::None also for
// combinations the map does not use.
Mods exactMods(Qt::KeyboardModifiers m, bool* other = nullptr);

// Command of a key code, or nullptr.
const char* commandForKey(int key, Mods mods);
// Command of a typed character (after Caps Lock lowering), or nullptr.
// Upper-case letters are the type-ahead and answer "typeahead".
const char* commandForChar(QChar c);

// "," and "." are no commands: they go on to the list, whose own character
// handling takes them (see listCharJump).
bool passedToList(QChar c);
// The list's own handling of a typed character: the next entry whose name
// begins with it (case ignored), searched from the one after the current
// entry and on from the top, becomes current and is scrolled into view.
// False when no other entry begins with it.
bool listCharJump(PanelModel& m, QChar c);

// Every binding, for documentation and tests.
const KeyBinding* keyBindings(int* count);
const CharBinding* charBindings(int* count);

}  // namespace zx

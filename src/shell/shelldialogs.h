#pragma once
// Shows the shell commands' own dialogs (parameters, command box, file
// associations) for their questions. Called once at start.

namespace zx {

class ShellCommands;

void registerShellDialogs(ShellCommands& commands);

}  // namespace zx

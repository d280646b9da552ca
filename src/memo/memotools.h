#pragma once
// Spelling and printing as commands of every editor window: Tools, "&Check
// Spelling" and File, "Page setup", "Print options", "P&rint preview" and
// "&Print". The program attaches them once at start (src/app/wiring.cpp).

namespace zx {
class UserInterface;
}

namespace zx::memo {

// Every editor window made from now on runs spelling and printing through ui.
void attachSpellingAndPrinting(UserInterface& ui);

}  // namespace zx::memo

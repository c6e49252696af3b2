// Standard input read as a console that cannot be drawn on reads it: one
// line at a time (a terminal in its usual settings echoes it), and one key
// press for the key prompt.
#pragma once

#include <string>

namespace console {

enum class InputLineEnd {
  kEnter,       ///< a line feed, or the end of input after some characters
  kEndOfInput,  ///< nothing was left to read
  kCtrlC,       ///< Ctrl+C typed at the terminal (SIGINT)
  kCtrlBreak,   ///< Ctrl+\ typed at the terminal (SIGQUIT)
};

/// Reads one line from standard input into `line`, without its line feed.
/// While it waits, Ctrl+C and Ctrl+\ at the terminal end the read instead
/// of the program.
InputLineEnd ReadStandardInputLine(std::string* line);

/// Standard input being a terminal: empties what was typed ahead, waits for
/// one key press (not echoed) and takes all of it, with the terminal in raw
/// mode for the wait only; a signal that ends the program meanwhile gives
/// the settings back first.
void WaitForKeyOnStandardInput();

}  // namespace console

// The console: its size, whether a standard stream is one, the one raw write
// to it, the escapes with which the screens take it over and give it back,
// and its preparation at start-up.
#pragma once

#include <string_view>

namespace strelvane::sys {

inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
inline constexpr std::string_view kClearScreen = "\x1b[2J";
// A fresh page: the screen cleared and the cursor at its top left.
inline constexpr std::string_view kClearPage = "\x1b[2J\x1b[H";
// The terminal given back to the shell: attributes reset, cursor shown, and
// the cursor on a line of its own for the prompt.
inline constexpr std::string_view kRestoreTerminal = "\x1b[0m\x1b[?25h\n";

struct termDims {
  int width = 0;
  int height = 0;
  bool operator==(const termDims&) const = default;
};

// The visible window of the console on standard output in character cells;
// (0, 0) when it cannot be read (output redirected, no terminal).
termDims termSize();

// The width the menu and its dialogs lay out for: the console's column count;
// else $COLUMNS when it is a number of at least 1; else 80.
int termWidth();

enum class stream { input, output, error };

// True when the standard stream is a terminal (not a pipe or a file).
bool isTerminal(stream s);

// Writes `text` to standard output at once, unbuffered and unchanged; write
// errors are ignored.
void out(std::string_view text);

// Switches the console to escape-sequence output and UTF-8 (output and
// input); failures ignored. The console's earlier mode and code pages come
// back at the program's normal end (exit, the return from main) and through
// restoreConsole.
void enableVT();

// Puts back what enableVT changed, for a program that ends without running
// its exit handlers (the forced end after a second Ctrl-C); nothing when
// enableVT was not called.
void restoreConsole();

// True when the console window was made for this program alone (and closes
// when it ends).
bool ownConsole();

}  // namespace strelvane::sys

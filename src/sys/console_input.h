// Keyboard input of the console.
#pragma once

namespace strelvane::sys {

// Drops what was typed at the terminal on `fd` and not yet read (keys pressed
// while no prompt was shown); true when `fd` is a terminal. Input that is not
// a terminal (a pipe, a file) is left alone: false.
bool discardPendingInput(int fd);

}  // namespace strelvane::sys

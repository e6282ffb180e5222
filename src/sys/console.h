// Console preparation. Linux terminals need none: they already interpret
// escape sequences and speak UTF-8, and a terminal never closes with us.
#pragma once

namespace strelvane::sys {

// Switches the console to escape-sequence output and UTF-8; failures ignored.
inline void enableVT() {}

// True when the console window was made for this program alone (and closes
// when it ends).
inline bool ownConsole() { return false; }

}  // namespace strelvane::sys

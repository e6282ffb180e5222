// Starting the freshly swapped-in build in place of this one.
#pragma once

namespace strelvane::site {

// Runs the program's own file (as it was found at start) with this process's
// arguments, standard streams and environment, and ends this process with its
// status once it ends (128 + the signal for one ended by a signal). While it
// runs, the new program has the terminal: Ctrl-C is its alone, and this
// process neither stops nor ends on it. Ends with 1 after " <error>" on
// standard error when it cannot be started, and with 0 when the own file
// cannot be found. Never returns.
[[noreturn]] void restart();

}  // namespace strelvane::site

// Starting the freshly swapped-in build in place of this one.
#pragma once

namespace strelvane::site {

// Runs the program's own file (as it was found at start) with this process's
// arguments, standard streams and environment, waits for it and ends this
// process with its exit status: 1 after " <error>" on standard error when it
// cannot be started, 0 when it ended without a status (a signal), or when the
// own file cannot be found. Never returns.
[[noreturn]] void restart();

}  // namespace strelvane::site

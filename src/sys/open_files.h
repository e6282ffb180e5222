// The process's open-file limit, which bounds how many sockets and files it
// holds at once.
#pragma once

namespace strelvane::sys {

// Raises the soft open-file limit to the hard one; the limit in force after
// (INT_MAX when unlimited; 1024 when it cannot be read).
int raiseOpenFileLimit();

}  // namespace strelvane::sys

// Putting a new build of the program in the place of the running one. A
// running program's file can be renamed on every system we run on, but on
// Windows it can be neither replaced nor deleted while it runs: so the
// running file is renamed aside to "<executable>.old", the new one is moved
// into its name, and the old file is deleted at a later start, once no
// process runs it any more.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace strelvane::site {

// `exe` with ".old" appended: where the previous build waits to be deleted.
std::filesystem::path oldProgramPath(const std::filesystem::path& exe);

// Moves `next` (a file in the same folder) into the place of `exe`, which
// may be running; `exe` is kept as oldProgramPath(exe), replacing an earlier
// one. On failure `exe` is the program it was and `next` is left where it is.
Error swapProgram(const std::filesystem::path& exe, const std::filesystem::path& next);

// Deletes oldProgramPath(exe) when it is there and no process runs it;
// otherwise leaves it for another start. Errors are ignored.
void removeOldProgram(const std::filesystem::path& exe);

}  // namespace strelvane::site

// Starting another program and waiting for it.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "base/error.h"

namespace strelvane::sys {

// Runs `program` with `args` (after its name), this process's environment
// and standard streams, every signal at its default action and none blocked
// (whatever this process blocks or ignores), and waits for its end. Returns
// its exit status, or 128 + the signal that ended it; the error
// "PROGRAM: reason" when it cannot be started.
Result<int> runProgram(const std::filesystem::path& program, std::span<const std::string> args);

}  // namespace strelvane::sys

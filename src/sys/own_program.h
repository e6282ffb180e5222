// This program as the system started it: its own file and its arguments.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace strelvane::sys {

// The running program's own file, symbolic links resolved. Read at the first
// call and the same ever after: a program that renames its own file (the
// self-update keeps the previous build as ".old") still gets the first name.
Result<std::filesystem::path> ownProgramPath();

// The arguments this process was started with, after the program's name.
std::vector<std::string> ownArguments();

// main's arguments after the program's name, as UTF-8: on Linux argv as it
// stands, on Windows ownArguments() (argv there has been through the ANSI
// code page, which loses every character outside it).
std::vector<std::string> mainArguments(int argc, char** argv);

}  // namespace strelvane::sys

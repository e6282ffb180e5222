// The subcommands of strelvane-tool, one file each. A subcommand gets its
// arguments after its own name and its usage line (for the usage error), and
// returns the process's exit status: 0 done, 1 failed, 2 bad arguments.
#pragma once

#include <span>
#include <string_view>

namespace strelvane::tool {

using Args = std::span<const std::string_view>;

int ComputeCommand(std::string_view usage, Args args);
int ParamCommand(std::string_view usage, Args args);
int ChainCommand(std::string_view usage, Args args);
int RunCommand(std::string_view usage, Args args);
int SoloCommand(std::string_view usage, Args args);
int DeflateCommand(std::string_view usage, Args args);

}  // namespace strelvane::tool

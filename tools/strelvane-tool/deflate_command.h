// deflate LEVEL: standard input to a raw DEFLATE stream on standard output, as
// the workloads' encoder makes it (the whole input in one Write, then Close).
#pragma once

#include <string_view>

#include "commands.h"

namespace strelvane::tool {

int DeflateCommand(std::string_view usage, Args args);

}  // namespace strelvane::tool

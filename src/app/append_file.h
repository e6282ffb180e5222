// Appending one line to a log file: opened write-only, append, create (0644),
// the line written with one write so that lines never interleave or split.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace strelvane::app {

Error appendLine(const std::filesystem::path& path, std::string_view line);

}  // namespace strelvane::app

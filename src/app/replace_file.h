// Replacing a whole file so that a reader never sees it half written: the new
// text goes to a temporary file beside it, is synced, and takes the file's
// name by a rename.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace strelvane::app {

// Writes `text` to `path` + ".tmp" (0644), syncs it and renames it over
// `path`. On failure the old file is untouched and the temporary file is
// removed; the error names the step and the file.
Error replaceFile(const std::filesystem::path& path, std::string_view text);

}  // namespace strelvane::app

// Where programs keep their per-user settings.
#pragma once

#include <filesystem>

namespace strelvane::sys {

// The user's settings folder, under which each program has a folder of its
// own: on Linux $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config when HOME is set and not empty; on Windows the user's roaming
// application-data folder. "." when none of these is known.
std::filesystem::path configHome();

}  // namespace strelvane::sys

// Where a client that a test runs keeps its files: everything under
// <dir>/home. A child program gets these variables in its environment
// (ChildEnvironment), a client inside the test program gets them set
// (ClientEnv), so both find their settings in the same place.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace strelvane::support {

// HOME, XDG_CONFIG_HOME and XDG_DATA_HOME pointed into <dir>/home.
std::vector<std::pair<std::string, std::string>> ClientHomeVariables(const std::filesystem::path& dir);

// The client's settings folder there: <dir>/home/.config/kolvimet.
std::filesystem::path ClientSettingsDir(const std::filesystem::path& dir);

}  // namespace strelvane::support

/*
 * Derives the client's paths from the one folder given, without creating anything.
 */
#include "support/client_home.h"

namespace strelvane::support {

std::vector<std::pair<std::string, std::string>> ClientHomeVariables(const std::filesystem::path& dir) {
  const std::string home = (dir / "home").string();
  return {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"XDG_DATA_HOME", home + "/.local/share"}};
}

// Must stay below the XDG_CONFIG_HOME value set above.
std::filesystem::path ClientSettingsDir(const std::filesystem::path& dir) {
  return dir / "home/.config/kolvimet";
}

}  // namespace strelvane::support

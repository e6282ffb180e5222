/*
 * Picks the settings folder from the environment, falling back from XDG_CONFIG_HOME to HOME to the
 * current folder.
 */
#include <cstdlib>

#include "sys/config_home.h"

namespace strelvane::sys {

std::filesystem::path configHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  if (home != nullptr && *home != '\0') return std::filesystem::path(home) / ".config";
  return ".";
}

}  // namespace strelvane::sys

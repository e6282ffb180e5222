#include "sys/version.h"

#include "build_info.h"

namespace strelvane::sys {

std::string RevOf(std::string_view revision, std::string_view modified) {
  if (revision.empty()) return "dev";
  std::string rev(revision.substr(0, 7));
  if (modified == "true") rev += "+dirty";
  return rev;
}

std::string StringOf(std::string_view version, std::string_view revision, std::string_view modified) {
  const std::string rev = RevOf(revision, modified);
  if (version == "dev") return "dev (" + rev + ")";
  return "v" + std::string(version) + " (" + rev + ")";
}

std::string Version() { return STRELVANE_VERSION; }
std::string Rev() { return RevOf(STRELVANE_REVISION, STRELVANE_MODIFIED); }
std::string String() { return StringOf(STRELVANE_VERSION, STRELVANE_REVISION, STRELVANE_MODIFIED); }

}  // namespace strelvane::sys

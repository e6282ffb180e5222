/*
 * Turns the build stamp into version text. The functions without parameters read the stamp and
 * pass its fields to the ones taking explicit values, so both follow the same rules.
 */
#include "sys/version.h"

#include "sys/build_stamp.h"

namespace strelvane::sys {

std::string RevOf(std::string_view revision, std::string_view modified) {
  if (revision.empty()) return "dev";
  // substr stops at the end, so a revision shorter than seven characters is kept whole.
  std::string rev(revision.substr(0, 7));
  if (modified == "true") rev += "+dirty";
  return rev;
}

std::string StringOf(std::string_view version, std::string_view revision, std::string_view modified) {
  const std::string rev = RevOf(revision, modified);
  if (version == "dev") return "dev (" + rev + ")";
  return "v" + std::string(version) + " (" + rev + ")";
}

std::string Version() { return std::string(buildStamp().version); }

std::string Rev() {
  const BuildStamp b = buildStamp();
  return RevOf(b.revision, b.modified);
}

std::string String() {
  const BuildStamp b = buildStamp();
  return StringOf(b.version, b.revision, b.modified);
}

}  // namespace strelvane::sys

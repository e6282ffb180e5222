// What a build recorded of itself: its version text, the source revision and
// whether the tree had changes. Compiled alone into the library
// `build_stamp`, which every program gets through `sys`; a test build that
// must tell itself apart (another version) links an object of its own in its
// place (cmake/version.cmake, strelvane_build_stamp_as).
#pragma once

#include <string_view>

namespace strelvane::sys {

struct BuildStamp {
  std::string_view version;   // "0.6.5", or "dev"
  std::string_view revision;  // the whole source revision; empty when none was recorded
  std::string_view modified;  // "true" when the tree had changes
};

BuildStamp buildStamp();

}  // namespace strelvane::sys

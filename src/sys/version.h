// The program's version text, recorded at build time.
#pragma once

#include <string>
#include <string_view>

namespace strelvane::sys {

// "v0.6.5 (1234abc)", or "dev (1234abc)" for a development build.
std::string String();
// The short source revision: 7 characters, "+dirty" when the tree had
// changes; "dev" when no revision was recorded.
std::string Rev();
// The version number alone ("0.6.5", or "dev").
std::string Version();

// The same rules over explicit build values (for tests).
std::string RevOf(std::string_view revision, std::string_view modified);
std::string StringOf(std::string_view version, std::string_view revision, std::string_view modified);

}  // namespace strelvane::sys

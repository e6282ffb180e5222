// The match server a client asks, and so the site whose address follows from
// it, when the user names none.
#pragma once

#include <string>

namespace strelvane::site {

// The URL of the match server when neither --server nor ZENTRIK_SERVER names
// one: the built-in default when the build sets one, else the local server.
std::string DefaultServer(const char* built_in);

}  // namespace strelvane::site

/*
 * Hands out the key text built in through the STRELVANE_RELEASE_KEY macro.
 */
#include "site/release_key.h"

namespace strelvane::site {

std::string_view releaseKey() { return STRELVANE_RELEASE_KEY; }

}  // namespace strelvane::site

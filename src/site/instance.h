// The identity of this run of the program, sent with the site's online-count
// queries so that the site can tell one running client from another.
#pragma once

#include <string>

#include "base/error.h"

namespace strelvane::site {

// 16 bytes from the system's cryptographic random source as 32 lowercase
// hexadecimal digits, drawn on the first call (start-up makes that call) and
// the same ever after; the source's error, for good, when it failed.
const Result<std::string>& instanceID();

}  // namespace strelvane::site

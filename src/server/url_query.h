// The query of a request URL ("cpu=AMD+Ryzen&num_cpu=16") as key and value
// texts: "+" is a blank, %XX a byte.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace strelvane::server {

using UrlQuery = std::map<std::string, std::string, std::less<>>;

// The pairs of `query`, decoded. A broken %-escape or a key given twice is an
// error (a request that says two things is not guessed at); a pair without
// "=" has the empty value, empty pairs ("a=1&&b=2") are skipped.
Result<UrlQuery> ParseQuery(std::string_view query);

}  // namespace strelvane::server

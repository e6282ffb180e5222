// One bounded GET for the site client and the update check: http and https
// only, redirects followed, proxies from the environment, one deadline for
// the whole exchange and a cap on the body kept in memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>

namespace strelvane::site {

// The body of a 200 answer to GET `url`, or none on a transport error, a
// stop request, the deadline, or any other status. At most `bodyLimit` + 1
// bytes are kept: a longer body comes back cut one byte past the limit, so
// that a reader given the same limit refuses it.
std::optional<std::string> httpGet(const std::string& url, size_t bodyLimit,
                                   std::chrono::milliseconds deadline, std::stop_token stop = {});

}  // namespace strelvane::site

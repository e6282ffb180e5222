// How many worker threads an event runs on.
#pragma once

#include <string_view>

#include "base/error.h"

namespace strelvane::engine {

// The worker count for an event mode: 1 for "single"; for "multi" the request
// when it is 1 or more, else the request plus `cpus` (0 = every logical CPU,
// -N = all but N). Errors: a result below 1, or any other mode.
Result<int> ResolveThreads(std::string_view mode, int requested, int cpus);

}  // namespace strelvane::engine

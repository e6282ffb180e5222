// The workload registry: the catalogue's workload keys and the one shared
// object behind each.
#pragma once

#include <string_view>
#include <utility>

#include "engine/workload.h"

namespace strelvane::engine {

// The workload registered under `key` and true, or null and false. The
// registry is built on the first call; its workloads live for the rest of
// the process.
std::pair<const Workload*, bool> Lookup(std::string_view key);

}  // namespace strelvane::engine

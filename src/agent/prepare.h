// The agent's one-time preparation of every workload before a match.
#pragma once

#include <span>

#include "match/catalogue.h"

namespace strelvane::agent {

// One-time preparation of all workloads (the shared tables, about 1.3 GiB):
// the first call installs a one-node memory placement and prepares every
// catalogue workload; later calls return at once.
void Prepare();

// The same placement, then the workloads of `events` alone (for a caller that
// plays only some events; tables already built are not built again).
void Prepare(std::span<const match::Event> events);

}  // namespace strelvane::agent

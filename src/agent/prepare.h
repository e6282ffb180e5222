// The agent's one-time preparation of every workload before a match.
#pragma once

#include <span>
#include <stop_token>

#include "base/error.h"
#include "match/catalogue.h"

namespace strelvane::agent {

// One-time preparation of all workloads (the shared tables, about 1.3 GiB):
// the first call installs a one-node memory placement and prepares every
// catalogue workload; once that has completed, later calls return at once.
// A stop request ends it within a few milliseconds with CanceledError(),
// leaving the tables it had not finished unbuilt: the next call builds them.
Error Prepare(const std::stop_token& stop);

// The same placement, then the workloads of `events` alone (for a caller that
// plays only some events; tables already built are not built again).
void Prepare(std::span<const match::Event> events);

}  // namespace strelvane::agent

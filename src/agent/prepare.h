// The agent's one-time preparation of every workload before a match.
#pragma once

namespace strelvane::agent {

// One-time preparation of all workloads (the shared tables, about 1.3 GiB):
// the first call installs a one-node memory placement and prepares every
// catalogue workload; later calls return at once.
void Prepare();

}  // namespace strelvane::agent

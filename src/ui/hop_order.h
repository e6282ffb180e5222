// The visiting order of the latency walk picture, shared by every screen of
// the process.
#pragma once

#include <cstdint>
#include <vector>

namespace strelvane::ui {

// For each of n cells, the step (0 to n - 1) at which the walk visits it: a
// fixed shuffle that depends on n alone. Computed once per n and kept for the
// rest of the process; the reference stays valid. Safe from any thread.
const std::vector<uint32_t>& hopOrder(uint32_t n);

}  // namespace strelvane::ui

// Memory for large tables on the system's large pages where it allows them.
// First touch of a small page costs microseconds and every random hop pays
// for address-translation misses, so large pages cut both the build time of
// a table and the latency measured through it.
#pragma once

#include <cstddef>
#include <memory>

namespace strelvane::sys {

// `bytes` zeroed bytes, released by the returned pointer's deleter: on large
// pages when the system allows it (Linux: aligned to 2 MiB and marked for
// transparent huge pages; Windows: large pages when the account holds the
// lock-memory privilege), on ordinary pages otherwise; null for 0 bytes or
// when the system refuses the memory.
std::shared_ptr<void> AllocLargePages(size_t bytes);

}  // namespace strelvane::sys

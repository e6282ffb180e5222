/*
 * Passes table memory requests straight on to the large-page allocator.
 */
#include "engine/table_memory.h"

#include "sys/large_pages.h"

namespace strelvane::engine {

std::shared_ptr<void> AllocTableMemory(size_t bytes) { return sys::AllocLargePages(bytes); }

}  // namespace strelvane::engine

// Memory for the large shared tables, on the system's large pages where it
// allows them (sys/large_pages.h): they cut both the build time of a table
// and the latency measured through it.
#pragma once

#include <cstddef>
#include <memory>

namespace strelvane::engine {

// `count` zeroed entries of T on huge pages when possible, on ordinary pages
// otherwise; null when the system refuses the memory.
template <typename T>
std::shared_ptr<T[]> NewTableArray(size_t count);

// The untyped form behind NewTableArray: `bytes` zeroed bytes, released by
// the returned pointer's deleter (sys::AllocLargePages).
std::shared_ptr<void> AllocTableMemory(size_t bytes);

template <typename T>
std::shared_ptr<T[]> NewTableArray(size_t count) {
  std::shared_ptr<void> mem = AllocTableMemory(count * sizeof(T));
  if (!mem) return nullptr;
  return std::shared_ptr<T[]>(mem, static_cast<T*>(mem.get()));
}

}  // namespace strelvane::engine

// Memory for the large shared tables: anonymous pages aligned to 2 MiB and
// marked for transparent huge pages where the system allows it. First touch
// of a 4 KiB page costs microseconds and every random hop pays for TLB misses,
// so huge pages cut both the build time and the measured latency.
#pragma once

#include <cstddef>
#include <memory>

namespace strelvane::engine {

// `count` zeroed entries of T on huge pages when possible, on ordinary pages
// otherwise; null when the system refuses the memory.
template <typename T>
std::shared_ptr<T[]> NewTableArray(size_t count);

// The untyped form behind NewTableArray: `bytes` zeroed bytes, released by
// the returned pointer's deleter.
std::shared_ptr<void> AllocTableMemory(size_t bytes);

template <typename T>
std::shared_ptr<T[]> NewTableArray(size_t count) {
  std::shared_ptr<void> mem = AllocTableMemory(count * sizeof(T));
  if (!mem) return nullptr;
  return std::shared_ptr<T[]>(mem, static_cast<T*>(mem.get()));
}

}  // namespace strelvane::engine

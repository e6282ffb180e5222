#include <sys/mman.h>

#include <cstdint>

#include "sys/large_pages.h"

namespace strelvane::sys {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

std::shared_ptr<void> AllocLargePages(size_t bytes) {
  if (bytes == 0) return nullptr;
  const size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  // Map one huge page more than needed and trim both ends, so that the table
  // starts on a huge-page boundary and every page of it can be a huge one.
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const size_t tail = start + size + kHugePage - (aligned + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* mem = reinterpret_cast<void*>(aligned);
  madvise(mem, size, MADV_HUGEPAGE);  // a hint: without it the pages stay 4 KiB
  return std::shared_ptr<void>(mem, [size](void* p) { munmap(p, size); });
}

}  // namespace strelvane::sys

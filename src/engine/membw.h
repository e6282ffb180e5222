// The memory bandwidth workload: a sequential 8 MiB stream from a random
// start in the big table, folded with two multiplications per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/workload.h"

namespace strelvane::engine {

class MembwWorkload final : public Workload {
 public:
  uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const override;
  std::string Name() const override { return "membw/v3"; }
  // A worker with the widest fold this processor runs.
  std::unique_ptr<Worker> NewWorker() const override;
  // Builds the big table.
  void Prepare() const override;
  // Checks free memory and allocates the big table, leaving its fill to Prepare.
  void Reserve() const override;
  // The big table's build error, building it first if needed.
  Error Unavailable() const override;
};

// The sum over v[0 .. n) of (c1 ^ v) * (c2 ^ v), modulo 2^64: the portable
// form with two accumulators, and the 512-bit form for processors with 64-bit
// vector multiplies (call it only where WideFoldSupported() is true).
uint64_t foldPortable(const uint64_t* v, size_t n, uint64_t c1, uint64_t c2);
uint64_t foldWide(const uint64_t* v, size_t n, uint64_t c1, uint64_t c2);
bool WideFoldSupported();

}  // namespace strelvane::engine

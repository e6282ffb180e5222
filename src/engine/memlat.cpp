/*
 * Walks the shared permutation, feeding each loaded entry into the next index so that no load can
 * start before the last one ends.
 */
#include "engine/memlat.h"

#include "engine/chain.h"
#include "engine/latency_permutation.h"

namespace strelvane::engine {
namespace {

constexpr int kHops = 32768;

class memlatWorker final : public ChunkWorker<MemlatWorkload, memlatWorker> {
 public:
  explicit memlatWorker(const uint32_t* p) : p_(p) {}

  uint64_t Compute(uint64_t param) override {
    const uint32_t* p = p_;
    uint32_t x = param & kPermutationMask;
    // Bits 32 to 57 of the parameter are XORed into every index, so chunks with different masks
    // step through the one table differently.
    const uint32_t m = (param >> 32) & kPermutationMask;
    for (int i = 0; i < kHops; ++i) x = p[(x ^ m) & kPermutationMask];
    return x;
  }

 private:
  const uint32_t* p_;
};

}  // namespace

uint64_t MemlatWorkload::ChunkParam(const Hash& runSeed, uint64_t index) const { return chunkHashWord(runSeed, index); }

std::unique_ptr<Worker> MemlatWorkload::NewWorker() const {
  // If a stop cut the preparation short, this call finishes the build, without heeding a stop.
  return std::make_unique<memlatWorker>(SharedPermutation());
}

void MemlatWorkload::prepareTables(const std::stop_token& stop) const { PreparePermutation(stop); }

void MemlatWorkload::reserveTables(const std::stop_token& stop) const { ReservePermutation(stop); }

}  // namespace strelvane::engine

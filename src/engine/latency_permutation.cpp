// Sattolo's shuffle from the top index down: step i swaps P[i] with P[j] for
// a j drawn strictly below i, which leaves a single cycle. The draws do not
// depend on the table, so they are made a few steps ahead and the entry each
// will swap is prefetched; the swaps themselves stay in order, so the result
// is the plain shuffle's.
#include "engine/latency_permutation.h"

#include <memory>
#include <mutex>

#include "engine/splitmix64.h"
#include "engine/table_memory.h"

namespace strelvane::engine {
namespace {

// Steps between a draw and its swap: far enough for the prefetch to arrive
// in time (measured: 128 builds in about 0.7 of the time that 32 takes).
constexpr uint64_t kAhead = 128;

// The identity, the shuffle's starting point: every page of the table is
// written here.
std::shared_ptr<uint32_t[]> identity() {
  std::shared_ptr<uint32_t[]> table = NewTableArray<uint32_t>(kPermutationEntries);
  if (!table) table = std::shared_ptr<uint32_t[]>(new uint32_t[kPermutationEntries]);
  uint32_t* p = table.get();
  for (uint32_t i = 0; i < kPermutationEntries; ++i) p[i] = i;
  return table;
}

void shuffle(uint32_t* p) {
  SplitMix64 gen(kSeedMemlat);
  auto draw = [&gen](uint64_t i) { return static_cast<uint32_t>(((gen.Next() & 0xFFFFFFFF) * i) >> 32); };
  uint32_t ahead[kAhead];  // ahead[i % kAhead]: the j of step i
  const uint64_t top = kPermutationEntries - 1;
  for (uint64_t i = top; i > top - kAhead; --i) {
    ahead[i % kAhead] = draw(i);
    __builtin_prefetch(p + ahead[i % kAhead], 1);
  }
  for (uint64_t i = top; i >= 1; --i) {
    const uint32_t j = ahead[i % kAhead];
    if (i > kAhead) {
      const uint64_t next = i - kAhead;
      ahead[next % kAhead] = draw(next);
      __builtin_prefetch(p + ahead[next % kAhead], 1);
    }
    const uint32_t t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

// The shared permutation in its two steps.
struct sharedBuild {
  std::once_flag reserved, shuffled;
  std::shared_ptr<uint32_t[]> table;
};

sharedBuild& shared() {
  static sharedBuild b;
  return b;
}

}  // namespace

std::shared_ptr<uint32_t[]> buildPermutation() {
  std::shared_ptr<uint32_t[]> table = identity();
  shuffle(table.get());
  return table;
}

void ReservePermutation() {
  sharedBuild& b = shared();
  std::call_once(b.reserved, [&] { b.table = identity(); });
}

const uint32_t* SharedPermutation() {
  ReservePermutation();
  sharedBuild& b = shared();
  std::call_once(b.shuffled, [&] { shuffle(b.table.get()); });
  return b.table.get();
}

}  // namespace strelvane::engine

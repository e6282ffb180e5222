// Sattolo's shuffle from the top index down: step i swaps P[i] with P[j] for
// a j drawn strictly below i, which leaves a single cycle. The draws do not
// depend on the table, so they are made a few steps ahead and the entry each
// will swap is prefetched; the swaps themselves stay in order, so the result
// is the plain shuffle's.
#include "engine/latency_permutation.h"

#include <memory>

#include "engine/splitmix64.h"
#include "engine/stoppable_once.h"
#include "engine/table_memory.h"

namespace strelvane::engine {
namespace {

// Steps between a draw and its swap: far enough for the prefetch to arrive
// in time (measured: 128 builds in about 0.7 of the time that 32 takes).
constexpr uint64_t kShuffleAhead = 128;

// Entries written, and steps of the shuffle taken, between two looks at the
// stop request: a few milliseconds each.
constexpr uint32_t kIdentitySlice = uint32_t{1} << 20;
constexpr uint64_t kShuffleSlice = uint64_t{1} << 16;

std::shared_ptr<uint32_t[]> newTable() {
  std::shared_ptr<uint32_t[]> table = NewTableArray<uint32_t>(kPermutationEntries);
  if (!table) table = std::shared_ptr<uint32_t[]>(new uint32_t[kPermutationEntries]);
  return table;
}

// The identity, the shuffle's starting point: every page of the table is
// written here. False when `stop` cut it short.
bool writeIdentity(uint32_t* p, const std::stop_token& stop) {
  for (uint32_t slice = 0; slice < kPermutationEntries; slice += kIdentitySlice) {
    if (stop.stop_requested()) return false;
    for (uint32_t i = slice; i < slice + kIdentitySlice; ++i) p[i] = i;
  }
  return true;
}

// False when `stop` cut it short, leaving `p` part-shuffled.
bool shuffle(uint32_t* p, const std::stop_token& stop) {
  SplitMix64 gen(kSeedMemlat);
  auto draw = [&gen](uint64_t i) { return static_cast<uint32_t>(((gen.Next() & 0xFFFFFFFF) * i) >> 32); };
  uint32_t ahead[kShuffleAhead];  // ahead[i % kShuffleAhead]: the j of step i
  const uint64_t top = kPermutationEntries - 1;
  for (uint64_t i = top; i > top - kShuffleAhead; --i) {
    ahead[i % kShuffleAhead] = draw(i);
    __builtin_prefetch(p + ahead[i % kShuffleAhead], 1);
  }
  for (uint64_t i = top; i >= 1; --i) {
    if (i % kShuffleSlice == 0 && stop.stop_requested()) return false;
    const uint32_t j = ahead[i % kShuffleAhead];
    if (i > kShuffleAhead) {
      const uint64_t next = i - kShuffleAhead;
      ahead[next % kShuffleAhead] = draw(next);
      __builtin_prefetch(p + ahead[next % kShuffleAhead], 1);
    }
    const uint32_t t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
  return true;
}

// The shared permutation in its two steps, each done once unless a stop cuts
// it short.
struct permutationBuild {
  stoppableOnce reserved, shuffled;
  std::shared_ptr<uint32_t[]> table;
  // A cut shuffle left the table part-shuffled: the next one writes the
  // identity again first. Touched only inside the shuffle's run.
  bool stirred = false;
};

permutationBuild& sharedPermutation() {
  static permutationBuild b;
  return b;
}

}  // namespace

std::shared_ptr<uint32_t[]> buildPermutation() {
  std::shared_ptr<uint32_t[]> table = newTable();
  writeIdentity(table.get(), std::stop_token{});
  shuffle(table.get(), std::stop_token{});
  return table;
}

bool ReservePermutation(const std::stop_token& stop) {
  permutationBuild& b = sharedPermutation();
  return b.reserved.run(stop, [&] {
    if (!b.table) b.table = newTable();
    return writeIdentity(b.table.get(), stop);
  });
}

bool PreparePermutation(const std::stop_token& stop) {
  if (!ReservePermutation(stop)) return false;
  permutationBuild& b = sharedPermutation();
  return b.shuffled.run(stop, [&] {
    if (b.stirred && !writeIdentity(b.table.get(), stop)) return false;
    b.stirred = true;
    return shuffle(b.table.get(), stop);
  });
}

const uint32_t* SharedPermutation() {
  PreparePermutation(std::stop_token{});
  return sharedPermutation().table.get();
}

}  // namespace strelvane::engine

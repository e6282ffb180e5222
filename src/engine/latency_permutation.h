// The latency permutation: 2^26 32-bit entries (256 MiB) forming one cycle
// through every index, walked by the memory latency workload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace strelvane::engine {

inline constexpr size_t kPermutationEntries = size_t{1} << 26;
inline constexpr uint32_t kPermutationMask = kPermutationEntries - 1;

// The permutation's kPermutationEntries entries, built on the first call and
// the same array ever after.
const uint32_t* SharedPermutation();

// Takes the shared permutation's memory (every page written) without the
// shuffle, which SharedPermutation then does; later calls return at once.
void ReservePermutation();

// A new permutation: what SharedPermutation builds once, built again.
std::shared_ptr<uint32_t[]> buildPermutation();

}  // namespace strelvane::engine

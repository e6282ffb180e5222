// The latency permutation: 2^26 32-bit entries (256 MiB) forming one cycle
// through every index, walked by the memory latency workload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>

namespace strelvane::engine {

inline constexpr size_t kPermutationEntries = size_t{1} << 26;
inline constexpr uint32_t kPermutationMask = kPermutationEntries - 1;

// The permutation's kPermutationEntries entries, built on the first call and
// the same array ever after.
const uint32_t* SharedPermutation();

// Takes the shared permutation's memory (every page written, as the
// identity) without the shuffle, which PreparePermutation then does; later
// calls return at once. False when `stop` cut it short: the next call writes
// the identity again.
bool ReservePermutation(const std::stop_token& stop);

// Builds the shared permutation unless `stop` is requested first: the
// identity and the shuffle look at it every 2^20 and 2^16 entries. A cut
// shuffle publishes nothing and the next call starts again from the
// identity. True once the permutation is built.
bool PreparePermutation(const std::stop_token& stop);

// A new permutation: what SharedPermutation builds once, built again.
std::shared_ptr<uint32_t[]> buildPermutation();

}  // namespace strelvane::engine

// The text of a compression chunk: 256 KiB of words from the word list with
// spaces, punctuation and line breaks, drawn from a generator seeded with the
// chunk parameter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/word_list.h"

namespace strelvane::engine {

inline constexpr size_t kTextBytes = 262144;
// The text may run past kTextBytes by up to four words and separators before
// it is cut; a buffer of this size never needs to grow.
inline constexpr size_t kTextCapacity = 0x40040;

// Fills dst[0 … kTextBytes) (dst holds at least kTextCapacity bytes) with the
// text of `seed` and returns kTextBytes.
size_t genText(uint8_t* dst, uint64_t seed, const WordList& words);

// The same text in a new vector of exactly kTextBytes bytes.
std::vector<uint8_t> genText(uint64_t seed);

}  // namespace strelvane::engine

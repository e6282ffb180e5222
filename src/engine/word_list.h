// The word list: 4096 short lower-case words drawn from a fixed generator,
// shared read-only by the compression and web workloads.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace strelvane::engine {

inline constexpr size_t kWordCount = 4096;

using WordList = std::array<std::string, kWordCount>;

// The word list, built on the first call (by whichever thread comes first;
// the others wait) and the same object ever after.
const WordList& SharedWordList();

// A new word list: what SharedWordList builds once, built again.
WordList buildWordList();

}  // namespace strelvane::engine

// Word k is built from the generator seeded with the "compress" label: one
// draw for its length (1..9), then one draw per letter. A letter takes the
// product of two bytes of its draw, so small indexes, and thus the front of
// the frequency-ordered alphabet, come up more often, as in real text.
#include "engine/word_list.h"

#include <string_view>

#include "engine/splitmix64.h"

namespace strelvane::engine {
namespace {

constexpr std::string_view kAlphabet = "etaoinshrdlucmfwypvbgkjqxz";

}  // namespace

WordList buildWordList() {
  WordList words;
  SplitMix64 gen(kSeedCompress);
  for (std::string& word : words) {
    const uint64_t length = gen.Next() % 9 + 1;
    for (uint64_t n = 0; n < length; ++n) {
      const uint64_t z = gen.Next();
      const uint64_t k = ((z & 0xFF) * ((z >> 8) & 0xFF)) >> 8;
      word.push_back(kAlphabet[k % kAlphabet.size()]);
    }
  }
  return words;
}

const WordList& SharedWordList() {
  static const WordList words = buildWordList();
  return words;
}

}  // namespace strelvane::engine

/*
 * Turns a seed into word text of a fixed length. Each generator draw supplies four words and the
 * length is tested only between draws, so the text overruns and the vector overload cuts it back.
 */
#include "engine/gen_text.h"

#include <cstring>

#include "engine/splitmix64.h"

namespace strelvane::engine {

size_t genText(uint8_t* dst, uint64_t seed, const WordList& words) {
  SplitMix64 gen(seed);
  size_t n = 0;
  while (n < kTextBytes) {
    const uint64_t z = gen.Next();
    for (int k = 0; k < 4; ++k) {
      const uint32_t w = static_cast<uint32_t>(z >> (16 * k)) & 0xFFFF;
      // The product of the two bytes makes low indexes far more frequent.
      const uint32_t index = ((w >> 8) * (w & 0xFF)) >> 4;
      // The largest index is 255 * 255 >> 4 = 4064, so the list needs at least 4065 words.
      const std::string& word = words[index];
      std::memcpy(dst + n, word.data(), word.size());
      n += word.size();
      // The first match wins: 187 divides by both 17 and 11 and gets the full stop.
      if (w % 17 == 0) {
        dst[n++] = '.';
        dst[n++] = ' ';
      } else if (w % 11 == 0) {
        dst[n++] = ',';
        dst[n++] = ' ';
      } else if (w % 97 == 0) {
        dst[n++] = '\n';
      } else {
        dst[n++] = ' ';
      }
    }
  }
  return kTextBytes;
}

std::vector<uint8_t> genText(uint64_t seed) {
  std::vector<uint8_t> out(kTextCapacity);
  out.resize(genText(out.data(), seed, SharedWordList()));
  return out;
}

}  // namespace strelvane::engine

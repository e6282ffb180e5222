// The token list of one window: literals and matches as the match finders
// produce them, with the histograms the block writer decides from, kept up to
// date as tokens are added so that no decision needs a pass over the tokens.
#pragma once

#include <array>
#include <cstdint>

#include "flate/deflate_tables.h"

namespace strelvane::flate {

// A literal is its byte value; 256 is the end-of-block marker; a match has
// kMatchType set, length − 3 in bits 22–29, the distance code in bits 16–20
// and distance − 1 in bits 0–15.
using token = uint32_t;

inline constexpr uint32_t kMatchType = 1u << 30;
inline constexpr int kLengthShift = 22;
inline constexpr int kOffsetCodeShift = 16;
inline constexpr int kMaxTokens = 65536;

class tokens {
 public:
  // Forgets the tokens; clears the histograms only when there were any.
  void Reset() {
    if (n == 0) return;
    n = 0;
    nFilled = 0;
    extraHist.fill(0);
    offHist.fill(0);
    litHist.fill(0);
  }

  void AddLiteral(uint8_t b) {
    tokens_[n++] = b;
    ++litHist[b];
  }

  // Appends p[0 … count) as literals.
  void AddLiterals(const uint8_t* p, int count) {
    // Locals throughout: a byte read through p could be changed by any store
    // (so it is read once), and stores to the histogram could alias `n`.
    token* out = tokens_.data() + n;
    uint16_t* hist = litHist.data();
    for (int i = 0; i < count; ++i) {
      const uint8_t b = p[i];
      out[i] = b;
      ++hist[b];
    }
    n = static_cast<uint16_t>(n + count);
  }

  // Appends a match of `length` ≥ 4 bytes at distance `xoffset` + 1, split in
  // pieces of at most 258 bytes, none shorter than 3.
  void AddMatchLong(int32_t length, uint32_t xoffset) {
    const uint32_t oc = offsetCode(xoffset);
    const uint32_t base = kMatchType | (oc << kOffsetCodeShift) | xoffset;
    while (length > 0) {
      int32_t piece = length;
      if (piece > kMaxMatchLength) piece = length > kMaxMatchLength + 3 ? kMaxMatchLength : kMaxMatchLength - 3;
      length -= piece;
      const uint32_t xl = static_cast<uint32_t>(piece - 3);
      tokens_[n++] = base | (xl << kLengthShift);
      ++extraHist[kLengthCodes[xl] + 1];
      ++offHist[oc];
    }
  }

  void AddEOB() {
    tokens_[n++] = kEndBlockMarker;
    ++extraHist[0];
  }

  // Estimated size in bits of the tokens under an ideal code, computed in
  // 32-bit floating point in a fixed order so that every machine agrees.
  int EstimatedBits() const;

  const token* data() const { return tokens_.data(); }
  int size() const { return n + nFilled; }

  // index 0: end of block; index k ≥ 1: length code k − 1
  std::array<uint16_t, 32> extraHist{};
  std::array<uint16_t, 32> offHist{};
  std::array<uint16_t, 256> litHist{};
  int nFilled = 0;
  uint16_t n = 0;

 private:
  std::array<token, kMaxTokens> tokens_;
};

}  // namespace strelvane::flate

#include "flate/tokens.h"

#include <algorithm>
#include <bit>

namespace strelvane::flate {
namespace {

// A cheap base-2 logarithm: exponent plus a quadratic fit of the mantissa.
float fastLog2(float v) {
  const uint32_t b = std::bit_cast<uint32_t>(v);
  const float e = static_cast<float>(static_cast<int32_t>((b >> 23) & 255) - 128);
  const float m = std::bit_cast<float>((b & 0x807FFFFFu) + 0x3F800000u);
  const float c0 = std::bit_cast<float>(0xBEB08FF9u);  // -0.34484843
  const float c1 = std::bit_cast<float>(0x40019420u);  //  2.02466578
  const float c2 = std::bit_cast<float>(0x3F2CC4C7u);  //  0.67487759
  const float p = c0 * m;
  const float q = p + c1;
  const float r = q * m;
  const float t = r - c2;
  return e + t;
}

// Bits for `count` occurrences of a symbol whose share is count × inv,
// clamped to what a code of 1 … 15 bits can take.
float cost(uint16_t count, float inv) {
  const float c = static_cast<float>(count);
  const float bits = std::min(std::max(-fastLog2(c * inv), 1.0f), 15.0f);
  return c * bits;
}

}  // namespace

int tokens::EstimatedBits() const {
  float s = 0;
  int extra = 0;
  const int total = n + nFilled;
  if (total > 0) {
    const float inv = 1.0f / static_cast<float>(total);
    for (uint16_t v : litHist) {
      if (v != 0) s += cost(v, inv);
    }
    s += 15;  // end of block
    int matches = 0;
    for (int k = 0; k < 29; ++k) {
      const uint16_t v = extraHist[k + 1];
      if (v == 0) continue;
      s += cost(v, inv);
      extra += kLengthExtraBits[k] * v;
      matches += v;
    }
    if (matches > 0) {
      const float inv2 = 1.0f / static_cast<float>(matches);
      for (int c = 0; c < kOffsetCodeCount; ++c) {
        const uint16_t v = offHist[c];
        if (v == 0) continue;
        s += cost(v, inv2);
        extra += kOffsetExtraBits[c] * v;
      }
    }
  }
  return static_cast<int>(s) + extra;
}

}  // namespace strelvane::flate

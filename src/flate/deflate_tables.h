// The fixed tables of the DEFLATE format: length and distance codes with
// their extra bits and bases, and the order of the code-length codes.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace strelvane::flate {

inline constexpr int kMaxMatchLength = 258;
inline constexpr int32_t kMaxMatchOffset = 32768;
inline constexpr int kMaxStoreBlockSize = 65535;
inline constexpr int kEndBlockMarker = 256;
inline constexpr int kLengthCodesStart = 257;
inline constexpr int kLiteralCount = 286;     // literal/length symbols the encoder uses
inline constexpr int kOffsetCodeCount = 30;
inline constexpr int kCodegenCodeCount = 19;

// Extra bits and base (as length − 3) of length codes 0 … 28 (symbols 257 … 285).
inline constexpr std::array<uint8_t, 29> kLengthExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<uint8_t, 29> kLengthBase = {
    0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  14,  16,  20, 24,
    28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255};

// Extra bits and base (as distance − 1) of distance codes 0 … 29.
inline constexpr std::array<uint8_t, 30> kOffsetExtraBits = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
inline constexpr std::array<uint32_t, 30> kOffsetBase = {
    0,    1,    2,    3,    4,    6,     8,     12,    16,    24,    32,   48,   64,   96,   128,
    192,  256,  384,  512,  768,  1024,  1536,  2048,  3072,  4096,  6144, 8192, 12288, 16384, 24576};

// The order in which code-length code lengths are sent.
inline constexpr std::array<uint8_t, 19> kCodegenOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Length code (0 … 28) of a match length given as length − 3 (0 … 255).
inline constexpr std::array<uint8_t, 256> kLengthCodes = [] {
  std::array<uint8_t, 256> t{};
  int code = 0;
  for (int v = 0; v < 256; ++v) {
    while (code + 1 < 28 && kLengthBase[code + 1] <= v) ++code;
    t[v] = static_cast<uint8_t>(code);
  }
  t[255] = 28;  // length 258 has its own code
  return t;
}();

// Distance code (0 … 29) of a distance given as distance − 1 (0 … 32,767).
constexpr uint32_t offsetCode(uint32_t x) {
  if (x < 2) return x;
  const int b = std::bit_width(x) - 1;  // index of the highest set bit
  return static_cast<uint32_t>(2 * b) + ((x >> (b - 1)) & 1);
}

}  // namespace strelvane::flate

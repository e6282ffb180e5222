#include "flate/huffman_code.h"

#include <gtest/gtest.h>

#include <vector>

namespace strelvane::flate {
namespace {

std::vector<uint32_t> lengths(const huffmanEncoder& h, size_t n) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < n; ++i) out.push_back(hcodeLen(h.codes[i]));
  return out;
}

uint32_t reversed(hcode c) {
  uint32_t v = c >> 8, r = 0;
  for (uint32_t i = 0; i < hcodeLen(c); ++i, v >>= 1) r = (r << 1) | (v & 1);
  return r;
}

TEST(HuffmanTest, OneOrTwoSymbolsGetOneBitCodes) {
  huffmanEncoder h(30);
  std::vector<uint16_t> f(30, 0);
  f[7] = 500;
  h.generate(f, 15);
  EXPECT_EQ(h.codes[7], newHcode(0, 1));
  f[3] = 1;
  h.generate(f, 15);
  EXPECT_EQ(h.codes[3], newHcode(0, 1));
  EXPECT_EQ(h.codes[7], newHcode(1, 1));
  EXPECT_EQ(h.codes[0], 0u);
}

// Frequencies whose optimal code is known: 1, 1, 2, 4, 8 give 4, 4, 3, 2, 1;
// the codes are the canonical ones of the format (shorter codes first, equal
// lengths in symbol order).
TEST(HuffmanTest, CanonicalCodes) {
  huffmanEncoder h(5);
  const std::vector<uint16_t> f = {1, 1, 2, 4, 8};
  h.generate(f, 15);
  EXPECT_EQ(lengths(h, 5), (std::vector<uint32_t>{4, 4, 3, 2, 1}));
  EXPECT_EQ(reversed(h.codes[4]), 0b0u);
  EXPECT_EQ(reversed(h.codes[3]), 0b10u);
  EXPECT_EQ(reversed(h.codes[2]), 0b110u);
  EXPECT_EQ(reversed(h.codes[0]), 0b1110u);
  EXPECT_EQ(reversed(h.codes[1]), 0b1111u);
}

// Among equal frequencies the larger symbol counts as more frequent and never
// gets the longer code.
TEST(HuffmanTest, TiesFavourTheLargerSymbol) {
  huffmanEncoder h(3);
  h.generate(std::vector<uint16_t>{5, 5, 5}, 15);
  EXPECT_EQ(lengths(h, 3), (std::vector<uint32_t>{2, 2, 1}));
  huffmanEncoder g(6);
  g.generate(std::vector<uint16_t>{3, 3, 3, 3, 3, 3}, 15);
  EXPECT_EQ(lengths(g, 6), (std::vector<uint32_t>{3, 3, 3, 3, 2, 2}));
}

// A Fibonacci spread wants codes far longer than the limit; the limited code
// must stay within it and remain complete (Kraft sum exactly 1).
TEST(HuffmanTest, LengthLimit) {
  for (int maxBits : {7, 15}) {
    std::vector<uint16_t> f;
    uint16_t a = 1, b = 1;
    for (int i = 0; i < 19 + (maxBits == 15 ? 5 : 0); ++i) {
      f.push_back(a);
      const uint16_t c = static_cast<uint16_t>(a + b);
      a = b;
      b = c;
    }
    huffmanEncoder h(static_cast<int>(f.size()));
    h.generate(f, maxBits);
    uint64_t kraft = 0;
    uint32_t prevLen = 99;
    for (size_t i = 0; i < f.size(); ++i) {
      const uint32_t len = hcodeLen(h.codes[i]);
      ASSERT_GE(len, 1u);
      ASSERT_LE(len, static_cast<uint32_t>(maxBits));
      EXPECT_LE(len, prevLen) << "more frequent symbol got a longer code";
      prevLen = len;
      kraft += uint64_t{1} << (maxBits - len);
    }
    EXPECT_EQ(kraft, uint64_t{1} << maxBits);
  }
}

// The fixed literal code is the format's, built from all 288 lengths: 0 is
// 00110000 (8 bits), 144 is 110010000 (9 bits), 256 is 0000000 (7 bits),
// 280 is 11000000 (8 bits).
TEST(HuffmanTest, FixedCodes) {
  const huffmanEncoder& f = fixedLiteralEncoding();
  EXPECT_EQ(hcodeLen(f.codes[0]), 8u);
  EXPECT_EQ(reversed(f.codes[0]), 0b00110000u);
  EXPECT_EQ(reversed(f.codes[143]), 0b10111111u);
  EXPECT_EQ(hcodeLen(f.codes[144]), 9u);
  EXPECT_EQ(reversed(f.codes[144]), 0b110010000u);
  EXPECT_EQ(reversed(f.codes[255]), 0b111111111u);
  EXPECT_EQ(hcodeLen(f.codes[256]), 7u);
  EXPECT_EQ(reversed(f.codes[256]), 0u);
  EXPECT_EQ(reversed(f.codes[279]), 0b0010111u);
  EXPECT_EQ(reversed(f.codes[280]), 0b11000000u);
  EXPECT_EQ(reversed(f.codes[285]), 0b11000101u);
  EXPECT_EQ(reversed(fixedOffsetEncoding().codes[29]), 29u);
  EXPECT_EQ(singleOffsetEncoding().codes[0], newHcode(0, 1));
  EXPECT_EQ(singleOffsetEncoding().codes[1], 0u);
}

}  // namespace
}  // namespace strelvane::flate

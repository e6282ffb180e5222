#include "flate/huffman_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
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

// The length-limited code lengths computed by the lazy, level-by-level
// procedure that defines them, kept here as the reference for the encoder's
// faster equivalent: frequencies sorted (ties by symbol), then each level
// computes only the items the level above asks for; on equal weight a pair
// wins over a leaf.
std::vector<uint32_t> referenceLengths(const std::vector<uint16_t>& freq, int maxBits) {
  std::vector<std::pair<uint16_t, uint16_t>> list;  // (freq, symbol)
  for (size_t i = 0; i < freq.size(); ++i) {
    if (freq[i] != 0) list.push_back({freq[i], static_cast<uint16_t>(i)});
  }
  std::vector<uint32_t> len(freq.size(), 0);
  const int n = static_cast<int>(list.size());
  if (n <= 2) {
    for (const auto& [f, sym] : list) len[sym] = 1;
    return len;
  }
  std::sort(list.begin(), list.end());
  const int32_t inf = INT32_MAX;
  maxBits = std::min(maxBits, n - 1);
  struct Level {
    int32_t last = 0, nextChar = 0, nextPair = 0, needed = 0;
  };
  std::array<Level, 17> lv{};
  std::array<std::array<int32_t, 16>, 16> leaf{};
  for (int l = 1; l <= maxBits; ++l) {
    lv[l] = {list[1].first, list[2].first, l == 1 ? inf : list[0].first + list[1].first, 0};
    leaf[l][l] = 2;
  }
  lv[maxBits].needed = 2 * n - 4;
  int l = maxBits;
  while (l < 16) {
    Level& c = lv[l];
    if (c.nextPair == inf && c.nextChar == inf) {
      c.needed = 0;
      lv[l + 1].nextPair = inf;
      ++l;
      continue;
    }
    const int32_t prev = c.last;
    if (c.nextChar < c.nextPair) {
      const int k = leaf[l][l] + 1;
      c.last = c.nextChar;
      leaf[l][l] = k;
      c.nextChar = k == n ? inf : list[k].first;
    } else {
      c.last = c.nextPair;
      const int32_t save = leaf[l][l];
      leaf[l] = leaf[l - 1];
      leaf[l][l] = save;
      lv[l - 1].needed = 2;
    }
    if (--c.needed == 0) {
      if (l == maxBits) break;
      lv[l + 1].nextPair = prev + c.last;
      ++l;
    } else {
      while (lv[l - 1].needed > 0) --l;
    }
  }
  EXPECT_EQ(leaf[maxBits][maxBits], n);
  int end = n;
  for (int bits = 1; bits <= maxBits; ++bits) {
    for (int k = leaf[maxBits][maxBits - bits + 1] - leaf[maxBits][maxBits - bits]; k > 0; --k) {
      len[list[--end].second] = static_cast<uint32_t>(bits);
    }
  }
  return len;
}

// The encoder's code lengths equal the reference procedure's on random
// spreads: heavy ties, skewed counts that hit the limit, sparse alphabets.
TEST(HuffmanTest, LengthsMatchTheReferenceProcedure) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 30000; ++round) {
    const int size = round % 3 == 0 ? 19 : round % 3 == 1 ? 30 : 286;
    const int maxBits = size == 19 ? 7 : 15;
    std::vector<uint16_t> f(size, 0);
    const int kind = static_cast<int>(rng() % 4);
    const int used = 3 + static_cast<int>(rng() % (size - 2));
    for (int k = 0; k < used; ++k) {
      const size_t sym = rng() % size;
      switch (kind) {
        case 0:  // few distinct values: many ties
          f[sym] = static_cast<uint16_t>(1 + rng() % 4);
          break;
        case 1:  // exponential spread: long codes, the limit binds
          f[sym] = static_cast<uint16_t>(1 + (rng() % 2 == 0 ? 0 : (1u << (rng() % 15))));
          break;
        case 2:
          f[sym] = static_cast<uint16_t>(1 + rng() % 65535);
          break;
        default:
          f[sym] = static_cast<uint16_t>(1 + rng() % 300);
      }
    }
    huffmanEncoder h(size);
    h.generate(f, maxBits);
    ASSERT_EQ(lengths(h, size), referenceLengths(f, maxBits)) << "round " << round;
    ASSERT_EQ(std::vector<uint32_t>(h.lens.begin(), h.lens.end()), lengths(h, size)) << "round " << round;
  }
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

#include "flate/huffman_code.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "flate/deflate_tables.h"

namespace strelvane::flate {
namespace {

constexpr int32_t kInf = std::numeric_limits<int32_t>::max();

constexpr std::array<uint8_t, 256> kReverse8 = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int i = 0; i < 8; ++i) r |= ((v >> i) & 1) << (7 - i);
    t[v] = static_cast<uint8_t>(r);
  }
  return t;
}();

// The low n bits of v in reverse order (n ≤ 16).
uint32_t reverseBits(uint32_t v, uint32_t n) {
  const uint32_t r16 = static_cast<uint32_t>(kReverse8[v & 0xFF]) << 8 | kReverse8[(v >> 8) & 0xFF];
  return r16 >> (16 - n);
}

[[noreturn]] void internalFailure(const char*) { std::abort(); }

}  // namespace

void huffmanEncoder::generate(std::span<const uint16_t> freq, int32_t maxBits) {
  // Sorting keys of frequency × 1024 + symbol orders by frequency, ties by
  // symbol; symbols are below 1024.
  std::array<uint32_t, 287> keys;
  int count = 0;
  for (size_t i = 0; i < freq.size(); ++i) {
    if (freq[i] != 0) {
      keys[count++] = static_cast<uint32_t>(freq[i]) << 10 | static_cast<uint32_t>(i);
    } else {
      codes[i] = 0;
    }
  }
  if (count <= 2) {
    for (int k = 0; k < count; ++k) codes[keys[k] & 1023] = newHcode(static_cast<uint32_t>(k), 1);
    return;
  }
  std::sort(keys.begin(), keys.begin() + count);
  literalNode* list = freqcache.data();
  for (int k = 0; k < count; ++k) list[k] = literalNode{static_cast<uint16_t>(keys[k] & 1023), static_cast<uint16_t>(keys[k] >> 10)};
  bitCounts(std::span(list, count + 1), maxBits);
  assignEncodingAndSize(std::span(list, count), freq);
}

void huffmanEncoder::bitCounts(std::span<literalNode> listWithSentinel, int32_t maxBits) {
  if (maxBits >= 16) internalFailure("flate: maxBits too large");
  const int32_t n = static_cast<int32_t>(listWithSentinel.size()) - 1;
  literalNode* list = listWithSentinel.data();
  list[n] = literalNode{0xFFFF, 0xFFFF};
  maxBits = std::min(maxBits, n - 1);

  struct levelInfo {
    int32_t lastFreq = 0;
    int32_t nextCharFreq = 0;
    int32_t nextPairFreq = 0;
    int32_t needed = 0;
  };
  // Level 0 is a sentinel with needed = 0; the level above maxBits only
  // receives a pair frequency.
  std::array<levelInfo, 17> levels{};
  std::array<std::array<int32_t, 16>, 16> leafCounts{};

  for (int32_t level = 1; level <= maxBits; ++level) {
    levels[level].lastFreq = list[1].freq;
    levels[level].nextCharFreq = list[2].freq;
    levels[level].nextPairFreq = level == 1 ? kInf : list[0].freq + list[1].freq;
    leafCounts[level][level] = 2;
  }
  levels[maxBits].needed = 2 * n - 4;

  int32_t level = maxBits;
  while (level < 16) {
    levelInfo& l = levels[level];
    if (l.nextPairFreq == kInf && l.nextCharFreq == kInf) {
      l.needed = 0;
      levels[level + 1].nextPairFreq = kInf;
      ++level;
      continue;
    }
    const int32_t prevFreq = l.lastFreq;
    if (l.nextCharFreq < l.nextPairFreq) {
      const int32_t k = leafCounts[level][level] + 1;
      l.lastFreq = l.nextCharFreq;
      leafCounts[level][level] = k;
      l.nextCharFreq = k == n ? kInf : list[k].freq;
    } else {
      // The pair of the level below wins: this level's leaves are those of
      // the level below, plus its own count at its own index.
      l.lastFreq = l.nextPairFreq;
      // Entries above `level` stay 0 in every row, so only those below it
      // need copying.
      std::copy_n(leafCounts[level - 1].begin(), level, leafCounts[level].begin());
      levels[level - 1].needed = 2;
    }
    if (--l.needed == 0) {
      if (level == maxBits) break;
      levels[level + 1].nextPairFreq = prevFreq + l.lastFreq;
      ++level;
    } else {
      while (levels[level - 1].needed > 0) --level;
    }
  }
  if (leafCounts[maxBits][maxBits] != n) internalFailure("leafCounts[maxBits][maxBits] != n");

  bitCount.fill(0);
  for (int32_t bits = 1; bits <= maxBits; ++bits) {
    bitCount[bits] = leafCounts[maxBits][maxBits - bits + 1] - leafCounts[maxBits][maxBits - bits];
  }
  maxBitsUsed_ = maxBits;
}

void huffmanEncoder::assignEncodingAndSize(std::span<literalNode> list, std::span<const uint16_t> freq) {
  // The most frequent nodes (the end of the sorted list) take the shortest
  // lengths.
  std::array<uint8_t, 287> lengthOf;
  size_t end = list.size();
  for (int32_t b = 1; b <= maxBitsUsed_; ++b) {
    for (int32_t k = 0; k < bitCount[b]; ++k) lengthOf[list[--end].literal] = static_cast<uint8_t>(b);
  }
  // Canonical codes: each length starts where the shorter ones left off,
  // and codes of one length go up with the symbol value.
  std::array<uint32_t, 17> next{};
  uint32_t code = 0;
  for (int32_t b = 1; b <= maxBitsUsed_; ++b) {
    code = (code + static_cast<uint32_t>(bitCount[b - 1])) << 1;
    next[b] = code;
  }
  for (size_t i = 0; i < freq.size(); ++i) {
    if (freq[i] == 0) continue;
    const uint32_t len = lengthOf[i];
    codes[i] = newHcode(reverseBits(next[len]++, len), len);
  }
}

int32_t huffmanEncoder::cost(std::span<const uint16_t> freq) const {
  int32_t total = 0;
  for (size_t i = 0; i < freq.size(); ++i) {
    if (freq[i] == 0) continue;
    const uint32_t len = hcodeLen(codes[i]);
    if (len == 0) return kInf;
    total += static_cast<int32_t>(freq[i] * len);
  }
  return total;
}

int huffmanEncoder::bitLength(std::span<const uint16_t> freq) const {
  int total = 0;
  for (size_t i = 0; i < freq.size(); ++i) total += static_cast<int>(freq[i] * hcodeLen(codes[i]));
  return total;
}

namespace {

huffmanEncoder buildFixedLiteral() {
  // Canonical codes from all 288 lengths of the format; only 286 are kept.
  std::array<uint8_t, 288> lengths{};
  for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  std::array<uint32_t, 16> blCount{};
  for (uint8_t l : lengths) ++blCount[l];
  std::array<uint32_t, 16> next{};
  uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + blCount[bits - 1]) << 1;
    next[bits] = code;
  }
  huffmanEncoder h(kLiteralCount);
  for (int i = 0; i < kLiteralCount; ++i) {
    const uint32_t len = lengths[i];
    h.codes[i] = newHcode(reverseBits(next[len]++, len), len);
  }
  return h;
}

huffmanEncoder buildFixedOffset() {
  huffmanEncoder h(kOffsetCodeCount);
  for (uint32_t i = 0; i < kOffsetCodeCount; ++i) h.codes[i] = newHcode(reverseBits(i, 5), 5);
  return h;
}

huffmanEncoder buildSingleOffset() {
  huffmanEncoder h(kOffsetCodeCount);
  h.codes[0] = newHcode(0, 1);
  return h;
}

}  // namespace

const huffmanEncoder& fixedLiteralEncoding() {
  static const huffmanEncoder h = buildFixedLiteral();
  return h;
}

const huffmanEncoder& fixedOffsetEncoding() {
  static const huffmanEncoder h = buildFixedOffset();
  return h;
}

const huffmanEncoder& singleOffsetEncoding() {
  static const huffmanEncoder h = buildSingleOffset();
  return h;
}

}  // namespace strelvane::flate

#include "flate/huffman_code.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

// Sorts distinct keys of frequency << 10 | symbol, given in symbol order.
// Short lists by insertion; longer ones by a stable counting sort on the
// frequency bytes (low, then high when any is set), which keeps equal
// frequencies in symbol order and so gives the same order as a full sort.
void sortKeys(uint32_t* keys, int count) {
  if (count <= 32) {
    for (int i = 1; i < count; ++i) {
      const uint32_t k = keys[i];
      int j = i;
      for (; j > 0 && keys[j - 1] > k; --j) keys[j] = keys[j - 1];
      keys[j] = k;
    }
    return;
  }
  std::array<uint32_t, 287> tmp;
  uint32_t high = 0;
  for (int i = 0; i < count; ++i) high |= keys[i];
  auto pass = [count](const uint32_t* from, uint32_t* to, int shift) {
    std::array<uint16_t, 257> start{};
    for (int i = 0; i < count; ++i) ++start[((from[i] >> shift) & 255) + 1];
    for (int b = 1; b < 256; ++b) start[b] = static_cast<uint16_t>(start[b] + start[b - 1]);
    for (int i = 0; i < count; ++i) to[start[(from[i] >> shift) & 255]++] = from[i];
  };
  pass(keys, tmp.data(), 10);
  if ((high >> 18) == 0) {
    std::copy_n(tmp.data(), count, keys);
  } else {
    pass(tmp.data(), keys, 18);
  }
}

[[noreturn]] void internalFailure(const char*) { std::abort(); }

}  // namespace

void huffmanEncoder::generate(std::span<const uint16_t> freq, int32_t maxBits) {
  // Sorting keys of frequency × 1024 + symbol orders by frequency, ties by
  // symbol; symbols are below 1024.
  std::array<uint32_t, 287> keys;
  std::array<uint16_t, 287> used;  // symbols with a nonzero frequency, ascending
  std::fill_n(codes.begin(), freq.size(), hcode{0});
  std::fill_n(lens.begin(), freq.size(), uint8_t{0});
  int count = 0;
  auto take = [&](size_t i) {
    // Written every time, kept only when the count moves on: no branch.
    keys[count] = static_cast<uint32_t>(freq[i]) << 10 | static_cast<uint32_t>(i);
    used[count] = static_cast<uint16_t>(i);
    count += freq[i] != 0;
  };
  size_t i = 0;
  // Four frequencies at a time, skipping groups of unused symbols.
  for (; freq.size() - i >= 4; i += 4) {
    uint64_t four;
    std::memcpy(&four, freq.data() + i, 8);
    if (four == 0) continue;
    take(i);
    take(i + 1);
    take(i + 2);
    take(i + 3);
  }
  for (; i < freq.size(); ++i) take(i);
  if (count <= 2) {
    for (int k = 0; k < count; ++k) {
      codes[used[k]] = newHcode(static_cast<uint32_t>(k), 1);
      lens[used[k]] = 1;
    }
    return;
  }
  sortKeys(keys.data(), count);
  literalNode* list = freqcache.data();
  for (int k = 0; k < count; ++k) list[k] = literalNode{static_cast<uint16_t>(keys[k] & 1023), static_cast<uint16_t>(keys[k] >> 10)};
  bitCounts(std::span(list, count + 1), maxBits);
  assignEncodingAndSize(std::span(list, count), std::span<const uint16_t>(used.data(), count));
}

void huffmanEncoder::bitCounts(std::span<literalNode> listWithSentinel, int32_t maxBits) {
  if (maxBits >= 16) internalFailure("flate: maxBits too large");
  const int32_t n = static_cast<int32_t>(listWithSentinel.size()) - 1;
  const literalNode* list = listWithSentinel.data();
  maxBits = std::min(maxBits, n - 1);
  if (huffmanDepths(list, n, maxBits)) return;
  packageMerge(list, n, maxBits);
}

bool huffmanEncoder::huffmanDepths(const literalNode* list, int32_t n, int32_t maxBits) {
  // Huffman's construction with two queues: the sorted leaves and the nodes
  // in the order they are made. On equal weight a node is taken before a
  // leaf. The order in which this consumes items is the list that the
  // package-merge below builds at every level once its levels stop changing,
  // and each shorter level agrees with it on every prefix the code lengths
  // are read from as long as no leaf is deeper than maxBits; so when the tree
  // fits the limit its depths are the package-merge's lengths, and only trees
  // that do not fit need the package-merge.
  constexpr int32_t kBig = 1 << 29;
  std::array<int32_t, 288> leafW;
  for (int32_t i = 0; i < n; ++i) leafW[i] = list[i].freq;
  leafW[n] = kBig;
  std::array<int32_t, 287> nodeW;
  std::array<int16_t, 287> nodeParent;
  std::array<int16_t, 287> leafParent;
  int32_t i = 0;  // next leaf
  int32_t p = 0;  // next node
  for (int32_t m = 0; m < n - 1; ++m) {
    nodeW[m] = kBig;  // not made yet: never taken before a leaf
    int32_t w = 0;
    for (int k = 0; k < 2; ++k) {
      if (leafW[i] < nodeW[p]) {
        w += leafW[i];
        leafParent[i++] = static_cast<int16_t>(m);
      } else {
        w += nodeW[p];
        nodeParent[p++] = static_cast<int16_t>(m);
      }
    }
    nodeW[m] = w;
  }
  // Depths from the root (the last node) down; a node's parent comes later.
  std::array<int32_t, 287> depth;
  depth[n - 2] = 0;
  for (int32_t m = n - 3; m >= 0; --m) depth[m] = depth[nodeParent[m]] + 1;
  int32_t deepest = 0;
  for (int32_t k = 0; k < n; ++k) deepest = std::max(deepest, depth[leafParent[k]] + 1);
  if (deepest > maxBits) return false;
  bitCount.fill(0);
  for (int32_t k = 0; k < n; ++k) ++bitCount[depth[leafParent[k]] + 1];
  maxBitsUsed_ = maxBits;
  return true;
}

void huffmanEncoder::packageMerge(const literalNode* list, int32_t n, int32_t maxBits) {
  // Package-merge. The list of level j merges the leaves (ascending) with the
  // packages of level j − 1 (its items paired in order: 0+1, 2+3, …); on equal
  // weight the package comes first. Level 1 holds the leaves only. Every list
  // is shorter than 2n. The code takes the first 2n − 2 items of the top
  // list; the packages among the first k items of level j expand into the
  // first 2 × (their count) items of level j − 1, and a leaf's code length is
  // the number of levels whose expanded prefix holds it.
  // Weights stay below 2^25 (286 × 65,535); kBig marks "no more items", and
  // two of them still add up without overflow.
  constexpr int32_t kBig = 1 << 29;
  std::array<int32_t, 288> leafW;
  for (int32_t i = 0; i < n; ++i) leafW[i] = list[i].freq;
  leafW[n] = kBig;
  std::array<int32_t, 2 * 287 + 2> weightA;
  std::array<int32_t, 2 * 287 + 2> weightB;
  int32_t* weight = weightA.data();
  int32_t* prevWeight = weightB.data();
  // leafPrefix[j][k]: leaves among the first k items of level j.
  std::array<std::array<uint16_t, 2 * 287 + 1>, 16> leafPrefix;
  std::array<int32_t, 16> length{};
  int32_t prevLen = 0;
  prevWeight[0] = prevWeight[1] = kBig;
  int32_t stable = maxBits;  // every level above this one has its list
  for (int32_t j = 1; j <= maxBits; ++j) {
    uint16_t* prefix = leafPrefix[j].data();
    prefix[0] = 0;
    const int32_t len = n + prevLen / 2;
    int32_t i = 0;  // next leaf
    int32_t p = 0;  // next package of the level below
    int32_t pw = prevWeight[0] + prevWeight[1];
    for (int32_t k = 0; k < len; ++k) {
      // Leaves and packages come in runs, so the branch predicts well.
      if (leafW[i] < pw) {
        weight[k] = leafW[i];
        ++i;
      } else {
        weight[k] = pw;
        ++p;
        pw = prevWeight[2 * p] + prevWeight[2 * p + 1];
      }
      prefix[k + 1] = static_cast<uint16_t>(i);
    }
    weight[len] = weight[len + 1] = kBig;
    length[j] = len;
    // A list equal to the one below makes every list above it equal too.
    if (len == prevLen && std::equal(weight, weight + len, prevWeight)) {
      stable = j;
      break;
    }
    std::swap(weight, prevWeight);
    prevLen = len;
  }
  std::array<int32_t, 17> leaves{};  // leaves[j]: leaves in the expanded prefix of level j
  int32_t take = 2 * n - 2;
  for (int32_t j = maxBits; j >= 1 && take > 0; --j) {
    const int32_t level = std::min(j, stable);
    if (take > length[level]) internalFailure("leafCounts[maxBits][maxBits] != n");
    leaves[j] = leafPrefix[level][take];
    take = 2 * (take - leaves[j]);
  }
  if (leaves[maxBits] != n) internalFailure("leafCounts[maxBits][maxBits] != n");

  bitCount.fill(0);
  for (int32_t bits = 1; bits <= maxBits; ++bits) {
    bitCount[bits] = leaves[maxBits - bits + 1] - leaves[maxBits - bits];
  }
  maxBitsUsed_ = maxBits;
}

void huffmanEncoder::assignEncodingAndSize(std::span<literalNode> list, std::span<const uint16_t> symbols) {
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
  for (const uint16_t i : symbols) {
    const uint32_t len = lengthOf[i];
    codes[i] = newHcode(reverseBits(next[len]++, len), len);
    lens[i] = static_cast<uint8_t>(len);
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
  for (size_t i = 0; i < freq.size(); ++i) total += static_cast<int>(freq[i] * lens[i]);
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
    h.lens[i] = static_cast<uint8_t>(len);
  }
  return h;
}

huffmanEncoder buildFixedOffset() {
  huffmanEncoder h(kOffsetCodeCount);
  for (uint32_t i = 0; i < kOffsetCodeCount; ++i) {
    h.codes[i] = newHcode(reverseBits(i, 5), 5);
    h.lens[i] = 5;
  }
  return h;
}

huffmanEncoder buildSingleOffset() {
  huffmanEncoder h(kOffsetCodeCount);
  h.codes[0] = newHcode(0, 1);
  h.lens[0] = 1;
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

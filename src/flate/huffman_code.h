// Length-limited Huffman codes: code lengths from symbol frequencies (ties
// broken by symbol value so that every machine builds the same code), and the
// canonical code assignment of the DEFLATE format.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace strelvane::flate {

// The code length in the low 8 bits and, above them, the code bit-reversed so
// that it can be emitted least significant bit first; 0 means no code.
using hcode = uint32_t;

constexpr hcode newHcode(uint32_t code, uint32_t length) { return (code << 8) | length; }
constexpr uint32_t hcodeLen(hcode c) { return c & 0xFF; }

struct literalNode {
  uint16_t literal;
  uint16_t freq;
};

class huffmanEncoder {
 public:
  explicit huffmanEncoder(int size) : codes(size, 0), lens(size, 0) {}

  // Builds codes of at most maxBits bits for freq[0 … m); symbols with
  // frequency 0 get no code. Codes at m and above are left alone.
  void generate(std::span<const uint16_t> freq, int32_t maxBits);

  // Σ freq × code length, or 2^31 − 1 when a used symbol has no code.
  int32_t cost(std::span<const uint16_t> freq) const;
  // Σ freq × code length; symbols without a code count 0 bits.
  int bitLength(std::span<const uint16_t> freq) const;

  // Exchanges codes (and their lengths) with `o`.
  void swapCodes(huffmanEncoder& o) {
    codes.swap(o.codes);
    lens.swap(o.lens);
  }

  std::vector<hcode> codes;
  // hcodeLen(codes[i]) as bytes, kept beside the codes for whole-table copies.
  std::vector<uint8_t> lens;
  std::array<int32_t, 17> bitCount{};

 private:
  // Number of codes per length of an optimal code limited to maxBits, for a
  // list sorted by frequency (ties by symbol) of at least 3 nodes.
  void bitCounts(std::span<literalNode> list, int32_t maxBits);
  // bitCount from the depths of the unlimited Huffman tree; false when a
  // leaf is deeper than maxBits.
  bool huffmanDepths(const literalNode* list, int32_t n, int32_t maxBits);
  // bitCount by package-merge, for any tree.
  void packageMerge(const literalNode* list, int32_t n, int32_t maxBits);
  // Canonical codes for the lengths in bitCount, the most frequent nodes
  // taking the shortest codes; `symbols` are the list's symbols, ascending.
  void assignEncodingAndSize(std::span<literalNode> list, std::span<const uint16_t> symbols);

  std::array<literalNode, 287> freqcache{};
  int32_t maxBitsUsed_ = 0;
};

// The fixed literal/length code (286 symbols), the fixed distance code (30
// codes of 5 bits), and the code with only distance 0 (1 bit) used by
// literal-only blocks. Built once, shared read-only.
const huffmanEncoder& fixedLiteralEncoding();
const huffmanEncoder& fixedOffsetEncoding();
const huffmanEncoder& singleOffsetEncoding();

}  // namespace strelvane::flate

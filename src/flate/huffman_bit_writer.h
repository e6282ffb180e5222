// The block writer: turns a window's tokens, or its raw bytes, into stored,
// fixed-code, dynamic-code or literal-only DEFLATE blocks. It decides which
// kind each window gets and whether a dynamic table stays open for the next
// window; those decisions are part of the output and follow fixed rules.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "flate/huffman_code.h"
#include "flate/tokens.h"

namespace strelvane::flate {

class huffmanBitWriter {
 public:
  explicit huffmanBitWriter(std::vector<uint8_t>* w);

  // Points the writer at `w` and forgets all pending output and open blocks.
  void reset(std::vector<uint8_t>* w);

  // Writes the window's tokens as a fixed, dynamic or stored block, or
  // continues the open dynamic block. `input` is the window's bytes.
  void writeBlockDynamic(tokens* tok, bool eof, std::span<const uint8_t> input, bool sync);
  // Writes the window as literals only (or stored).
  void writeBlockHuff(bool eof, std::span<const uint8_t> input, bool sync);

  // A stored-block header; with length 0 and eof, the closing block instead:
  // a final fixed block holding only the end-of-block code.
  void writeStoredHeader(int length, bool isEof);
  void writeFixedHeader(bool isEof);
  // Raw bytes after a stored header; the bit position must be byte-aligned.
  void writeBytes(std::span<const uint8_t> bytes);
  // Pays an owed end-of-block code, pads to a byte and hands out all bytes.
  void flush();

  Error err;
  // The open block is a literal-only block.
  bool wroteHuffman = false;
  // 0 when no block is open; else the header size of the open block, whose
  // end-of-block code is still owed.
  int prevHeader = 0;
  uint32_t logNewTablePenalty = 7;

 private:
  void writeBits(uint64_t b, uint32_t nb) {
    bits_ |= b << nbits_;
    nbits_ += nb;
    if (nbits_ >= 48) writeOutBits();
  }
  void writeCode(hcode c) { writeBits(c >> 8, hcodeLen(c)); }
  void writeOutBits();
  void writeStaged();
  // Writes the owed end-of-block code of the open block.
  void closeOpenBlock();

  void generateCodegen(int numLiterals, int numOffsets, const huffmanEncoder& litEnc,
                       const huffmanEncoder& offEnc);
  // Size of the dynamic header in bits and the number of code-length codes.
  int headerSize(int* numCodegens) const;
  int extraBitSize() const;
  int fixedSize(int extraBits) const;
  int dynamicSize(int header, int extraBits) const;
  // (input length + 5) × 8, or 0 with *ok false when the input cannot be stored.
  static int storedSize(std::span<const uint8_t> in, bool* ok);
  bool canReuse(const tokens& t) const;

  void writeStoredBlock(std::span<const uint8_t> input, bool eof);
  void writeFixedBlock(tokens* tok, bool eof, bool sync);
  void writeDynamicHeader(int numLiterals, int numOffsets, int numCodegens, bool isEof);
  void writeTokens(std::span<const token> tok, const hcode* le, const hcode* oe);

  std::vector<uint8_t>* writer_;
  uint64_t bits_ = 0;
  uint32_t nbits_ = 0;
  uint32_t nbytes_ = 0;
  std::array<uint8_t, 264 + 8> bytes_{};  // +8: whole 64-bit stores near the end

  huffmanEncoder literalEncoding_{kLiteralCount};
  huffmanEncoder tmpLitEncoding_{kLiteralCount};
  huffmanEncoder offsetEncoding_{kOffsetCodeCount};
  huffmanEncoder codegenEncoding_{kCodegenCodeCount};
  std::array<uint16_t, 289> literalFreq_{};
  std::array<uint16_t, 32> offsetFreq_{};
  std::array<uint16_t, 19> codegenFreq_{};
  std::array<uint8_t, 317> codegen_{};
};

}  // namespace strelvane::flate

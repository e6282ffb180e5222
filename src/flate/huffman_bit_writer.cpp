/*
 * Packs codes low bit first into a 64-bit buffer, spills whole bytes into a stage and appends the
 * stage to the output vector. The block writers estimate in bits what the possible forms of a
 * block cost and pick by that. prevHeader ties them together: when nonzero it is the header size
 * of a block still open, whose codes may go on being used and which needs its end-of-block code
 * before another header. Once err is set, nothing more is written until reset.
 */
#include "flate/huffman_bit_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "flate/deflate_tables.h"
#include "flate/histogram.h"

namespace strelvane::flate {
namespace {

constexpr int kBufferFlushSize = 240;  // staged bytes handed out past this
constexpr int32_t kNoCode = std::numeric_limits<int32_t>::max();

inline void store64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native != std::endian::little) v = std::byteswap(v);
  std::memcpy(p, &v, 8);
}

}  // namespace

huffmanBitWriter::huffmanBitWriter(std::vector<uint8_t>* w) : writer_(w) {}

void huffmanBitWriter::reset(std::vector<uint8_t>* w) {
  writer_ = w;
  bits_ = 0;
  nbits_ = 0;
  nbytes_ = 0;
  err = Error();
  prevHeader = 0;
  wroteHuffman = false;
}

void huffmanBitWriter::writeStaged() {
  if (nbytes_ == 0) return;
  if (writer_ != nullptr) writer_->insert(writer_->end(), bytes_.data(), bytes_.data() + nbytes_);
  nbytes_ = 0;
}

// Needs at least 48 pending bits. With 50, six bytes are staged and 2 bits stay; the two surplus
// bytes stored are overwritten by the next store.
void huffmanBitWriter::writeOutBits() {
  store64(bytes_.data() + nbytes_, bits_);
  bits_ >>= 48;
  nbits_ -= 48;
  nbytes_ += 6;
  if (nbytes_ >= kBufferFlushSize) writeStaged();
}

// Uses the codes the block was written with, so it must run before literalEncoding_ is rebuilt or
// swapped.
void huffmanBitWriter::closeOpenBlock() {
  writeCode(literalEncoding_.codes[kEndBlockMarker]);
  prevHeader = 0;
}

// Closes an open block and pads the last byte with zero bits: 11 pending bits leave as two bytes.
// After an error the pending bits are dropped instead.
void huffmanBitWriter::flush() {
  if (err) {
    nbits_ = 0;
    return;
  }
  if (prevHeader > 0) closeOpenBlock();
  while (nbits_ != 0) {
    bytes_[nbytes_++] = static_cast<uint8_t>(bits_);
    bits_ >>= 8;
    nbits_ = nbits_ > 8 ? nbits_ - 8 : 0;
  }
  bits_ = 0;
  writeStaged();
}

// Works on a byte boundary only, as raw bytes go straight to the output; staged bytes are sent
// first to keep the order.
void huffmanBitWriter::writeBytes(std::span<const uint8_t> bytes) {
  if (err) return;
  if ((nbits_ & 7) != 0) {
    err = Error("flate: internal error: writeBytes with unfinished bits");
    return;
  }
  while (nbits_ != 0) {
    bytes_[nbytes_++] = static_cast<uint8_t>(bits_);
    bits_ >>= 8;
    nbits_ -= 8;
  }
  writeStaged();
  if (writer_ != nullptr) writer_->insert(writer_->end(), bytes.begin(), bytes.end());
}

void huffmanBitWriter::writeStoredHeader(int length, bool isEof) {
  if (err) return;
  if (prevHeader > 0) closeOpenBlock();
  if (length == 0 && isEof) {
    // The closing block: final, fixed codes, only the 7-bit end-of-block code.
    writeBits(3, 3);
    writeBits(0, 7);
    flush();
    return;
  }
  // A stored block has type 0; flush then pads to a byte boundary, where the length and its
  // complement follow: 5 goes out as 0x0005 and 0xFFFA. The 32 pending bits are whole bytes, as
  // writeBytes requires.
  writeBits(isEof ? 1 : 0, 3);
  flush();
  writeBits(static_cast<uint64_t>(length), 16);
  writeBits(static_cast<uint16_t>(~length), 16);
}

void huffmanBitWriter::writeFixedHeader(bool isEof) {
  if (err) return;
  if (prevHeader > 0) closeOpenBlock();
  writeBits(isEof ? 3 : 2, 3);
}

// Run-length codes the literal and offset code lengths as one list, since a run may cross from one
// into the other. codegen_ receives the symbols, with 16, 17 and 18 each followed by a raw extra
// value, and a closing 255; codegenFreq_ counts the symbols but not the extras.
void huffmanBitWriter::generateCodegen(int numLiterals, int numOffsets, const huffmanEncoder& litEnc,
                                       const huffmanEncoder& offEnc) {
  codegenFreq_.fill(0);
  // +8: runs are measured 8 bytes at a time; the 255 after the last length
  // ends every run.
  std::array<uint8_t, kLiteralCount + kOffsetCodeCount + 1 + 8> lengths;
  const int size = numLiterals + numOffsets;
  std::memcpy(lengths.data(), litEnc.lens.data(), static_cast<size_t>(numLiterals));
  std::memcpy(lengths.data() + numLiterals, offEnc.lens.data(), static_cast<size_t>(numOffsets));
  lengths[size] = 255;
  std::memset(lengths.data() + size + 1, 0, 8);  // defined bytes for the last loads
  auto runFrom = [&](int i) {
    // Number of lengths from i on equal to lengths[i].
    const uint64_t x = lengths[i] * 0x0101010101010101ull;
    int count = 0;
    for (;;) {
      uint64_t v;
      std::memcpy(&v, lengths.data() + i + count, 8);
      if constexpr (std::endian::native != std::endian::little) v = std::byteswap(v);
      if (const uint64_t diff = v ^ x; diff != 0) return count + std::countr_zero(diff) / 8;
      count += 8;
    }
  };

  uint8_t* cg = codegen_.data();
  int out = 0;
  auto emit = [&](uint8_t sym) {
    cg[out++] = sym;
    ++codegenFreq_[sym];
  };
  for (int i = 0; i < size;) {
    const uint8_t x = lengths[i];
    int count = runFrom(i);
    i += count;
    if (x != 0) {
      // Symbol 16 repeats the length before it, so the first one is sent itself. Nine 8s become 8,
      // 16 with extra 3 (six repeats), then 8, 8.
      emit(x);
      --count;
      while (count >= 3) {
        const int n = std::min(count, 6);
        emit(16);
        cg[out++] = static_cast<uint8_t>(n - 3);
        count -= n;
      }
    } else {
      // 150 zeros become 18 with extra 127 (138 zeros) and 18 with extra 1 (12 zeros).
      while (count >= 11) {
        const int n = std::min(count, 138);
        emit(18);
        cg[out++] = static_cast<uint8_t>(n - 11);
        count -= n;
      }
      if (count >= 3) {
        emit(17);
        cg[out++] = static_cast<uint8_t>(count - 3);
        count = 0;
      }
    }
    while (count-- > 0) emit(x);
  }
  cg[out] = 255;
}

int huffmanBitWriter::headerSize(int* numCodegens) const {
  // Unused codes at the end of the sending order are dropped, down to the 4 that the header's
  // count field starts from.
  int n = kCodegenCodeCount;
  while (n > 4 && codegenFreq_[kCodegenOrder[n - 1]] == 0) --n;
  *numCodegens = n;
  return 3 + 5 + 5 + 4 + 3 * n + codegenEncoding_.bitLength(codegenFreq_) + codegenFreq_[16] * 2 +
         codegenFreq_[17] * 3 + codegenFreq_[18] * 7;
}

int huffmanBitWriter::extraBitSize() const {
  int total = 0;
  for (int k = 0; k < 29; ++k) total += literalFreq_[kLengthCodesStart + k] * kLengthExtraBits[k];
  for (int c = 0; c < kOffsetCodeCount; ++c) total += offsetFreq_[c] * kOffsetExtraBits[c];
  return total;
}

int huffmanBitWriter::fixedSize(int extraBits) const {
  return 3 + fixedLiteralEncoding().bitLength(std::span(literalFreq_).first(kLiteralCount)) +
         fixedOffsetEncoding().bitLength(std::span(offsetFreq_).first(kOffsetCodeCount)) + extraBits;
}

int huffmanBitWriter::dynamicSize(int header, int extraBits) const {
  return header + literalEncoding_.bitLength(std::span(literalFreq_).first(kLiteralCount)) +
         offsetEncoding_.bitLength(std::span(offsetFreq_).first(kOffsetCodeCount)) + extraBits;
}

int huffmanBitWriter::storedSize(std::span<const uint8_t> in, bool* ok) {
  *ok = !in.empty() && in.size() <= static_cast<size_t>(kMaxStoreBlockSize);
  // The 5 bytes are the length, its complement and one for the padded block header: 100 bytes cost
  // 840 bits. When ok is false the 0 is not a size.
  return *ok ? static_cast<int>(in.size() + 5) * 8 : 0;
}

// A code of 0 means the open table cannot write that symbol, so one such symbol in t rules out
// reuse.
bool huffmanBitWriter::canReuse(const tokens& t) const {
  for (int c = 0; c < kOffsetCodeCount; ++c) {
    if (t.offHist[c] != 0 && offsetEncoding_.codes[c] == 0) return false;
  }
  for (int k = 0; k < 30; ++k) {
    if (t.extraHist[k] != 0 && literalEncoding_.codes[kEndBlockMarker + k] == 0) return false;
  }
  for (int b = 0; b < 256; ++b) {
    if (t.litHist[b] != 0 && literalEncoding_.codes[b] == 0) return false;
  }
  return true;
}

void huffmanBitWriter::writeStoredBlock(std::span<const uint8_t> input, bool eof) {
  writeStoredHeader(static_cast<int>(input.size()), eof);
  writeBytes(input);
}

void huffmanBitWriter::writeFixedBlock(tokens* tok, bool eof, bool sync) {
  writeFixedHeader(eof);
  // For eof or sync writeBlockDynamic has already added the end-of-block token; it is added here
  // in the remaining case, as a fixed block is not left open.
  if (!eof && !sync) tok->AddEOB();
  writeTokens(std::span(tok->data(), tok->n), fixedLiteralEncoding().codes.data(),
              fixedOffsetEncoding().codes.data());
}

void huffmanBitWriter::writeDynamicHeader(int numLiterals, int numOffsets, int numCodegens, bool isEof) {
  if (err) return;
  writeBits(isEof ? 5 : 4, 3);
  writeBits(static_cast<uint64_t>(numLiterals - 257), 5);
  writeBits(static_cast<uint64_t>(numOffsets - 1), 5);
  writeBits(static_cast<uint64_t>(numCodegens - 4), 4);
  for (int i = 0; i < numCodegens; ++i) writeBits(hcodeLen(codegenEncoding_.codes[kCodegenOrder[i]]), 3);
  for (int i = 0;;) {
    const uint8_t sym = codegen_[i++];
    if (sym == 255) break;
    writeCode(codegenEncoding_.codes[sym]);
    switch (sym) {
      case 16:
        writeBits(codegen_[i++], 2);
        break;
      case 17:
        writeBits(codegen_[i++], 3);
        break;
      case 18:
        writeBits(codegen_[i++], 7);
        break;
      default:
        break;
    }
  }
}

// Emits the tokens with the open block's tables, new ones, fixed codes or as stored bytes,
// whichever the estimates favour. Without eof or sync a block with its own tables stays open for
// later tokens.
void huffmanBitWriter::writeBlockDynamic(tokens* tok, bool eof, std::span<const uint8_t> input, bool sync) {
  if (err) return;
  if (!eof && !sync) {
    // The block may stay open: count its end-of-block symbol without writing it.
    tok->extraHist[0] = 1;
  } else {
    tok->AddEOB();
  }
  // A literal-only block has no offset codes worth continuing, and a final block needs a header of
  // its own to carry the flag.
  if ((wroteHuffman || eof) && prevHeader > 0) {
    closeOpenBlock();
    wroteHuffman = false;
  }
  if (prevHeader > 0 && !canReuse(*tok)) closeOpenBlock();

  std::copy(tok->litHist.begin(), tok->litHist.end(), literalFreq_.begin());
  std::copy(tok->extraHist.begin(), tok->extraHist.end(), literalFreq_.begin() + 256);
  std::copy(tok->offHist.begin(), tok->offHist.end(), offsetFreq_.begin());

  int numLiterals = kLiteralCount;
  int numOffsets = kOffsetCodeCount;
  if (tok->n != 0) {
    numLiterals = 0;
    for (int i = 288; i >= 0; --i) {
      if (literalFreq_[i] != 0) {
        numLiterals = i + 1;
        break;
      }
    }
    numOffsets = 0;
    for (int i = 31; i >= 0; --i) {
      if (offsetFreq_[i] != 0) {
        numOffsets = i + 1;
        break;
      }
    }
    // The header sends the offset count less one, so a block without matches still declares one
    // code.
    if (numOffsets == 0) {
      offsetFreq_[0] = 1;
      numOffsets = 1;
    }
  }

  bool storable = false;
  const int ssize = storedSize(input, &storable);
  // Extra bits weigh equally on fixed and dynamic codes, so they are counted only when a stored or
  // open block enters the comparison.
  const int extraBits = (storable || prevHeader > 0) ? extraBitSize() : 0;

  int size = 0;
  if (prevHeader > 0) {
    // Estimate a new table against continuing with the open one.
    int x = tok->EstimatedBits() + prevHeader;
    // prevHeader, within x, stands for the size of a new header. The penalty favours staying, and
    // the last term is the open block's end code: x = 12,800 with a shift of 7 gives 12,900 plus
    // that code.
    const int newSize =
        x + (x >> logNewTablePenalty) + static_cast<int>(hcodeLen(literalEncoding_.codes[kEndBlockMarker]));
    const int reuseSize = literalEncoding_.bitLength(std::span(literalFreq_).first(kLiteralCount)) +
                          offsetEncoding_.bitLength(std::span(offsetFreq_).first(kOffsetCodeCount)) + extraBits;
    if (newSize < reuseSize) {
      closeOpenBlock();
      size = newSize;
    } else {
      size = reuseSize;
    }
    // The fixed and stored writers close the open block themselves, so these returns leave none
    // open.
    if (tok->n < 250 && fixedSize(extraBits) + 7 < size) {
      if (storable && ssize <= size) {
        writeStoredBlock(input, eof);
      } else {
        writeFixedBlock(tok, eof, sync);
      }
      return;
    }
    if (storable && ssize <= size) {
      writeStoredBlock(input, eof);
      return;
    }
  }

  // The order matters: code lengths give the codegen counts, these the codegen codes, and these
  // the header size on which the choice rests. No block is open here, so the old codes may be
  // overwritten even if another form wins.
  if (prevHeader == 0) {
    literalFreq_[kEndBlockMarker] = 1;
    literalEncoding_.generate(std::span(literalFreq_).first(kLiteralCount), 15);
    offsetEncoding_.generate(std::span(offsetFreq_).first(kOffsetCodeCount), 15);
    generateCodegen(numLiterals, numOffsets, literalEncoding_, offsetEncoding_);
    codegenEncoding_.generate(codegenFreq_, 7);
    int numCodegens = 0;
    const int header = headerSize(&numCodegens);
    size = dynamicSize(header, extraBits);
    if (tok->n < 250) {
      const int fsize = fixedSize(extraBits);
      if (fsize <= size) {
        if (storable && ssize <= fsize) {
          writeStoredBlock(input, eof);
        } else {
          writeFixedBlock(tok, eof, sync);
        }
        return;
      }
    }
    if (storable && ssize <= size) {
      writeStoredBlock(input, eof);
      return;
    }
    writeDynamicHeader(numLiterals, numOffsets, numCodegens, eof);
    // Nonzero marks the block as open, and the size serves as the estimate for the next header.
    if (!eof && !sync) prevHeader = header;
    wroteHuffman = false;
  }
  if (eof || sync) prevHeader = 0;
  writeTokens(std::span(tok->data(), tok->n), literalEncoding_.codes.data(), offsetEncoding_.codes.data());
}

void huffmanBitWriter::writeBlockHuff(bool eof, std::span<const uint8_t> input, bool sync) {
  if (err) return;
  literalFreq_.fill(0);
  if (!wroteHuffman) offsetFreq_.fill(0);
  histogram(input, std::span(literalFreq_).first<256>());

  bool storable = false;
  const int ssize = storedSize(input, &storable);
  if (storable && input.size() > 1024) {
    // A near-even byte spread will not compress: store without building codes.
    const double avg = static_cast<double>(input.size()) / 256;
    // For 16,384 bytes the average is 64 and the limit 32,768: counts all off by 8 sum to 16,384
    // and are stored; all off by 12 they sum to 36,864 and go on to be coded.
    const double limit = static_cast<double>(input.size() * 2);
    double sum = 0;
    for (int b = 0; b < 256 && sum < limit; ++b) {
      const double d = literalFreq_[b] - avg;
      sum += d * d;
    }
    if (sum < limit) {
      writeStoredBlock(input, eof);
      return;
    }
  }

  literalFreq_[kEndBlockMarker] = 1;
  const auto freq257 = std::span<const uint16_t>(literalFreq_).first(257);
  // Built apart, so that the open block's codes survive for the comparison and for reuse.
  tmpLitEncoding_.generate(freq257, 15);
  int estBits = tmpLitEncoding_.cost(freq257);
  // Adds a header estimate (the open block's header size, or 560 bits when none is open) and the
  // new-table penalty. The limit value is left alone, as adding to it would overflow.
  if (estBits < kNoCode) {
    estBits += prevHeader;
    if (prevHeader == 0) estBits += 560;
    estBits += estBits >> logNewTablePenalty;
  }
  if (storable && ssize <= estBits) {
    writeStoredBlock(input, eof);
    return;
  }
  if (prevHeader > 0 && estBits < literalEncoding_.cost(std::span<const uint16_t>(literalFreq_).first(256))) {
    closeOpenBlock();
  }
  if (prevHeader == 0) {
    literalEncoding_.swapCodes(tmpLitEncoding_);
    generateCodegen(257, 1, literalEncoding_, singleOffsetEncoding());
    codegenEncoding_.generate(codegenFreq_, 7);
    int numCodegens = 0;
    const int header = headerSize(&numCodegens);
    writeDynamicHeader(257, 1, numCodegens, eof);
    wroteHuffman = true;
    prevHeader = header;
  }

  const hcode* le = literalEncoding_.codes.data();
  {
    uint64_t bits = bits_;
    uint32_t nbits = nbits_;
    uint32_t nbytes = nbytes_;
    uint8_t* staged = bytes_.data();
    for (uint8_t b : input) {
      const hcode c = le[b];
      bits |= static_cast<uint64_t>(c >> 8) << nbits;
      nbits += hcodeLen(c);
      // At most 47 bits wait between codes, so one of up to 15 bits still fits in 64.
      if (nbits >= 48) {
        store64(staged + nbytes, bits);
        bits >>= 48;
        nbits -= 48;
        nbytes += 6;
        if (nbytes >= kBufferFlushSize) {
          nbytes_ = nbytes;
          writeStaged();
          nbytes = 0;
        }
      }
    }
    bits_ = bits;
    nbits_ = nbits;
    nbytes_ = nbytes;
  }
  if (eof || sync) {
    // Comes after the write-back, since writeCode works on the members and not on the locals.
    writeCode(le[kEndBlockMarker]);
    prevHeader = 0;
    wroteHuffman = false;
  }
}

void huffmanBitWriter::writeTokens(std::span<const token> tok, const hcode* le, const hcode* oe) {
  if (err) return;
  // Bit buffer and staging position in locals, so that they stay in registers.
  // All whole bytes go to the stage (one 8-byte store) before each step, so
  // fewer than 8 bits are pending and a step may add up to 56 bits without a
  // check: three literals (3 × 15 bits) or one match (15 + 5 + 15 + 13 bits).
  uint64_t bits = bits_;
  uint32_t nbits = nbits_;
  uint32_t nbytes = nbytes_;
  uint8_t* staged = bytes_.data();
  auto stageBytes = [&] {
    store64(staged + nbytes, bits);
    // With 45 bits pending, 5 bytes count as staged, 40 bits are shifted out and 5 stay.
    nbytes += nbits >> 3;
    bits >>= nbits & 56;
    nbits &= 7;
    if (nbytes >= kBufferFlushSize) {
      nbytes_ = nbytes;
      writeStaged();
      nbytes = 0;
    }
  };
  auto add = [&](uint64_t v, uint32_t n) {
    bits |= v << nbits;
    nbits += n;
  };
  auto addToken = [&](token t) {
    if (t < kMatchType) {
      add(le[t] >> 8, hcodeLen(le[t]));
      return;
    }
    const uint32_t xl = (t >> kLengthShift) & 0xFF;
    // Length 12 arrives as 9: code 8 with base 8, so symbol 265 and one extra bit of value 1.
    const uint32_t lc = kLengthCodes[xl];
    const hcode lcode = le[kLengthCodesStart + lc];
    add(lcode >> 8, hcodeLen(lcode));
    add(xl - kLengthBase[lc], kLengthExtraBits[lc]);
    const uint32_t oc = (t >> kOffsetCodeShift) & 31;
    const hcode ocode = oe[oc];
    add(ocode >> 8, hcodeLen(ocode));
    // Distance 100 arrives as 99 under code 13, whose base is 96: 3 goes out in 5 bits.
    add((t & 0xFFFF) - kOffsetBase[oc], kOffsetExtraBits[oc]);
  };
  const token* p = tok.data();
  const token* end = p + tok.size();
  while (end - p >= 3) {
    stageBytes();
    if ((p[0] | p[1] | p[2]) < kMatchType) {
      // Three literals (or the end-of-block code): joined first, then added.
      const hcode c0 = le[p[0]];
      const hcode c1 = le[p[1]];
      const hcode c2 = le[p[2]];
      const uint32_t n0 = hcodeLen(c0);
      const uint32_t n01 = n0 + hcodeLen(c1);
      add(static_cast<uint64_t>(c0 >> 8) | static_cast<uint64_t>(c1 >> 8) << n0 |
              static_cast<uint64_t>(c2 >> 8) << n01,
          n01 + hcodeLen(c2));
      p += 3;
    } else {
      // With a match among the three, one token is added and the next three are looked at afresh
      // after another staging.
      addToken(*p++);
    }
  }
  for (; p != end; ++p) {
    stageBytes();
    addToken(*p);
  }
  stageBytes();
  bits_ = bits;
  nbits_ = nbits;
  nbytes_ = nbytes;
}

}  // namespace strelvane::flate

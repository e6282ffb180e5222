// The compressor frame: collects input in a 65,535-byte window, hands each
// full window (or the last partial one at close) to the level's match finder
// and the block writer, and ends the stream with an empty final block.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"
#include "flate/fast_gen.h"
#include "flate/huffman_bit_writer.h"
#include "flate/tokens.h"

namespace strelvane::flate {

// The error of Write after Close.
extern const ErrorKind kClosedWriter;

class compressor {
 public:
  // Levels 1 and 6 only; the caller checks the level.
  compressor(std::vector<uint8_t>* w, int level);

  Result<size_t> write(std::span<const uint8_t> p);
  Error close();
  void reset(std::vector<uint8_t>* w);
  void fillWindow(std::span<const uint8_t> b);

  int level() const { return level_; }
  // The match finder, for tests of its position counter.
  fastGen& finder() { return *gen_; }

 private:
  void deflateFast();
  void fillBlock(std::span<const uint8_t>* p);
  void writeStoredBlock(std::span<const uint8_t> buf);

  int level_;
  huffmanBitWriter w_;
  std::unique_ptr<uint8_t[]> window_;
  int32_t windowEnd_ = 0;
  Error err_;
  std::unique_ptr<tokens> tokens_;
  std::unique_ptr<fastEnc> fast_;
  fastGen* gen_ = nullptr;
  bool sync_ = false;
};

}  // namespace strelvane::flate

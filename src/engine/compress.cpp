/*
 * Generates text from the chunk parameter, compresses it in memory and condenses the output into
 * one number. Each worker reuses its text buffer, output vector and compressor from chunk to
 * chunk, while the word list is shared.
 */
#include "engine/compress.h"

#include <libdeflate.h>

#include "engine/chain.h"
#include "engine/gen_text.h"
#include "flate/writer.h"

namespace strelvane::engine {
namespace {

class compressWorker final : public ChunkWorker<CompressWorkload, compressWorker> {
 public:
  compressWorker()
      : words_(SharedWordList()), src_(new uint8_t[kTextCapacity]), fw_(flate::Writer::New(&out_, 6).value()) {
    out_.reserve(kTextBytes);
  }

  uint64_t Compute(uint64_t param) override {
    const size_t n = genText(src_.get(), param, words_);
    out_.clear();
    fw_->Reset(&out_);
    // Writing into memory cannot fail; the value covers whatever out_ holds.
    (void)fw_->Write({src_.get(), n});
    (void)fw_->Close();
    const uint32_t crc = libdeflate_crc32(0, out_.data(), out_.size());
    // Size in the high 32 bits, CRC in the low: 5 bytes with CRC 1 give 0x500000001. The cast
    // widens the size before the shift.
    return static_cast<uint64_t>(out_.size()) << 32 | crc;
  }

 private:
  const WordList& words_;
  std::unique_ptr<uint8_t[]> src_;  // kTextCapacity bytes, refilled by every chunk
  // Must stay declared before fw_, whose initializer takes its address; members are built in
  // declaration order.
  std::vector<uint8_t> out_;
  std::unique_ptr<flate::Writer> fw_;
};

}  // namespace

uint64_t CompressWorkload::ChunkParam(const Hash& runSeed, uint64_t index) const { return chunkHashWord(runSeed, index); }

std::unique_ptr<Worker> CompressWorkload::NewWorker() const { return std::make_unique<compressWorker>(); }

void CompressWorkload::prepareTables(const std::stop_token&) const { SharedWordList(); }

}  // namespace strelvane::engine

// The compression workload: 256 KiB of generated text per chunk, compressed
// with our DEFLATE encoder at level 6; the value is the compressed length and
// the CRC-32 of the compressed bytes.
#pragma once

#include <memory>
#include <string>

#include "engine/workload.h"

namespace strelvane::engine {

class CompressWorkload final : public Workload {
 public:
  uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const override;
  std::string Name() const override { return "compress/v1"; }
  std::unique_ptr<Worker> NewWorker() const override;

 private:
  // Builds the word list (a fraction of a millisecond: no stop is awaited).
  void prepareTables(const std::stop_token&) const override;
};

}  // namespace strelvane::engine

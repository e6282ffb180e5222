// The memory latency workload: chains of dependent reads through the latency
// permutation, each address known only when the previous load completes.
#pragma once

#include <memory>
#include <string>

#include "engine/workload.h"

namespace strelvane::engine {

class MemlatWorkload final : public Workload {
 public:
  uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const override;
  std::string Name() const override { return "memlat/v2"; }
  std::unique_ptr<Worker> NewWorker() const override;
  // Builds the latency permutation.
  void Prepare() const override;
  // Writes the permutation's 256 MiB, leaving the shuffle to Prepare.
  void Reserve() const override;
};

}  // namespace strelvane::engine

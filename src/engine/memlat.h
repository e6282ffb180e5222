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

 private:
  // Builds the latency permutation.
  void prepareTables(const std::stop_token& stop) const override;
  // Writes the permutation's 256 MiB, leaving the shuffle to Prepare.
  void reserveTables(const std::stop_token& stop) const override;
};

}  // namespace strelvane::engine

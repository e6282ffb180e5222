// The memory latency workload: chains of dependent reads through the latency
// permutation, each address known only when the previous load completes.
#pragma once

#include <memory>
#include <string>

#include "bench/workload.h"

namespace strelvane::bench {

class MemlatWorkload final : public Workload {
 public:
  uint64_t ChunkParam(const Hash& seed, uint64_t index) const override;
  std::string Name() const override { return "memlat/v2"; }
  std::unique_ptr<Worker> NewWorker() const override;
  // Builds the latency permutation.
  void Prepare() const override;
};

}  // namespace strelvane::bench

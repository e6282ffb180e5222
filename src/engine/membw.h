// The memory bandwidth workload: a sequential 8 MiB stream from a random
// start in the big table, folded with two multiplications per entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/workload.h"

namespace strelvane::engine {

class MembwWorkload final : public Workload {
 public:
  uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const override;
  std::string Name() const override { return "membw/v3"; }
  // A worker with the fold built for KernelLevel().
  std::unique_ptr<Worker> NewWorker() const override;
  // The big table's build error, building it first if needed.
  Error Unavailable() const override;

 private:
  // Builds the big table.
  void prepareTables(const std::stop_token& stop) const override;
  // Checks free memory and allocates the big table, leaving its fill to Prepare.
  void reserveTables(const std::stop_token& stop) const override;
};

}  // namespace strelvane::engine

// The parallel random read workload: independent 8-byte reads at random
// positions of the big table, issued two at a time.
#pragma once

#include <memory>
#include <string>

#include "engine/workload.h"

namespace strelvane::engine {

class BigmemWorkload final : public Workload {
 public:
  uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const override;
  std::string Name() const override { return "bigmem/v1"; }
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

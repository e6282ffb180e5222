// The hash workload: a 64 KiB buffer of generator output hashed 128 times in
// a chain with SHA-256.
#pragma once

#include <memory>
#include <string>

#include "engine/workload.h"

namespace strelvane::engine {

class HashWorkload final : public Workload {
 public:
  uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const override;
  std::string Name() const override { return "hash/v1"; }
  std::unique_ptr<Worker> NewWorker() const override;
};

}  // namespace strelvane::engine

// The interfaces a workload implements so that the run driver (run.h) can turn
// it into a timed, checkable run. Every chunk is derived from the run's seed
// hash and the chunk's index; its 64-bit value depends on nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"

namespace strelvane::bench {

// A SHA-256 digest, passed and stored by value.
using Hash = std::array<uint8_t, 32>;

// The text form of a hash: 64 lowercase hexadecimal digits, high nibble first.
std::string String(const Hash& h);

// Computes chunks for one thread. A worker owns its scratch state and is used
// by one thread only.
class Worker {
 public:
  virtual ~Worker() = default;
  // The value of the chunk with this parameter. Depends only on `param` and on
  // the workload's read-only shared tables.
  virtual uint64_t Compute(uint64_t param) = 0;
};

// A benchmark workload. `Prepare` and `Unavailable` are the optional
// capabilities: their defaults do nothing and report no error.
class Workload {
 public:
  virtual ~Workload() = default;
  // The chunk's parameter: a pure function of the run seed hash and the index,
  // called concurrently from every worker thread and again by the chain.
  virtual uint64_t ChunkParam(const Hash& seed, uint64_t index) const = 0;
  // The versioned name ("prime/v1"): enters the seed and RunResult.Workload.
  virtual std::string Name() const = 0;
  // A new worker with its own scratch state.
  virtual std::unique_ptr<Worker> NewWorker() const = 0;
  // Builds the shared tables once per process; later calls are cheap.
  virtual void Prepare() const {}
  // A non-empty error when this workload cannot run on this machine.
  virtual Error Unavailable() const { return {}; }
};

}  // namespace strelvane::bench

// The interfaces a workload implements so that the run driver (run.h) can turn
// it into a timed, checkable run. Every chunk is derived from the run's seed
// hash and the chunk's index; its 64-bit value depends on nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "engine/digest.h"

namespace strelvane::engine {

class Workload;

// Computes chunks for one thread. A worker owns its scratch state and is used
// by one thread only.
class Worker {
 public:
  virtual ~Worker() = default;
  // The value of the chunk with this parameter. Depends only on `param` and on
  // the workload's read-only shared tables.
  virtual uint64_t Compute(uint64_t param) = 0;
  // One chunk of a run, as the run driver calls it: the parameter from
  // `workload` (always the workload whose NewWorker made this worker), then
  // its value. The default makes two virtual calls; ChunkWorker below turns
  // the whole step into the driver's one indirect call per chunk.
  virtual uint64_t Chunk(const Workload& workload, const Hash& runSeed, uint64_t index);
};

// A benchmark workload. `Prepare` and `Unavailable` are the optional
// capabilities: their defaults do nothing and report no error.
class Workload {
 public:
  virtual ~Workload() = default;
  // The chunk's parameter: a pure function of the run seed hash and the index,
  // called concurrently from every worker thread and again by the chain.
  virtual uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const = 0;
  // The versioned name ("prime/v1"): enters the seed and RunResult.Workload.
  virtual std::string Name() const = 0;
  // A new worker with its own scratch state.
  virtual std::unique_ptr<Worker> NewWorker() const = 0;
  // Builds the shared tables once per process; later calls are cheap. A stop
  // request ends the build between blocks of its work and leaves the tables
  // unbuilt, to be built again by a later call; the caller learns of it from
  // its own token.
  void Prepare(const std::stop_token& stop = {}) const { prepareTables(stop); }
  // Takes the memory the shared tables need, and so decides Unavailable,
  // leaving only the long part of filling them to Prepare. A caller that
  // prepares several workloads side by side reserves them one after another
  // first, so that every free-memory check sees what the workloads before it
  // took, as it would when they were built in order. Default: Prepare.
  void Reserve(const std::stop_token& stop = {}) const { reserveTables(stop); }
  // A non-empty error when this workload cannot run on this machine.
  virtual Error Unavailable() const { return {}; }

 private:
  // What Prepare and Reserve do for this workload: nothing by default, and
  // the reservation is the whole preparation unless a workload splits it.
  virtual void prepareTables(const std::stop_token&) const {}
  virtual void reserveTables(const std::stop_token& stop) const { prepareTables(stop); }
};

inline uint64_t Worker::Chunk(const Workload& workload, const Hash& runSeed, uint64_t index) {
  return Compute(workload.ChunkParam(runSeed, index));
}

// Base for a workload's worker that gives the driver a devirtualised chunk
// step: `class PrimeWorker : public ChunkWorker<PrimeWorkload, PrimeWorker>`.
// The step calls WorkloadT::ChunkParam and Derived::Compute directly, so they
// are inlined into that one call; Compute stays callable through
// Worker for the tools and the tests.
template <typename WorkloadT, typename Derived>
class ChunkWorker : public Worker {
 public:
  uint64_t Chunk(const Workload& workload, const Hash& runSeed, uint64_t index) final {
    // The driver passes the workload that made this worker, so the downcast
    // holds by construction.
    const auto& w = static_cast<const WorkloadT&>(workload);
    return static_cast<Derived&>(*this).Derived::Compute(w.WorkloadT::ChunkParam(runSeed, index));
  }
};

}  // namespace strelvane::engine

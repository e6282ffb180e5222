// The live telemetry source of the agent's progress messages: while a match
// is on, a task reads the machine every 500 ms and keeps the newest reading.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "base/duration.h"
#include "base/mutex.h"
#include "proto/records.h"
#include "sys/telemetry.h"

namespace strelvane::agent {

class meter {
 public:
  using SamplerFactory = std::function<std::unique_ptr<sys::Sampler>()>;

  // `newSampler` makes the source at each start; `every` is the sampling
  // period.
  explicit meter(SamplerFactory newSampler, Duration every = std::chrono::milliseconds(500));
  meter(const meter&) = delete;
  meter& operator=(const meter&) = delete;
  ~meter() { halt(); }

  // Starts sampling unless already running. The first reading only primes
  // the source's baselines and is dropped.
  void start();
  // Stops sampling and forgets the reading; a later start begins afresh.
  void halt();
  // The newest reading, if any.
  std::optional<proto::Tele> get() const;

 private:
  void sample(std::stop_token stop, std::unique_ptr<sys::Sampler> sampler);

  SamplerFactory newSampler_;
  Duration every_;
  mutable Mutex mu_;
  std::optional<proto::Tele> latest_ GUARDED_BY(mu_);
  std::jthread task_;  // joinable while running
};

}  // namespace strelvane::agent

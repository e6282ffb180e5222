// The Windows telemetry sampler: processor load from the system's cumulative
// processor times (GetSystemTimes), the effective clock from two performance
// counters of the performance data library, pdh.dll, loaded from the system
// folder at run time (the nominal frequency times the performance percentage).
// It has no temperature source. Without the library or its counters (Wine,
// for one) the readings carry the load alone.
#pragma once

#include <cstdint>
#include <optional>

#include "sys/processor_load.h"
#include "sys/telemetry.h"

namespace strelvane::sys {

class WindowsSampler : public Sampler {
 public:
  // Opens the counters and collects them once (the performance counter is a
  // rate: it needs an earlier collection).
  WindowsSampler();
  ~WindowsSampler() override;
  WindowsSampler(const WindowsSampler&) = delete;
  WindowsSampler& operator=(const WindowsSampler&) = delete;

  std::string Name() const override { return "windows"; }

  // Never fails. The first call has no load; members without a source are
  // absent, and a counter that fails one collection leaves that sample
  // without a clock.
  Result<Reading> Read() override;

 private:
  std::optional<double> Load();
  std::optional<double> ClockMHz();

  ProcessorLoad load_;
  void* query_ = nullptr;  // the counter query; null when the counters are not open
  void* freq_ = nullptr;   // "Processor Frequency", MHz
  void* perf_ = nullptr;   // "% Processor Performance"
};

}  // namespace strelvane::sys

// Live machine readings: processor load, clock and temperature.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/duration.h"
#include "base/error.h"

namespace strelvane::sys {

// One sample. Members the source could not determine are absent.
struct Reading {
  Duration At{};                   // since the run's start (set by the run driver)
  std::optional<double> CPUPct;    // total processor load, 0..100
  std::optional<double> TempC;     // processor temperature, °C
  std::optional<double> ClockMHz;  // effective processor clock
};

// A telemetry source, used by one thread at a time.
class Sampler {
 public:
  virtual ~Sampler() = default;
  virtual std::string Name() const = 0;
  virtual Result<Reading> Read() = 0;
};

// The sampler of the platform this program runs on, reading the real machine.
std::unique_ptr<Sampler> NewSystemSampler();

}  // namespace strelvane::sys

// The Linux telemetry sampler: processor load from the aggregate times of
// /proc/stat, the effective clock from cpufreq (else /proc/cpuinfo), and the
// processor temperature from hwmon or a CPU thermal zone. A reading leaves out
// what the machine has no source for; a virtual machine often has neither a
// clock source beyond cpuinfo nor a temperature.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sys/processor_load.h"
#include "sys/telemetry.h"

namespace strelvane::sys {

class LinuxSampler : public Sampler {
 public:
  // Every path read is taken below `root` ("/" on a real system, a fixture
  // tree in tests). The clock and temperature sources are found here, once.
  explicit LinuxSampler(std::filesystem::path root = "/");

  std::string Name() const override { return "linux"; }

  // Never fails. The first call has no load (there is no earlier sample); a
  // call that sees the same total time as the one before has none either and
  // takes its times as the new baseline. Load is limited to 0..100.
  Result<Reading> Read() override;

 private:
  std::optional<double> Load();
  std::optional<double> ClockMHz() const;
  std::optional<double> TempC() const;

  std::filesystem::path root_;
  ProcessorLoad load_;
  std::vector<std::filesystem::path> freqFiles_;  // scaling_cur_freq of the online CPUs (kHz)
  std::filesystem::path tempFile_;                // millidegrees; empty when none
};

}  // namespace strelvane::sys

// The process's CPU time, summed over its threads and kernel time included:
// beside a benchmark's wall time it tells what other programs on a shared
// machine took from the run.
#pragma once

#include <ctime>

namespace strelvane::benchsupport {

inline double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace strelvane::benchsupport

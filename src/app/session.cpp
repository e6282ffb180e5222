#include "app/session.h"

#include "bench/run.h"
#include "sys/sysinfo.h"

namespace strelvane::app {

int session::threadCount() const {
  const int cpus = sys::LogicalCPUs();
  auto n = bench::ResolveThreads("multi", threads.value_or(cfg.Threads), cpus);
  return n ? *n : cpus;
}

}  // namespace strelvane::app

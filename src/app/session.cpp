/*
 * Resolves the thread setting against this machine's CPU count; --threads wins over the saved
 * value.
 */
#include "app/session.h"

#include "engine/threads.h"
#include "sys/sysinfo.h"

namespace strelvane::app {

int session::threadCount() const {
  const int cpus = sys::LogicalCPUs();
  auto n = engine::ResolveThreads("multi", threads.value_or(cfg.Threads), cpus);
  return n ? *n : cpus;
}

}  // namespace strelvane::app

/*
 * Fills the introduction sent to the server from three sources: the caller's settings, facts read
 * from the running system, and an identity key derived from the secret and the server URL.
 */
#include "agent/hello.h"

#include <algorithm>

#include "agent/identity_key.h"
#include "match/catalogue.h"
#include "sys/sysinfo.h"
#include "sys/version.h"

namespace strelvane::agent {

proto::Hello hello(const Config& cfg) {
  proto::Hello h;
  h.Version = proto::kProtocolVersion;
  h.Name = cfg.Name;
  h.OS = sys::OSName();
  h.Arch = sys::ArchName();
  h.NumCPU = sys::LogicalCPUs();
  // A count of 0 or less is announced as 1.
  h.Sockets = std::max(1, sys::sockets());
  h.CPU = sys::CPUModel();
  h.Threads = cfg.Threads;
  h.Bench = match::BenchVersion();
  h.Toolchain = sys::Toolchain();
  h.Rev = sys::Rev();
  h.Machine = cfg.Machine;
  h.Host = cfg.Host;
  h.IdentityKey = identityKey(cfg.IdentitySecret, cfg.URL);
  return h;
}

}  // namespace strelvane::agent

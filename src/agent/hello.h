// The "hello" that introduces this machine to the match server.
#pragma once

#include "agent/agent.h"
#include "proto/records.h"

namespace strelvane::agent {

// The hello of a connection with these settings: the protocol version, the
// player's name and machine, the system facts (system, processor, logical
// CPUs, packages, toolchain, revision), the thread count, the catalogue
// version and the identity key for the server of `cfg.URL`.
proto::Hello hello(const Config& cfg);

}  // namespace strelvane::agent

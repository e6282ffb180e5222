// One event of a match: every run of it through the run driver, with live
// progress streamed to the server by a sender task.
#pragma once

#include <functional>
#include <stop_token>

#include "agent/agent.h"
#include "agent/meter.h"
#include "agent/ws_client.h"
#include "base/error.h"
#include "proto/records.h"

namespace strelvane::agent {

// Runs `start.Runs` runs of the event on the threads ResolveThreads gives for
// its mode and cfg.Threads (1 for a mode it does not know). Progress goes to `onEvent` (Self true) and, newest first, to
// the connection; every progress message is written before this returns.
// Errors: an unknown event, an unavailable workload, or the context's error.
strelvane::Result<proto::Result> runEvent(std::stop_token stop, WsConn& conn,
                                          const std::function<void(const proto::AgentEvent&)>& onEvent,
                                          const meter& tele, const proto::Start& start, const Config& cfg);

}  // namespace strelvane::agent

// What the match agent hands to its caller for every message of a match: the
// screen, the recorder and a replay all take the same record, so it lives
// below them and none of them needs the agent (or its WebSocket transport).
#pragma once

#include "proto/records.h"

namespace strelvane::proto {

// A wire message as received, or the client's own progress message as sent
// (`Self` true).
struct AgentEvent {
  proto::Msg Msg;
  bool Self = false;
};

}  // namespace strelvane::proto

// Where this machine's rates stand among the results the match server keeps:
// the site's "api/standing" answer for each event, asked with a short
// deadline. A server that does not answer only leaves the standings out.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "solo_result.h"

namespace strelvane::tool {

// The stored accepted results of one group for an event: how many there are
// and the percentage of them whose rate is below the asked rate.
struct Standing {
  int64_t count = 0;
  double percentile = 0;
};

struct EventStanding {
  Standing sameCPU;  // results of machines with the same processor model
  Standing all;      // results of all machines
};

// One answer's body as fetchStandings reads it (one JSON value within 1 MiB),
// or none.
std::optional<EventStanding> decodeStanding(std::string_view body);

// The path of one question: "api/standing?event=..&cpu=..&rate=..".
std::string standingPath(const std::string& event, const std::string& cpu, double rate);

// One answer per outcome, in order: none for an event without runs or one the
// site did not answer. After the first request that fails, no more are made.
std::vector<std::optional<EventStanding>> fetchStandings(const std::string& server, const std::string& cpu,
                                                         const std::vector<EventOutcome>& outcomes,
                                                         std::stop_token stop);

}  // namespace strelvane::tool

// Where this machine's rates stand among the results the match server keeps:
// the site's "api/standing" answer for each event, asked with a short
// deadline. A server that does not answer only leaves the standings out.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "proto/site_records.h"
#include "solo_result.h"

namespace strelvane::tool {

// The path of one question: "api/standing?event=..&cpu=..&rate=..".
std::string standingPath(const std::string& event, const std::string& cpu, double rate);

// One answer per outcome, in order: none for an event without runs or one the
// site did not answer. After the first request that fails, no more are made.
std::vector<std::optional<proto::Standing>> fetchStandings(const std::string& server, const std::string& cpu,
                                                           const std::vector<EventOutcome>& outcomes,
                                                           std::stop_token stop);

}  // namespace strelvane::tool

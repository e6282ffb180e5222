// A player's progress timeline as the storage keeps it: a JSON list of
// [run, chunks, elapsed_ns, at_ns].
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "server/storage.h"

namespace strelvane::server {

nlohmann::json TimelineJson(const std::vector<ProgressPoint>& points);
// The timeline back from that form; throws nlohmann::json::exception when it
// is not one.
std::vector<ProgressPoint> TimelineOf(const nlohmann::json& list);

}  // namespace strelvane::server

/*
 * Turns progress points into four-number JSON rows and back by position alone, so both functions
 * must keep the same order, as rows already stored depend on it.
 */
#include "server/timeline_json.h"

namespace strelvane::server {

nlohmann::json TimelineJson(const std::vector<ProgressPoint>& points) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& p : points) out.push_back({p.run, p.chunks, p.elapsedNs, p.atNs});
  return out;
}

std::vector<ProgressPoint> TimelineOf(const nlohmann::json& list) {
  std::vector<ProgressPoint> out;
  for (const auto& pt : list) {
    out.push_back({pt.at(0).get<int>(), pt.at(1).get<uint64_t>(), pt.at(2).get<int64_t>(), pt.at(3).get<int64_t>()});
  }
  return out;
}

}  // namespace strelvane::server

#include "server/timeline_json.h"

namespace strelvane::server {

nlohmann::json TimelineJson(const std::vector<ProgressPoint>& points) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& p : points) out.push_back({p.run, p.chunks, p.elapsedNs, p.atNs});
  return out;
}

}  // namespace strelvane::server

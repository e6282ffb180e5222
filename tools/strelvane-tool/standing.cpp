/*
 * Queries the site for the standing of each event with runs and decodes the JSON answers into the
 * records declared in the header. The median rate goes into the request path, and the body that
 * comes back passes through ParseJson and then the ReadJson overloads, the outer one relying on
 * the inner one for its two groups.
 */
#include "standing.h"

#include <chrono>

#include "base/json.h"
#include "site/site.h"

namespace strelvane::tool {
namespace {

// Short: a machine without a server nearby must not wait for one.
constexpr std::chrono::milliseconds kDeadline{2000};

}  // namespace

// Beside the records, where the readers of base/json.h find them.
Error ReadJson(const nlohmann::json& j, Standing& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  return JsonObjectReader(j).Field("count", v.count).Field("percentile", v.percentile).Done();
}

Error ReadJson(const nlohmann::json& j, EventStanding& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  return JsonObjectReader(j).Field("same_cpu", v.sameCPU).Field("all", v.all).Done();
}

std::string standingPath(const std::string& event, const std::string& cpu, double rate) {
  // Escaping keeps a space or an '&' in a CPU name from breaking up the query.
  return "api/standing?event=" + site::queryEscape(event) + "&cpu=" + site::queryEscape(cpu) +
         "&rate=" + site::queryEscape(FormatJsonFloat(rate));
}

std::vector<std::optional<EventStanding>> fetchStandings(const std::string& server, const std::string& cpu,
                                                         const std::vector<EventOutcome>& outcomes,
                                                         std::stop_token stop) {
  std::vector<std::optional<EventStanding>> out(outcomes.size());
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].runs.empty()) continue;
    auto body = site::getBody(server, standingPath(outcomes[i].event.Name, cpu, MedianRate(outcomes[i].runs)),
                              kDeadline, stop);
    if (!body) break;
    auto doc = ParseJson(*body, site::kBodyLimit);
    EventStanding standing;
    // A failed read may have filled part of standing, so it is copied to out only after ReadJson
    // reports no error.
    if (!doc || ReadJson(*doc, standing)) continue;
    out[i] = standing;
  }
  return out;
}

}  // namespace strelvane::tool

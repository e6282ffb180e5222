/*
 * Asks the site, one request after another, how the median rate of each event with runs compares,
 * and stores each decoded answer at its event's index.
 */
#include "solo_standing.h"

#include <chrono>

#include "base/json.h"
#include "proto/site_form.h"
#include "site/site.h"

namespace strelvane::tool {
namespace {

// Short: a machine without a server nearby must not wait for one.
constexpr std::chrono::milliseconds kDeadline{2000};

}  // namespace

std::string standingPath(const std::string& event, const std::string& cpu, double rate) {
  return "api/standing?event=" + site::queryEscape(event) + "&cpu=" + site::queryEscape(cpu) +
         "&rate=" + site::queryEscape(FormatJsonFloat(rate));
}

std::vector<std::optional<proto::Standing>> fetchStandings(const std::string& server, const std::string& cpu,
                                                           const std::vector<EventOutcome>& outcomes,
                                                           std::stop_token stop) {
  // Sized up front, so skipped events and an early break leave empty entries and out[i] still
  // belongs to outcomes[i].
  std::vector<std::optional<proto::Standing>> out(outcomes.size());
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].runs.empty()) continue;
    auto body = site::getBody(server, standingPath(outcomes[i].event.Name, cpu, MedianRate(outcomes[i].runs)),
                              kDeadline, stop);
    // Each request has its own deadline, so going on without a server could cost 2 seconds per
    // event.
    if (!body) break;
    auto doc = ParseJson(*body, site::kBodyLimit);
    proto::Standing standing;
    // ReadJson's result tests true on an error; a bad answer leaves just this entry empty.
    if (!doc || proto::ReadJson(*doc, standing)) continue;
    out[i] = standing;
  }
  return out;
}

}  // namespace strelvane::tool

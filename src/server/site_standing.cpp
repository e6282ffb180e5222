#include "server/site_standing.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "match/catalogue.h"
#include "proto/site_form.h"
#include "server/lobby.h"
#include "server/url_query.h"

namespace strelvane::server {
namespace {

// A rate as the tool writes it: a plain or exponent decimal, finite, 0 or
// more; no sign, no blanks.
std::optional<double> RateOf(std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

// `count` results, `below` of them slower: the share below in per cent (0 of none).
proto::StandingGroup Group(int64_t count, int64_t below) {
  return {count, count == 0 ? 0 : 100.0 * static_cast<double>(below) / static_cast<double>(count)};
}

}  // namespace

SiteAnswer StandingAnswer(Storage& storage, const SiteRequest& req) {
  auto q = ParseQuery(req.query);
  if (!q) return BadRequest(q.error().text());
  for (const char* key : {"event", "cpu", "rate"}) {
    if (!q->contains(key)) return BadRequest(std::string("missing ") + key);
  }
  const std::string& event = q->at("event");
  const auto catalogue = match::Catalogue();
  if (std::none_of(catalogue.begin(), catalogue.end(), [&](const match::Event& e) { return e.Name == event; })) {
    return BadRequest("unknown event");
  }
  const auto rate = RateOf(q->at("rate"));
  if (!rate) return BadRequest("rate must be a number of 0 or more");
  // The model as the players' hellos were stored: cleaned the same way.
  proto::Hello h;
  h.CPU = q->at("cpu");
  const std::string cpu = CleanHello(std::move(h)).CPU;

  const RateStanding standing = storage.RateStandingOf(event, cpu, *rate);
  const proto::Standing answer{event, cpu, *rate, Group(standing.sameCount, standing.sameBelow),
                               Group(standing.allCount, standing.allBelow)};
  std::string out;
  proto::AppendJson(out, answer);
  return JsonAnswer(std::move(out));
}

}  // namespace strelvane::server

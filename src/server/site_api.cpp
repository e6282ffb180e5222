/*
 * Answers the site's HTTP requests, both the JSON API and the HTML pages. SiteRoutes binds each
 * path to a handler, which checks its input first, then asks storage, the live matches, the online
 * count or the manifest, and builds a SiteAnswer. Handlers on a prefix route read the remainder of
 * the path from req.rest. Storage failures go through Failed, while a match that is neither live
 * nor stored is answered as not found.
 */
#include "server/site_api.h"

#include <charconv>
#include <limits>

#include "base/json.h"
#include "proto/json_form.h"
#include "proto/site_form.h"
#include "server/lobby.h"
#include "server/log.h"
#include "server/match_feed.h"
#include "server/past_match.h"
#include "server/ranks.h"
#include "server/site_standing.h"
#include "server/static_files.h"
#include "server/url_query.h"
#include "server/watch_page.h"

namespace strelvane::server {
namespace {

// The most logical CPUs a rank query may name.
constexpr int64_t kMaxNumCPU = 1 << 16;

// A positive decimal number of at most `max`, nothing else ("12", not "+12",
// " 12" or "1e3").
std::optional<int64_t> PositiveNumber(std::string_view text, int64_t max) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // The empty test must come before text[0] is read. ptr != end rejects trailing text, such as the
  // e3 of 1e3, and ec rejects a number too large for int64_t.
  if (text.empty() || text[0] == '+' || text[0] == '-' || ec != std::errc() || ptr != end || v < 1 ||
      v > max) {
    return std::nullopt;
  }
  return v;
}

// A start time as storage keeps it (our own RFC 3339 text); one that does not
// read is shown as the zero time rather than hiding the match.
proto::Time StoredTime(const std::string& text) { return ParseRFC3339(text).value_or(proto::Time{}); }

// The reason goes to the log, and the client gets a plain server error without it.
SiteAnswer Failed(std::string_view what, const Error& e) {
  // A string_view need not end in a null byte, so its length is passed with %.*s.
  Logf("site: %.*s: %s", static_cast<int>(what.size()), what.data(), e.text().c_str());
  return ServerError();
}

SiteAnswer Rank(const SiteServices& s, const SiteRequest& req) {
  auto q = ParseQuery(req.query);
  if (!q) return BadRequest(q.error().text());
  // This comes before the at() calls below, which need their keys to be present. A key with an
  // empty value passes here; an empty num_cpu is then refused by PositiveNumber.
  for (const char* key : {"cpu", "machine", "name", "num_cpu"}) {
    if (!q->contains(key)) return BadRequest(std::string("missing ") + key);
  }
  auto numCPU = PositiveNumber(q->at("num_cpu"), kMaxNumCPU);
  if (!numCPU) return BadRequest("num_cpu must be a number from 1 to 65536");
  // The player as the lobby keeps it: the same cleaning as a hello.
  proto::Hello h;
  h.Name = q->at("name");
  h.Machine = q->at("machine");
  h.CPU = q->at("cpu");
  // The cast cannot overflow, since PositiveNumber has capped the value at kMaxNumCPU.
  h.NumCPU = static_cast<int>(*numCPU);
  // Cleaning has to come before IdentityOf: an identity made from the raw query text could differ
  // from the one the standing is stored under.
  h = CleanHello(std::move(h));
  auto standing = s.storage->Standing(IdentityOf(h));
  if (!standing) return Failed("api/rank", standing.error());
  proto::Rank r;
  r.Tier = TierOf(standing->rp, standing->rankedMatches);
  r.League = LeagueOf(h.NumCPU);
  r.Score = standing->score;
  r.RP = standing->rp;
  r.Ranked = standing->rankedMatches;
  std::string out;
  proto::AppendJson(out, r);
  return JsonAnswer(std::move(out));
}

SiteAnswer Online(const SiteServices& s, const SiteRequest& req) {
  auto q = ParseQuery(req.query);
  if (!q) return BadRequest(q.error().text());
  const auto home = q->find("home");
  const auto leave = q->find("leave");
  // leave is accepted only as leave=1 together with home. Both leave=1 alone and leave=0 with a
  // home are refused before the count is touched.
  if (leave != q->end() && (leave->second != "1" || home == q->end())) {
    return BadRequest("leave=1 goes with home=ID");
  }
  if (home != q->end()) {
    if (!ValidInstanceID(home->second)) return BadRequest("home must be 32 hexadecimal digits");
    if (leave != q->end()) {
      s.online->Leave(home->second);
    } else {
      s.online->Home(home->second);
    }
  }
  std::string out;
  // Counted after Home or Leave has run, so the number already reflects this request.
  proto::AppendJson(out, proto::online{s.online->Count()});
  return JsonAnswer(std::move(out));
}

SiteAnswer Matches(const SiteServices& s, const SiteRequest&) {
  auto recent = s.storage->RecentMatches(kRecentMatches);
  if (!recent) return Failed("api/matches", recent.error());
  std::string out = "[";
  for (const MatchSummary& m : *recent) {
    // A size above 1 means something follows the opening bracket, so the comma goes before every
    // match but the first. With no matches the answer is [].
    if (out.size() > 1) out += ',';
    proto::recentMatch r;
    r.ID = m.id;
    r.At = StoredTime(m.startedAt);
    r.Mode = m.mode;
    r.Ranked = m.ranked;
    r.Names = m.names;
    r.Points = {m.points[0], m.points[1]};
    r.Winner = m.winner;
    // A negative ghost means the match had none, and r.Ghost then stays unset. Index 0 is a real
    // ghost, hence >= and not >.
    if (m.ghost >= 0) r.Ghost = proto::recentGhost{m.ghost};
    proto::AppendJson(out, r);
  }
  out += ']';
  return JsonAnswer(std::move(out));
}

// The match number of "/api/match/N" and "/match/N".
std::optional<int64_t> MatchNumber(std::string_view text) {
  // The bound is the largest int64_t, so here the upper limit is set by what from_chars can hold.
  return PositiveNumber(text, std::numeric_limits<int64_t>::max());
}

SiteAnswer Match(const SiteServices& s, const SiteRequest& req) {
  auto id = MatchNumber(req.rest);
  if (!id) return BadRequest("a match number is 1 or more");
  // There are three outcomes: an error when loading failed, an empty optional when there is no
  // such match, and the match itself. The error has to be tested first, because *m may be read
  // only on success.
  auto m = LoadPastMatch(*s.storage, *id);
  if (!m) return Failed("api/match", m.error());
  if (!*m) return NotFound();
  const PastMatch& pm = **m;
  proto::matchRecord r;
  r.ID = pm.record.id;
  r.StartedAt = StoredTime(pm.record.startedAt);
  r.Duration = Duration(pm.record.durationNs);
  r.Runs = pm.record.runs;
  r.Ghost = pm.record.ghost;
  r.Mode = pm.record.mode;
  r.Ranked = pm.record.ranked;
  r.Players = pm.hellos;
  r.Verdict = pm.verdict;
  std::string out;
  proto::AppendJson(out, r);
  return JsonAnswer(std::move(out));
}

SiteAnswer Version(const SiteServices& s, const SiteRequest&) {
  ManifestReply m = s.manifest->Get();
  // The manifest's body is passed on as it is, without being parsed here. A status other than 200
  // and 404 makes the answer unavailable, with the body as its text.
  if (m.status == 200) return JsonAnswer(std::move(m.body));
  if (m.status == 404) return NotFound();
  return Unavailable(m.body);
}

SiteAnswer Front(const SiteServices& s, const SiteRequest&) {
  auto recent = s.storage->RecentMatches(kRecentMatches);
  if (!recent) return Failed("watch page", recent.error());
  return HtmlAnswer(WatchPage(s.live->List(), *recent));
}

SiteAnswer MatchView(const SiteServices& s, const SiteRequest& req) {
  auto id = MatchNumber(req.rest);
  if (!id) return BadRequest("a match number is 1 or more");
  auto m = LoadPastMatch(*s.storage, *id);
  if (!m) return Failed("match page", m.error());
  if (!*m) return NotFound();
  return HtmlAnswer(MatchPage(**m));
}

// Whether match N is being played or was stored; an answer when it is
// neither or the database cannot say.
std::optional<SiteAnswer> Unknown(const SiteServices& s, int64_t id, std::string_view what) {
  // Live matches are looked up first, which spares a database read and finds a match that is not
  // stored yet.
  if (s.live->Find(id)) return std::nullopt;
  auto m = LoadPastMatch(*s.storage, id);
  if (!m) return Failed(what, m.error());
  if (!*m) return NotFound();
  return std::nullopt;
}

// "/watch/N": the live page; it reads the match from its feed, or from
// /api/match/N once the match is over.
SiteAnswer Watch(const SiteServices& s, const SiteRequest& req) {
  auto id = MatchNumber(req.rest);
  if (!id) return BadRequest("a match number is 1 or more");
  if (auto a = Unknown(s, *id, "watch page")) return *a;
  // The same page serves every match; the number was needed only for the checks above.
  const StaticFile* page = FindStaticFile("watch.html");
  return page ? HtmlAnswer(std::string(page->body)) : NotFound();
}

// "/api/watch/N/feed": the match's live feed; 204 once it is over.
SiteAnswer WatchFeed(const SiteServices& s, const SiteRequest& req) {
  const std::string_view rest = req.rest;
  const size_t slash = rest.find('/');
  // The whole remainder from the first slash must be /feed. For 7/feed the slash is at 1 and the
  // number is 7, while 7/feed/x is not found.
  if (slash == std::string_view::npos || rest.substr(slash) != "/feed") return NotFound();
  auto id = MatchNumber(rest.substr(0, slash));
  if (!id) return BadRequest("a match number is 1 or more");
  if (auto feed = s.live->Find(*id)) return FeedAnswer(std::move(feed));
  // Without a live feed, this separates a stored match, which gets the empty answer below, from an
  // unknown number or a failed read.
  if (auto a = Unknown(s, *id, "watch feed")) return *a;
  return NoContent();
}

// "/static/NAME": the pages' scripts and style, cached for a while (they
// change only with the server).
SiteAnswer Static(const SiteRequest& req) {
  const StaticFile* f = FindStaticFile(req.rest);
  if (!f) return NotFound();
  SiteAnswer a{200, std::string(f->contentType), std::string(f->body)};
  // 600 seconds, so a browser may go on using an old script or style for up to ten minutes after
  // the server changes.
  a.cacheControl = "public, max-age=600";
  return a;
}

}  // namespace

// Each handler that needs the services captures its own copy of s. The copy holds pointers, so
// storage, online count, live matches and manifest must outlive the router.
SiteRouter SiteRoutes(const SiteServices& s) {
  SiteRouter r;
  r.Get("/api/rank", [s](const SiteRequest& req) { return Rank(s, req); });
  r.Get("/api/online", [s](const SiteRequest& req) { return Online(s, req); });
  r.Get("/api/matches", [s](const SiteRequest& req) { return Matches(s, req); });
  r.GetPrefix("/api/match/", [s](const SiteRequest& req) { return Match(s, req); });
  r.Get("/api/standing", [s](const SiteRequest& req) { return StandingAnswer(*s.storage, req); });
  r.Get("/api/version", [s](const SiteRequest& req) { return Version(s, req); });
  r.Get("/", [s](const SiteRequest& req) { return Front(s, req); });
  r.GetPrefix("/match/", [s](const SiteRequest& req) { return MatchView(s, req); });
  r.GetPrefix("/watch/", [s](const SiteRequest& req) { return Watch(s, req); });
  r.GetPrefix("/api/watch/", [s](const SiteRequest& req) { return WatchFeed(s, req); });
  // Here the feed is the LiveMatches object itself, not that of one match; shared_from_this gives
  // the answer shared ownership of it.
  r.Get("/api/live/feed", [s](const SiteRequest&) { return FeedAnswer(s.live->shared_from_this()); });
  r.GetPrefix("/static/", [](const SiteRequest& req) { return Static(req); });
  return r;
}

}  // namespace strelvane::server

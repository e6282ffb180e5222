/*
 * Keeps the running matches in a map by match number and tells the front page's feed when one
 * starts or ends. Add stores a match with a new feed and publishes "started"; Remove publishes
 * "ended" and drops it. The map changes and their frames happen under one mutex, so a state
 * snapshot taken under it agrees with the frames that follow. Matches of other processes show up
 * only in List.
 */
#include "server/live_matches.h"

#include "base/json.h"
#include "server/match_feed.h"

namespace strelvane::server {
namespace {

void AppendLive(std::string& out, const LiveMatch& m) {
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("id"), m.id);
  AppendJsonString(w.Key("mode"), m.mode);
  w.Key("ranked") += m.ranked ? "true" : "false";
  AppendJsonString(w.Key("started_at"), m.startedAt);
  AppendJsonInt(w.Key("events"), static_cast<int64_t>(m.catalogue.size()));
  AppendJsonInt(w.Key("ghost"), m.ghost);
  std::string& players = w.Key("players");
  players += '[';
  for (int p = 0; p < 2; ++p) {
    if (p > 0) players += ',';
    JsonObjectWriter pw(players);
    AppendJsonString(pw.Key("name"), m.players[p].Name);
    AppendJsonString(pw.Key("machine"), m.players[p].Machine);
    AppendJsonString(pw.Key("cpu"), m.players[p].CPU);
    pw.End();
  }
  players += ']';
  w.End();
}

// "ended": the match as /api/matches lists it.
std::string Ended(const LiveMatch& m, const proto::MatchVerdict& v) {
  std::string out;
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("id"), m.id);
  AppendJsonString(w.Key("at"), m.startedAt);
  AppendJsonString(w.Key("mode"), m.mode);
  w.Key("ranked") += m.ranked ? "true" : "false";
  std::string& names = w.Key("names");
  names += '[';
  AppendJsonString(names, m.players[0].Name);
  names += ',';
  AppendJsonString(names, m.players[1].Name);
  names += ']';
  std::string& points = w.Key("points");
  points += '[' + std::to_string(v.Points[0]) + ',' + std::to_string(v.Points[1]) + ']';
  AppendJsonInt(w.Key("winner"), v.Winner);
  // Left out when neither side is a ghost; a ghost on side 1 gives {"player":1}. AppendLive writes
  // the bare number instead, -1 included.
  if (m.ghost >= 0) w.Key("ghost") += "{\"player\":" + std::to_string(m.ghost) + "}";
  w.End();
  return out;
}

}  // namespace

LiveMatches::LiveMatches(FeedLimits limits)
    : Feed([&] {
        // The front page's feed is bounded by the spectators of all feeds.
        FeedLimits front = limits;
        front.perFeed = std::numeric_limits<int>::max();
        return front;
      }()),
      limits_(std::move(limits)) {}

std::shared_ptr<MatchFeed> LiveMatches::Add(LiveMatch match) {
  std::string json;
  AppendLive(json, match);
  // Built before the match is moved into its feed; after that move the number has to be read back
  // from the feed.
  auto frame = SseFrame("started", json);
  auto feed = std::make_shared<MatchFeed>(std::move(match), limits_);
  MutexLock lock(mu_);
  matches_[feed->Match().id] = feed;
  PublishLocked(std::move(frame));
  return feed;
}

void LiveMatches::Remove(int64_t id) {
  MutexLock lock(mu_);
  auto it = matches_.find(id);
  if (it == matches_.end()) return;
  const auto verdict = it->second->Verdict();
  // Without a verdict the match leaves with no "ended" frame. The frame comes before the erase,
  // which may free the feed it reads.
  if (verdict) PublishLocked(SseFrame("ended", Ended(it->second->Match(), *verdict)));
  matches_.erase(it);
}

std::vector<LiveMatch> LiveMatches::List() const {
  MutexLock lock(mu_);
  std::map<int64_t, LiveMatch> all;
  for (const auto& [id, m] : matches_) all.emplace(id, m->Match());
  // emplace keeps the first entry for a number, so a local match wins over a remote one: local 7
  // and 9 with remote 8 and 9 give 7, 8, 9, the 9 being the local one.
  for (const auto& m : elsewhere_) all.emplace(m.id, m);
  std::vector<LiveMatch> out;
  out.reserve(all.size());
  for (auto& [id, m] : all) out.push_back(std::move(m));
  return out;
}

std::vector<LiveMatch> LiveMatches::Local() const {
  MutexLock lock(mu_);
  std::vector<LiveMatch> out;
  out.reserve(matches_.size());
  for (const auto& [id, m] : matches_) out.push_back(m->Match());
  return out;
}

std::shared_ptr<MatchFeed> LiveMatches::Find(int64_t id) const {
  MutexLock lock(mu_);
  auto it = matches_.find(id);
  return it == matches_.end() ? nullptr : it->second;
}

void LiveMatches::CloseAll() {
  MutexLock lock(mu_);
  // The entries stay in the map, so a later Remove still finds its match.
  for (const auto& [id, m] : matches_) m->Close();
  EndLocked();
}

std::string LiveMatches::StateLocked() const {
  std::string out = "{\"live\":[";
  bool first = true;
  for (const auto& [id, m] : matches_) {
    if (!first) out += ',';
    first = false;
    AppendLive(out, m->Match());
  }
  out += "]}";
  return out;
}

void LiveMatches::SetElsewhere(std::vector<LiveMatch> matches) {
  MutexLock lock(mu_);
  elsewhere_ = std::move(matches);
}

}  // namespace strelvane::server

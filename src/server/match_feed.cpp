/*
 * Turns the calls of a running match into server-sent frames and keeps enough state to describe
 * the match to a spectator who joins late. Each publishing method builds its JSON and frame first,
 * then takes mu_ to update the stored state and publish in one step, so a snapshot from
 * StateLocked agrees with the frames already published. EventStarted clears the progress of the
 * event before, Scored adds up over the whole match, and Finished ends the feed.
 */
#include "server/match_feed.h"

#include "base/json.h"
#include "proto/json_form.h"

namespace strelvane::server {

MatchFeed::MatchFeed(LiveMatch match, const FeedLimits& limits) : Feed(limits), match_(std::move(match)) {}

void MatchFeed::EventStarted(size_t index) {
  if (index >= match_.catalogue.size()) return;
  std::string json = "{\"index\":" + std::to_string(index) + ",\"event\":";
  AppendJsonString(json, match_.catalogue[index].Name);
  json += '}';
  auto frame = SseFrame("start", json);
  MutexLock lock(mu_);
  current_ = static_cast<int>(index);
  // Empties both sides' progress and history and sets stepMs back to 0, so the new event's chart
  // starts at full detail; scores_ stays.
  sides_ = {};
  PublishLocked(std::move(frame));
}

void MatchFeed::Progress(int side, const proto::Progress& p, Duration at) {
  if (side < 0 || side > 1) return;
  const double seconds = std::chrono::duration<double>(p.Elapsed).count();
  // A report with no elapsed time yet gives rate 0 instead of a division by zero; 500 chunks in
  // 250 ms give 2000 a second.
  const double rate = seconds > 0 ? static_cast<double>(p.Chunks) / seconds : 0;
  const int64_t atMs = std::chrono::duration_cast<std::chrono::milliseconds>(at).count();
  std::string json;
  JsonObjectWriter w(json);
  AppendJsonInt(w.Key("side"), side);
  AppendJsonInt(w.Key("run"), p.Run);
  AppendJsonUint(w.Key("chunks"), p.Chunks);
  AppendJsonInt(w.Key("elapsed_ns"), p.Elapsed.count());
  AppendJsonFloat(w.Key("rate"), rate);
  AppendJsonInt(w.Key("at_ms"), atMs);
  w.End();
  auto frame = SseFrame("progress", json);
  MutexLock lock(mu_);
  Side& s = sides_[side];
  s.progress = std::move(json);
  // stepMs starts at 0, so at first a report is kept however close it is to the last. One that the
  // chart skips is still published and stored in progress.
  if (s.history.empty() || atMs - s.history.back().atMs >= s.stepMs) {
    s.history.push_back({atMs, rate});
    if (s.history.size() >= kRateHistory) {
      // Keeps indexes 0, 2, up to 254, so 256 points become 128. With reports every 100 ms from 0,
      // the last one kept is at 25400 and stepMs becomes max(0, 25400 / 128) = 198: the report at
      // 25600 is then kept and the one at 25700 skipped.
      size_t kept = 0;
      for (size_t i = 0; i < s.history.size(); i += 2) s.history[kept++] = s.history[i];
      s.history.resize(kept);
      // Doubling alone would leave the first step at 0, hence the span of the kept points.
      s.stepMs = std::max<int64_t>(2 * s.stepMs, (s.history.back().atMs - s.history.front().atMs) /
                                                      static_cast<int64_t>(kRateHistory / 2));
    }
  }
  PublishLocked(std::move(frame));
}

void MatchFeed::Scored(const proto::EventScore& score) {
  std::string json;
  proto::AppendJson(json, score);
  auto frame = SseFrame("score", json);
  MutexLock lock(mu_);
  scores_.push_back(score);
  PublishLocked(std::move(frame));
}

void MatchFeed::Finished(const proto::MatchVerdict& verdict) {
  std::string json;
  proto::AppendJson(json, verdict);
  auto frame = SseFrame("verdict", json);
  // Verdict, last frame and end happen under one lock, so no other frame from this class can come
  // between them.
  MutexLock lock(mu_);
  verdict_ = verdict;
  PublishLocked(std::move(frame));
  EndLocked();
}

std::optional<proto::MatchVerdict> MatchFeed::Verdict() const {
  MutexLock lock(mu_);
  return verdict_;
}

std::string MatchFeed::StateLocked() const {
  std::string out;
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("id"), match_.id);
  AppendJsonString(w.Key("mode"), match_.mode);
  w.Key("ranked") += match_.ranked ? "true" : "false";
  AppendJsonString(w.Key("started_at"), match_.startedAt);
  AppendJsonInt(w.Key("duration_ns"), match_.duration.count());
  AppendJsonInt(w.Key("runs"), match_.runs);
  AppendJsonInt(w.Key("ghost"), match_.ghost);
  std::string& players = w.Key("players");
  players += '[';
  proto::AppendJson(players, match_.players[0]);
  players += ',';
  proto::AppendJson(players, match_.players[1]);
  players += ']';
  std::string& events = w.Key("events");
  events += '[';
  for (size_t i = 0; i < match_.catalogue.size(); ++i) {
    if (i > 0) events += ',';
    proto::AppendJson(events, match_.catalogue[i]);
  }
  events += ']';
  AppendJsonInt(w.Key("current"), current_);
  std::string& scores = w.Key("scores");
  scores += '[';
  for (size_t i = 0; i < scores_.size(); ++i) {
    if (i > 0) scores += ',';
    proto::AppendJson(scores, scores_[i]);
  }
  scores += ']';
  std::string& progress = w.Key("progress");
  progress += '[';
  for (int s = 0; s < 2; ++s) {
    if (s > 0) progress += ',';
    progress += sides_[s].progress.empty() ? std::string("null") : sides_[s].progress;
  }
  progress += ']';
  std::string& history = w.Key("history");
  history += '[';
  for (int s = 0; s < 2; ++s) {
    if (s > 0) history += ',';
    history += '[';
    for (size_t i = 0; i < sides_[s].history.size(); ++i) {
      if (i > 0) history += ',';
      history += '[';
      AppendJsonInt(history, sides_[s].history[i].atMs);
      history += ',';
      AppendJsonFloat(history, sides_[s].history[i].rate);
      history += ']';
    }
    history += ']';
  }
  history += ']';
  std::string& verdict = w.Key("verdict");
  if (verdict_) {
    proto::AppendJson(verdict, *verdict_);
  } else {
    verdict += "null";
  }
  AppendJsonInt(w.Key("spectators"), SpectatorsLocked());
  w.End();
  return out;
}

}  // namespace strelvane::server

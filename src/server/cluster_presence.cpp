/*
 * Publishes this process's online count and live matches under an expiring key and gathers those
 * of the others. Beat writes the key, lists the id, drops old ids and asks for the list; the reply
 * leads to Read, which fetches all keys at once. Read notes when each key was last found and hands
 * the totals to the two site objects. Alive judges a process by comparing that time with the last
 * answered read, not with the present.
 */
#include "server/cluster_presence.h"

#include <nlohmann/json.hpp>

namespace strelvane::server {
namespace {

using json = nlohmann::json;

constexpr const char* kProcs = "zentrik:procs";
// Ids left in the list this long after their last beat are removed from it.
constexpr auto kForget = std::chrono::minutes(1);

std::string ProcKey(const std::string& id) { return "zentrik:proc:" + id; }

// Wall-clock time, because the scores in the shared list are compared across processes.
int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// What the front page lists of a match; its feed stays with the process that
// runs it.
json ToJson(const LiveMatch& m) {
  const auto field = [&m](std::string proto::Hello::* f) {
    return std::array<std::string, 2>{m.players[0].*f, m.players[1].*f};
  };
  return {{"id", m.id},
          {"mode", m.mode},
          {"ranked", m.ranked},
          {"names", field(&proto::Hello::Name)},
          {"machines", field(&proto::Hello::Machine)},
          {"cpus", field(&proto::Hello::CPU)},
          {"startedAt", m.startedAt},
          {"events", m.catalogue.size()},
          {"ghost", m.ghost}};
}

// A missing field takes the default given here, so an entry lacking some of them still yields a
// match.
LiveMatch FromJson(const json& j) {
  LiveMatch m;
  m.id = j.value("id", int64_t{0});
  m.mode = j.value("mode", "");
  m.ranked = j.value("ranked", false);
  const auto names = j.value("names", std::array<std::string, 2>{});
  const auto machines = j.value("machines", std::array<std::string, 2>{});
  const auto cpus = j.value("cpus", std::array<std::string, 2>{});
  for (int p = 0; p < 2; ++p) {
    m.players[p].Name = names[p];
    m.players[p].Machine = machines[p];
    m.players[p].CPU = cpus[p];
  }
  m.startedAt = j.value("startedAt", "");
  // Only the count is shown; the bound keeps a bad entry from sizing memory.
  m.catalogue.resize(std::min<size_t>(j.value("events", size_t{0}), 64));
  m.ghost = j.value("ghost", -1);
  return m;
}

}  // namespace

ClusterPresence::ClusterPresence(std::shared_ptr<RedisClient> redis, std::string id, OnlineCount* online,
                                 LiveMatches* live)
    : redis_(std::move(redis)), id_(std::move(id)), online_(online), live_(live) {}

void ClusterPresence::Beat() {
  json state = {{"online", online_->Local()}, {"live", json::array()}};
  for (const auto& m : live_->Local()) state["live"].push_back(ToJson(m));
  const int64_t now = WallMs();
  redis_->Command({"SET", ProcKey(id_), state.dump(), "PX", std::to_string(kHeartbeatTtl.count())},
                  IgnoreReply);
  // Adding an id already listed only updates its score, the time of its last beat.
  redis_->Command({"ZADD", kProcs, std::to_string(now), id_}, IgnoreReply);
  // With now at 100000 ms, ids scored 40000 or lower go.
  redis_->Command(
      {"ZREMRANGEBYSCORE", kProcs, "-inf",
       std::to_string(now - std::chrono::duration_cast<std::chrono::milliseconds>(kForget).count())},
      IgnoreReply);
  redis_->Command({"ZRANGE", kProcs, "0", "-1"},
                  [self = shared_from_this()](const strelvane::Result<RedisReply>& r) {
                    if (!r) return;
                    std::vector<std::string> ids;
                    for (const auto& item : r->items) ids.push_back(item.text);
                    self->Read(ids);
                  });
}

void ClusterPresence::Read(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  std::vector<std::string> args{"MGET"};
  for (const auto& id : ids) args.push_back(ProcKey(id));
  redis_->Command(std::move(args), [self = shared_from_this(), ids](const strelvane::Result<RedisReply>& r) {
    // A failed read changes nothing, lastRead_ included, so no process ages while Redis does not
    // answer. MGET replies in the order of its keys, which is what lets the loop match items to
    // ids by index.
    if (!r || r->items.size() != ids.size()) return;
    const auto now = std::chrono::steady_clock::now();
    int64_t online = 0;
    std::vector<LiveMatch> live;
    {
      MutexLock lock(self->mu_);
      self->lastRead_ = now;
      for (size_t i = 0; i < ids.size(); ++i) {
        // An expired key leaves the old time in seen_, and the gap to lastRead_ grows with each
        // answered read.
        if (r->items[i].IsNil()) continue;
        // Set before the state is parsed: a key that exists proves life even if its content is
        // unreadable. This process's own state is then skipped, since the totals below are only
        // for elsewhere.
        self->seen_[ids[i]] = now;
        if (ids[i] == self->id_) continue;
        json state = json::parse(r->items[i].text, nullptr, false);
        if (!state.is_object()) continue;
        online += state.value("online", int64_t{0});
        if (auto l = state.find("live"); l != state.end() && l->is_array()) {
          for (const auto& m : *l) {
            if (m.is_object()) live.push_back(FromJson(m));
          }
        }
      }
      std::erase_if(self->seen_, [&](const auto& s) { return now - s.second > kForget; });
    }
    // Both calls come after the lock is released and replace the previous totals, so a process
    // whose key is gone drops out of them.
    self->online_->SetElsewhere(online);
    self->live_->SetElsewhere(std::move(live));
  });
}

void ClusterPresence::Reconnected() {
  const auto later = std::chrono::steady_clock::now() + kRejoin;
  MutexLock lock(mu_);
  // Moves times into the future, never back. A key that stays missing counts as dead only once a
  // read comes more than 3.5 s after the reconnect, kRejoin plus kDeadAfter.
  for (auto& [id, at] : seen_) at = std::max(at, later);
}

bool ClusterPresence::Alive(const std::string& id) {
  if (id == id_) return true;
  MutexLock lock(mu_);
  // An unknown id gets the present time, which is not before lastRead_, so it counts as alive
  // until later reads miss its key.
  auto [it, added] = seen_.try_emplace(id, std::chrono::steady_clock::now());
  // Last found at 10.0 s, a process is alive with the last read at 11.5 s and dead with one at
  // 11.6 s.
  return lastRead_ - it->second <= kDeadAfter;
}

}  // namespace strelvane::server

#include "server/cluster_pool.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "proto/json_form.h"
#include "server/log.h"

namespace strelvane::server {
namespace {

using json = nlohmann::json;

constexpr const char* kPool = "zentrik:pool";
constexpr const char* kLeader = "zentrik:leader";

// Extends the lease for its holder, or takes it when free: 1 when held.
constexpr const char* kLeaseScript = R"(
local holder = redis.call('GET', KEYS[1])
if holder == ARGV[1] then redis.call('PEXPIRE', KEYS[1], ARGV[2]) return 1 end
if not holder then redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2]) return 1 end
return 0)";

// Takes both entries of a pair out of the pool and tells both owners, only
// when both still hold what the leader read: 1 when done.
constexpr const char* kTakeScript = R"(
if redis.call('HGET', KEYS[1], ARGV[1]) ~= ARGV[2] or redis.call('HGET', KEYS[1], ARGV[3]) ~= ARGV[4] then
  return 0
end
redis.call('HDEL', KEYS[1], ARGV[1], ARGV[3])
redis.call('PUBLISH', ARGV[5], ARGV[7])
if ARGV[6] ~= ARGV[5] then redis.call('PUBLISH', ARGV[6], ARGV[7]) end
return 1)";

std::optional<Mode> ModeOf(std::string_view name) {
  for (Mode m : {Mode::kRanked, Mode::kCasual, Mode::kLive}) {
    if (name == ModeName(m)) return m;
  }
  return std::nullopt;
}

json EntryJson(const PoolEntry& e) {
  std::string hello;
  proto::AppendJson(hello, e.hello);
  return {
      {"id", e.id},
      {"mode", ModeName(e.mode)},
      {"host", e.host},
      {"since", std::chrono::duration_cast<std::chrono::milliseconds>(e.since.time_since_epoch()).count()},
      {"duration", e.duration.count()},
      {"runs", e.runs},
      {"hello", json::parse(hello)},
      {"key", e.keyHash}};
}

strelvane::Result<PoolEntry> EntryOf(const json& j) {
  if (!j.is_object()) return Fail("pool entry: not an object");
  PoolEntry e;
  try {
    e.id = j.at("id").get<uint64_t>();
    auto mode = ModeOf(j.at("mode").get<std::string>());
    if (!mode) return Fail("pool entry: unknown mode");
    e.mode = *mode;
    e.host = j.at("host").get<bool>();
    e.since = std::chrono::system_clock::time_point(std::chrono::milliseconds(j.at("since").get<int64_t>()));
    e.duration = Duration(j.at("duration").get<int64_t>());
    e.runs = j.at("runs").get<int>();
    e.keyHash = j.at("key").get<std::string>();
    if (Error err = proto::ReadJson(j.at("hello"), e.hello)) return Fail(err);
  } catch (const json::exception& ex) {
    return Fail(std::string("pool entry: ") + ex.what());
  }
  return e;
}

std::string Field(const std::string& process, uint64_t id) { return process + ":" + std::to_string(id); }

}  // namespace

std::string InboxOf(const std::string& id) { return "zentrik:proc:" + id + ":in"; }

std::string EncodeAssignment(const Assignment& a) {
  json seats = json::array();
  for (const auto& s : a.seats) seats.push_back({{"process", s.process}, {"entry", EntryJson(s.entry)}});
  return json{{"pair", a.pair}, {"ranked", a.ranked}, {"mode", ModeName(a.mode)}, {"seats", seats}}.dump();
}

strelvane::Result<Assignment> DecodeAssignment(std::string_view text) {
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return Fail("assignment: not JSON");
  Assignment a;
  try {
    a.pair = j.at("pair").get<std::string>();
    a.ranked = j.at("ranked").get<bool>();
    auto mode = ModeOf(j.at("mode").get<std::string>());
    if (!mode) return Fail("assignment: unknown mode");
    a.mode = *mode;
    const json& seats = j.at("seats");
    if (!seats.is_array() || seats.size() != 2) return Fail("assignment: not two seats");
    for (size_t i = 0; i < 2; ++i) {
      a.seats[i].process = seats[i].at("process").get<std::string>();
      auto e = EntryOf(seats[i].at("entry"));
      if (!e) return Fail(e.error());
      a.seats[i].entry = std::move(*e);
    }
  } catch (const json::exception& ex) {
    return Fail(std::string("assignment: ") + ex.what());
  }
  return a;
}

ClusterPool::ClusterPool(std::shared_ptr<RedisClient> redis, std::shared_ptr<ClusterPresence> presence,
                         PairingRules rules)
    : redis_(std::move(redis)), presence_(std::move(presence)), rules_(rules) {}

void ClusterPool::Put(PoolEntry entry) {
  const uint64_t id = entry.id;
  std::string value = EntryJson(entry).dump();
  {
    MutexLock lock(mu_);
    entries_[id] = value;
  }
  redis_->Command({"HSET", kPool, Field(presence_->Id(), id), std::move(value)}, IgnoreReply);
}

void ClusterPool::Remove(uint64_t id) {
  {
    MutexLock lock(mu_);
    if (entries_.erase(id) == 0) return;
  }
  redis_->Command({"HDEL", kPool, Field(presence_->Id(), id)}, IgnoreReply);
}

void ClusterPool::Rewrite() {
  std::vector<std::string> args{"HSET", kPool};
  {
    MutexLock lock(mu_);
    for (const auto& [id, value] : entries_) {
      args.push_back(Field(presence_->Id(), id));
      args.push_back(value);
    }
  }
  if (args.size() > 2) redis_->Command(std::move(args), IgnoreReply);
}

void ClusterPool::Lead() {
  if (passing_.exchange(true)) return;
  redis_->Command({"EVAL", kLeaseScript, "1", kLeader, presence_->Id(), std::to_string(kLeaseTtl.count())},
                  [self = shared_from_this()](const strelvane::Result<RedisReply>& r) {
                    const bool leading = r && r->integer == 1;
                    if (leading && !self->leading_.load()) Logf("cluster: this process leads the pairing");
                    self->leading_ = leading;
                    if (!leading) {
                      self->passing_ = false;
                      return;
                    }
                    self->redis_->Command({"HGETALL", kPool},
                                          [self](const strelvane::Result<RedisReply>& pool) {
                                            if (pool) self->PairPool(*pool);
                                            self->passing_ = false;
                                          });
                  });
}

void ClusterPool::PairPool(const RedisReply& pool) {
  struct Read {
    std::string field, value, process;
    PoolEntry entry;
  };
  std::vector<Read> read;
  std::vector<Waiting> waiting;
  std::vector<std::string> dead{"HDEL", kPool};
  const auto wall = std::chrono::system_clock::now();
  const auto now = std::chrono::steady_clock::now();
  for (size_t i = 0; i + 1 < pool.items.size(); i += 2) {
    const std::string& field = pool.items[i].text;
    const std::string& value = pool.items[i + 1].text;
    const size_t colon = field.find(':');
    if (colon == std::string::npos) continue;
    std::string process = field.substr(0, colon);
    if (!presence_->Alive(process)) {
      dead.push_back(field);
      continue;
    }
    auto entry = EntryOf(json::parse(value, nullptr, false));
    if (!entry) continue;
    Waiting w;
    w.id = read.size() + 1;
    w.mode = entry->mode;
    w.host = entry->host;
    w.since = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(wall - entry->since);
    w.name = entry->hello.Name;
    w.machine = entry->hello.Machine;
    w.duration = entry->duration;
    w.runs = entry->runs;
    waiting.push_back(std::move(w));
    read.push_back({field, value, std::move(process), std::move(*entry)});
  }
  if (dead.size() > 2) redis_->Command(std::move(dead), IgnoreReply);
  for (const Pairing& p : Pair(waiting, now, rules_).pairs) {
    const Read& a = read[p.first - 1];
    const Read& b = read[p.second - 1];
    Assignment as;
    as.pair = presence_->Id() + "-" + std::to_string(++pairs_);
    as.ranked = p.ranked;
    as.mode = p.mode;
    as.seats = {Assignment::SeatOf{a.process, a.entry}, Assignment::SeatOf{b.process, b.entry}};
    redis_->Command({"EVAL", kTakeScript, "1", kPool, a.field, a.value, b.field, b.value, InboxOf(a.process),
                     InboxOf(b.process), EncodeAssignment(as)},
                    IgnoreReply);
  }
}

}  // namespace strelvane::server

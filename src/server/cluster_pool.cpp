/*
 * Mirrors this process's waiting entries into two Redis hashes and, while it holds the lease,
 * pairs the entries of all processes. Put and Remove change a local map and then Redis; Rewrite
 * replays that map. Lead runs one pass as a chain of replies: lease, then the whole pool, then
 * PairPool, which sends one take script per pair. The leader works only on the short facts, and
 * the script joins the whole entries into the assignment, which DecodeAssignment reads back. Facts
 * are compared as text, so an entry changed since the read is not taken.
 */
#include "server/cluster_pool.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "proto/json_form.h"
#include "server/log.h"

namespace strelvane::server {
namespace {

using json = nlohmann::json;

// The facts pairing needs, and apart from them the whole entries (with the
// hello), which only the take script reads.
constexpr const char* kPool = "zentrik:pool";
constexpr const char* kSeats = "zentrik:pool:seats";
constexpr const char* kLeader = "zentrik:leader";
// A pairing pass (reading the pool, pairing, sending the takes) slower than
// this is logged.
constexpr auto kSlowPass = std::chrono::milliseconds(50);

// Extends the lease for its holder, or takes it when free: 1 when held.
constexpr const char* kLeaseScript = R"(
local holder = redis.call('GET', KEYS[1])
if holder == ARGV[1] then redis.call('PEXPIRE', KEYS[1], ARGV[2]) return 1 end
if not holder then redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2]) return 1 end
return 0)";

// Takes both entries of a pair out of the pool and tells both owners, only
// when both still hold the facts the leader read: 1 when done. The
// assignment is ARGV[7] .. entry A .. ARGV[8] .. entry B .. ARGV[9].
constexpr const char* kTakeScript = R"(
if redis.call('HGET', KEYS[1], ARGV[1]) ~= ARGV[2] or redis.call('HGET', KEYS[1], ARGV[3]) ~= ARGV[4] then
  return 0
end
local a = redis.call('HGET', KEYS[2], ARGV[1])
local b = redis.call('HGET', KEYS[2], ARGV[3])
if not a or not b then return 0 end
redis.call('HDEL', KEYS[1], ARGV[1], ARGV[3])
redis.call('HDEL', KEYS[2], ARGV[1], ARGV[3])
local assignment = ARGV[7] .. a .. ARGV[8] .. b .. ARGV[9]
redis.call('PUBLISH', ARGV[5], assignment)
if ARGV[6] ~= ARGV[5] then redis.call('PUBLISH', ARGV[6], assignment) end
return 1)";

// The inverse of ModeName, found by comparing with each mode's name. An unknown name gives
// nullopt, which the decoders here turn into a failure.
std::optional<Mode> ModeOf(std::string_view name) {
  for (Mode m : {Mode::kRanked, Mode::kCasual, Mode::kLive}) {
    if (name == ModeName(m)) return m;
  }
  return std::nullopt;
}

// The hello is encoded by its own writer and parsed again so that it nests as an object, not as a
// quoted string. The start time goes out as wall-clock milliseconds, because steady clocks of
// different processes cannot be compared.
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

// What the leader reads of an entry.
std::string FactsJson(const PoolEntry& e) {
  // The take script compares this text byte for byte with what the leader read, so a change to any
  // of these fields makes a take based on the older text fail.
  return json{{"mode", ModeName(e.mode)},
              {"host", e.host},
              {"since", std::chrono::duration_cast<std::chrono::milliseconds>(e.since.time_since_epoch()).count()},
              {"duration", e.duration.count()},
              {"runs", e.runs},
              {"name", e.hello.Name},
              {"machine", e.hello.Machine}}
      .dump();
}

// Parsing without exceptions yields a value that is not an object when the text is not JSON, so
// the first check covers both cases. A missing or mistyped field throws and becomes a failure. The
// id is left for PairPool to set.
strelvane::Result<Waiting> FactsOf(std::string_view text, std::chrono::system_clock::time_point wall,
                                   std::chrono::steady_clock::time_point now) {
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return Fail("pool entry: not an object");
  Waiting w;
  try {
    auto mode = ModeOf(j.at("mode").get<std::string>());
    if (!mode) return Fail("pool entry: unknown mode");
    w.mode = *mode;
    w.host = j.at("host").get<bool>();
    const auto since =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(j.at("since").get<int64_t>()));
    // Moves the start onto this process's steady clock by its age: an entry begun 5 s before wall
    // gets now minus 5 s. PairPool passes the same two times for every entry, so ages within a
    // pass are comparable.
    w.since = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(wall - since);
    w.duration = Duration(j.at("duration").get<int64_t>());
    w.runs = j.at("runs").get<int>();
    w.name = j.at("name").get<std::string>();
    w.machine = j.at("machine").get<std::string>();
  } catch (const json::exception& ex) {
    return Fail(std::string("pool entry: ") + ex.what());
  }
  return w;
}

// Reads what EntryJson wrote. Here the start time stays on the wall clock, unlike in FactsOf.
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

// PairPool cuts this at the first colon to find the owner, so a process id must not contain one.
// The id alone would not do, since two processes may use the same number.
std::string Field(const std::string& process, uint64_t id) { return process + ":" + std::to_string(id); }

// The three texts around the two whole entries of an assignment.
std::array<std::string, 3> AssignmentFrame(const std::string& pair, bool ranked, Mode mode,
                                           const std::array<std::string, 2>& processes) {
  // With entries A and B the pieces join to
  // {"pair":..,"ranked":..,"mode":..,"seats":[{"process":..,"entry":A},{"process":..,"entry":B}]}.
  // A and B must already be JSON, as they are inserted unquoted; the other values go through json
  // to be escaped. DecodeAssignment expects these same keys.
  return {R"({"pair":)" + json(pair).dump() + R"(,"ranked":)" + json(ranked).dump() + R"(,"mode":)" +
              json(ModeName(mode)).dump() + R"(,"seats":[{"process":)" + json(processes[0]).dump() +
              R"(,"entry":)",
          R"(},{"process":)" + json(processes[1]).dump() + R"(,"entry":)", "}]}"};
}

}  // namespace

std::string InboxOf(const std::string& id) { return "zentrik:proc:" + id + ":in"; }


// Fails as a whole if either seat is unreadable, so a caller never gets half a pair.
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
  Written w{FactsJson(entry), EntryJson(entry).dump()};
  {
    // Recorded before the writes are sent, so a Rewrite after a reconnect includes this entry. The
    // map keeps a copy; the strings themselves move into the commands below.
    MutexLock lock(mu_);
    entries_[id] = w;
  }
  // The whole entry first: the leader never finds facts without it.
  redis_->Command({"HSET", kSeats, Field(presence_->Id(), id), std::move(w.entry)}, IgnoreReply);
  redis_->Command({"HSET", kPool, Field(presence_->Id(), id), std::move(w.facts)}, IgnoreReply);
}

// Deletes in the reverse order of Put, facts first, so the leader does not find facts whose whole
// entry is gone. An id not in the map sends nothing, which makes a second call harmless.
void ClusterPool::Remove(uint64_t id) {
  {
    MutexLock lock(mu_);
    if (entries_.erase(id) == 0) return;
  }
  redis_->Command({"HDEL", kPool, Field(presence_->Id(), id)}, IgnoreReply);
  redis_->Command({"HDEL", kSeats, Field(presence_->Id(), id)}, IgnoreReply);
}

// Sends one HSET per hash with all entries, whole entries first as in Put. The texts are copied
// under the lock and sent after it is released.
void ClusterPool::Rewrite() {
  std::vector<std::string> facts{"HSET", kPool};
  std::vector<std::string> seats{"HSET", kSeats};
  {
    MutexLock lock(mu_);
    for (const auto& [id, w] : entries_) {
      facts.push_back(Field(presence_->Id(), id));
      facts.push_back(w.facts);
      seats.push_back(Field(presence_->Id(), id));
      seats.push_back(w.entry);
    }
  }
  // Only the command and the key are there, so there is nothing to write; Redis rejects an HSET
  // without fields.
  if (facts.size() == 2) return;
  redis_->Command(std::move(seats), IgnoreReply);
  redis_->Command(std::move(facts), IgnoreReply);
}

void ClusterPool::Lead() {
  // One pass at a time: a call during a running pass returns at once and does not renew the lease
  // either. Every path through the replies below must clear the flag, or this process would never
  // lead again.
  if (passing_.exchange(true)) return;
  redis_->Command({"EVAL", kLeaseScript, "1", kLeader, presence_->Id(), std::to_string(kLeaseTtl.count())},
                  [self = shared_from_this()](const strelvane::Result<RedisReply>& r) {
                    // A failed command counts as not holding the lease, so this process does not
                    // pair on a guess.
                    const bool leading = r && r->integer == 1;
                    if (leading && !self->leading_.load()) Logf("cluster: this process leads the pairing");
                    self->leading_ = leading;
                    if (!leading) {
                      self->passing_ = false;
                      return;
                    }
                    // Taken after the lease reply, so the logged time covers reading and pairing
                    // but not the wait for the lease.
                    const auto begun = std::chrono::steady_clock::now();
                    self->redis_->Command(
                        {"HGETALL", kPool}, [self, begun](const strelvane::Result<RedisReply>& pool) {
                          if (pool) self->PairPool(*pool);
                          self->passing_ = false;
                          const auto took = std::chrono::steady_clock::now() - begun;
                          if (took > kSlowPass) {
                            Logf("cluster: a pairing pass over %zu entries took %lld ms",
                                 pool ? pool->items.size() / 2 : size_t{0},
                                 static_cast<long long>(
                                     std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
                          }
                        });
                  });
}

// The reply alternates field and value. Entries of dead processes are collected for deletion,
// unreadable ones are passed over and left in the pool, and the rest go to the pairing rules.
void ClusterPool::PairPool(const RedisReply& pool) {
  struct Read {
    std::string field, value, process;
  };
  std::vector<Read> read;
  std::vector<Waiting> waiting;
  std::vector<std::string> dead{"HDEL", kPool};
  std::vector<std::string> deadSeats{"HDEL", kSeats};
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
      deadSeats.push_back(field);
      continue;
    }
    auto w = FactsOf(value, wall, now);
    if (!w) continue;
    // A number local to this pass, one more than the index in read: the third kept entry gets 3
    // and is found again at read[2]. Both vectors must therefore grow together.
    w->id = read.size() + 1;
    waiting.push_back(std::move(*w));
    read.push_back({field, value, std::move(process)});
  }
  // Two elements are just the command and the key; more means at least one dead entry.
  if (dead.size() > 2) {
    redis_->Command(std::move(dead), IgnoreReply);
    redis_->Command(std::move(deadSeats), IgnoreReply);
  }
  for (const Pairing& p : Pair(waiting, now, rules_).pairs) {
    const Read& a = read[p.first - 1];
    const Read& b = read[p.second - 1];
    // The leader's own id in front keeps pair names of different leaders apart, and the counter
    // runs on across passes.
    auto frame = AssignmentFrame(presence_->Id() + "-" + std::to_string(++pairs_), p.ranked, p.mode,
                                 {a.process, b.process});
    // The argument order is the script's ARGV[1] to ARGV[9]: field and facts of each entry, the
    // two inboxes, the three frame texts. The first of the pair becomes seat 0, whose process runs
    // the match. The reply can be ignored because a refused take changes nothing, and what is
    // still in the pool is read again on the next pass.
    redis_->Command({"EVAL", kTakeScript, "2", kPool, kSeats, a.field, a.value, b.field, b.value,
                     InboxOf(a.process), InboxOf(b.process), std::move(frame[0]), std::move(frame[1]),
                     std::move(frame[2])},
                    IgnoreReply);
  }
}

}  // namespace strelvane::server

/*
 * Turns the wire records, and the engine and telemetry records nested in them, into JSON text and
 * back, with one AppendJson and one ReadJson overload per record type. Writing appends to the
 * caller's string: a JsonObjectWriter places each key, the value follows, nested records recurse
 * into their own overloads, and the order of the calls fixes the order of the keys. Reading chains
 * Field calls over a parsed object and takes the outcome from Done. The two halves are tied only
 * by the key texts, so a renamed key must change in both.
 */
#include "proto/json_form.h"

namespace strelvane::proto {

namespace {

// AppendList picks among these overloads by element type: texts, doubles and ints match exactly
// here, and records fall through to the template below.
void AppendValue(std::string& out, const std::string& v) { AppendJsonString(out, v); }
void AppendValue(std::string& out, double v) { AppendJsonFloat(out, v); }
void AppendValue(std::string& out, int v) { AppendJsonInt(out, v); }
template <typename T>
void AppendValue(std::string& out, const T& v) {
  // For a record type this call is also looked up in the namespace of the record, which is how a
  // list of engine::RunResult reaches the overload in strelvane::engine at the end.
  AppendJson(out, v);
}
template <typename T>
void AppendValue(std::string& out, const std::optional<T>& v) {
  // An array cannot leave out an element without shifting the ones after it, so an absent value
  // holds its place as null: ranks known only for player 1 come out as [null,{...}]. Object
  // members that are absent drop their key instead.
  if (v) {
    AppendValue(out, *v);
  } else {
    out += "null";
  }
}

// A JSON array of any list or pair; an empty list is written as [].
template <typename List>
void AppendList(std::string& out, const List& list) {
  out += '[';
  // The comma goes before every item but the first, so none trails: two rates 1.5 and 2 pass
  // through "[", "[1.5" and "[1.5,2" before the bracket closes.
  bool first = true;
  for (const auto& item : list) {
    if (!first) out += ',';
    first = false;
    AppendValue(out, item);
  }
  out += ']';
}

// Writes the raw tick count without converting it, so the keys ending in _ns are right only as
// long as strelvane::Duration counts nanoseconds.
void AppendDuration(std::string& out, strelvane::Duration d) { AppendJsonInt(out, d.count()); }

// The members of the catalogue verdict, shared by the wire verdict.
void AppendVerdictMembers(JsonObjectWriter& w, const MatchVerdict& v) {
  // Neither opens nor ends the object: the caller does both, which lets the wire verdict put its
  // id and players in front of these members at the same level instead of nesting them.
  AppendList(w.Key("events"), v.Events);
  AppendList(w.Key("points"), v.Points);
  AppendList(w.Key("margin_sum_percent"), v.Margins);
  AppendJsonInt(w.Key("winner"), v.Winner);
  AppendJsonString(w.Key("by"), v.By);
}

// Adds to a reader the caller owns and leaves Done to it, so members read before this call and the
// ones read here share one outcome.
void ReadVerdictMembers(JsonObjectReader& r, MatchVerdict& v) {
  r.Field("events", v.Events)
      .Field("points", v.Points)
      .Field("margin_sum_percent", v.Margins)
      .Field("winner", v.Winner)
      .Field("by", v.By);
}

}  // namespace

// ---- writing ----

void AppendJson(std::string& out, const Event& v) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("name"), v.Name);
  AppendJsonString(w.Key("mode"), v.Mode);
  AppendJsonString(w.Key("kind"), v.Kind);
  w.End();
}

void AppendJson(std::string& out, const EventScore& v) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("event"), v.Event);
  AppendList(w.Key("rate"), v.Rate);
  AppendList(w.Key("errors"), v.Errors);
  AppendJsonInt(w.Key("winner"), v.Winner);
  AppendJsonFloat(w.Key("margin_percent"), v.Margin);
  w.End();
}

void AppendJson(std::string& out, const MatchVerdict& v) {
  JsonObjectWriter w(out);
  AppendVerdictMembers(w, v);
  w.End();
}

void AppendJson(std::string& out, const HostInfo& v) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("session"), v.Session);
  AppendJsonTime(w.Key("started_at"), v.StartedAt);
  // An empty mode drops the key, and reading a text without the key leaves the field empty again,
  // so nothing is lost on the way.
  if (!v.Mode.empty()) AppendJsonString(w.Key("mode"), v.Mode);
  w.End();
}

void AppendJson(std::string& out, const Hello& v) {
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("version"), v.Version);
  AppendJsonString(w.Key("name"), v.Name);
  AppendJsonString(w.Key("os"), v.OS);
  AppendJsonString(w.Key("arch"), v.Arch);
  AppendJsonInt(w.Key("num_cpu"), v.NumCPU);
  // Zero is the value a missing key reads back as, so leaving it out keeps the round trip exact;
  // num_cpu and threads are written even when zero.
  if (v.Sockets != 0) AppendJsonInt(w.Key("sockets"), v.Sockets);
  AppendJsonString(w.Key("cpu"), v.CPU);
  AppendJsonInt(w.Key("threads"), v.Threads);
  AppendJsonString(w.Key("bench"), v.Bench);
  // The key differs from the member's name; ReadJson for Hello looks for the same "go", so both
  // must change together.
  AppendJsonString(w.Key("go"), v.Toolchain);
  AppendJsonString(w.Key("rev"), v.Rev);
  if (!v.Machine.empty()) AppendJsonString(w.Key("machine"), v.Machine);
  if (v.Host) AppendJson(w.Key("host"), *v.Host);
  if (!v.IdentityKey.empty()) AppendJsonString(w.Key("identity_key"), v.IdentityKey);
  w.End();
}

void AppendJson(std::string& out, const SearchReq& v) {
  JsonObjectWriter w(out);
  AppendDuration(w.Key("duration_ns"), v.Duration);
  AppendJsonInt(w.Key("runs"), v.Runs);
  if (!v.Mode.empty()) AppendJsonString(w.Key("mode"), v.Mode);
  w.End();
}

void AppendJson(std::string& out, const GhostInfo& v) {
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("player"), v.Player);
  AppendJsonInt(w.Key("match_id"), v.MatchID);
  AppendJsonTime(w.Key("recorded_at"), v.RecordedAt);
  w.End();
}

void AppendJson(std::string& out, const Rank& v) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("tier"), v.Tier);
  AppendJsonString(w.Key("league"), v.League);
  AppendJsonFloat(w.Key("score"), v.Score);
  AppendJsonInt(w.Key("rp"), v.RP);
  AppendJsonInt(w.Key("ranked_matches"), v.Ranked);
  w.End();
}

void AppendJson(std::string& out, const Match& v) {
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("id"), v.ID);
  AppendJsonInt(w.Key("you"), v.You);
  AppendList(w.Key("players"), v.Players);
  AppendList(w.Key("events"), v.Events);
  AppendDuration(w.Key("duration_ns"), v.Duration);
  AppendJsonInt(w.Key("runs"), v.Runs);
  if (v.Ghost) AppendJson(w.Key("ghost"), *v.Ghost);
  AppendDuration(w.Key("lead_in_ns"), v.LeadIn);
  // Written only when true, since a missing key reads as false. The busy and searching flags of a
  // lobby entry are written in both states.
  if (v.Ranked) w.Key("ranked") += "true";
  // Two levels of absence: without the pair the key is left out, while a pair with one unknown
  // rank keeps both places and writes null for that one.
  if (v.Ranks) AppendList(w.Key("ranks"), *v.Ranks);
  w.End();
}

void AppendJson(std::string& out, const Start& v) {
  JsonObjectWriter w(out);
  AppendJson(w.Key("event"), v.Event);
  // Needs the unsigned form: a seed of 2^63 or more would come out negative through a signed
  // 64-bit integer.
  AppendJsonUint(w.Key("seed"), v.Seed);
  AppendDuration(w.Key("duration_ns"), v.Duration);
  AppendJsonInt(w.Key("runs"), v.Runs);
  w.End();
}

void AppendJson(std::string& out, const Tele& v) {
  JsonObjectWriter w(out);
  // Tests presence, not value, so a measured 0 is still written and stays distinct from a reading
  // that was not taken. With all three absent the object is {}.
  if (v.CPU) AppendJsonFloat(w.Key("cpu"), *v.CPU);
  if (v.MHz) AppendJsonFloat(w.Key("mhz"), *v.MHz);
  if (v.TempC) AppendJsonFloat(w.Key("temp_c"), *v.TempC);
  w.End();
}

void AppendJson(std::string& out, const Progress& v) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("event"), v.Event);
  AppendJsonInt(w.Key("run"), v.Run);
  AppendJsonUint(w.Key("chunks"), v.Chunks);
  AppendDuration(w.Key("elapsed_ns"), v.Elapsed);
  if (v.Tele) AppendJson(w.Key("tele"), *v.Tele);
  w.End();
}

void AppendJson(std::string& out, const Result& v) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("event"), v.Event);
  // An empty list of runs is still written, as [], because the key has no condition here.
  AppendList(w.Key("runs"), v.Runs);
  w.End();
}

void AppendJson(std::string& out, const Verdict& v) {
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("id"), v.ID);
  AppendList(w.Key("players"), v.Players);
  // The shared members follow id and players in the same object, so the keys run id, players,
  // events, points, margin_sum_percent, winner, by.
  AppendVerdictMembers(w, v);
  w.End();
}

void AppendJson(std::string& out, const LobbyEntry& v) {
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("id"), v.ID);
  AppendJson(w.Key("hello"), v.Hello);
  w.Key("busy") += v.Busy ? "true" : "false";
  w.Key("searching") += v.Searching ? "true" : "false";
  // Left out at 0, so a reader cannot tell an absent value from zero milliseconds.
  if (v.SearchLeftMs != 0) AppendJsonInt(w.Key("search_left_ms"), v.SearchLeftMs);
  if (!v.Mode.empty()) AppendJsonString(w.Key("mode"), v.Mode);
  w.End();
}

// Only the type is unconditional; it is followed by whichever members are set. A message with just
// a type and an event name becomes {"type":"...","event":"..."}. Records are tested for presence,
// but lists, texts and the ghost wait for being empty or zero, so an empty lobby reads back the
// same as none.
void AppendJson(std::string& out, const Msg& v) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("type"), v.Type);
  if (v.Hello) AppendJson(w.Key("hello"), *v.Hello);
  if (v.Match) AppendJson(w.Key("match"), *v.Match);
  if (v.Start) AppendJson(w.Key("start"), *v.Start);
  if (v.Progress) AppendJson(w.Key("progress"), *v.Progress);
  if (v.Result) AppendJson(w.Key("result"), *v.Result);
  if (v.Verdict) AppendJson(w.Key("verdict"), *v.Verdict);
  if (v.Score) AppendJson(w.Key("score"), *v.Score);
  if (!v.Lobby.empty()) AppendList(w.Key("lobby"), v.Lobby);
  if (v.Search) AppendJson(w.Key("search"), *v.Search);
  if (!v.Event.empty()) AppendJsonString(w.Key("event"), v.Event);
  if (!v.Events.empty()) AppendList(w.Key("events"), v.Events);
  if (v.GhostWaitS != 0) AppendJsonInt(w.Key("ghost_wait_s"), v.GhostWaitS);
  if (!v.Error.empty()) AppendJsonString(w.Key("error"), v.Error);
  w.End();
}

// ---- reading ----

Error ReadJson(const nlohmann::json& j, Event& v) {
  // No member is required: a key missing from the text is no error and leaves its field at zero,
  // given a fresh record such as the one DecodeAs passes in. This holds for the other readers too.
  return JsonObjectReader(j).Field("name", v.Name).Field("mode", v.Mode).Field("kind", v.Kind).Done();
}

Error ReadJson(const nlohmann::json& j, EventScore& v) {
  return JsonObjectReader(j)
      .Field("event", v.Event)
      .Field("rate", v.Rate)
      .Field("errors", v.Errors)
      .Field("winner", v.Winner)
      .Field("margin_percent", v.Margin)
      .Done();
}

Error ReadJson(const nlohmann::json& j, MatchVerdict& v) {
  // The reader is a named object here because the helper has to add its fields between
  // construction and Done.
  JsonObjectReader r(j);
  ReadVerdictMembers(r, v);
  return r.Done();
}

Error ReadJson(const nlohmann::json& j, HostInfo& v) {
  return JsonObjectReader(j).Field("session", v.Session).Field("started_at", v.StartedAt).Field("mode", v.Mode).Done();
}

Error ReadJson(const nlohmann::json& j, Hello& v) {
  return JsonObjectReader(j)
      .Field("version", v.Version)
      .Field("name", v.Name)
      .Field("os", v.OS)
      .Field("arch", v.Arch)
      .Field("num_cpu", v.NumCPU)
      .Field("sockets", v.Sockets)
      .Field("cpu", v.CPU)
      .Field("threads", v.Threads)
      .Field("bench", v.Bench)
      .Field("go", v.Toolchain)
      .Field("rev", v.Rev)
      .Field("machine", v.Machine)
      .Field("host", v.Host)
      .Field("identity_key", v.IdentityKey)
      .Done();
}

Error ReadJson(const nlohmann::json& j, SearchReq& v) {
  return JsonObjectReader(j).Field("duration_ns", v.Duration).Field("runs", v.Runs).Field("mode", v.Mode).Done();
}

Error ReadJson(const nlohmann::json& j, GhostInfo& v) {
  return JsonObjectReader(j)
      .Field("player", v.Player)
      .Field("match_id", v.MatchID)
      .Field("recorded_at", v.RecordedAt)
      .Done();
}

Error ReadJson(const nlohmann::json& j, Rank& v) {
  return JsonObjectReader(j)
      .Field("tier", v.Tier)
      .Field("league", v.League)
      .Field("score", v.Score)
      .Field("rp", v.RP)
      .Field("ranked_matches", v.Ranked)
      .Done();
}

Error ReadJson(const nlohmann::json& j, Match& v) {
  // The optional members, ghost and ranks, go through the same Field call as the plain ones; a
  // null inside ranks stands for the one rank that is unknown.
  return JsonObjectReader(j)
      .Field("id", v.ID)
      .Field("you", v.You)
      .Field("players", v.Players)
      .Field("events", v.Events)
      .Field("duration_ns", v.Duration)
      .Field("runs", v.Runs)
      .Field("ghost", v.Ghost)
      .Field("lead_in_ns", v.LeadIn)
      .Field("ranked", v.Ranked)
      .Field("ranks", v.Ranks)
      .Done();
}

Error ReadJson(const nlohmann::json& j, Start& v) {
  return JsonObjectReader(j)
      .Field("event", v.Event)
      .Field("seed", v.Seed)
      .Field("duration_ns", v.Duration)
      .Field("runs", v.Runs)
      .Done();
}

Error ReadJson(const nlohmann::json& j, Tele& v) {
  return JsonObjectReader(j).Field("cpu", v.CPU).Field("mhz", v.MHz).Field("temp_c", v.TempC).Done();
}

Error ReadJson(const nlohmann::json& j, Progress& v) {
  return JsonObjectReader(j)
      .Field("event", v.Event)
      .Field("run", v.Run)
      .Field("chunks", v.Chunks)
      .Field("elapsed_ns", v.Elapsed)
      .Field("tele", v.Tele)
      .Done();
}

Error ReadJson(const nlohmann::json& j, Result& v) {
  return JsonObjectReader(j).Field("event", v.Event).Field("runs", v.Runs).Done();
}

Error ReadJson(const nlohmann::json& j, Verdict& v) {
  JsonObjectReader r(j);
  // Reads id and players on the same reader as the shared members, matching the flat object the
  // writer produces.
  r.Field("id", v.ID).Field("players", v.Players);
  ReadVerdictMembers(r, v);
  return r.Done();
}

Error ReadJson(const nlohmann::json& j, LobbyEntry& v) {
  return JsonObjectReader(j)
      .Field("id", v.ID)
      .Field("hello", v.Hello)
      .Field("busy", v.Busy)
      .Field("searching", v.Searching)
      .Field("search_left_ms", v.SearchLeftMs)
      .Field("mode", v.Mode)
      .Done();
}

Error ReadJson(const nlohmann::json& j, Msg& v) {
  // Refuses an array, number or text before a reader is built on it. DecodeAs makes the same test,
  // so this one matters for callers that come here directly.
  if (!j.is_object()) return JsonTypeError("an object", j);
  return JsonObjectReader(j)
      .Field("type", v.Type)
      .Field("hello", v.Hello)
      .Field("match", v.Match)
      .Field("start", v.Start)
      .Field("progress", v.Progress)
      .Field("result", v.Result)
      .Field("verdict", v.Verdict)
      .Field("score", v.Score)
      .Field("lobby", v.Lobby)
      .Field("search", v.Search)
      .Field("event", v.Event)
      .Field("events", v.Events)
      .Field("ghost_wait_s", v.GhostWaitS)
      .Field("error", v.Error)
      .Done();
}

}  // namespace strelvane::proto

namespace strelvane::sys {

// Stands in the namespace of Reading, so that unqualified calls made from templates elsewhere can
// find it through the argument's type.
void AppendJson(std::string& out, const Reading& v) {
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("at_ns"), v.At.count());
  if (v.CPUPct) AppendJsonFloat(w.Key("cpu_pct"), *v.CPUPct);
  if (v.TempC) AppendJsonFloat(w.Key("temp_c"), *v.TempC);
  if (v.ClockMHz) AppendJsonFloat(w.Key("clock_mhz"), *v.ClockMHz);
  w.End();
}

Error ReadJson(const nlohmann::json& j, Reading& v) {
  return JsonObjectReader(j)
      .Field("at_ns", v.At)
      .Field("cpu_pct", v.CPUPct)
      .Field("temp_c", v.TempC)
      .Field("clock_mhz", v.ClockMHz)
      .Done();
}

}  // namespace strelvane::sys

namespace strelvane::engine {

void AppendJson(std::string& out, const RunResult& v) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("workload"), v.Workload);
  AppendJsonUint(w.Key("seed"), v.Seed);
  AppendJsonInt(w.Key("run"), v.Run);
  AppendJsonInt(w.Key("threads"), v.Threads);
  AppendJsonInt(w.Key("duration_ns"), v.Duration.count());
  AppendJsonInt(w.Key("elapsed_ns"), v.Elapsed.count());
  AppendJsonUint(w.Key("chunks"), v.Chunks);
  AppendJsonFloat(w.Key("rate"), v.Rate);
  AppendJsonString(w.Key("final_hash"), v.FinalHash);
  // Key gives the string to append to, so the whole array has to be written through this reference
  // before the next Key call starts another member.
  std::string& values = w.Key("values");
  values += '[';
  for (size_t i = 0; i < v.Values.size(); ++i) {
    // Index 0 gets no comma, so values 7 and 9 give [7,9] and an empty list gives [].
    if (i != 0) values += ',';
    AppendJsonUint(values, v.Values[i]);
  }
  values += ']';
  // Unlike values, an empty telemetry list drops its key altogether; reading then leaves the list
  // empty, the same state as before writing.
  if (!v.Telemetry.empty()) {
    std::string& tele = w.Key("telemetry");
    tele += '[';
    for (size_t i = 0; i < v.Telemetry.size(); ++i) {
      if (i != 0) tele += ',';
      sys::AppendJson(tele, v.Telemetry[i]);
    }
    tele += ']';
  }
  w.End();
}

Error ReadJson(const nlohmann::json& j, RunResult& v) {
  // Takes the fields as given: the number of chunks is not compared with the length of values, nor
  // is the rate recomputed, so a caller that relies on such agreement must check it.
  return JsonObjectReader(j)
      .Field("workload", v.Workload)
      .Field("seed", v.Seed)
      .Field("run", v.Run)
      .Field("threads", v.Threads)
      .Field("duration_ns", v.Duration)
      .Field("elapsed_ns", v.Elapsed)
      .Field("chunks", v.Chunks)
      .Field("rate", v.Rate)
      .Field("final_hash", v.FinalHash)
      .Field("values", v.Values)
      .Field("telemetry", v.Telemetry)
      .Done();
}

}  // namespace strelvane::engine

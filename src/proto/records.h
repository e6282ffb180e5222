// The records that travel between the client and the match server. Every
// WebSocket text message in either direction carries one `Msg`; codec.h gives
// their JSON form. Field names follow the wire keys (comments give the key
// where the two differ).
//
// The score and verdict records of the event catalogue live here too, because
// messages carry them; the catalogue (match/) names them match::Event,
// match::EventScore and match::Verdict.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "engine/run.h"

namespace strelvane::proto {

// The protocol version this client speaks (`Hello.Version`).
inline constexpr int kProtocolVersion = 8;
// The client's read limit for one message: 1 MiB.
inline constexpr size_t kReadLimit = 1 << 20;

// Message types (`Msg.Type`).
inline constexpr std::string_view kTypeHello = "hello";
inline constexpr std::string_view kTypeSearch = "search";
inline constexpr std::string_view kTypeMatch = "match";
inline constexpr std::string_view kTypeStart = "start";
inline constexpr std::string_view kTypeProgress = "progress";
inline constexpr std::string_view kTypePeer = "peer";
inline constexpr std::string_view kTypeDone = "done";
inline constexpr std::string_view kTypeResult = "result";
inline constexpr std::string_view kTypeScore = "score";
inline constexpr std::string_view kTypeVerdict = "verdict";
inline constexpr std::string_view kTypeNotice = "notice";
inline constexpr std::string_view kTypeError = "error";

// A wall-clock time on the wire; empty is the zero time (written as
// 0001-01-01T00:00:00Z). Times are written in UTC.
using Time = std::optional<std::chrono::system_clock::time_point>;

// One catalogue entry, as the server names it in "match" and "start".
struct Event {
  std::string Name;  // the event's identity on the wire
  std::string Mode;  // "single" or "multi"
  std::string Kind;  // workload registry key
  bool operator==(const Event&) const = default;
};

// The server's score of one event. Pairs are indexed by player index.
struct EventScore {
  std::string Event;
  std::array<double, 2> Rate{};           // chunks per second
  std::array<std::string, 2> Errors;      // why a result was refused; empty when accepted
  int Winner = 0;                         // 0 or 1; negative: no winner
  double Margin = 0;                      // margin_percent
  bool operator==(const EventScore&) const = default;
};

// The outcome of a match (the catalogue's verdict).
struct MatchVerdict {
  std::vector<EventScore> Events;         // in playing order
  std::array<int, 2> Points{};
  std::array<double, 2> Margins{};        // margin_sum_percent
  int Winner = 0;                         // 0 or 1; -1: draw
  std::string By;                         // "points", "margin" or "draw"
  bool operator==(const MatchVerdict&) const = default;
};

// A standby host's session.
struct HostInfo {
  std::string Session;
  Time StartedAt;
  std::string Mode;  // optional: "ranked" or "live"
  bool operator==(const HostInfo&) const = default;
};

// A player's machine.
struct Hello {
  int Version = 0;
  std::string Name;
  std::string OS;
  std::string Arch;
  int NumCPU = 0;                // num_cpu
  int Sockets = 0;               // optional, written when non-zero
  std::string CPU;
  int Threads = 0;
  std::string Bench;             // catalogue version text
  std::string Toolchain;         // key "go"
  std::string Rev;
  std::string Machine;           // optional, written when non-empty
  std::optional<HostInfo> Host;  // standby host mode only
  // identity_key, optional: proves this installation's claim on its ranked
  // identity to the server it was made for (never passed on by a server).
  std::string IdentityKey;
  bool operator==(const Hello&) const = default;
};

// A request to be paired.
struct SearchReq {
  strelvane::Duration Duration{};  // duration_ns; 0: the server chooses
  int Runs = 0;         // 0: the server chooses
  std::string Mode;     // optional: "ranked", "casual" or "live"
  bool operator==(const SearchReq&) const = default;
};

// The recorded opponent of a ghost match.
struct GhostInfo {
  int Player = 0;       // which player index is the ghost
  int64_t MatchID = 0;  // match_id
  Time RecordedAt;
  bool operator==(const GhostInfo&) const = default;
};

struct Rank {
  std::string Tier;
  std::string League;
  double Score = 0;
  int64_t RP = 0;
  int64_t Ranked = 0;  // ranked_matches
  bool operator==(const Rank&) const = default;
};

// The pairing announcement.
struct Match {
  int64_t ID = 0;
  int You = 0;                                  // this client's player index
  std::array<proto::Hello, 2> Players;
  std::vector<proto::Event> Events;             // in playing order
  strelvane::Duration Duration{};               // duration_ns: one run
  int Runs = 0;
  std::optional<GhostInfo> Ghost;
  strelvane::Duration LeadIn{};                 // lead_in_ns
  bool Ranked = false;                          // optional, written when true
  // Optional; an element is null when that player's rank is unknown.
  std::optional<std::array<std::optional<Rank>, 2>> Ranks;
  bool operator==(const Match&) const = default;
};

// The order to run one event.
struct Start {
  proto::Event Event;
  uint64_t Seed = 0;
  strelvane::Duration Duration{};  // duration_ns: each run
  int Runs = 0;
  bool operator==(const Start&) const = default;
};

// A live machine reading; every member optional.
struct Tele {
  std::optional<double> CPU;    // load, percent
  std::optional<double> MHz;    // effective clock
  std::optional<double> TempC;  // temp_c
  bool operator==(const Tele&) const = default;
};

// Live progress of one run ("progress" for our own, "peer" for the opponent's).
struct Progress {
  std::string Event;
  int Run = 0;
  uint64_t Chunks = 0;
  strelvane::Duration Elapsed{};  // elapsed_ns
  std::optional<proto::Tele> Tele;
  bool operator==(const Progress&) const = default;
};

// All runs of one event.
struct Result {
  std::string Event;
  std::vector<engine::RunResult> Runs;  // in run order
};

// The wire verdict: `id` and `players` followed by the verdict's members at
// the same level.
struct Verdict : MatchVerdict {
  int64_t ID = 0;
  std::array<std::string, 2> Players;  // the players' names
  bool operator==(const Verdict&) const = default;
};

// One entry of the server's lobby list (never read by the client).
struct LobbyEntry {
  int64_t ID = 0;
  proto::Hello Hello;
  bool Busy = false;
  bool Searching = false;
  int64_t SearchLeftMs = 0;  // optional, written when non-zero
  std::string Mode;          // optional, written when non-empty
  bool operator==(const LobbyEntry&) const = default;
};

// The envelope: exactly one per WebSocket message. Members other than `Type`
// are written only when present (lists and texts: non-empty; GhostWaitS:
// non-zero).
struct Msg {
  std::string Type;
  std::optional<proto::Hello> Hello;
  std::optional<proto::Match> Match;
  std::optional<proto::Start> Start;
  std::optional<proto::Progress> Progress;
  std::optional<proto::Result> Result;
  std::optional<proto::Verdict> Verdict;
  std::optional<EventScore> Score;
  std::vector<LobbyEntry> Lobby;
  std::optional<SearchReq> Search;
  std::string Event;                  // event name ("done")
  std::vector<proto::Event> Events;
  int64_t GhostWaitS = 0;             // ghost_wait_s
  std::string Error;                  // "error" and "notice" texts
};

}  // namespace strelvane::proto

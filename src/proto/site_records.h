// The answers of the public site that zentrik-server writes and the client
// and strelvane-tool read: recent matches ("api/matches"), a finished match
// ("api/match/N"), the online count ("api/online"), where a rate stands
// ("api/standing") and the version manifest ("api/version"). The rank
// ("api/rank") is the wire's `Rank` of records.h. site_form.h gives their
// JSON form, one writer and one reader per record for both sides.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/duration.h"
#include "proto/records.h"

namespace strelvane::proto {

// The answer of "api/online".
struct online {
  int64_t Online = 0;  // players online now
  bool operator==(const online&) const = default;
};

// The ghost side of a recent match (the client reads it, never uses it).
struct recentGhost {
  int Player = 0;
  bool operator==(const recentGhost&) const = default;
};

// One entry of "api/matches", keys in this order; `ghost` only when one side
// was a ghost.
struct recentMatch {
  int64_t ID = 0;
  Time At;           // at: when it was played
  std::string Mode;  // "ranked", "casual" or "live"
  bool Ranked = false;
  std::array<std::string, 2> Names;  // side 0 first
  std::array<int64_t, 2> Points{};
  int Winner = -1;  // 0 or 1; anything else: no winner
  std::optional<recentGhost> Ghost;
  bool operator==(const recentMatch&) const = default;
};

// A finished match as the site keeps it ("api/match/N"); `ghost` only for a
// ghost match.
struct matchRecord {
  int64_t ID = 0;
  Time StartedAt;                  // started_at
  strelvane::Duration Duration{};  // duration_ns: one run
  int Runs = 0;
  std::optional<GhostInfo> Ghost;
  std::string Mode;
  bool Ranked = false;
  std::array<Hello, 2> Players;  // each {"hello": ...} on the site
  MatchVerdict Verdict;
  bool operator==(const matchRecord&) const = default;
};

// The accepted results of one group of machines for an event: how many, and
// the share of them (per cent) with a lower rate than the one asked about.
struct StandingGroup {
  int64_t Count = 0;
  double Percentile = 0;
  bool operator==(const StandingGroup&) const = default;
};

// The answer of "api/standing": where a rate stands among the results stored
// for an event, of machines with the same processor model and of all.
struct Standing {
  std::string Event;
  std::string CPU;        // cpu: the model as the server cleaned it
  double Rate = 0;        // chunks per second
  StandingGroup SameCPU;  // same_cpu
  StandingGroup All;
  bool operator==(const Standing&) const = default;
};

// One downloadable build in the version manifest.
struct verFile {
  std::string URL;     // url: absolute address of the executable
  int64_t Size = 0;    // size: its exact size in bytes
  std::string SHA256;  // sha256: 64 lower-case hexadecimal digits
  bool operator==(const verFile&) const = default;
};

// The version manifest ("api/version").
struct remoteVersion {
  std::string Version;                   // empty or "dev": nothing on offer
  std::string ID;                        // id: "<version>+<revision>" of the published build
  std::string Text;                      // how the build is named to the user
  std::map<std::string, verFile> Files;  // files: platform key -> file
  // signature (optional): the publisher's Ed25519 signature of the rest, 128
  // lower-case hex digits (site/manifest_signature.h)
  std::string Signature;
  bool operator==(const remoteVersion&) const = default;
};

}  // namespace strelvane::proto

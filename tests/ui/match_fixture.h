// A small match as the server would announce it, the messages of its course,
// and a screen record on a clock the test moves by hand.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "proto/agent_event.h"
#include "proto/records.h"
#include "ui/model.h"

namespace strelvane::ui::testing {

using namespace std::chrono_literals;

// 2026-01-01 12:00:00 UTC.
inline const Time kT0 = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1} + std::chrono::hours{12};

// Three events; this client is player 1 ("alice"), the opponent player 0
// ("bob", a two-package machine with a long processor name). Ranked, 2 runs
// of 10 s, 5 s lead-in.
inline proto::Match sampleMatch() {
  proto::Match m;
  m.ID = 42;
  m.You = 1;
  proto::Hello& bob = m.Players[0];
  bob.Name = "bob";
  bob.OS = "linux";
  bob.Arch = "amd64";
  bob.NumCPU = 8;
  bob.Sockets = 2;
  bob.CPU = "Intel(R) Xeon(R) Platinum 8480+ Sapphire Rapids Engineering Sample CPU @ 2.00GHz";
  bob.Threads = 8;
  bob.Toolchain = "gcc 12.2.0";
  proto::Hello& alice = m.Players[1];
  alice.Name = "alice";
  alice.Machine = "desk";
  alice.OS = "linux";
  alice.Arch = "amd64";
  alice.NumCPU = 16;
  alice.Sockets = 1;
  alice.CPU = "AMD Ryzen 9 7950X 16-Core Processor";
  alice.Threads = 16;
  alice.Toolchain = "gcc 12.2.0";
  alice.Rev = "1a2b3c4";
  m.Events = {{"prime-multi", "multi", "prime"},
              {"memlat-single", "single", "memlat"},
              {"hash-single", "single", "hash"}};
  m.Duration = 10s;
  m.Runs = 2;
  m.LeadIn = 5s;
  m.Ranked = true;
  m.Ranks = std::array<std::optional<proto::Rank>, 2>{
      std::nullopt, proto::Rank{.Tier = "gold", .League = "light", .RP = 1234}};
  return m;
}

inline proto::AgentEvent matchMsg(const proto::Match& m) {
  proto::Msg msg;
  msg.Type = "match";
  msg.Match = m;
  return {msg, false};
}

inline proto::AgentEvent startMsg(const std::string& event) {
  proto::Msg msg;
  msg.Type = "start";
  msg.Start = proto::Start{.Event = {event, "single", ""}, .Seed = 7, .Duration = 10s, .Runs = 2};
  return {msg, false};
}

// Own progress ("progress", Self) or the opponent's ("peer").
inline proto::AgentEvent progressMsg(bool own, const std::string& event, int run, uint64_t chunks,
                                     std::chrono::nanoseconds elapsed, std::optional<proto::Tele> tele = {}) {
  proto::Msg msg;
  msg.Type = own ? "progress" : "peer";
  msg.Progress = proto::Progress{event, run, chunks, elapsed, tele};
  return {msg, own};
}

inline proto::EventScore scoreOf(const std::string& event, double rateA, double rateB, int winner,
                                 double margin) {
  proto::EventScore s;
  s.Event = event;
  s.Rate = {rateA, rateB};
  s.Winner = winner;
  s.Margin = margin;
  return s;
}

inline proto::AgentEvent scoreMsg(proto::EventScore s) {
  proto::Msg msg;
  msg.Type = "score";
  msg.Score = std::move(s);
  return {msg, false};
}

inline proto::AgentEvent verdictMsg(proto::Verdict v) {
  proto::Msg msg;
  msg.Type = "verdict";
  msg.Verdict = std::move(v);
  return {msg, false};
}

// A record whose clock reads `*now`.
inline std::unique_ptr<UI> uiAt(const Time* now) {
  std::unique_ptr<UI> u = newUI();
  MutexLock lock(u->mu);
  u->clock = [now] { return *now; };
  return u;
}

}  // namespace strelvane::ui::testing

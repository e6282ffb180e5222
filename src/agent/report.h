// The agent's log lines about a match: the opponent when paired, and the
// verdict seen from this client's side.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "agent/agent.h"
#include "proto/records.h"

namespace strelvane::agent {

// "対戦<id>: 相手 <name><ghost note> (...)  <n>種目 × <runs>回 × <duration>"
// for the opponent of `match` (the player other than match.You).
std::string matchLine(const proto::Match& match);

// Logs one line per event score, the own rejection reason where there is
// one, and the outcome of the match.
void report(int you, const Config& cfg, const proto::Verdict& verdict);

}  // namespace strelvane::agent

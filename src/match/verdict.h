// The server's score and verdict records, and how a player reads them. The
// client computes no score: every record comes from the server and is only
// shown and logged.
#pragma once

#include <array>

#include "proto/records.h"

namespace strelvane::match {

// One event's score: `Event`, `Rate` and `Errors` per player, `Winner`
// (0 or 1; negative: no winner), `Margin` (percent).
using EventScore = proto::EventScore;
// The match's outcome: `Events`, `Points`, `Margins` (summed margins, per
// player), `Winner` (0 or 1; -1: draw), `By` ("points", "margin", "draw").
using Verdict = proto::MatchVerdict;

enum class Outcome {
  kWon,
  kLost,
  kNone,  // an event without a winner, or a drawn match
};

// The event as seen by player `you`: won when the winner is `you`, no winner
// when the winner is negative, lost otherwise.
Outcome EventOutcome(const EventScore& score, int you);

// The match as seen by player `you`: drawn when the winner is -1, won when it
// is `you`, lost otherwise.
Outcome MatchOutcome(const Verdict& verdict, int you);

// True when the server did not accept `player`'s result for the event (the
// screens show "REJECTED" instead of that player's rate).
bool Rejected(const EventScore& score, int player);

// A pair reordered for display: `you`'s value first, then the opponent's.
template <typename T>
std::array<T, 2> OwnFirst(const std::array<T, 2>& pair, int you) {
  return you == 1 ? std::array<T, 2>{pair[1], pair[0]} : pair;
}

}  // namespace strelvane::match

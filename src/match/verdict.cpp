/*
 * Reads a winner index and error texts from one player's side, keeping no state.
 */
#include "match/verdict.h"

namespace strelvane::match {

Outcome EventOutcome(const EventScore& score, int you) {
  if (score.Winner < 0) return Outcome::kNone;
  return score.Winner == you ? Outcome::kWon : Outcome::kLost;
}

Outcome MatchOutcome(const Verdict& verdict, int you) {
  if (verdict.Winner == -1) return Outcome::kNone;
  return verdict.Winner == you ? Outcome::kWon : Outcome::kLost;
}

bool Rejected(const EventScore& score, int player) {
  // The range test comes first, so an index such as -1 gives false without touching Errors.
  return (player == 0 || player == 1) && !score.Errors[player].empty();
}

}  // namespace strelvane::match

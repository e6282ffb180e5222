// One match between two connected players, from the "match" announcement to
// the verdict.
//
// After the lead-in every event gets a "start" with a fresh seed to both
// players. Each "progress" of a player goes to the other as "peer" (newest
// wins per receiver) and into the player's timeline. The event ends when both
// players have answered with a verified "result" or an "error", or at its
// deadline (lead-in + runs x duration + 60 s after its start); then "score"
// goes to both and the next event starts. After the last event the match is
// stored in one transaction and "verdict" goes to both.
//
// A player who disconnects forfeits every event it has not answered yet: its
// errors read "disconnected". The one who stays gets a "notice", finishes the
// event it is playing, and every event after it is scored at once, won by the
// one who stayed; then the verdict. A ranked match in which no event was
// played to its end (both answers, or its deadline), such as one left in the
// lead-in, is stored as unranked: it moves no ranks.
//
// In a ghost match one seat is a GhostPlayer: its answers carry its recorded
// rates, which are scored as they are, without the checks of a live result.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/workload.h"
#include "proto/records.h"
#include "server/client.h"
#include "server/live_matches.h"
#include "server/log_limit.h"
#include "server/match_feed.h"
#include "server/pairing.h"
#include "server/scheduler.h"
#include "server/scoring.h"
#include "server/storage.h"

namespace strelvane::server {

struct MatchSettings {
  int64_t id = 0;
  std::vector<proto::Event> events;
  Duration duration{};
  int runs = 0;
  Duration leadIn{};
  bool ranked = false;
  Mode mode = Mode::kCasual;
  int verifySample = 0;
  std::optional<proto::GhostInfo> ghost;  // set when one seat is a recorded ghost
};

// The "notice" to a player whose opponent left the match.
inline constexpr std::string_view kOpponentLeft =
    "your opponent left the match; the remaining events are yours";

struct Seat {
  std::shared_ptr<Client> client;
  proto::Hello hello;   // cleaned
  std::string keyHash;  // its identity key, SHA-256 in hexadecimal; empty: none
};

// What a match needs from the rest of the server.
struct MatchServices {
  Scheduler* scheduler = nullptr;
  Storage* storage = nullptr;
  // The workload of an event (match::Workload in the server).
  std::function<strelvane::Result<const engine::Workload*>(std::string_view event)> workload;
  // Seeds and sampled chunks (SecureRandom64 in the server).
  std::function<uint64_t()> random;
  // The watch page's list of running matches (none in tests that need none).
  LiveMatches* live = nullptr;
  // This match's live feed, which the runner tells of each start, progress,
  // score and the verdict (none: no one watches).
  std::shared_ptr<MatchFeed> feed;
  // Called once after the verdict, with both seats and whether each is still
  // connected, from a pool thread.
  std::function<void(const std::array<std::shared_ptr<Client>, 2>& seats, std::array<bool, 2> connected)> finished;
};

class MatchRunner : public Handler, public std::enable_shared_from_this<MatchRunner> {
 public:
  MatchRunner(MatchServices services, MatchSettings settings, std::array<Seat, 2> seats);

  // Routes both clients here, sends "match" and arms the lead-in.
  void Begin();

  void OnMessage(const std::shared_ptr<Client>& client, proto::Msg msg) override;
  void OnClosed(const std::shared_ptr<Client>& client) override;

 private:
  struct PlayerState {
    bool answered = false;   // verdict of the verification known, or forfeited
    bool verifying = false;  // a result is being checked
    PlayerOutcome outcome;
    PlayerEventRecord record;
  };

  int SeatOf(const std::shared_ptr<Client>& client) const;
  void StartEvent(size_t index);
  void OnDeadline(size_t index);
  void OnVerified(size_t index, int seat, std::string reason);
  void Answer(int seat, bool accepted, std::string error);
  void MaybeScore();
  // Scores the current event from both players' answers.
  void ScoreCurrent();
  // After a player left: every event from `index` on scored at once, then
  // the verdict.
  void ScoreRemaining(size_t index);
  void Finish();
  void Record(int seat, const proto::Progress& p);
  void SendBoth(const proto::Msg& msg);
  // The index of the named event in the match, -1 for none.
  int IndexOf(std::string_view event) const;
  // Logs a message that meant nothing where it came, at most once a second
  // per player (with the count).
  void Dropped(int seat, const std::string& what);

  const MatchServices services_;
  const MatchSettings settings_;
  const std::array<Seat, 2> seats_;

  std::mutex mu_;  // guards everything below
  std::array<bool, 2> connected_{true, true};
  bool finished_ = false;
  std::string startedAt_;
  int current_ = -1;  // the event being played, -1 before the first
  int played_ = 0;    // events played to their end, not scored at once
  uint64_t seed_ = 0;
  std::chrono::steady_clock::time_point eventStart_;
  std::array<PlayerState, 2> players_;
  // Answers ("result" or "error") taken from each player: the next one
  // answers the start of this index.
  std::array<int, 2> answers_{0, 0};
  std::array<LogLimiter, 2> turnLog_;
  std::shared_ptr<Timer> timer_;
  std::vector<proto::EventScore> scores_;
  std::vector<EventRecord> records_;
};

}  // namespace strelvane::server

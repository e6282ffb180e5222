// The server's own clock against the times a result claims. A player could
// run longer than it claims (a dilated run: more chunks in the claimed time,
// a higher rate); the server cannot see its runs, but it sees when its
// answer and its progress arrive, counted from the event's "start":
// - the answer ("done", else the "result") must come when the claimed runs
//   end: within the sum of the claimed elapsed times plus the allowance, and
//   not before that sum less the allowance;
// - each progress point must agree with the claimed runs: its server time
//   within the allowance of the claimed elapsed times of the earlier runs
//   plus the point's own elapsed time, its run one of the result's, its
//   chunks not above that run's.
// The allowance covers the network both ways (the "start" and the answer in
// flight), the pauses between runs and the scheduling of a busy machine:
// kClockSlack plus kClockSlackShare of the claimed time.
#pragma once

#include <string>
#include <vector>

#include "base/duration.h"
#include "proto/records.h"
#include "server/storage.h"

namespace strelvane::server {

inline constexpr auto kClockSlack = std::chrono::seconds(2);
inline constexpr double kClockSlackShare = 0.05;

// Empty when the times fit; else the reason to reject the result. `answeredAt`
// is the server time from the "start" to the answer.
std::string CheckClock(const proto::Result& result, Duration answeredAt, const std::vector<ProgressPoint>& timeline);

}  // namespace strelvane::server

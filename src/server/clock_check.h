// The server's own clock against the times a result claims. A player could
// run longer than it claims (a dilated run: more chunks in the claimed time,
// a higher rate); the server cannot see its runs, but it sees when its
// result and its progress arrive, counted from the event's "start":
// - the "result" must arrive when the claimed runs end: within the sum of
//   the claimed elapsed times plus the allowance, and not before that sum
//   less the allowance. The result is timed, never the "done" before it: a
//   "done" sent on time costs nothing and proves nothing;
// - each progress point must agree with the claimed runs: its server time
//   within the allowance of the claimed elapsed times of the earlier runs
//   plus the point's own elapsed time, its run one of the result's, its
//   chunks not above that run's.
// The allowance is kClockSlack plus kClockSlackShare of the claimed time.
// The fixed part is the network: the "start" and the result in flight (a
// link 150 ms slow each way leaves half of it spare). The share grows with
// the run: the pauses between runs, the scheduling of a busy machine, and the
// result's encoding, upload and decoding, which grow with its values. A
// fixed part alone large enough for all of that would let a short run hide
// several times its work (at 1 s x 1 run the limit is 1.9 s).
#pragma once

#include <string>
#include <vector>

#include "base/duration.h"
#include "proto/records.h"
#include "server/storage.h"

namespace strelvane::server {

inline constexpr auto kClockSlack = std::chrono::milliseconds(800);
inline constexpr double kClockSlackShare = 0.10;

// Empty when the times fit; else the reason to reject the result.
// `arrivedAt` is the server time from the "start" to the result's arrival.
std::string CheckClock(const proto::Result& result, Duration arrivedAt, const std::vector<ProgressPoint>& timeline);

}  // namespace strelvane::server

// Playing a recording back on the match screen (--replay): the recorded
// events at their recorded pace, scaled by --speed, with no network and no
// benchmark, and the result box below the last frame.
#pragma once

#include <stop_token>
#include <string>

#include "app/match_shell.h"
#include "base/error.h"

namespace strelvane::app {

// Plays the recording at `path` back at `speed` (not above 0: 1). Empty after
// the whole recording; errMatchCanceled() when `stop` is requested; the
// loader's error; "the recording is empty". The terminal is given back on
// every way out.
Error replayMatch(const std::string& path, double speed, std::stop_token stop, const matchIO& io = {});

}  // namespace strelvane::app

// Playing one match: the terminal prepared, the recording opened, the screen
// drawn while the agent plays, and once the verdict is in the result box, the
// rank line, the history entry and the match-log line.
#pragma once

#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>

#include "agent/agent.h"
#include "app/session.h"
#include "base/cancel.h"
#include "base/error.h"
#include "proto/records.h"
#include "ui/model.h"

namespace strelvane::app {

// How a match is shown.
struct playIO {
  // Draw the screens on the terminal (standard output). Off when the output
  // is not a terminal: then no frames and no escapes; the agent's log lines
  // go to `out` one per line instead.
  bool screen = true;
  // Where the result box, the rank line and the log lines go.
  std::ostream* out = &std::cout;
  // The agent's machine hooks (tests use cheap ones).
  agent::Hooks hooks;
  // The rank fetch beside the match; empty: fetchRank.
  std::function<std::optional<proto::Rank>(const session&, std::stop_token)> rank;
};

// Plays one match in `mode` ("ranked", "casual" or "live", passed on
// unchecked). Empty after the verdict; errMatchCanceled() when `stop` was
// requested (also during the preparation of the tables); "cannot start
// recording: ..." when the recording cannot be made;
// otherwise the agent's error followed by the connection-log suffix.
Error playMatch(session& s, std::string_view mode, std::stop_token stop, const playIO& io);

// The line after a match: the rank's move for a ranked match (fetched again
// now), or the note that an unranked match moves no points.
std::string rankChange(const session& s, const ui::UI& u, const std::optional<proto::Rank>& before)
    EXCLUDES(u.mu);

// The result box of the finished match `number`, from the site; a one-line
// text when it cannot be loaded.
std::string matchResult(const session& s, int64_t number);

// The pause before a console window that belongs to this program alone
// closes; on Linux the program never owns its terminal, so none.
void waitBeforeClose();

}  // namespace strelvane::app

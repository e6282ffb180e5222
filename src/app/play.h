// Playing one match: the terminal prepared, the recording opened, the screen
// drawn while the agent plays, and once the verdict is in the result box, the
// rank line, the history entry and the match-log line.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/match_shell.h"
#include "app/session.h"
#include "base/cancel.h"
#include "base/error.h"
#include "proto/records.h"
#include "ui/model.h"

namespace strelvane::app {

// How a match is shown, and the rank fetch beside it.
struct playIO : matchIO {
  // Empty: fetchRank.
  std::function<std::optional<proto::Rank>(const session&, std::stop_token)> rank;
};

// Plays one match in `mode` ("ranked", "casual" or "live", passed on
// unchecked). Empty after the verdict; errMatchCanceled() when `stop` was
// requested (also during the preparation of the tables); "cannot start
// recording: ..." when the recording cannot be made, "cannot finish
// recording: ..." when it cannot be completed; otherwise the agent's error
// followed by the connection-log suffix.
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

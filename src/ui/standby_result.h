// The standby result: the result box inside the live screen for 30 seconds,
// counting down, then the search screen again for the next match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/model.h"

namespace strelvane::ui {

// The box and the countdown while the 30 seconds run; after them the record
// is turned back to searching (checklist and wait start rewritten on every
// frame, the same each time) and the search screen is returned.
std::vector<std::string> standbyResultLines(UI& u) REQUIRES(u.mu);

// The long name of a match mode: "Ranked (real opponents only)", ...
std::string modeLabel(std::string_view mode);

}  // namespace strelvane::ui

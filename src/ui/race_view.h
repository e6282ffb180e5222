// The race view: the screen of the race and, outside standby, of the verdict.
//
// This is the frame of the view (header, rules, the body beside the side
// panel on wide consoles) with a plain per-lane summary in the body; the
// event title, event strip, title card, lane pictures and lead line take
// their place in the body as they are built.
#pragma once

#include <string>
#include <vector>

#include "ui/model.h"

namespace strelvane::ui {

// Exactly h lines for every size setSize allows.
std::vector<std::string> raceLines(const UI& u) REQUIRES(u.mu);

}  // namespace strelvane::ui

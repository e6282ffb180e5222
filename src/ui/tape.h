// The tale of the tape: both machines side by side, column A this player,
// column B the opponent. Also part of the result box.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ui/model.h"

namespace strelvane::ui {

// Label, A value, B value per row; a missing text is the `h` glyph. Empty
// before the match is known.
std::vector<std::array<std::string, 3>> specRows(const UI& u) REQUIRES(u.mu);

// The rows laid out: a header, then each row with its values wrapped to
// colWidth - 2; equal values plain, different ones bold.
std::vector<std::string> specTable(const UI& u, int labelWidth, int colWidth) REQUIRES(u.mu);

}  // namespace strelvane::ui

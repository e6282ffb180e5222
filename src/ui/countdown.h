// The countdown screen: the tale of the tape, the match terms and the
// seconds to the start in big digits, below the search screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/model.h"

namespace strelvane::ui {

std::vector<std::string> countdownLines(const UI& u) REQUIRES(u.mu);

// `n` in big digits (two spaces between digits): five lines.
std::array<std::string, 5> bigNum(uint64_t n);

}  // namespace strelvane::ui

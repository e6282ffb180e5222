// The search screen: the preparation and connection checklist and, while
// waiting for an opponent, the rotating globe and the rules of the mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/model.h"

namespace strelvane::ui {

std::vector<std::string> introLines(const UI& u) REQUIRES(u.mu);

// One checklist line: " > label ..... value" with at least three dots,
// `width` wide for labels that leave room.
std::string dots(std::string_view label, std::string_view value, int width);

// The matchmaking rules of the requested mode after `t` seconds of waiting.
std::string searchNote(const UI& u, double t) REQUIRES(u.mu);

}  // namespace strelvane::ui

// The title card of an event, shown for its first two seconds: the outcome
// of the previous event, then the new event's title as a solid bar with its
// scope, description and terms.
#pragma once

#include <string>
#include <vector>

#include "ui/model.h"

namespace strelvane::ui {

// Every line centred at the width; empty lines on top centre the card in
// `height`. Needs a running event.
std::vector<std::string> card(const UI& u, int width, int height) REQUIRES(u.mu);

}  // namespace strelvane::ui

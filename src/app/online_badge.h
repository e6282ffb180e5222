// The online count as the menu's header shows it.
#pragma once

#include <optional>
#include <string>

#include "site/site.h"

namespace strelvane::app {

// "online 12" (the word dim, the count bold); "online ─" (dim) without an
// answer.
std::string onlineBadge(const std::optional<site::online>& o);

}  // namespace strelvane::app

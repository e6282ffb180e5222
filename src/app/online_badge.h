// The online count as the menu's header shows it.
#pragma once

#include <optional>
#include <string>

#include "proto/site_records.h"

namespace strelvane::app {

// "online 12" (the word dim, the count bold); "online ─" (dim) without an
// answer.
std::string onlineBadge(const std::optional<proto::online>& o);

}  // namespace strelvane::app

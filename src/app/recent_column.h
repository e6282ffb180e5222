// The column of recent matches beside the menu.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "proto/site_records.h"

namespace strelvane::app {

// "RECENT MATCHES", a rule `width` wide, then: the ellipsis while no answer
// has arrived (`loaded` false), "could not load" when the fetch failed,
// "no matches yet" for an empty list, or one line per match (at most
// `maxRows`) in the site's order: "#12  02/03 " (local month/day, dim), side
// 0's name, " 3-5 ", side 1's name, a dim " ghost" tag; names cleaned of
// control characters, each cut to half the width the rest leaves (at least
// 4), the winner's in bold. Lines are not padded.
std::vector<std::string> recentLines(const std::optional<std::vector<proto::recentMatch>>& list, bool loaded,
                                     int width, int maxRows);

}  // namespace strelvane::app

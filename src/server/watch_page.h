// The server-rendered pages, plain HTML with the site's style sheet and
// nothing loaded from elsewhere; every text from players or the database is
// escaped. The front page lists the matches being played (each linked to its
// live page, /watch/N) and the recent results, and its script (live.js)
// keeps both lists current; a match's page shows its players, each event's
// rates and margin, rejected results with their reasons, and the verdict.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/live_matches.h"
#include "server/past_match.h"
#include "server/storage.h"

namespace strelvane::server {

// `text` with & < > " ' as character references.
std::string HtmlEscape(std::string_view text);

std::string WatchPage(const std::vector<LiveMatch>& live, const std::vector<MatchSummary>& recent);
std::string MatchPage(const PastMatch& match);

}  // namespace strelvane::server

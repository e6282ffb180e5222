// "api/standing": where a rate stands among the accepted results the server
// has stored for an event, of machines with the same processor model and of
// all machines. strelvane-tool solo asks it for each event it ran.
#pragma once

#include "server/site_router.h"
#include "server/storage.h"

namespace strelvane::server {

// GET /api/standing?event=NAME&cpu=MODEL&rate=CHUNKS_PER_SECOND: 200 with
// {"event", "cpu", "rate", "same_cpu": {"count", "percentile"}, "all": {...}};
// 400 for a missing key, an event the catalogue does not know, or a rate that
// is not a finite number of 0 or more.
SiteAnswer StandingAnswer(Storage& storage, const SiteRequest& request);

}  // namespace strelvane::server

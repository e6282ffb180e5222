// The site on the server's port: the JSON API the client reads (rank, online
// count, recent matches, a past match, the version manifest) and the watch
// pages. Each endpoint is
// one route in SiteRoutes; docs/server.md lists them.
#pragma once

#include "server/live_matches.h"
#include "server/online_count.h"
#include "server/site_router.h"
#include "server/storage.h"
#include "server/version_manifest.h"

namespace strelvane::server {

// Matches in "api/matches" and on the watch page.
inline constexpr int kRecentMatches = 20;

struct SiteServices {
  Storage* storage = nullptr;
  OnlineCount* online = nullptr;
  LiveMatches* live = nullptr;
  VersionManifest* manifest = nullptr;  // "api/version"
};

SiteRouter SiteRoutes(const SiteServices& services);

}  // namespace strelvane::server

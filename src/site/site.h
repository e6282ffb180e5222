// The public site's API: the site's address, one GET request read as JSON,
// the player's rank, the number of players online (and this program's
// presence in the menu), the recent matches and a past match's record. Every
// failure is "no answer", never an error shown to the player.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.h"
#include "proto/site_records.h"

namespace strelvane::site {

// The site's base address for a match server URL: ws becomes http, wss
// https, the path "/", all else kept; empty when the URL does not parse.
std::string siteURL(const std::string& server);

// The largest answer a site request reads.
inline constexpr size_t kBodyLimit = 1 << 20;

// GET site address + `path` (no leading "/") within `deadline`: the body of a
// 200 answer, of which at most kBodyLimit + 1 bytes are kept (so that a body
// cut at the limit fails to parse with that limit); none on any failure. A
// stop request ends the request early.
std::optional<std::string> getBody(const std::string& server, std::string_view path,
                                   std::chrono::milliseconds deadline, std::stop_token stop = {});

// A value of a query: letters, digits and -_.~ as they are, a blank as "+",
// every other byte as %XX.
std::string queryEscape(std::string_view text);

// GET site address + `path` (no leading "/") within 4 seconds, status 200,
// the first 1 MiB of the body decoded into `dest`; false otherwise. A stop
// request ends the request early.
bool getJSON(const std::string& server, std::string_view path, proto::Rank& dest, std::stop_token stop = {});
bool getJSON(const std::string& server, std::string_view path, proto::matchRecord& dest,
             std::stop_token stop = {});
bool getJSON(const std::string& server, std::string_view path, proto::online& dest,
             std::stop_token stop = {});
bool getJSON(const std::string& server, std::string_view path, std::vector<proto::recentMatch>& dest,
             std::stop_token stop = {});

// The path of the rank query for a player on this machine: "api/rank?cpu=..
// &machine=..&name=..&num_cpu=..", values form-encoded; `machine` empty for
// none.
std::string rankPath(const std::string& name, const std::string& machine);

// The rank of the player `name` on this machine (`machine` empty: none), or
// none.
std::optional<proto::Rank> fetchRank(const std::string& server, const std::string& name,
                                     const std::string& machine, std::stop_token stop = {});

// The path of the online-count query: with `leave`, this program says it
// leaves the menu ("?home=<id>&leave=1"); with `home` alone, that it is in
// the menu ("?home=<id>"); with neither, a plain count. None for a flag when
// this run has no identity (the secure source failed).
std::optional<std::string> onlinePath(bool home, bool leave);

// The number of players online, or none. See onlinePath for the flags.
std::optional<proto::online> fetchOnline(const std::string& server, bool home, bool leave,
                                         std::stop_token stop = {});

// The recent matches in the site's order: none on failure, empty when the
// site has none.
std::optional<std::vector<proto::recentMatch>> fetchRecent(const std::string& server,
                                                           std::stop_token stop = {});

}  // namespace strelvane::site

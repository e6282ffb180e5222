// The public site's API as far as a match needs it: the site's address, one
// GET request read as JSON, the player's rank and a past match's record.
// Every failure is "no answer", never an error shown to the player.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/session.h"
#include "proto/records.h"

namespace strelvane::app {

// The site's base address for a match server URL: ws becomes http, wss
// https, the path "/", all else kept; empty when the URL does not parse.
std::string siteURL(const std::string& server);

// A finished match as the site keeps it ("api/match/N").
struct matchRecord {
  int64_t ID = 0;
  proto::Time StartedAt;           // started_at
  strelvane::Duration Duration{};  // duration_ns: one run
  int Runs = 0;
  std::optional<proto::GhostInfo> Ghost;
  bool Ranked = false;
  std::array<proto::Hello, 2> Players;  // each {"hello": ...} on the site
  proto::MatchVerdict Verdict;
};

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
bool getJSON(const std::string& server, std::string_view path, matchRecord& dest, std::stop_token stop = {});

// The path of the rank query for this session: "api/rank?cpu=..&machine=..
// &name=..&num_cpu=..", values form-encoded.
std::string rankPath(const session& s);

// The player's rank, or none.
std::optional<proto::Rank> fetchRank(const session& s, std::stop_token stop = {});

}  // namespace strelvane::app

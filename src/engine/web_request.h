// The synthetic HTTP/1.1 requests of the web workload: building the text of
// request f of a chunk, and parsing a request text back into its parts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/web_tables.h"
#include "engine/word_list.h"

namespace strelvane::engine {

// The fixed host name of every request; it does not affect any value.
inline constexpr std::string_view kWebHost = "bench.local";

// Appends to `out` the text of request number f of the chunk with parameter a.
void buildRequest(std::string& out, uint64_t a, int f, const webTables& tables, const WordList& words);

struct parsedRequest {
  std::string_view method;
  std::string_view path;
  // (key, value) pairs of the query in order, '+' in values turned to ' '.
  std::vector<std::pair<std::string_view, std::string>> query;
  // (lower-case key, value); a later duplicate replaces an earlier one.
  std::vector<std::pair<std::string, std::string_view>> headers;

  // The value of a header by lower-case name, or nothing.
  const std::string_view* header(std::string_view lowerName) const;
};

// Splits a request text into its parts. Never fails: missing parts are empty.
// The result points into `text`.
parsedRequest parseRequest(std::string_view text);

struct routedRequest {
  int status = 404;
  int route = 0;
  int64_t id = 0;
  uint64_t session = 0;
};

// Route, id and session of a parsed request.
routedRequest routeRequest(const parsedRequest& req, const webTables& tables);

}  // namespace strelvane::engine

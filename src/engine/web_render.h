// The HTML page of a web request: a title made of the query's q values and a
// list of items drawn from the session, with HTML escaping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/web_request.h"
#include "engine/word_list.h"

namespace strelvane::engine {

// Appends s with & ' < > " escaped.
void appendEscaped(std::string& out, std::string_view s);

// Appends the page of a parsed and routed request to `body`.
void renderBody(std::string& body, const parsedRequest& req, const routedRequest& rt, const WordList& words);

}  // namespace strelvane::engine

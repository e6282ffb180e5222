/*
 * Writes the HTML page for a routed request, appending to the caller's string. The request
 * supplies the title text, and the session value fixes the number of items and, with the id, the
 * generator that draws them, so equal inputs give the same page byte for byte.
 */
#include "engine/web_render.h"

#include <charconv>

#include "engine/splitmix64.h"

namespace strelvane::engine {

void appendEscaped(std::string& out, std::string_view s) {
  // Start of the text not yet copied: for "a<b" the loop appends "a" and "&lt;", and the "b"
  // follows after it.
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    std::string_view rep;
    switch (s[i]) {
      case '&':
        rep = "&amp;";
        break;
      case '\'':
        rep = "&#39;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '"':
        rep = "&#34;";
        break;
      default:
        continue;
    }
    out.append(s.substr(from, i - from));
    out += rep;
    from = i + 1;
  }
  out.append(s.substr(from));
}

void renderBody(std::string& body, const parsedRequest& req, const routedRequest& rt, const WordList& words) {
  body += "<!doctype html><html><head><title>";
  for (const auto& [key, value] : req.query) {
    if (key == "q") appendEscaped(body, value);
  }
  body += "</title></head><body><ul>";
  // Between 8 and 47 items: session 85 gives 85 % 40 + 8 = 13.
  const uint64_t n = rt.session % 40 + 8;
  SplitMix64 g(rt.session ^ static_cast<uint64_t>(rt.id));
  char num[24];
  for (uint64_t j = 0; j < n; ++j) {
    const std::string& u1 = words[g.Next() % kWordCount];
    const std::string& u2 = words[g.Next() % kWordCount];
    const uint64_t price = g.Next() % 100000;
    body += "<li data-id=\"";
    // Route 3, id 42 and j 5 give 300047.
    const int64_t dataId = rt.id + static_cast<int64_t>(j) + static_cast<int64_t>(rt.route) * 100000;
    body.append(num, std::to_chars(num, num + sizeof num, dataId).ptr);
    body += "\">";
    // Words are lower-case letters: only the " & " between them needs escaping.
    appendEscaped(body, u1);
    body += " &amp; ";
    appendEscaped(body, u2);
    body += " <b>";
    body.append(num, std::to_chars(num, num + sizeof num, price).ptr);
    body += " yen</b></li>";
  }
  body += "</ul></body></html>";
}

}  // namespace strelvane::engine

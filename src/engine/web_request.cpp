/*
 * Generates request text from a seeded generator, then takes such text apart again and resolves it
 * against the web tables. Building writes a path ending in an id, a query, and a cookie carrying a
 * hexadecimal session key; parsing yields mostly views into that text; routing turns the path and
 * cookie into a status, route index, id and session value. The text must therefore outlive the
 * parsed request.
 */
#include "engine/web_request.h"

#include <charconv>

#include "engine/splitmix64.h"

namespace strelvane::engine {
namespace {

constexpr std::string_view kLanguages[] = {"en", "ja", "de", "fr", "pt", "ko"};

// Splits s around the first `sep`: (before, after, found); without `sep` the
// whole text is `before`.
struct cutResult {
  std::string_view before, after;
  bool found;
};
// Later separators stay in the second part: "a=b=c" cut at "=" gives "a" and "b=c".
cutResult cut(std::string_view s, std::string_view sep) {
  const size_t i = s.find(sep);
  if (i == std::string_view::npos) return {s, {}, false};
  return {s.substr(0, i), s.substr(i + sep.size()), true};
}

void appendDecimal(std::string& out, uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

void buildRequest(std::string& out, uint64_t a, int f, const webTables& tables, const WordList& words) {
  // The multiplication binds before the XOR, so each f gets its own seed within a chunk. The draws
  // below are taken in a fixed order; moving one changes the fields drawn after it.
  SplitMix64 r((static_cast<uint64_t>(f) + 1) * 0x9E3779B97F4A7C15 ^ a);
  const std::string& path = tables.paths[r.Next() % kPathCount];
  const uint64_t id = r.Next() % 100000;
  const uint64_t page = r.Next() % 20 + 1;
  const std::string_view lang = kLanguages[r.Next() % 6];
  const std::string& w1 = words[r.Next() % kWordCount];
  const std::string& w2 = words[r.Next() % kWordCount];
  const std::string& w3 = words[r.Next() % kWordCount];
  // True for three of the four values of the low two bits.
  const bool accept = (r.Next() & 3) != 0;
  const uint64_t sid = r.Next();

  out += "GET ";
  out += path;
  out += '/';
  appendDecimal(out, id);
  out += "?page=";
  appendDecimal(out, page);
  out += "&lang=";
  out += lang;
  out += "&q=";
  out += w1;
  out += '+';
  out += w2;
  out += '<';
  out += w3;
  out += "> HTTP/1.1\r\nHost: ";
  out += kWebHost;
  out += "\r\nUser-Agent: bench/1.0\r\nAccept: text/html\r\n";
  if (accept) out += "Accept-Encoding: gzip, deflate\r\n";
  out += "Cookie: theme=dark; sid=";
  // A 64-bit value takes at most 16 hexadecimal digits.
  char hex[17];
  const auto res = std::to_chars(hex, hex + sizeof hex, sid, 16);
  out.append(hex, res.ptr);
  out += "\r\n\r\n";
}

const std::string_view* parsedRequest::header(std::string_view lowerName) const {
  for (const auto& [k, v] : headers) {
    if (k == lowerName) return &v;
  }
  return nullptr;
}

parsedRequest parseRequest(std::string_view text) {
  parsedRequest req;
  const auto [requestLine, headerPart, found] = cut(text, "\r\n");
  const auto [method, rest, found2] = cut(requestLine, " ");
  req.method = method;
  const std::string_view target = cut(rest, " ").before;
  const auto [path, query, hasQuery] = cut(target, "?");
  req.path = path;

  std::string_view q = query;
  // An empty part still adds a pair: "a=1&" yields (a, 1) and then an empty key with an empty
  // value.
  while (hasQuery) {
    const auto [part, more, again] = cut(q, "&");
    const auto [key, value, hasValue] = cut(part, "=");
    std::string v(value);
    for (char& c : v) {
      if (c == '+') c = ' ';
    }
    req.query.emplace_back(key, std::move(v));
    if (!again) break;
    q = more;
  }

  std::string_view h = headerPart;
  while (!h.empty()) {
    const auto [line, more, again] = cut(h, "\r\n");
    h = more;
    const auto [key, value, hasSep] = cut(line, ": ");
    // The blank line closing the headers has no ": " and is dropped here.
    if (!hasSep) continue;
    std::string lower(key);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    bool replaced = false;
    for (auto& [k, v] : req.headers) {
      if (k == lower) {
        v = value;
        replaced = true;
      }
    }
    if (!replaced) req.headers.emplace_back(std::move(lower), value);
  }
  return req;
}

routedRequest routeRequest(const parsedRequest& req, const webTables& tables) {
  routedRequest out;
  // "/api/v1/words/123" splits into the route key "/api/v1/words" and the id text "123".
  const size_t k = req.path.rfind('/');
  const std::string_view routeKey = k == std::string_view::npos ? req.path : req.path.substr(0, k);
  const std::string_view idText = k == std::string_view::npos ? std::string_view{} : req.path.substr(k + 1);
  bool found = false;
  if (const auto it = tables.routes.find(routeKey); it != tables.routes.end()) {
    out.route = it->second;
    found = true;
  }
  out.status = found && req.method == "GET" ? 200 : 404;

  int64_t id = 0;
  const auto r = std::from_chars(idText.data(), idText.data() + idText.size(), id);
  // The whole text must be a number that fits: "12a" gives 0.
  out.id = r.ec == std::errc() && r.ptr == idText.data() + idText.size() && !idText.empty() ? id : 0;

  uint64_t sid = 0;
  if (const std::string_view* cookie = req.header("cookie"); cookie != nullptr && !cookie->empty()) {
    if (const size_t at = cookie->find("sid="); at != std::string_view::npos) {
      const std::string_view hex = cookie->substr(at + 4);
      uint64_t v = 0;
      const auto h = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
      // Everything after "sid=" must be hexadecimal, so a further cookie pair behind it leaves sid
      // at 0.
      if (h.ec == std::errc() && h.ptr == hex.data() + hex.size() && !hex.empty()) sid = v;
    }
  }
  // The mask equals kSessionCount - 1 and keeps the index in range, so both must change together.
  // A missing or unreadable sid selects entry 0.
  out.session = tables.sessions[sid & 0x1FFFFF];
  return out;
}

}  // namespace strelvane::engine

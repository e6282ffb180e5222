/*
 * Splits a query string into decoded keys and values, failing as a whole on a broken escape or a
 * repeated key.
 */
#include "server/url_query.h"

namespace strelvane::server {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // An escape needs two more characters: in "%41" the digits 4 and 1 give 65, an "A", while
      // "%4" stops short and fails.
      const bool whole = i + 2 < text.size();
      const int hi = whole ? HexDigit(text[i + 1]) : -1;
      const int lo = whole ? HexDigit(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return Fail("broken %-escape in the query");
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Result<UrlQuery> ParseQuery(std::string_view query) {
  UrlQuery out;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    // Splitting comes before decoding, so an escaped & or = stays inside its key or value. Only
    // the first = divides; without one the value is empty.
    auto key = Unescape(pair.substr(0, eq));
    if (!key) return Fail(key.error());
    auto value = Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!value) return Fail(value.error());
    // Keys are compared after decoding, so "a" and "%61" count as the same.
    if (!out.emplace(std::move(*key), std::move(*value)).second)
      return Fail("a key given twice in the query");
  }
  return out;
}

}  // namespace strelvane::server

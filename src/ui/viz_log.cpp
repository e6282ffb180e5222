/*
 * Shows a scrolling request log above a progress bar. The chunk count fixes the number of the
 * newest request, and a request's text is computed from its number and the socket. A line
 * therefore keeps its text while it scrolls up, without any stored log.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "base/format.h"
#include "ui/color.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/viz_common.h"

namespace strelvane::ui {
namespace {

constexpr std::array<std::string_view, 10> kRoutes = {"items",  "users", "orders", "carts",  "posts",
                                                      "search", "feed",  "tags",   "photos", "news"};

// Request k of the log: status, version, route, id and size drawn from it.
std::string request(int64_t k, int socket) {
  // The socket goes in from bit 40 up, so packages side by side show different requests.
  const uint64_t z = mix(static_cast<uint64_t>(k) + (static_cast<uint64_t>(socket) << 40));
  const uint64_t kind = z % 23;
  // Of 23 remainders one gives 404, two give 304 and the other twenty 200.
  const char* status = kind == 0 ? "404" : kind <= 2 ? "304" : "200";
  const std::string_view route = kRoutes[(z >> 8) % 10];
  // The route is a string_view, so its length is passed along and no terminator is needed.
  return Sprintf("%s GET /api/v%d/%.*s/%d  %.1fKB", status, static_cast<int>(z % 3 + 1),
                 static_cast<int>(route.size()), route.data(), static_cast<int>((z >> 16) % 100000),
                 static_cast<double>((z >> 40) % 60 + 4) / 10);
}

}  // namespace

std::vector<std::string> vizLog(const vizInputs& in) {
  // With a single line there is room for the bar only.
  const int n = in.height == 1 ? 0 : std::max(1, in.height - 1);
  // 240 requests per chunk.
  const int64_t first = static_cast<int64_t>(in.chunks * 240) - n;
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    const int64_t k = first + i;
    // Before the first chunk all numbers are negative and the area shows ellipses. One chunk with
    // n = 5 shows requests 235 to 239.
    if (k < 0) {
      lines.push_back(c(dim, glyphs().ell));
      continue;
    }
    const bool newest = i == n - 1 && in.frac < 1;
    lines.push_back(c(newest ? bold : dim, trunc(request(k, in.socket), in.width)));
  }
  lines.push_back(bar(in.width, in.frac));
  return lines;
}

}  // namespace strelvane::ui

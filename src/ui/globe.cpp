/*
 * Draws the globe by mapping each character cell back onto a sphere. searchScene stacks the rows
 * and adds the caption, searchGlobeRow turns a cell into longitude and latitude, and searchLand
 * tests that point against coarse polygons. No state is kept between calls: time alone turns the
 * globe and moves the beam.
 */
#include "ui/globe.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "ui/color.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace strelvane::ui {
namespace {

struct Point {
  double lon, lat;
};

// Continents as (longitude, latitude) outlines, tried in this order.
constexpr Point kNorthAmerica[] = {{-168, 65}, {-140, 72}, {-115, 72}, {-80, 54},  {-55, 48},
                                   {-82, 25},  {-98, 16},  {-111, 30}, {-126, 47}, {-155, 57}};
constexpr Point kSouthAmerica[] = {{-82, 13}, {-64, 10}, {-35, -7}, {-49, -28}, {-69, -56}, {-78, -24}};
constexpr Point kAfrica[] = {{-18, 35}, {6, 38},   {36, 27}, {51, 12}, {33, -5},
                             {30, -29}, {17, -35}, {4, -17}, {-14, 4}};
constexpr Point kEurasia[] = {{-11, 36}, {-9, 58},  {24, 72},  {47, 59}, {72, 73}, {135, 68},
                              {174, 52}, {143, 35}, {122, 21}, {108, 4}, {95, 18}, {78, 7},
                              {65, 26},  {45, 15},  {36, 41},  {18, 40}};
constexpr Point kAustralia[] = {{112, -12}, {136, -10}, {154, -25}, {145, -40}, {115, -34}};
constexpr Point kGreenland[] = {{-54, 60}, {-23, 70}, {-37, 84}, {-62, 78}};
constexpr Point kMadagascar[] = {{45, -13}, {51, -17}, {47, -27}, {44, -23}};

// Each outline closes itself, its last point joining the first. None crosses the 180 degree
// meridian, which the plain longitude comparison in inside relies on.
constexpr std::span<const Point> kOutlines[] = {kNorthAmerica, kSouthAmerica, kAfrica,    kEurasia,
                                                kAustralia,    kGreenland,    kMadagascar};

// Even-odd rule: count the edges a ray from the point towards lower
// longitudes crosses.
bool inside(std::span<const Point> poly, double lon, double lat) {
  bool in = false;
  for (size_t j = 0; j < poly.size(); ++j) {
    const Point& pj = poly[j];
    const Point& pk = poly[j == 0 ? poly.size() - 1 : j - 1];
    const double a = pj.lat;
    const double b = pk.lat;
    // An edge counts when it crosses latitude lat at a longitude above lon. The first test skips
    // level edges, so b - a is never zero, and counts a corner lying exactly on lat once. For
    // (130, -25) in Australia the crossings are near 113.8 and at 154; only the second is above
    // 130, so the point is inside.
    if ((a > lat) != (b > lat) && lon < pj.lon + (lat - a) * (pk.lon - pj.lon) / (b - a)) in = !in;
  }
  return in;
}

}  // namespace

std::vector<std::string> searchScene(int width, int height, double t) {
  // Written as a negation so that NaN becomes 0 too.
  if (!(t > 0)) t = 0;
  width = std::max(width, 60);
  const int R = std::max(9, height);
  // Character cells are about twice as tall as wide, so a round globe needs about two columns per
  // row: 9 rows give 21 columns.
  const int D = std::min(width, 2 * R + 3);
  const std::string indent(static_cast<size_t>((width - D) / 2), ' ');
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(R) + 1);
  for (int row = 0; row < R; ++row) lines.push_back(indent + searchGlobeRow(row, D, R, t));
  lines.push_back(c(dim, padR(center(tx("WORLD SEARCH", "世界を探索中"), width), width)));
  return lines;
}

std::string searchGlobeRow(int row, int D, int R, double t) {
  using std::numbers::pi;
  const bool ascii = glyphs().ascii;
  // The remainder is taken before the cast, so a large t cannot overflow the int. With D = 21 and
  // t = 4, column 28 wraps to 7; -1 matches no column.
  const int beam =
      D > 0 && std::isfinite(t) ? static_cast<int>(std::fmod(std::floor(7 * std::max(t, 0.0)), D)) : -1;
  const double hx = (D - 1) / 2.0;
  const double hy = (R - 1) / 2.0;
  const double y = hy > 0 ? (row - hy) / hy : 0;
  std::string out;
  for (int i = 0; i < D; ++i) {
    const double x = hx > 0 ? (i - hx) / hx : 0;
    const double q = x * x + y * y;
    if (q > 1) {
      // Cells outside the disc still take a column, which keeps the row D wide.
      out += c(dim, " ");
      continue;
    }
    // atan2 gives the angle from the meridian facing the viewer, and the t term turns the globe
    // once in about 39 seconds. Adding 3 pi keeps the fmod argument positive, so the result lies
    // between -pi and pi, as the outlines expect.
    const double lambda =
        std::fmod(0.15 + 0.16 * t + std::atan2(x, std::sqrt(std::max(0.0, 1 - q))) + 3 * pi, 2 * pi) - pi;
    const double phi = std::asin(-y);
    const bool land = searchLand(lambda * 180 / pi, phi * 180 / pi);
    if (i == beam) {
      out += c(bold, land ? (ascii ? "@" : "█") : "|");
      continue;
    }
    std::string_view glyph;
    if (q > 0.84) {
      glyph = ascii ? "." : "·";
    } else if (land) {
      // Grid lines fall every 30 degrees, where the sine of six times the angle is zero.
      glyph = ascii ? "#" : "▒";
    } else if (std::abs(std::sin(6 * lambda)) < 0.15 || std::abs(std::sin(6 * phi)) < 0.14) {
      glyph = ".";
    } else {
      glyph = " ";
    }
    out += c(dim, glyph);
  }
  return out;
}

bool searchLand(double lon, double lat) {
  for (std::span<const Point> poly : kOutlines) {
    if (inside(poly, lon, lat)) return true;
  }
  return false;
}

}  // namespace strelvane::ui

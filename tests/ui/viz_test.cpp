// The workload pictures and readouts: their shapes at the ends of the
// progress range, their styling piece by piece, the per-package split, and
// that the same inputs draw the same text in any process.
#include "ui/viz.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "base/text.h"
#include "display_guard.h"
#include "screen_text.h"
#include "ui/color.h"
#include "ui/hop_order.h"
#include "ui/layout.h"
#include "ui/readout.h"
#include "ui/viz_common.h"

namespace strelvane::ui {
namespace {

using namespace testing;

vizInputs area(std::string kind, int width, int height, double frac, int threads = 1, uint64_t chunks = 0) {
  return vizInputs{.kind = std::move(kind),
                   .threads = threads,
                   .frac = frac,
                   .chunks = chunks,
                   .t = 0,
                   .rate = 0,
                   .socket = 0,
                   .width = width,
                   .height = height};
}

std::vector<std::string> repeated(const std::string& line, int n) {
  return std::vector<std::string>(static_cast<size_t>(n), line);
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Mix, IsTheSplitMix64Output) {
  // The first two outputs of SplitMix64 seeded with 0.
  EXPECT_EQ(mix(0), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(mix(0x9E3779B97F4A7C15ULL), 0x6E789E6AA1B965F4ULL);
}

TEST(Viz, Bar) {
  DisplayGuard display(false, "en", false);
  const struct {
    int width;
    double frac;
    const char* want;
  } cases[] = {
      {8, 0, "░·······"},     // the partial cell is at least the lightest shade
      {8, 0.5, "████░···"},   // an exact fill still shows the lightest shade next
      {8, 0.55, "████▒···"},  // 0.4 of a cell
      {8, 0.6, "████▓···"},   // 0.8 of a cell
      {8, 1, "████████"},
  };
  for (const auto& tc : cases) EXPECT_EQ(bar(tc.width, tc.frac), tc.want) << tc.frac;
}

// The pictures as plain text at the ends of the progress range and at the
// smallest sizes.
TEST(Viz, EdgeCasesAsText) {
  DisplayGuard display(false, "en", false);
  const std::string dots8 = "········";
  const struct {
    const char* name;
    vizInputs in;
    std::vector<std::string> want;
  } cases[] = {
      // frac 0 with 4 threads: the front of four tiles starts partly filled.
      {"tiles frac 0", area("prime", 8, 3, 0, 4), {"▓▓ ▒▒ ░░", "·  ·  · ", "·  ·  · "}},
      {"tiles frac 1", area("prime", 8, 3, 1, 4), repeated("██ ██ ██", 3)},
      {"tiles height 1", area("prime", 8, 1, 1, 4), {"██ ██ ██"}},
      {"hops frac 0", area("memlat", 8, 2, 0), repeated(dots8, 2)},
      {"hops frac 1", area("memlat", 8, 2, 1), repeated("░░░░░░░░", 2)},
      // Input area (3 * 17 - 6) / 5 = 9 columns, output 20 - 3 - 9 - 2 = 6.
      {"press frac 1", area("compress", 20, 3, 1, 2), joined(repeated(sp(9) + " ▶┃◀ ██████", 2), {""})},
      {"sweep frac 1", area("membw", 8, 3, 1, 4), joined(repeated("▒▒▒▒▒▒▒▒", 2), {"████████"})},
      {"sweep height 1", area("membw", 8, 1, 0.5, 4), {"████░···"}},
      {"log with no requests yet", area("web", 8, 3, 0), {"…", "…", "░·······"}},
      {"log height 1", area("web", 8, 1, 1, 1, 5), {"████████"}},
      {"scatter with no chunks", area("bigmem", 8, 3, 0.5), {dots8, dots8, "████░···"}},
      {"scatter height 1", area("bigmem", 8, 1, 0, 1, 9), {"░·······"}},
      {"chain not started", area("hash", 13, 2, 0), {"{*}", "[····] [····]"}},
      {"unknown kind", area("fold", 8, 2, 1), {"████████", ""}},
      {"width below 8", area("fold", 3, 1, 0), {"░·······"}},
      {"height below 1", area("membw", 8, 0, 1), {"████████"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    expectScreen(viz(tc.in), tc.want);
  }
}

TEST(Viz, PressRowsAtTheStart) {
  DisplayGuard display(false, "en", false);
  // frac 0: a full input area of noise, an empty output area; one row per
  // thread up to the height.
  const std::vector<std::string> rows = viz(area("compress", 20, 3, 0, 8));
  ASSERT_EQ(rows.size(), 3u);
  const std::string press = " ▶┃◀ ······";
  for (const std::string& row : rows) {
    ASSERT_TRUE(row.ends_with(press)) << row;
    EXPECT_EQ(vis(row), 20);
    const std::string_view input = std::string_view(row).substr(0, row.size() - press.size());
    for (size_t pos = 0; pos < input.size();) {
      const size_t start = pos;
      DecodeUtf8(input, pos);
      const std::string_view g = input.substr(start, pos - start);
      EXPECT_TRUE(g == "░" || g == "▒" || g == "·" || g == " ") << row;
    }
  }
  // The noise scrolls with time.
  vizInputs later = area("compress", 20, 1, 0);
  later.t = 1;
  EXPECT_NE(viz(later)[0], rows[0]);
}

TEST(Viz, ChainLinksFinishedBlocks) {
  DisplayGuard display(false, "en", false);
  const std::vector<std::string> rows = viz(area("hash", 20, 2, 0.5));
  // Three blocks a row, three of six done: the fourth is being hashed.
  EXPECT_TRUE(std::regex_match(rows[0], std::regex("^\\[cdaf\\]─\\[[0-9a-f]{4}\\]─\\[[0-9a-f]{4}\\]$")))
      << rows[0];
  EXPECT_TRUE(std::regex_match(rows[1], std::regex("^\\[[0-9a-f]{4}\\] \\[····\\] \\[····\\]$"))) << rows[1];
}

TEST(Viz, WalkHeadAndTrail) {
  DisplayGuard display(false, "en", false);
  // 10 of 16 cells visited: the head, two fading cells, seven plain visited.
  const std::vector<std::string> rows = viz(area("memlat", 8, 2, 10.0 / 16));
  std::map<std::string, int> counts;
  for (const std::string& row : rows) {
    for (size_t pos = 0; pos < row.size();) {
      const size_t start = pos;
      DecodeUtf8(row, pos);
      counts[row.substr(start, pos - start)]++;
    }
  }
  EXPECT_EQ(counts, (std::map<std::string, int>{{"◆", 1}, {"▒", 1}, {"░", 8}, {"·", 6}}));
  const std::vector<uint32_t>& order = hopOrder(16);
  const std::set<uint32_t> steps(order.begin(), order.end());
  EXPECT_EQ(steps.size(), 16u);
  EXPECT_EQ(*steps.rbegin(), 15u);
}

TEST(Viz, RequestLog) {
  DisplayGuard display(false, "en", false);
  vizInputs in = area("web", 60, 4, 0.5, 1, 1);
  const std::vector<std::string> rows = viz(in);
  ASSERT_EQ(rows.size(), 4u);
  const std::regex line(
      "^(200|304|404) GET /api/v[123]/(items|users|orders|carts|posts|search|feed|tags|"
      "photos|news)/[0-9]{1,5}  [0-6]\\.[0-9]KB$");
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::regex_match(rows[i], line)) << rows[i];
  // One request more scrolls the log up by a line.
  in.chunks = 2;
  EXPECT_NE(viz(in)[2], rows[2]);
  // Long lines are cut to the width.
  EXPECT_EQ(vis(viz(area("web", 12, 2, 0.5, 1, 1))[0]), 12);
}

TEST(Viz, StylingPieceByPiece) {
  DisplayGuard display(true, "en", false);
  const std::string B = std::string(bold), D = std::string(dim), R = std::string(reset);
  // Tiles: a shaded tile is bold, an empty one dim with its space, joined
  // by plain spaces.
  EXPECT_EQ(viz(area("prime", 8, 3, 0, 4))[0], c(bold, "▓▓") + " " + c(bold, "▒▒") + " " + c(bold, "░░"));
  EXPECT_EQ(viz(area("prime", 8, 3, 0, 4))[1], c(dim, "· ") + " " + c(dim, "· ") + " " + c(dim, "· "));
  // Walk: every unvisited cell wrapped alone.
  EXPECT_EQ(viz(area("memlat", 8, 1, 0))[0], times(c(dim, "·"), 8));
  // Log: only the newest line bold while the event runs; all dim at the end.
  const std::vector<std::string> running = viz(area("web", 60, 3, 0.5, 1, 1));
  EXPECT_TRUE(running[0].starts_with(D)) << running[0];
  EXPECT_TRUE(running[1].starts_with(B)) << running[1];
  const std::vector<std::string> done = viz(area("web", 60, 3, 1, 1, 1));
  EXPECT_TRUE(done[1].starts_with(D)) << done[1];
  EXPECT_EQ(viz(area("web", 60, 2, 0))[0], c(dim, "…"));
  // Scatter: lit cells bold, dark ones dim, each alone.
  vizInputs field = area("bigmem", 24, 2, 0.5, 1, 3);
  const std::string row = viz(field)[0];
  EXPECT_NE(row.find(c(bold, "█")), std::string::npos) << row;
  EXPECT_EQ(row.find("··"), std::string::npos) << row;
  // Bar: full cells bold, the partial cell plain, empty cells dim.
  EXPECT_EQ(bar(8, 0.55), c(bold, "████") + "▒" + c(dim, "···"));
}

// A styled piece with no cells still writes its attribute and the reset, as
// the load bar of the meters does, so that a piece's escapes never depend on
// how full it is.
TEST(Viz, EmptyStyledPiecesKeepTheirAttribute) {
  DisplayGuard display(true, "en", false);
  vizInputs sweepNearTheEnd = area("membw", 8, 2, 0.5);
  sweepNearTheEnd.socket = 4;  // mix(4) % 1000 = 978: the row's head in the last cell
  // The press row at frac 0 starts with noise; only its end is compared.
  const std::string pressAtStart = viz(area("compress", 20, 1, 0))[0];
  const struct {
    const char* name;
    std::string got, want;
  } cases[] = {
      {"bar empty: no full cells", bar(8, 0), c(bold, "") + "░" + c(dim, "·······")},
      {"bar with no empty cell after the partial one", bar(8, 0.9), c(bold, "███████") + "░" + c(dim, "")},
      {"bar full: no partial cell, no empty piece", bar(8, 1), c(bold, "████████")},
      {"sweep head in the last cell", viz(sweepNearTheEnd)[0], times("▒", 7) + c(bold, "█") + c(dim, "")},
      // Input area (3 * 17 - 6) / 5 = 9 columns, output 20 - 3 - 9 - 2 = 6.
      {"press output full", viz(area("compress", 20, 1, 1))[0],
       sp(9) + " " + c(bold, "▶┃◀") + " " + c(bold, "██████") + c(dim, "")},
      {"press output empty", pressAtStart.substr(pressAtStart.find(c(bold, "▶┃◀"))),
       c(bold, "▶┃◀") + " " + c(bold, "") + c(dim, "······")},
  };
  for (const auto& tc : cases) EXPECT_EQ(tc.got, tc.want) << tc.name;
}

TEST(Viz, ScatterFadesOverFourFrames) {
  DisplayGuard display(false, "en", false);
  // 96 cells, 8 lit per frame; at t = 0.3 s four frames are on screen.
  vizInputs in = area("bigmem", 48, 3, 0.5, 1, 1);
  in.t = 0.3;
  std::set<std::string> seen;
  const std::vector<std::string> rows = viz(in);
  for (size_t i = 0; i < 2; ++i) {
    for (const char* g : {"█", "▓", "▒", "░"}) {
      if (rows[i].find(g) != std::string::npos) seen.insert(g);
    }
  }
  EXPECT_EQ(seen.size(), 4u);
  // At the end of the event the field goes dark.
  in.frac = 1;
  const std::vector<std::string> done = viz(in);
  EXPECT_EQ(done[0], times("·", 48));
  EXPECT_EQ(done[1], times("·", 48));
}

TEST(Viz, AsciiGlyphs) {
  DisplayGuard display(false, "en", true);
  expectScreen(viz(area("prime", 8, 3, 0, 4)), {"## ++ ::", ".  .  . ", ".  .  . "});
  EXPECT_EQ(viz(area("compress", 20, 1, 1))[0], "          >|< @@@@@@");  // 9 + 1 spaces
  EXPECT_EQ(viz(area("web", 8, 2, 0))[0], "...");
}

TEST(VizSockets, SplitsAllCoreEventsByPackage) {
  DisplayGuard display(false, "en", false);
  proto::Hello two;
  two.Sockets = 2;
  // (40 - 6 + 3) / 2 = 18 columns a package, 4 threads each.
  const std::string half = "██ ██ ██ ██ ██ ██ ";
  expectScreen(vizSockets(two, "multi", area("prime", 40, 3, 1, 8)),
               {"CPU 1" + sp(13) + "   " + "CPU 2" + sp(13), half + " │ " + half, half + " │ " + half});
  // A one-core event, too narrow a share, or too low an area: one picture.
  const std::string whole = times("██ ", 12) + "██";
  EXPECT_EQ(vizSockets(two, "single", area("prime", 40, 3, 1, 8))[0], whole);
  EXPECT_EQ(vizSockets(two, "multi", area("prime", 26, 3, 1, 8))[0], "██ ██ ██ ██ ██ ██ ██ ██ ██");
  EXPECT_EQ(vizSockets(two, "multi", area("prime", 40, 2, 1, 8))[0], whole);
  proto::Hello one;
  one.Sockets = 1;
  EXPECT_EQ(vizSockets(one, "multi", area("prime", 40, 3, 1, 8))[0], whole);
  // At most four packages; each gets its share of the threads.
  proto::Hello eight;
  eight.Sockets = 8;
  const std::vector<std::string> four = vizSockets(eight, "multi", area("prime", 63, 3, 0, 8));
  ASSERT_EQ(four.size(), 3u);
  // (63 - 12 + 3) / 4 = 13 columns a package.
  EXPECT_EQ(four[0], "CPU 1" + sp(8) + "   CPU 2" + sp(8) + "   CPU 3" + sp(8) + "   CPU 4" + sp(8));
  // Two threads a package: a front of two tiles, the first half filled.
  EXPECT_EQ(four[1], times("▒▒ ·  ·  ·    │ ", 3) + "▒▒ ·  ·  ·   ");
}

TEST(Readout, UnitsOfEachKind) {
  DisplayGuard display(false, "en", false);
  const struct {
    const char* kind;
    uint64_t chunks;
    double rate;
    const char* want;
  } cases[] = {
      {"web", 10, 2.5, "2.4k requests  600 req/s"},
      {"hash", 3, 0.5, "24.0 MiB hashed  4.0 MiB/s"},
      {"membw", 128, 12.5, "1.0 GiB read  100.0 MiB/s"},
      {"prime", 2, 9, "16.8M numbers sieved"},
      {"bigmem", 100, 10, "3.3M random reads  327.7k/s"},
      {"memlat", 1000, 305.17578125, "32.8M hops  100.0 ns/hop"},
      {"memlat", 1000, 0, "32.8M hops"},
      {"compress", 4, 1, "1.0 MiB in  256.0 KiB/s"},
      {"fold", 4, 1, ""},
  };
  for (const auto& tc : cases) EXPECT_EQ(readout(tc.kind, tc.chunks, tc.rate), tc.want) << tc.kind;
  DisplayGuard ja(false, "ja", false);
  EXPECT_EQ(readout("memlat", 1000, 305.17578125), "32.8M 歩  1歩 100.0 ns");
  EXPECT_EQ(readout("web", 10, 2.5), "2.4k 件さばいた  600 件/s");
}

TEST(Readout, RateAloneInEachUnit) {
  DisplayGuard display(false, "en", false);
  const struct {
    const char* kind;
    double rate;
    const char* want;
  } cases[] = {
      {"web", 2.5, "600 req/s"},
      {"hash", 0.5, "4.0 MiB/s"},
      {"membw", 128, "1.0 GiB/s"},
      {"compress", 1, "256.0 KiB/s"},
      {"prime", 9, "75.5M numbers/s"},
      {"bigmem", 10, "327.7k reads/s"},
      {"memlat", 305.17578125, "100.0 ns/hop"},
      {"memlat", 0, ""},  // no time per hop without hops
      {"fold", 1, ""},
  };
  for (const auto& tc : cases) EXPECT_EQ(rateReadout(tc.kind, tc.rate), tc.want) << tc.kind << " " << tc.rate;
}

// The pictures of one set of inputs per kind, as one text.
std::string everyPicture() {
  std::string text;
  for (const char* kind : {"prime", "compress", "memlat", "hash", "membw", "web", "bigmem"}) {
    vizInputs in = area(kind, 37, 7, 0.43, 6, 123457);
    in.t = 3.7;
    in.rate = 4321.5;
    in.socket = 2;
    for (const std::string& line : viz(in)) text += line + "\n";
  }
  return text;
}

// Run by the test below in a second process: prints the pictures.
TEST(VizProcess, Print) {
  if (std::getenv("STRELVANE_VIZ_PRINT") == nullptr) GTEST_SKIP() << "only as a child process";
  DisplayGuard display(true, "en", false);
  std::printf("<<<%s>>>\n", everyPicture().c_str());
}

TEST(VizProcess, SameInputsSameTextInAnotherProcess) {
  DisplayGuard display(true, "en", false);
  const std::string here = everyPicture();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  FILE* child = popen(
      ("STRELVANE_VIZ_PRINT=1 '" + self + "' --gtest_filter=VizProcess.Print 2>/dev/null").c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;) output.append(buffer, n);
  ASSERT_EQ(pclose(child), 0);
  const size_t begin = output.find("<<<");
  const size_t end = output.rfind(">>>");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(output.substr(begin + 3, end - begin - 3), here);
}

}  // namespace
}  // namespace strelvane::ui

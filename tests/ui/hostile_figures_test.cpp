// A server that sends figures no match can have (1e308 rates and margins,
// the largest integers, infinities, values that are not numbers): every
// screen keeps its layout, as text within the terminal and frames intact.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "display_guard.h"
#include "match_fixture.h"
#include "screen_text.h"
#include "ui/layout.h"
#include "ui/side_panel.h"

namespace strelvane::ui {
namespace {

using namespace testing;

constexpr double kHuge = 1e308;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The sample match with every number the announcement carries at its largest.
proto::Match hostileMatch() {
  proto::Match m = sampleMatch();
  m.ID = INT64_MAX;
  for (proto::Hello& p : m.Players) {
    p.NumCPU = INT32_MAX;
    p.Sockets = INT32_MAX;
    p.Threads = INT32_MAX;
  }
  m.Ranks = std::array<std::optional<proto::Rank>, 2>{
      proto::Rank{.Tier = "gold", .League = "light", .Score = kHuge, .RP = INT64_MIN, .Ranked = INT64_MAX},
      proto::Rank{.Tier = "diamond", .League = "", .Score = kNaN, .RP = INT64_MAX, .Ranked = -1}};
  return m;
}

proto::EventScore hostileScore(const std::string& event, int winner) {
  proto::EventScore s = scoreOf(event, kHuge, kInf, winner, kHuge);
  return s;
}

class HostileFigures : public ::testing::TestWithParam<std::tuple<int, const char*>> {
 protected:
  Time now = kT0;
  std::unique_ptr<UI> u = uiAt(&now);

  HostileFigures() {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  int width() const { return std::get<0>(GetParam()); }

  // Event 1 scored, event 2 live 5 s in with both lanes reporting the
  // largest counts in a nanosecond and readings of 1e308.
  void racing() {
    u->setSize(width(), 40);
    u->handle(matchMsg(hostileMatch()));
    now = kT0 + 5s;
    u->handle(startMsg("prime-multi"));
    u->handle(scoreMsg(hostileScore("prime-multi", 0)));
    u->handle(startMsg("memlat-single"));
    const proto::Tele huge{.CPU = kHuge, .MHz = kHuge, .TempC = kHuge};
    const proto::Tele odd{.CPU = kNaN, .MHz = -kHuge, .TempC = kInf};
    for (int run = 0; run < 2; ++run) {
      u->handle(progressMsg(true, "memlat-single", run, UINT64_MAX, 1ns, huge));
      u->handle(progressMsg(false, "memlat-single", run, UINT64_MAX, 1ns, odd));
    }
    now += 5s;
  }

  // Every event scored at 1e308 and the verdict by margin (its longest
  // words) with the largest points and sums.
  void finished() {
    racing();
    proto::Verdict v;
    for (const proto::Event& ev : sampleMatch().Events) v.Events.push_back(hostileScore(ev.Name, 1));
    v.Points = {INT32_MAX, INT32_MIN};
    v.Margins = {kHuge, kNaN};
    v.Winner = 1;
    v.By = "margin";
    u->handle(verdictMsg(v));
    now += 1s;
  }
};

TEST_P(HostileFigures, EveryLeadInAndRaceLineFitsTheTerminal) {
  DisplayGuard display(false, std::get<1>(GetParam()), false);
  u->setSize(width(), 40);
  u->handle(matchMsg(hostileMatch()));
  for (const std::string& line : u->lines()) EXPECT_LE(vis(line), width() - 1) << line;
  racing();
  const std::vector<std::string> lines = u->lines();
  ASSERT_EQ(lines.size(), 40u);
  for (const std::string& line : lines) EXPECT_LE(vis(line), width() - 1) << line;
}

TEST_P(HostileFigures, TheSidePanelKeepsItsWidth) {
  DisplayGuard display(false, std::get<1>(GetParam()), false);
  racing();
  std::vector<std::string> panel;
  {
    MutexLock lock(u->mu);
    panel = sidePanel(*u, 34);
  }
  for (const std::string& line : panel) EXPECT_LE(vis(line), 34) << line;
  const std::string scored = plain(panel[11]);
  EXPECT_NE(scored.find(">9,999"), std::string::npos) << scored;
  EXPECT_NE(scored.find(">999%"), std::string::npos) << scored;
}

TEST_P(HostileFigures, TheResultBoxKeepsItsFrame) {
  DisplayGuard display(false, std::get<1>(GetParam()), false);
  finished();
  const std::vector<std::string> box = split(u->result());
  ASSERT_GT(box.size(), 10u);
  // One width for every line, the frame's corners and sides in place.
  const int boxWidth = vis(box.front());
  EXPECT_LE(boxWidth, width());
  EXPECT_TRUE(box.front().starts_with(" ┌") && box.front().ends_with("┐")) << box.front();
  EXPECT_TRUE(box.back().starts_with(" └") && box.back().ends_with("┘")) << box.back();
  for (size_t i = 1; i + 1 < box.size(); ++i) {
    EXPECT_EQ(vis(box[i]), boxWidth) << box[i];
    EXPECT_TRUE((box[i].starts_with(" │ ") && box[i].ends_with(" │")) ||
                (box[i].starts_with(" ├") && box[i].ends_with("┤")))
        << box[i];
  }
  // The race screen after the verdict fits as well.
  for (const std::string& line : u->lines()) EXPECT_LE(vis(line), width() - 1) << line;
}

// The smallest layout, the smallest with the side panel, a wide one; in both
// languages.
INSTANTIATE_TEST_SUITE_P(Sizes, HostileFigures,
                         ::testing::Combine(::testing::Values(kMinWidth, 101, 160),
                                            ::testing::Values("en", "ja")));

}  // namespace
}  // namespace strelvane::ui

// A past match from the site shown as the client shows it, and the rank line
// after a match (the site on loopback, or none).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "app/play.h"
#include "support/fake_site.h"
#include "site/site.h"
#include "ui/display.h"

namespace strelvane::app {
namespace {

TEST(MatchResult, APastMatchIsShownFromThePlayersSide) {
  ui::Display() = ui::DisplayState{.color = false, .lang = "", .ascii = false};
  const std::string record =
      R"({"id":12,"started_at":"2026-02-03T04:05:06Z","duration_ns":10000000000,"runs":2,)"
      R"("players":[{"hello":{"name":"ann","cpu":"X"}},{"hello":{"name":"me","machine":"box"}}],)"
      R"("verdict":{"events":[{"event":"hash-single","rate":[10,20],"errors":["",""],)"
      R"("winner":1,"margin_percent":100}],"points":[0,1],"winner":1,"by":"points"}})";
  session s;
  s.cfg.Name = "me";
  s.cfg.Machine = "box";
  support::FakeSite fake(support::EveryRequest(200, record));
  s.server = fake.server();
  const std::string box = matchResult(s, 12);
  EXPECT_EQ(fake.requests().at(0), "GET /api/match/12 HTTP/1.1");
  EXPECT_THAT(box, ::testing::HasSubstr("MATCH  #00012"));
  EXPECT_THAT(box, ::testing::MatchesRegex("(.|\n)*A  WIN  me @box(.|\n)*B       ann(.|\n)*"));
  EXPECT_THAT(box, ::testing::HasSubstr("result page  " + site::siteURL(s.server) + "match/12"));

  // The same record for a player who is not its second player: side 0.
  s.cfg.Machine = "";
  support::FakeSite again(support::EveryRequest(200, record));
  s.server = again.server();
  EXPECT_THAT(matchResult(s, 12), ::testing::MatchesRegex("(.|\n)*A       ann(.|\n)*B  WIN  me(.|\n)*"));

  s.server = "ws://127.0.0.1:1/agent";
  EXPECT_EQ(matchResult(s, 7),
            " could not load match #7 (it may be from an older version, or the server is unreachable)");
  ui::Display() = ui::DisplayState{};
}

TEST(MatchResult, RankLineAfterAMatch) {
  ui::Display() = ui::DisplayState{.color = false, .lang = "", .ascii = false};
  const auto withMatch = [](bool ranked) {
    auto u = ui::newUI();
    proto::Msg m;
    m.Type = "match";
    m.Match.emplace();
    m.Match->Ranked = ranked;
    u->handle(proto::AgentEvent{m, false});
    return u;
  };
  session s;
  s.server = "ws://127.0.0.1:1/agent";
  const proto::Rank before{"gold", "light", 0, 1000, 5};
  EXPECT_EQ(rankChange(s, *withMatch(false), before), " not a ranked match: RP unchanged");
  EXPECT_EQ(rankChange(s, *withMatch(true), before), " ranked match");  // the site does not answer

  support::FakeSite site(support::EveryRequest(200, R"({"tier":"gold","rp":988})"));
  s.server = site.server();
  EXPECT_EQ(rankChange(s, *withMatch(true), before), "  RANKED   GOLD  1000 \u2192 988 RP (-12)");
  EXPECT_THAT(site.requests().at(0), ::testing::StartsWith("GET /api/rank?cpu="));
  support::FakeSite same(support::EveryRequest(200, R"({"tier":"gold","rp":1000})"));
  s.server = same.server();
  EXPECT_THAT(rankChange(s, *withMatch(true), before), ::testing::EndsWith("1000 RP (+0)"));
  // Points no rank has: held to the line's six digits, and the change taken
  // between what is shown (the true difference would overflow).
  support::FakeSite extreme(support::EveryRequest(200, R"({"tier":"gold","rp":9223372036854775807})"));
  s.server = extreme.server();
  const proto::Rank lowest{"gold", "", 0, INT64_MIN, 0};
  EXPECT_EQ(rankChange(s, *withMatch(true), lowest), "  RANKED   GOLD  0 \u2192 >99999 RP (+999999)");
  s.server = "ws://127.0.0.1:1/agent";
  EXPECT_EQ(rankChange(s, *withMatch(true), std::nullopt), " ranked match");

  ui::Display().color = true;
  EXPECT_EQ(rankChange(s, *withMatch(false), before), "\x1b[2m not a ranked match: RP unchanged\x1b[0m");
  ui::Display() = ui::DisplayState{};
}

}  // namespace
}  // namespace strelvane::app

// The site client: its address from the match server's URL, the rank query,
// and what counts as an answer (a real HTTP exchange on loopback).
#include "site/site.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_site.h"
#include "site/instance.h"
#include "sys/sysinfo.h"

namespace strelvane::site {
namespace {


// Only the scheme and the path change: ws becomes http, wss becomes https, an http scheme stays,
// and the path becomes a single slash. User, password, port and query are kept, so "/a/b?x=1" ends
// up as "/?x=1". Text that is no URL, and empty text, give an empty string.
TEST(Site, AddressFromTheServerURL) {
  struct Case {
    std::string server, site;
  } cases[] = {
      {"ws://localhost:8470/agent", "http://localhost:8470/"},
      {"wss://play.example.net/agent", "https://play.example.net/"},
      {"wss://u:p@h:1/a/b?x=1", "https://u:p@h:1/?x=1"},
      {"http://h/agent", "http://h/"},
      {"not a url", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(siteURL(c.server), c.site) << c.server;
}

// The keys must come in the order cpu, machine, name, num_cpu. In the values a space turns into
// "+", "/" into "%2F" and "&" into "%26", so a name cannot start a parameter of its own. The CPU's
// model differs between machines, so only the two ends of the path are compared.
TEST(Site, RankQueryKeysSortedAndFormEncoded) {
  const std::string path = rankPath("Ann B&C", "my pc/2");
  const std::string cpu = sys::CPUModel();
  EXPECT_THAT(path, ::testing::StartsWith("api/rank?cpu="));
  EXPECT_THAT(path, ::testing::EndsWith("&machine=my+pc%2F2&name=Ann+B%26C&num_cpu=" +
                                        std::to_string(sys::LogicalCPUs())));
  // An empty machine keeps its key with an empty value; the parameter is not dropped.
  EXPECT_THAT(rankPath("Ann B&C", ""), ::testing::HasSubstr("&machine=&name="));
}

TEST(Site, WhatCountsAsAnAnswer) {
  // The field "x" is unknown to the rank and must be passed over without failing the read.
  const std::string rank =
      R"({"tier":"gold","league":"light","score":1.5,"rp":1234,"ranked_matches":9,"x":1})";
  // The 404 case carries a rank that would parse, so its status alone refuses it. The body over 1
  // MiB is valid JSON of 1,048,576 letters plus 11 characters around them, so only its length can
  // refuse it.
  struct Case {
    const char* name;
    std::vector<support::FakeSite::Route> routes;
    bool answered;
  } cases[] = {
      {"200 with a rank", support::EveryRequest(200, rank), true},
      {"404 with a rank", support::EveryRequest(404, rank), false},
      {"500", support::EveryRequest(500, "{}"), false},
      {"a body that does not parse", support::EveryRequest(200, "{\"tier\":"), false},
      {"a field of the wrong type", support::EveryRequest(200, R"({"rp":"many"})"), false},
      {"a body over 1 MiB", support::EveryRequest(200, "{\"tier\":\"" + std::string(1 << 20, 'a') + "\"}"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a site of its own, so the first request kept there is this case's.
    support::FakeSite site(c.routes);
    proto::Rank r;
    EXPECT_EQ(getJSON(site.server(), "api/rank?a=1", r), c.answered);
    // The request is checked for refused answers too: the site notes the request line before it
    // sends its response, so the line is there once getJSON returns.
    EXPECT_EQ(site.requests().at(0), "GET /api/rank?a=1 HTTP/1.1");
    if (c.answered) {
      EXPECT_EQ(r, (proto::Rank{"gold", "light", 1.5, 1234, 9}));
    }
  }
  // The rank's texts are cleaned of control characters as they are read.
  support::FakeSite escapes(support::EveryRequest(200, R"({"tier":"gold\u001b]0;x\u0007","league":"\u001b[31mlight"})"));
  proto::Rank r;
  ASSERT_TRUE(getJSON(escapes.server(), "api/rank", r));
  // Just the control characters go (ESC and BEL here); the printable rest of the escape sequence
  // stays as plain text.
  EXPECT_EQ(r.Tier, "gold]0;x");
  EXPECT_EQ(r.League, "[31mlight");
  // A connection that fails and a server URL without a site address both end as false, the same as
  // a bad answer.
  EXPECT_FALSE(getJSON("ws://127.0.0.1:1/agent", "api/rank", r));
  EXPECT_FALSE(getJSON("not a url", "api/rank", r));
}

// Leaving implies the home parameter, since the site has to know which instance goes: the last two
// cases expect the same path although home differs. With neither flag set, no ID is sent.
TEST(Site, OnlineCountAndPresence) {
  struct Case {
    bool home, leave;
    std::string path;
  } cases[] = {
      {false, false, "/api/online"},
      {true, false, "/api/online?home=" + instanceID().value()},
      {true, true, "/api/online?home=" + instanceID().value() + "&leave=1"},
      {false, true, "/api/online?home=" + instanceID().value() + "&leave=1"},
  };
  for (const Case& c : cases) {
    // The array under "x" is an unknown field and must not spoil the count.
    support::FakeSite site(support::EveryRequest(200, R"({"online":12,"x":[1]})"));
    const auto count = fetchOnline(site.server(), c.home, c.leave);
    EXPECT_EQ(site.requests().at(0), "GET " + c.path + " HTTP/1.1");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->Online, 12);
  }
  // The paths above also rely on the ID staying the same from call to call, as they are built
  // before the requests are made.
  EXPECT_EQ(instanceID().value().size(), 32u);
  EXPECT_FALSE(fetchOnline("not a url", true, false));
}

// The two entries differ in their ghost, null in the first and an object in the second, and the
// second has an unknown field as well. The order of the site's list is kept.
TEST(Site, RecentMatches) {
  support::FakeSite site(support::EveryRequest(200,
                            R"([{"id":7,"at":"2026-02-03T04:05:06Z","ghost":null,"names":["a","b"],)"
                            R"("points":[5,3],"winner":0},)"
                            R"({"id":6,"at":"2026-02-02T00:00:00Z","ghost":{"player":1},"names":["c","g"],)"
                            R"("points":[1,2],"winner":1,"extra":true}])"));
  const auto list = fetchRecent(site.server());
  EXPECT_EQ(site.requests().at(0), "GET /api/matches HTTP/1.1");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].ID, 7);
  EXPECT_FALSE((*list)[0].Ghost);
  EXPECT_EQ((*list)[0].Names, (std::array<std::string, 2>{"a", "b"}));
  EXPECT_EQ((*list)[0].Points, (std::array<int64_t, 2>{5, 3}));
  EXPECT_EQ((*list)[0].Winner, 0);
  EXPECT_EQ((*list)[1].Ghost->Player, 1);
  EXPECT_EQ((*list)[1].Winner, 1);

  // An empty list is an answer; a failure is none.
  support::FakeSite none(support::EveryRequest(200, "[]"));
  EXPECT_EQ(fetchRecent(none.server()), std::vector<proto::recentMatch>{});
  support::FakeSite broken(support::EveryRequest(500, "[]"));
  // The body would read as an empty list, so it is the status 500 that makes this a failure.
  EXPECT_FALSE(fetchRecent(broken.server()));
  support::FakeSite notAList(support::EveryRequest(200, R"({"id":1})"));
  // Valid JSON with status 200 still fails when its top level is an object, not a list.
  EXPECT_FALSE(fetchRecent(notAList.server()));
}

// The record is flatter than its JSON: a player's name and CPU lie under "hello" there but
// directly in the player here. The second player sends no cpu, and the record must read all the
// same.
TEST(Site, AMatchRecordReadsBack) {
  support::FakeSite site(support::EveryRequest(200, R"({"id":12,"started_at":"2026-02-03T04:05:06Z","duration_ns":10000000000,)"
                                 R"("runs":2,"ghost":null,"ranked":true,)"
                                 R"("players":[{"hello":{"name":"a","cpu":"X"}},{"hello":{"name":"b"}}],)"
                                 R"("verdict":{"events":[],"points":[1,2],"winner":1,"by":"points"}})"));
  proto::matchRecord rec;
  ASSERT_TRUE(getJSON(site.server(), "api/match/12", rec));
  EXPECT_EQ(rec.ID, 12);
  EXPECT_EQ(rec.Runs, 2);
  EXPECT_TRUE(rec.Ranked);
  EXPECT_FALSE(rec.Ghost);
  EXPECT_EQ(rec.Players[0].CPU, "X");
  EXPECT_EQ(rec.Players[1].Name, "b");
  EXPECT_EQ(rec.Verdict.Points, (std::array<int, 2>{1, 2}));
  EXPECT_EQ(site.requests().at(0), "GET /api/match/12 HTTP/1.1");
}

}  // namespace
}  // namespace strelvane::site

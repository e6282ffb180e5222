/*
 * Checks the event list, the lookup from an event's name to its workload, and the helpers that
 * read a score or verdict from one player's side. The catalogue tests compare literal names, order
 * and count, so adding, renaming or reordering an event must be matched here. The verdict tests
 * fill in their records by hand and use nothing from the catalogue.
 */
#include "match/catalogue.h"

#include <gtest/gtest.h>

#include "match/verdict.h"

namespace strelvane::match {
namespace {

TEST(Catalogue, VersionTextNamesEveryEventInOrder) {
  EXPECT_EQ(BenchVersion(),
            "prime-multi=prime/v1,memlat-single=memlat/v2,compress-multi=compress/v1,hash-single=hash/v1,"
            "web-multi=web/v1,prime-single=prime/v1,bigmem-multi=bigmem/v1,membw-multi=membw/v3");
}

TEST(Catalogue, EventsMapToWorkloadsByExactName) {
  auto multi = Workload("prime-multi");
  auto single = Workload("prime-single");
  ASSERT_TRUE(multi.has_value()) << multi.error().text();
  ASSERT_TRUE(single.has_value()) << single.error().text();
  // Both modes of an event must yield an equal workload, not merely one with the same name.
  EXPECT_EQ(*multi, *single);
  EXPECT_EQ((*multi)->Name(), "prime/v1");

  // Near misses: wrong case, no mode suffix, a trailing blank. The error repeats the name as
  // given, blank included.
  for (const char* name : {"Prime-multi", "prime", "prime-multi ", "", "unknown"}) {
    auto got = Workload(name);
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().text(), std::string("知らない種目: ") + name);
  }
}

TEST(Catalogue, EveryEntryHasAModeTheDriverKnows) {
  ASSERT_EQ(Catalogue().size(), 8u);
  for (const Event& e : Catalogue()) EXPECT_TRUE(e.Mode == "single" || e.Mode == "multi") << e.Name;
}

TEST(Verdict, ReadsFromEitherSide) {
  struct Case {
    int winner;
    int you;
    Outcome event;
    Outcome match;
  } cases[] = {
      {0, 0, Outcome::kWon, Outcome::kWon},   {0, 1, Outcome::kLost, Outcome::kLost},
      {1, 1, Outcome::kWon, Outcome::kWon},   {1, 0, Outcome::kLost, Outcome::kLost},
      {-1, 0, Outcome::kNone, Outcome::kNone}, {-1, 1, Outcome::kNone, Outcome::kNone},
      // Only -1 is a draw; other negative winners mean no event winner but a lost match.
      {-2, 0, Outcome::kNone, Outcome::kLost},
  };
  for (const Case& c : cases) {
    EventScore s;
    s.Winner = c.winner;
    Verdict v;
    v.Winner = c.winner;
    EXPECT_EQ(EventOutcome(s, c.you), c.event) << c.winner << " " << c.you;
    EXPECT_EQ(MatchOutcome(v, c.you), c.match) << c.winner << " " << c.you;
  }
}

TEST(Verdict, RejectionAndOwnValueFirst) {
  EventScore s;
  s.Errors = {"", "hash mismatch"};
  // Errors are looked up by player; index 2 lies past both entries and must read as not rejected.
  EXPECT_FALSE(Rejected(s, 0));
  EXPECT_TRUE(Rejected(s, 1));
  EXPECT_FALSE(Rejected(s, 2));
  EXPECT_EQ(OwnFirst(std::array<int, 2>{3, 5}, 0), (std::array<int, 2>{3, 5}));
  EXPECT_EQ(OwnFirst(std::array<int, 2>{3, 5}, 1), (std::array<int, 2>{5, 3}));
}

}  // namespace
}  // namespace strelvane::match

// The site's answers on the wire: the exact text zentrik-server writes (keys
// in order, `ghost` left out when absent, times as RFC 3339), read back into
// the same record by the client, and the answers a reader refuses.
#include "proto/site_form.h"

#include <gtest/gtest.h>

namespace strelvane::proto {
namespace {

using namespace std::chrono;

// Milliseconds convert to the clock's finer tick without loss, so a time that was written and read
// back compares equal.
Time At(int64_t unixMillis) { return system_clock::time_point(milliseconds(unixMillis)); }

// Writes the record, compares the text byte for byte, then parses it and reads it into a fresh T
// that must equal the original. Because `back` starts at its defaults, a key left out of the text
// has to mean the default value: a match without `ghost` comes back with none. A new record type
// needs AppendJson, ReadJson and operator== to be used here.
template <typename T>
void ExpectForm(const T& record, const std::string& want) {
  std::string out;
  AppendJson(out, record);
  EXPECT_EQ(out, want);
  auto doc = ParseJson(out, 1 << 20);
  ASSERT_TRUE(doc) << doc.error().text();
  T back{};
  const Error e = ReadJson(*doc, back);
  ASSERT_FALSE(e) << e.text();
  EXPECT_EQ(back, record);
}

TEST(SiteForm, EachAnswerWrittenAsTheSiteServesItAndReadBack) {
  ExpectForm(online{12}, R"({"online":12})");

  // 2026-02-03T04:05:06.5Z
  recentMatch ghostMatch{7, At(1770091506500), "casual", false, {"ann", "g"}, {5, 3}, 0, recentGhost{1}};
  ExpectForm(ghostMatch, R"({"id":7,"at":"2026-02-03T04:05:06.5Z","mode":"casual","ranked":false,)"
                         R"("names":["ann","g"],"points":[5,3],"winner":0,"ghost":{"player":1}})");
  // A draw has -1 as its winner, which is no index into the names. The whole second is written
  // without a fraction, unlike the .5 above.
  recentMatch draw{8, At(1770091506000), "ranked", true, {"a", "b"}, {4, 4}, -1, std::nullopt};
  ExpectForm(draw, R"({"id":8,"at":"2026-02-03T04:05:06Z","mode":"ranked","ranked":true,)"
                   R"("names":["a","b"],"points":[4,4],"winner":-1})");

  // Members not set below are still expected in the text with their defaults, such as the empty os
  // and the zero num_cpu. The machine is different: its key is there for the first player and
  // missing for the second, who has none.
  matchRecord rec;
  rec.ID = 12;
  rec.StartedAt = At(1770091506000);
  // Written as a count of nanoseconds, so 10 s becomes 10000000000.
  rec.Duration = seconds(10);
  rec.Runs = 2;
  rec.Ghost = GhostInfo{1, 3, At(1770000000000)};
  rec.Mode = "casual";
  rec.Players[0].Name = "ann";
  rec.Players[0].Machine = "box";
  rec.Players[1].Name = "g";
  rec.Verdict.Points = {1, 2};
  rec.Verdict.Winner = 1;
  rec.Verdict.By = "points";
  ExpectForm(
      rec, R"({"id":12,"started_at":"2026-02-03T04:05:06Z","duration_ns":10000000000,"runs":2,)"
           R"("ghost":{"player":1,"match_id":3,"recorded_at":"2026-02-02T02:40:00Z"},)"
           R"("mode":"casual","ranked":false,"players":[)"
           R"({"hello":{"version":0,"name":"ann","os":"","arch":"","num_cpu":0,"cpu":"","threads":0,)"
           R"("bench":"","go":"","rev":"","machine":"box"}},)"
           R"({"hello":{"version":0,"name":"g","os":"","arch":"","num_cpu":0,"cpu":"","threads":0,)"
           R"("bench":"","go":"","rev":""}}],)"
           R"("verdict":{"events":[],"points":[1,2],"margin_sum_percent":[0,0],"winner":1,"by":"points"}})");

  // 200.0 / 3 has no exact decimal form; the 16 digits expected here are enough to read back the
  // identical double, which the equality check relies on.
  ExpectForm(Standing{"hash-single", "X 9", 1.5, {3, 200.0 / 3}, {0, 0}},
             R"({"event":"hash-single","cpu":"X 9","rate":1.5,)"
             R"("same_cpu":{"count":3,"percentile":66.66666666666667},"all":{"count":0,"percentile":0}})");

  // The last member, the signature, is empty here and its key is left out of the text.
  ExpectForm(remoteVersion{"0.7.0",
                           "0.7.0+abcdef1",
                           "v0.7.0",
                           {{"linux-amd64", {"https://h/a", 123, "00ff"}},
                            {"linux-arm64", {"https://h/b", 4, "ee"}}},
                           ""},
             R"({"version":"0.7.0","id":"0.7.0+abcdef1","text":"v0.7.0","files":{)"
             R"("linux-amd64":{"url":"https://h/a","size":123,"sha256":"00ff"},)"
             R"("linux-arm64":{"url":"https://h/b","size":4,"sha256":"ee"}}})");
  // An empty file list is still written, as {}, unlike an empty signature.
  ExpectForm(remoteVersion{}, R"({"version":"","id":"","text":"","files":{}})");
  ExpectForm(remoteVersion{"1", "1+a", "v1", {}, "0b"},
             R"({"version":"1","id":"1+a","text":"v1","files":{},"signature":"0b"})");
}

// What a site sends is shown on a terminal: every text of an answer comes out
// of the reader without control characters (here a title change and a
// colour), the rest of the text kept.
TEST(SiteForm, TextsOfAnAnswerAreCleanedAsTheyAreRead) {
  const std::string evil = R"(\u001b]0;owned\u0007\u001b[31m)";
  // Only the ESC and BEL characters go. The printable rest of each sequence, such as [31m, stays
  // and is harmless to compare as ordinary text.
  const std::string clean = "]0;owned[31m";
  // Generic, so each record type picks its own ReadJson. A failed ASSERT inside returns from the
  // lambda only, and the checks after the call still run.
  const auto read = [](const std::string& json, auto& record) {
    auto doc = ParseJson(json, 1 << 20);
    ASSERT_TRUE(doc) << json;
    const Error e = ReadJson(*doc, record);
    ASSERT_FALSE(e) << e.text();
  };

  recentMatch recent;
  // Keys that are missing are no error: this text has just the mode and the names.
  read(R"({"mode":"m)" + evil + R"(","names":["a)" + evil + R"(","b)" + evil + R"("]})", recent);
  EXPECT_EQ(recent.Mode, "m" + clean);
  EXPECT_EQ(recent.Names, (std::array<std::string, 2>{"a" + clean, "b" + clean}));

  matchRecord rec;
  // The second player has an empty hello but must be there, since a list of one player is refused.
  read(R"({"mode":")" + evil + R"(","players":[{"hello":{"name":"a)" + evil + R"(","machine":")" + evil +
           R"(","cpu":")" + evil + R"(","os":")" + evil + R"(","arch":")" + evil + R"(","bench":")" + evil +
           R"(","go":")" + evil + R"(","rev":")" + evil + R"("}},{"hello":{}}],)" +
           R"("verdict":{"events":[{"event":"e)" + evil + R"(","errors":[")" + evil + R"(",""]}],"by":")" +
           evil + R"("}})",
       rec);
  const Hello& a = rec.Players[0];
  // These texts consisted of the control sequences alone, so one expected value fits them all. The
  // name and the event have a letter in front and are compared separately below.
  for (const std::string& text : {rec.Mode, a.Machine, a.CPU, a.OS, a.Arch, a.Bench, a.Toolchain, a.Rev,
                                  rec.Verdict.Events[0].Errors[0], rec.Verdict.By}) {
    EXPECT_EQ(text, clean);
  }
  EXPECT_EQ(a.Name, "a" + clean);
  EXPECT_EQ(rec.Verdict.Events[0].Event, "e" + clean);

  Standing standing;
  read(R"({"event":"e)" + evil + R"(","cpu":"c)" + evil + R"("})", standing);
  EXPECT_EQ(standing.Event, "e" + clean);
  EXPECT_EQ(standing.CPU, "c" + clean);

  remoteVersion manifest;
  read(R"({"text":"v1)" + evil + R"("})", manifest);
  EXPECT_EQ(manifest.Text, "v1" + clean);
}

// Answers of the right JSON but the wrong shape are no answer at all.
TEST(SiteForm, ShapesAReaderRefuses) {
  struct Case {
    const char* name;
    std::string json;
    // A plain function pointer: each row's lambda captures nothing and hides its record type, so
    // one table can hold them all.
    Error (*read)(const nlohmann::json&);
  } cases[] = {
      {"recent match: three names", R"({"names":["a","b","c"]})",
       [](const nlohmann::json& j) {
         // Names is an array of two, and a third name is refused instead of being dropped.
         recentMatch v;
         return ReadJson(j, v);
       }},
      {"recent match: a time that is not RFC 3339", R"({"at":"yesterday"})",
       [](const nlohmann::json& j) {
         recentMatch v;
         return ReadJson(j, v);
       }},
      {"match record: one player", R"({"players":[{"hello":{}}]})",
       [](const nlohmann::json& j) {
         matchRecord v;
         return ReadJson(j, v);
       }},
      {"standing: a group that is a number", R"({"same_cpu":3})",
       [](const nlohmann::json& j) {
         Standing v;
         return ReadJson(j, v);
       }},
      {"manifest: a file entry that is a list", R"({"files":{"linux-amd64":[1]}})",
       [](const nlohmann::json& j) {
         remoteVersion v;
         return ReadJson(j, v);
       }},
      {"manifest: a list", "[]",
       [](const nlohmann::json& j) {
         remoteVersion v;
         return ReadJson(j, v);
       }},
      {"online: text", R"({"online":"many"})",
       [](const nlohmann::json& j) {
         online v;
         return ReadJson(j, v);
       }},
  };
  for (const Case& c : cases) {
    auto doc = ParseJson(c.json, 1 << 20);
    // The text has to parse, or the row would prove nothing about the shape check in ReadJson.
    ASSERT_TRUE(doc) << c.name;
    EXPECT_TRUE(c.read(*doc)) << c.name;
  }
}

}  // namespace
}  // namespace strelvane::proto

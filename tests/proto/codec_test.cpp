/*
 * Pins the JSON text of protocol messages byte for byte, and the rules for reading it back.
 * Cases() pairs filled-in messages with their exact text and drives three tests: writing, reading
 * back and re-encoding, and decoding damaged text. The remaining tests use hand-written payloads
 * for what those samples lack, such as unknown keys, malformed values, oversized input and deep
 * nesting. A change to a key, the member order or the rule for leaving a member out therefore has
 * to be made in the expected texts too.
 */
#include "proto/codec.h"

#include <gtest/gtest.h>

#include <limits>

namespace strelvane::proto {
namespace {

using namespace std::chrono;

// Sets the type alone. Payloads a case does not fill in stay unset and must not appear in its
// text.
Msg Typed(std::string type) {
  Msg m;
  m.Type = std::move(type);
  return m;
}

// Sockets, Machine and Host stay unset, so kHelloA and kHelloB have no keys for them. The version
// comes from the constant while those texts spell out 8: when the constant changes, they must
// change with it.
Hello SampleHello(std::string name) {
  Hello h;
  h.Version = kProtocolVersion;
  h.Name = std::move(name);
  h.OS = "linux";
  h.Arch = "amd64";
  h.NumCPU = 16;
  h.CPU = "Model X";
  h.Threads = 16;
  h.Bench = "b";
  h.Toolchain = "gcc 12.2.0";
  h.Rev = "abc1234";
  return h;
}

// The text of SampleHello("a"), spliced into larger messages below. Toolchain is written under the
// key "go".
const char* const kHelloA =
    R"({"version":8,"name":"a","os":"linux","arch":"amd64","num_cpu":16,"cpu":"Model X","threads":16,)"
    R"("bench":"b","go":"gcc 12.2.0","rev":"abc1234"})";
const char* const kHelloB =
    R"({"version":8,"name":"b","os":"linux","arch":"amd64","num_cpu":16,"cpu":"Model X","threads":16,)"
    R"("bench":"b","go":"gcc 12.2.0","rev":"abc1234"})";

// Ghost, Ranked and Ranks are left for the cases to set. Durations are written in nanoseconds, so
// seconds(10) becomes 10000000000.
Match SampleMatch() {
  Match m;
  m.ID = 41;
  m.You = 1;
  m.Players = {SampleHello("a"), SampleHello("b")};
  m.Events = {{"prime-multi", "multi", "prime"}};
  m.Duration = seconds(10);
  m.Runs = 2;
  m.LeadIn = seconds(3);
  return m;
}

struct Case {
  const char* name;
  Msg msg;
  std::string want;  // without the final line feed
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    Msg m = Typed("progress");
    m.Progress = Progress{"hash-single", 1, 42, milliseconds(100), std::nullopt};
    cases.push_back({"progress without tele", m,
                     R"({"type":"progress","progress":{"event":"hash-single","run":1,"chunks":42,"elapsed_ns":100000000}})"});
  }
  {
    Msg m = Typed("progress");
    // A Tele that is present but empty is written as "tele":{}, unlike the case above, where the
    // absent one has no key at all. Zero counts are still written.
    m.Progress = Progress{"hash-single", 0, 0, {}, Tele{}};
    cases.push_back({"tele with no members", m,
                     R"({"type":"progress","progress":{"event":"hash-single","run":0,"chunks":0,"elapsed_ns":0,"tele":{}}})"});
  }
  {
    Msg m = Typed("peer");
    m.Progress = Progress{"prime-multi", 1, 7, seconds(1), Tele{97.5, 4200, 61}};
    cases.push_back({"tele with every member", m,
                     R"({"type":"peer","progress":{"event":"prime-multi","run":1,"chunks":7,"elapsed_ns":1000000000,)"
                     R"("tele":{"cpu":97.5,"mhz":4200,"temp_c":61}}})"});
  }
  {
    Msg m = Typed("done");
    m.Event = "prime-multi";
    cases.push_back({"done", m, R"({"type":"done","event":"prime-multi"})"});
  }
  {
    Msg m = Typed("error");
    m.Error = "知らない種目: x";
    cases.push_back({"error", m, R"({"type":"error","error":"知らない種目: x"})"});
  }
  {
    Msg m = Typed("hello");
    m.Hello = SampleHello("a");
    m.Hello->Sockets = 2;
    m.Hello->Machine = "rig";
    // The half second is written as ".5", without trailing zeros, and the empty last member of
    // HostInfo gets no key.
    m.Hello->Host = HostInfo{"0123abcd", sys_days(2026y / November / 4) + 15h + 43min + 23s + 500ms, ""};
    cases.push_back({"hello with optional members", m,
                     R"({"type":"hello","hello":{"version":8,"name":"a","os":"linux","arch":"amd64","num_cpu":16,)"
                     R"("sockets":2,"cpu":"Model X","threads":16,"bench":"b","go":"gcc 12.2.0","rev":"abc1234",)"
                     R"("machine":"rig","host":{"session":"0123abcd","started_at":"2026-11-04T15:43:23.5Z"}}})"});
  }
  {
    Msg m = Typed("search");
    // Zero is a value here, not a reason to leave the key out: both members of an empty request
    // are written.
    m.Search = SearchReq{};
    cases.push_back({"search, zero values written", m, R"({"type":"search","search":{"duration_ns":0,"runs":0}})"});
  }
  {
    Msg m = Typed("match");
    m.Match = SampleMatch();
    cases.push_back({"match without ghost, ranked, ranks", m,
                     std::string(R"({"type":"match","match":{"id":41,"you":1,"players":[)") + kHelloA + "," + kHelloB +
                         R"(],"events":[{"name":"prime-multi","mode":"multi","kind":"prime"}],)"
                         R"("duration_ns":10000000000,"runs":2,"lead_in_ns":3000000000}})"});
  }
  {
    Msg m = Typed("match");
    m.Match = SampleMatch();
    // An emptied event list inside a match is still written, as [], whereas the message's own
    // Events list has no key when empty.
    m.Match->Events.clear();
    // A ghost without a recording time is written with the zero time of year 1, not with a missing
    // key or null.
    m.Match->Ghost = GhostInfo{0, 17, std::nullopt};
    m.Match->Ranked = true;
    // The missing second rank is written as null so that the array keeps two places and the
    // position still tells the player.
    m.Match->Ranks = std::array<std::optional<Rank>, 2>{Rank{"gold", "II", 1234.5, 1500, 12}, std::nullopt};
    cases.push_back({"match with ghost, ranked, ranks", m,
                     std::string(R"({"type":"match","match":{"id":41,"you":1,"players":[)") + kHelloA + "," + kHelloB +
                         R"(],"events":[],"duration_ns":10000000000,"runs":2,)"
                         R"("ghost":{"player":0,"match_id":17,"recorded_at":"0001-01-01T00:00:00Z"},)"
                         R"("lead_in_ns":3000000000,"ranked":true,)"
                         R"("ranks":[{"tier":"gold","league":"II","score":1234.5,"rp":1500,"ranked_matches":12},null]}})"});
  }
  {
    Msg m = Typed("start");
    // The seed is 2^64 − 1, which neither a signed 64-bit integer nor a double can hold.
    m.Start = Start{{"hash-single", "single", "hash"}, 18446744073709551615ull, seconds(10), 2};
    cases.push_back({"start with the largest seed", m,
                     R"({"type":"start","start":{"event":{"name":"hash-single","mode":"single","kind":"hash"},)"
                     R"("seed":18446744073709551615,"duration_ns":10000000000,"runs":2}})"});
  }
  {
    Msg m = Typed("score");
    m.Score = EventScore{"hash-single", {1234.5, 100}, {"", "bad hash"}, 0, 12.25};
    cases.push_back({"score", m,
                     R"({"type":"score","score":{"event":"hash-single","rate":[1234.5,100],"errors":["","bad hash"],)"
                     R"("winner":0,"margin_percent":12.25}})"});
  }
  {
    Msg m = Typed("verdict");
    Verdict v;
    v.ID = 9;
    v.Players = {"a", "b"};
    // The event's winner is -1 and is written as such, independent of the verdict's own winner, 1.
    v.Events = {EventScore{"prime-multi", {2, 1}, {"", ""}, -1, 0}};
    v.Points = {3, 5};
    v.Margins = {1.5, 20};
    v.Winner = 1;
    v.By = "points";
    m.Verdict = v;
    cases.push_back({"verdict members at one level", m,
                     R"({"type":"verdict","verdict":{"id":9,"players":["a","b"],"events":[{"event":"prime-multi",)"
                     R"("rate":[2,1],"errors":["",""],"winner":-1,"margin_percent":0}],"points":[3,5],)"
                     R"("margin_sum_percent":[1.5,20],"winner":1,"by":"points"}})"});
  }
  {
    Msg m = Typed("result");
    engine::RunResult run;
    run.Workload = "hash/v1";
    // The smallest positive integer a double cannot hold: a detour through floating point would
    // give ...992 instead of ...993.
    run.Seed = 9007199254740993ull;  // 2^53 + 1
    run.Threads = 1;
    run.Duration = seconds(10);
    run.Elapsed = seconds(10);
    run.FinalHash = "ab";
    // The run has neither values nor telemetry, yet only "values" is written as an empty list;
    // "telemetry" is left out.
    m.Result = Result{"hash-single", {run}};
    cases.push_back({"result with no values and no telemetry", m,
                     R"({"type":"result","result":{"event":"hash-single","runs":[{"workload":"hash/v1",)"
                     R"("seed":9007199254740993,"run":0,"threads":1,"duration_ns":10000000000,)"
                     R"("elapsed_ns":10000000000,"chunks":0,"rate":0,"final_hash":"ab","values":[]}]}})"});
  }
  {
    Msg m = Typed("result");
    engine::RunResult run;
    run.Workload = "prime/v1";
    run.Seed = 5;
    run.Run = 1;
    run.Threads = 8;
    run.Chunks = 2;
    run.Rate = 0.2;
    run.Values = {0, 18446744073709551615ull};
    // An unset member of a reading is left out, but a wholly empty reading keeps its place in the
    // list as {"at_ns":0}.
    run.Telemetry = {sys::Reading{milliseconds(500), 99.5, std::nullopt, 3750}, sys::Reading{}};
    m.Result = Result{"prime-multi", {run}};
    cases.push_back({"result with values and telemetry", m,
                     R"({"type":"result","result":{"event":"prime-multi","runs":[{"workload":"prime/v1","seed":5,)"
                     R"("run":1,"threads":8,"duration_ns":0,"elapsed_ns":0,"chunks":2,"rate":0.2,"final_hash":"",)"
                     R"("values":[0,18446744073709551615],"telemetry":[{"at_ns":500000000,"cpu_pct":99.5,)"
                     R"("clock_mhz":3750},{"at_ns":0}]}]}})"});
  }
  {
    Msg m = Typed("lobby");
    // The false "searching" is written, while the zero and the empty text at the end of the entry
    // are left out.
    m.Lobby = {LobbyEntry{3, SampleHello("a"), true, false, 0, ""}};
    m.Events = {{"hash-single", "single", "hash"}};
    m.GhostWaitS = 20;
    cases.push_back({"server-only members", m,
                     std::string(R"({"type":"lobby","lobby":[{"id":3,"hello":)") + kHelloA +
                         R"(,"busy":true,"searching":false}],"events":[{"name":"hash-single","mode":"single",)"
                         R"("kind":"hash"}],"ghost_wait_s":20})"});
  }
  return cases;
}

TEST(Codec, WritesExactText) {
  // Encode ends each message with one line feed, which the table leaves out.
  for (const Case& c : Cases()) EXPECT_EQ(Encode(c.msg), c.want + "\n") << c.name;
}

TEST(Codec, ReadsBackWhatItWrites) {
  for (const Case& c : Cases()) {
    auto got = Decode(c.want);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().text();
    // Comparing the text written again covers every member in it: one dropped or altered while
    // reading would change the result.
    EXPECT_EQ(Encode(*got), c.want + "\n") << c.name;
  }
}

TEST(Codec, UnsignedValuesSurviveExactly) {
  for (uint64_t seed : {18446744073709551615ull, 9007199254740993ull}) {
    const std::string text = R"({"type":"start","start":{"seed":)" + std::to_string(seed) + "}}";
    auto msg = Decode(text);
    ASSERT_TRUE(msg.has_value()) << msg.error().text();
    ASSERT_TRUE(msg->Start.has_value());
    EXPECT_EQ(msg->Start->Seed, seed);
    // Echoed in a run result, the seed is written back digit for digit.
    engine::RunResult run;
    run.Seed = msg->Start->Seed;
    // The comma closes the match, so a seed with extra digits at its end would not pass.
    EXPECT_NE(EncodeRunResult(run).find("\"seed\":" + std::to_string(seed) + ","), std::string::npos);
  }
}

TEST(Codec, IgnoresUnknownKeysAndLeavesMissingOnesZero) {
  // Unknown keys are skipped both at the top level and inside "start", whatever they hold. A null
  // counts as a missing key: "runs" gives 0 and "score" stays unset.
  auto msg = Decode(
      R"({"type":"start","future":{"x":[1,{"y":null}]},"start":{"seed":5,"runs":null,"extra":"z",)"
      R"("event":{"name":"hash-single"}},"score":null})");
  ASSERT_TRUE(msg.has_value()) << msg.error().text();
  EXPECT_EQ(msg->Type, "start");
  ASSERT_TRUE(msg->Start.has_value());
  EXPECT_EQ(msg->Start->Seed, 5u);
  EXPECT_EQ(msg->Start->Runs, 0);
  EXPECT_EQ(msg->Start->Duration, Duration(0));
  EXPECT_EQ(msg->Start->Event, (Event{"hash-single", "", ""}));
  EXPECT_FALSE(msg->Score.has_value());
  EXPECT_FALSE(msg->Match.has_value());

  // The offset is applied while reading: 00:43:23 at +09:00 on 5 November is 15:43:23 UTC on the
  // 4th. The missing type is no error.
  auto host = Decode(R"({"hello":{"host":{"session":"s","started_at":"2026-11-05T00:43:23+09:00"}}})");
  ASSERT_TRUE(host.has_value()) << host.error().text();
  EXPECT_EQ(host->Hello->Host->StartedAt, sys_days(2026y / November / 4) + 15h + 43min + 23s);
}

// A missing key is allowed, but one that is present must have the right kind, range and length.
// The number limits are tried just past their ends: 18446744073709551616 is 2^64 and 4294967296 is
// 2^32. Pairs fail with one element as well as with three.
TEST(Codec, MalformedPayloadsAreErrors) {
  struct Bad {
    const char* name;
    std::string payload;
  } cases[] = {
      {"not JSON", "hello"},
      {"empty", ""},
      {"truncated", R"({"type":"progress","progress":{"event":"x")"},
      {"trailing text", R"({"type":"done"} {})"},
      {"array", "[]"},
      {"text", R"("match")"},
      {"type not a text", R"({"type":5})"},
      {"seed negative", R"({"start":{"seed":-1}})"},
      {"seed fractional", R"({"start":{"seed":1.5}})"},
      {"seed beyond 64 bits", R"({"start":{"seed":18446744073709551616}})"},
      {"seed as text", R"({"start":{"seed":"5"}})"},
      {"int out of range", R"({"match":{"you":4294967296}})"},
      {"record not an object", R"({"match":[]})"},
      {"pair too short", R"({"match":{"players":[{}]}})"},
      {"pair too long", R"({"score":{"rate":[1,2,3]}})"},
      {"bad pair element", R"({"verdict":{"players":["a",1]}})"},
      {"bad list element", R"({"result":{"runs":[{"values":[1,-2]}]}})"},
      {"bool as number", R"({"match":{"ranked":1}})"},
      {"bad time", R"({"match":{"ghost":{"recorded_at":"yesterday"}}})"},
      {"tele member not a number", R"({"progress":{"tele":{"cpu":"hot"}}})"},
      {"invalid UTF-8", "{\"type\":\"\xff\"}"},
  };
  for (const Bad& c : cases) {
    auto got = Decode(c.payload);
    EXPECT_FALSE(got.has_value()) << c.name;
  }
  // The error text names the path from the outermost record to the member, then the reason.
  EXPECT_EQ(Decode(R"({"start":{"seed":-1}})").error().text(),
            "message: start: seed: an unsigned integer out of range");
}

TEST(Codec, SurvivesTruncationAndDamage) {
  for (const Case& c : Cases()) {
    // Every proper prefix leaves the object open: always an error.
    for (size_t n = 0; n < c.want.size(); ++n) {
      // The cut goes through every byte position, so in the "error" case some cuts fall inside a
      // multi-byte character.
      EXPECT_FALSE(Decode(std::string_view(c.want).substr(0, n)).has_value()) << c.name << " cut at " << n;
    }
    // Any byte replaced by any of a few troublesome ones: a value or an error, never a crash.
    for (size_t i = 0; i < c.want.size(); ++i) {
      // The result is not checked because some replacements leave valid JSON, such as 42 becoming
      // 92. The zero byte tests that text is read by its length, and 0xC3 starts a two-byte UTF-8
      // character that mostly lacks its second byte.
      for (char b : {'"', '-', '9', '[', '}', '\\', '\0', '\xC3'}) {
        std::string damaged = c.want;
        damaged[i] = b;
        (void)Decode(damaged);
      }
    }
  }
}

TEST(Codec, ReadLimitIsOneMebibyte) {
  // A valid message padded with blanks to exactly the limit, then one more.
  std::string payload = R"({"type":"notice","error":"x"})";
  // Blanks after the closing brace are valid, so only the size can decide the outcome.
  payload.resize(kReadLimit, ' ');
  EXPECT_TRUE(Decode(payload).has_value());
  payload += ' ';
  EXPECT_FALSE(Decode(payload).has_value());
  // The same payload passes with a larger limit, which shows that the refusal above came from its
  // size.
  EXPECT_TRUE(Decode(payload, 2 * kReadLimit).has_value());
}

TEST(Codec, DeepNestingInUnknownKeysIsSafe) {
  std::string payload = R"({"type":"x","junk":)";
  // The 800,000 brackets stay within the default read limit, so the nesting itself is what gets
  // tested. A reader that called itself once per level could run out of stack here, even though
  // the value is only skipped.
  payload += std::string(400'000, '[') + std::string(400'000, ']') + "}";
  auto got = Decode(payload);
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(got->Type, "x");
}

TEST(Codec, EngineRecordsOnTheirOwn) {
  // The time is written even when zero; the optional members appear only once set.
  sys::Reading r;
  EXPECT_EQ(EncodeReading(r), R"({"at_ns":0})");
  r.TempC = 55;
  EXPECT_EQ(EncodeReading(r), R"({"at_ns":0,"temp_c":55})");
  auto back = DecodeReading(R"({"at_ns":5,"clock_mhz":4000.5})");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->At, Duration(5));
  EXPECT_FALSE(back->CPUPct.has_value());
  EXPECT_EQ(back->ClockMHz, 4000.5);
  // Here the size limit is passed explicitly. The values must come back as full unsigned 64-bit
  // integers, as the seed does.
  auto run = DecodeRunResult(R"({"workload":"w","values":[3,18446744073709551615]})", 1024);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Values, (std::vector<uint64_t>{3, 18446744073709551615ull}));
  EXPECT_FALSE(DecodeRunResult("[1]", 1024).has_value());
}

}  // namespace
}  // namespace strelvane::proto

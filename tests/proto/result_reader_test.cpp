// The tree-free result reader against the document reader it replaces on the
// server: the same record from the same text, and early refusals.
#include "proto/result_reader.h"

#include <gtest/gtest.h>

#include "proto/codec.h"

namespace strelvane::proto {
namespace {

using namespace std::chrono_literals;

// In order: bytes of text, runs, values, telemetry readings. Rows that test a bound pass their
// own, smaller set.
constexpr ResultBounds kRoomy{1 << 20, 4, 1000, 100};

// Builds a result whose values are easy to damage: the seed and the last value are 2^64 - 1, which
// a detour through double would change, the elapsed time has odd nanoseconds, and the temperature
// is absent rather than zero.
Msg Sample() {
  Msg m;
  m.Type = "result";
  m.Result.emplace();
  m.Result->Event = "hash-single";
  for (int r = 0; r < 2; ++r) {
    engine::RunResult run;
    run.Workload = "hash/v1";
    run.Seed = 18446744073709551615ull;
    run.Run = r;
    run.Threads = 1;
    run.Duration = 10s;
    run.Elapsed = 10'000'123'456ns;
    run.Chunks = 3;
    run.Rate = 0.2999996296;
    run.FinalHash = "ab12";
    run.Values = {0, 7, 18446744073709551615ull};
    run.Telemetry = {{500ms, 51.5, std::nullopt, 3000}};
    m.Result->Runs.push_back(run);
  }
  return m;
}

// Compares only Type and Result, so other members that one reader may fill, such as hello, do not
// count as a difference. Presence and sizes use ASSERT because the code after them dereferences
// and indexes; the plain fields use EXPECT, so one run reports every field that differs. A failed
// ASSERT leaves only this helper, and the caller's loop goes on to its next text.
void ExpectSameResult(const Msg& a, const Msg& b) {
  ASSERT_EQ(a.Type, b.Type);
  ASSERT_EQ(a.Result.has_value(), b.Result.has_value());
  // The assertion above made both sides agree, so here neither has a result.
  if (!a.Result) return;
  EXPECT_EQ(a.Result->Event, b.Result->Event);
  ASSERT_EQ(a.Result->Runs.size(), b.Result->Runs.size());
  for (size_t i = 0; i < a.Result->Runs.size(); ++i) {
    const auto &x = a.Result->Runs[i], &y = b.Result->Runs[i];
    EXPECT_EQ(x.Workload, y.Workload);
    EXPECT_EQ(x.Seed, y.Seed);
    EXPECT_EQ(x.Run, y.Run);
    EXPECT_EQ(x.Threads, y.Threads);
    EXPECT_EQ(x.Duration, y.Duration);
    EXPECT_EQ(x.Elapsed, y.Elapsed);
    EXPECT_EQ(x.Chunks, y.Chunks);
    EXPECT_EQ(x.Rate, y.Rate);
    EXPECT_EQ(x.FinalHash, y.FinalHash);
    EXPECT_EQ(x.Values, y.Values);
    ASSERT_EQ(x.Telemetry.size(), y.Telemetry.size());
    for (size_t t = 0; t < x.Telemetry.size(); ++t) {
      EXPECT_EQ(x.Telemetry[t].At, y.Telemetry[t].At);
      EXPECT_EQ(x.Telemetry[t].CPUPct, y.Telemetry[t].CPUPct);
      EXPECT_EQ(x.Telemetry[t].TempC, y.Telemetry[t].TempC);
      EXPECT_EQ(x.Telemetry[t].ClockMHz, y.Telemetry[t].ClockMHz);
    }
  }
}

TEST(DecodeResult, ReadsWhatTheDocumentReaderReads) {
  const std::string encoded = Encode(Sample());
  // Encode has to put the type first for this to hold; a changed key order there fails here before
  // any text is compared.
  ASSERT_TRUE(encoded.starts_with(kResultPrefix));
  // Hand-written forms: unknown members (nested too), nulls, integers for
  // floats, a null run and a null value, keys in another order.
  const std::string texts[] = {
      encoded,
      R"({"hello":{"x":[1,{"y":[]}]},"type":"result","result":{"runs":[{"values":[1,null,3],"extra":{"a":[[]]},)"
      R"("rate":2,"elapsed_ns":5,"telemetry":[{"at_ns":-1,"cpu_pct":null}]},null],"event":"e"}})",
      R"({"type":"result","result":null})",
      R"({"type":"result"})",
  };
  for (const std::string& text : texts) {
    // Both readers get the same limit of 1 MiB and must both accept the text, since the comparison
    // needs two records.
    auto tree = Decode(text, size_t{1} << 20);
    auto direct = DecodeResult(text, kRoomy);
    ASSERT_TRUE(tree.has_value()) << text << ": " << tree.error().text();
    ASSERT_TRUE(direct.has_value()) << text << ": " << direct.error().text();
    ExpectSameResult(*tree, *direct);
  }
}

TEST(DecodeResult, RefusesWrongTypesAndTooMuch) {
  // Each row carries its own bounds, so a text that is valid in itself can be refused for its
  // amount alone: 17 bytes of JSON and 100 spaces make 117, over the limit of 50. The run index
  // 4294967296 is 2^32, which would become 0 if it were cut to 32 bits instead of being
  // range-checked.
  const struct {
    const char* what;
    std::string text;
    ResultBounds bounds;
  } cases[] = {
      {"not JSON", R"({"type":"result","result":{)", kRoomy},
      {"not an object", "[1,2]", kRoomy},
      {"a scalar", "7", kRoomy},
      {"text for a value", R"({"type":"result","result":{"runs":[{"values":["1"]}]}})", kRoomy},
      {"negative value", R"({"type":"result","result":{"runs":[{"values":[-1]}]}})", kRoomy},
      {"fraction for an integer", R"({"type":"result","result":{"runs":[{"run":1.5}]}})", kRoomy},
      {"run index out of range", R"({"type":"result","result":{"runs":[{"run":4294967296}]}})", kRoomy},
      {"number for a text", R"({"type":5})", kRoomy},
      {"object for runs", R"({"type":"result","result":{"runs":{}}})", kRoomy},
      {"too long", std::string(R"({"type":"result"})") + std::string(100, ' '), {50, 4, 1000, 100}},
      {"too many runs", R"({"type":"result","result":{"runs":[{},{},{}]}})", {1 << 20, 2, 1000, 100}},
      {"too many values", R"({"type":"result","result":{"runs":[{"values":[1,2,3]}]}})", {1 << 20, 2, 2, 100}},
      {"too many readings", R"({"type":"result","result":{"runs":[{"telemetry":[{},{}]}]}})", {1 << 20, 2, 2, 1}},
  };
  // Only the refusal counts here; the wording of the error is left open.
  for (const auto& c : cases) EXPECT_FALSE(DecodeResult(c.text, c.bounds).has_value()) << c.what;
}

}  // namespace
}  // namespace strelvane::proto

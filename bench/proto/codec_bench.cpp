// Encoding and decoding of the largest message a client sends: a "result"
// with one run of 200,000 chunk values (what a fast machine produces for one
// event). Values are full-width 64-bit numbers, like real chunk values.
// BM_DecodeResult is the server's tree-free reader of the same text.
// BM_EncodeDocument builds the same text through a JSON document instead of
// the hand-written writer, for comparison.
#include <benchmark/benchmark.h>

#include <random>

#include <nlohmann/json.hpp>

#include "proto/codec.h"
#include "proto/result_reader.h"

namespace strelvane::proto {
namespace {

constexpr size_t kValues = 200'000;

Msg ResultMessage() {
  std::mt19937_64 rng(42);
  engine::RunResult run;
  run.Workload = "compress/v1";
  run.Seed = 18446744073709551615ull;
  run.Threads = 16;
  run.Duration = std::chrono::seconds(10);
  run.Elapsed = std::chrono::nanoseconds(10'000'123'456);
  run.Chunks = kValues;
  run.Rate = 19999.753;
  run.FinalHash = std::string(64, 'a');
  run.Values.resize(kValues);
  for (uint64_t& v : run.Values) v = rng();
  for (int i = 0; i < 20; ++i) run.Telemetry.push_back(sys::Reading{std::chrono::milliseconds(500 * i), 99.5, {}, 4321.5});
  Msg m;
  m.Type = "result";
  m.Result = Result{"compress-multi", {std::move(run)}};
  return m;
}

void BM_Encode(benchmark::State& state) {
  const Msg msg = ResultMessage();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = Encode(msg);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
  const std::string text = Encode(ResultMessage());
  for (auto _ : state) {
    auto msg = Decode(text, text.size());
    if (!msg || msg->Result->Runs[0].Values.size() != kValues) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(msg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

// The server's reader: straight into the record, no document.
void BM_DecodeResult(benchmark::State& state) {
  const std::string text = Encode(ResultMessage());
  const ResultBounds bounds{text.size(), 1, kValues, 100};
  for (auto _ : state) {
    auto msg = DecodeResult(text, bounds);
    if (!msg || msg->Result->Runs[0].Values.size() != kValues) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(msg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeResult)->Unit(benchmark::kMillisecond);

void BM_EncodeDocument(benchmark::State& state) {
  const Msg msg = ResultMessage();
  const engine::RunResult& run = msg.Result->Runs[0];
  size_t bytes = 0;
  for (auto _ : state) {
    nlohmann::ordered_json r;
    r["workload"] = run.Workload;
    r["seed"] = run.Seed;
    r["run"] = run.Run;
    r["threads"] = run.Threads;
    r["duration_ns"] = run.Duration.count();
    r["elapsed_ns"] = run.Elapsed.count();
    r["chunks"] = run.Chunks;
    r["rate"] = run.Rate;
    r["final_hash"] = run.FinalHash;
    r["values"] = run.Values;
    nlohmann::ordered_json doc;
    doc["type"] = msg.Type;
    doc["result"]["event"] = msg.Result->Event;
    doc["result"]["runs"] = nlohmann::ordered_json::array({std::move(r)});
    std::string text = doc.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeDocument)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace strelvane::proto

BENCHMARK_MAIN();

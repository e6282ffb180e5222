// Our DEFLATE encoder side by side with zlib (raw deflate, windowBits −15,
// memLevel 8, default strategy) and libdeflate at the same level, on the
// inputs the workloads compress: a 256 KiB generated text block at level 6,
// and the HTML bodies the web workload compresses at level 1. MB/s of input.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gen_text.h"
#include "engine/web.h"
#include "engine/web_render.h"
#include "engine/web_request.h"
#include "engine/web_tables.h"
#include "flate/writer.h"

namespace strelvane::flate {
namespace {

using Inputs = std::vector<std::vector<uint8_t>>;

// The function-local static is generated on the first call and shared by every later benchmark.
// The single block sits in a vector so that both inputs go through the same loops.
const Inputs& textBlock() {
  static const Inputs in = {engine::genText(0)};
  return in;
}

// The bodies of the first chunks of the web workload that it compresses.
const Inputs& webBodies() {
  // The lambda runs once. The benchmarks fetch their inputs before their timed loop, so rendering
  // the bodies is never measured.
  static const Inputs in = [] {
    Inputs out;
    const auto& tables = engine::SharedWebTables();
    const auto& words = engine::SharedWordList();
    for (uint64_t a = 0; a < 4; ++a) {
      for (int f = 0; f < engine::kWebRequests; ++f) {
        std::string req;
        engine::buildRequest(req, a, f, tables, words);
        const auto parsed = engine::parseRequest(req);
        const auto* ae = parsed.header("accept-encoding");
        std::string body;
        engine::renderBody(body, parsed, engine::routeRequest(parsed, tables), words);
        // The null test must come first, since a request may lack the header. A body of exactly
        // kCompressAbove bytes is left out.
        if (ae != nullptr && ae->find("deflate") != std::string_view::npos && body.size() > engine::kCompressAbove) {
          out.emplace_back(body.begin(), body.end());
        }
      }
    }
    return out;
  }();
  return in;
}

const Inputs& inputsOf(int which) { return which == 0 ? textBlock() : webBodies(); }

// outBytes is summed over all passes, so the ratio divides by the input size times calls: 100
// input bytes, 3 passes and 120 output bytes give 120 / 300 = 0.4. Smaller is better.
void report(benchmark::State& state, const Inputs& in, size_t outBytes, size_t calls) {
  size_t bytes = 0;
  for (const auto& b : in) bytes += b.size();
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["ratio"] = static_cast<double>(outBytes) / static_cast<double>(bytes * calls);
  state.counters["inputs"] = static_cast<double>(in.size());
}

// Arguments: level, input (0: 256 KiB text, 1: web bodies).
void BM_Ours(benchmark::State& state) {
  const Inputs& in = inputsOf(static_cast<int>(state.range(1)));
  std::vector<uint8_t> out;
  // Reserving 512 KiB up front, with clear() keeping the capacity, keeps buffer growth out of the
  // timing while the output fits.
  out.reserve(1 << 19);
  auto w = Writer::New(&out, static_cast<int>(state.range(0))).value();
  size_t outBytes = 0;
  size_t calls = 0;
  for (auto _ : state) {
    for (const auto& b : in) {
      out.clear();
      w->Reset(&out);
      (void)w->Write(b);
      (void)w->Close();
      outBytes += out.size();
    }
    ++calls;
  }
  report(state, in, outBytes, calls);
}

void BM_Zlib(benchmark::State& state) {
  const Inputs& in = inputsOf(static_cast<int>(state.range(1)));
  std::vector<uint8_t> out(1 << 19);
  z_stream z{};
  // The stream is allocated once, outside the timed loop; deflateReset then reuses its memory and
  // level for each input.
  deflateInit2(&z, static_cast<int>(state.range(0)), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  size_t outBytes = 0;
  size_t calls = 0;
  for (auto _ : state) {
    for (const auto& b : in) {
      deflateReset(&z);
      // The reset does not set the buffers, so both pointers and both lengths are given anew for
      // each input.
      z.next_in = const_cast<Bytef*>(b.data());
      z.avail_in = static_cast<uInt>(b.size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      // The whole input is present, so one Z_FINISH call ends the stream, provided the output fits
      // in out.
      deflate(&z, Z_FINISH);
      outBytes += out.size() - z.avail_out;
    }
    ++calls;
  }
  deflateEnd(&z);
  report(state, in, outBytes, calls);
}

void BM_Libdeflate(benchmark::State& state) {
  const Inputs& in = inputsOf(static_cast<int>(state.range(1)));
  std::vector<uint8_t> out(1 << 19);
  libdeflate_compressor* c = libdeflate_alloc_compressor(static_cast<int>(state.range(0)));
  size_t outBytes = 0;
  size_t calls = 0;
  for (auto _ : state) {
    // The call returns the compressed size, or 0 when the output does not fit.
    for (const auto& b : in) outBytes += libdeflate_deflate_compress(c, b.data(), b.size(), out.data(), out.size());
    ++calls;
  }
  libdeflate_free_compressor(c);
  report(state, in, outBytes, calls);
}

void args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"level", "input"});
  for (int input : {0, 1}) {
    // The order must match range(0) as level and range(1) as input. The runs are {6, 0}, {1, 0},
    // {6, 1} and {1, 1}.
    for (int level : {6, 1}) b->Args({level, input});
  }
}

BENCHMARK(BM_Ours)->Apply(args);
BENCHMARK(BM_Zlib)->Apply(args);
BENCHMARK(BM_Libdeflate)->Apply(args);

}  // namespace
}  // namespace strelvane::flate

BENCHMARK_MAIN();

// The compression workload: the text generator against the reference values
// of the design, the chunk value against an independent decoder, and the
// same values whatever worker or thread count computes them.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chain.h"
#include "engine/compress.h"
#include "engine/gen_text.h"
#include "engine/registry.h"
#include "engine/run.h"
#include "flate/writer.h"

namespace strelvane::engine {
namespace {

std::string_view asText(const std::vector<uint8_t>& v) {
  return {reinterpret_cast<const char*>(v.data()), v.size()};
}

TEST(GenText, ReferenceSeedZero) {
  const auto text = genText(0);
  ASSERT_EQ(text.size(), 262144u);
  EXPECT_TRUE(asText(text).starts_with("limcob tykut eumklx, ms re jkdtfaq vdtwgixt zj iweokh, eogbgbwyh"))
      << asText(text).substr(0, 80);
  EXPECT_EQ(libdeflate_crc32(0, text.data(), text.size()), 0x988BC37Eu);
}

TEST(GenText, AlwaysExactSizeAndAlphabet) {
  for (uint64_t seed : {1ull, 2ull, 0xFFFFFFFFFFFFFFFFull, 0x123456789ABCDEFull}) {
    const auto text = genText(seed);
    ASSERT_EQ(text.size(), 262144u) << seed;
    const std::string_view s = asText(text);
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (c >= 'a' && c <= 'z') continue;
      if (c == ' ' || c == '\n') continue;
      // "." and "," only ever come before a blank (or at the very end).
      ASSERT_TRUE(c == '.' || c == ',') << seed << " at " << i;
      ASSERT_TRUE(i + 1 == s.size() || s[i + 1] == ' ') << seed << " at " << i;
    }
  }
}

// The value is the length and CRC-32 of a level-6 stream that decodes back to
// the chunk's text; the same with a fresh worker and a used one.
TEST(CompressWorkload, ValueDescribesADecodableStream) {
  const auto [w, found] = Lookup("compress");
  ASSERT_TRUE(found);
  EXPECT_EQ(w->Name(), "compress/v1");
  auto used = w->NewWorker();
  for (uint64_t a : {7ull, 8ull}) used->Compute(a);
  for (uint64_t a : {0ull, 1ull, 0xDEADBEEFull}) {
    const uint64_t v = w->NewWorker()->Compute(a);
    EXPECT_EQ(used->Compute(a), v) << a;

    std::vector<uint8_t> out;
    auto fw = flate::Writer::New(&out, 6).value();
    const auto text = genText(a);
    ASSERT_TRUE(fw->Write(text).has_value());
    ASSERT_FALSE(fw->Close());
    EXPECT_EQ(v >> 32, out.size()) << a;
    EXPECT_EQ(static_cast<uint32_t>(v), libdeflate_crc32(0, out.data(), out.size())) << a;

    std::vector<uint8_t> back(text.size());
    size_t n = 0;
    auto* d = libdeflate_alloc_decompressor();
    ASSERT_EQ(libdeflate_deflate_decompress(d, out.data(), out.size(), back.data(), back.size(), &n),
              LIBDEFLATE_SUCCESS);
    libdeflate_free_decompressor(d);
    EXPECT_EQ(back, text);
  }
}

// Chunk values do not depend on how many threads compute them.
TEST(CompressWorkload, SameValuesWithOneAndTwoThreads) {
  const Workload& w = *Lookup("compress").first;
  w.Prepare();
  auto run = [&](int threads) {
    Options o;
    o.Seed = 99;
    o.Threads = threads;
    o.Duration = std::chrono::milliseconds(300);
    return engine::Run({}, w, o);
  };
  const RunResult one = run(1);
  const RunResult two = run(2);
  ASSERT_GT(one.Values.size(), 0u);
  const size_t n = std::min(one.Values.size(), two.Values.size());
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(one.Values[i], two.Values[i]) << i;
  const Hash runSeed = RunSeed(w.Name(), 99, 0);
  auto worker = w.NewWorker();
  EXPECT_EQ(one.Values[0], worker->Compute(w.ChunkParam(runSeed, 0)));
}

}  // namespace
}  // namespace strelvane::engine

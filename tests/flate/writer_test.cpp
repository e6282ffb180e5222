#include "flate/writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "stream_check.h"

namespace strelvane::flate {
namespace {

using testing::BlockHeaders;
using testing::Inflate;
using testing::kDynamic;
using testing::kFinal;
using testing::kFixed;
using testing::kStored;

std::vector<uint8_t> compress(int level, std::span<const uint8_t> in) {
  std::vector<uint8_t> out;
  auto w = Writer::New(&out, level);
  EXPECT_TRUE(w.has_value());
  EXPECT_TRUE(w.value()->Write(in).has_value());
  EXPECT_FALSE(w.value()->Close());
  return out;
}

// Text of short words: compressible but not trivially.
std::vector<uint8_t> text(size_t n, uint64_t seed) {
  static const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "lorem",
                                "ipsum", "dolor", "sit", "amet", "vel", "illum", "qui", "dolorem", "eum"};
  std::mt19937_64 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < n) {
    const std::string w = words[rng() % 18];
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(rng() % 13 == 0 ? '\n' : ' ');
  }
  out.resize(n);
  return out;
}

std::vector<uint8_t> randomBytes(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

std::vector<uint8_t> html(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string s = "<!doctype html><html><head><title>a &amp; b</title></head><body><ul>";
  while (s.size() < n) {
    s += "<li data-id=\"" + std::to_string(rng() % 100000) + "\">item &amp; thing <b>" +
         std::to_string(rng() % 100000) + " yen</b></li>";
  }
  s.resize(n);
  return {s.begin(), s.end()};
}

// Repeats of earlier stretches mixed with noise, for the fuzz loop.
std::vector<uint8_t> mixed(uint64_t seed) {
  std::mt19937_64 rng(seed);
  const size_t n = rng() % 4 == 0 ? rng() % 200000 : rng() % 3000;
  std::vector<uint8_t> out;
  const int alphabet = 1 + static_cast<int>(rng() % 256);
  while (out.size() < n) {
    switch (rng() % 4) {
      case 0:
        for (int i = static_cast<int>(rng() % 50); i >= 0; --i) out.push_back(static_cast<uint8_t>(rng() % alphabet));
        break;
      case 1:
        out.insert(out.end(), rng() % 600, static_cast<uint8_t>(rng()));
        break;
      default:
        if (!out.empty()) {
          const size_t d = 1 + rng() % std::min<size_t>(out.size(), 40000);
          for (size_t i = rng() % 700; i > 0; --i) out.push_back(out[out.size() - d]);
        }
    }
  }
  out.resize(n);
  return out;
}

TEST(WriterTest, EmptyInputIsTheClosingBlockOnly) {
  for (int level : {1, 6}) {
    EXPECT_EQ(compress(level, {}), (std::vector<uint8_t>{0x03, 0x00})) << level;
  }
}

TEST(WriterTest, InvalidLevel) {
  std::vector<uint8_t> out;
  auto w = Writer::New(&out, 10);
  ASSERT_FALSE(w.has_value());
  EXPECT_EQ(w.error().text(), "flate: invalid compression level 10: want value in range [-2, 9]");
  EXPECT_FALSE(Writer::New(&out, -3).has_value());
}

// Up to 32 bytes: one stored block (header byte, LEN, NLEN, bytes) and the
// closing block, exactly.
TEST(WriterTest, SmallInputsAreStored) {
  for (int level : {1, 6}) {
    for (size_t n : {1, 12, 32}) {
      const auto in = text(n, n);
      std::vector<uint8_t> want = {0x00, static_cast<uint8_t>(n), 0x00, static_cast<uint8_t>(~n), 0xFF};
      want.insert(want.end(), in.begin(), in.end());
      want.push_back(0x03);
      want.push_back(0x00);
      EXPECT_EQ(compress(level, in), want) << level << " " << n;
    }
  }
}

// 33 … 127 bytes: one literal-only (or stored) block without the finder, then
// the closing block. Text of a few letters compresses, noise is stored.
TEST(WriterTest, BlockPathsAtThresholds) {
  const int kFinalFixed = kFixed | kFinal;
  for (int level : {1, 6}) {
    SCOPED_TRACE(level);
    std::vector<uint8_t> abc(100);
    for (size_t i = 0; i < abc.size(); ++i) abc[i] = static_cast<uint8_t>("abcd"[i * 7 % 4]);
    EXPECT_EQ(BlockHeaders(compress(level, abc), abc.size()), (std::vector<int>{kDynamic, kFinalFixed}));
    const auto noise = randomBytes(127, 3);
    EXPECT_EQ(BlockHeaders(compress(level, noise), noise.size()), (std::vector<int>{kStored, kFinalFixed}));
    // One byte value: 1-bit codes, but a new table costs 560 bits more than
    // storing 33 bytes; 127 bytes pay for it.
    const auto z33 = std::vector<uint8_t>(33, 'z');
    EXPECT_EQ(BlockHeaders(compress(level, z33), z33.size()), (std::vector<int>{kStored, kFinalFixed}));
    const auto z127 = std::vector<uint8_t>(127, 'z');
    EXPECT_EQ(BlockHeaders(compress(level, z127), z127.size()), (std::vector<int>{kDynamic, kFinalFixed}));

    // A full window is encoded only once more input arrives.
    const auto t = text(65536, 4);
    std::vector<uint8_t> out;
    auto w = Writer::New(&out, level).value();
    ASSERT_TRUE(w->Write(std::span(t).first(65535)).has_value());
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(w->Write(std::span(t).last(1)).has_value());
    EXPECT_FALSE(out.empty());
    ASSERT_FALSE(w->Close());
    const auto headers = BlockHeaders(out, t.size());
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0], kDynamic);
    EXPECT_EQ(headers[1], kStored);
    EXPECT_EQ(headers[2], kFinalFixed);
    // The last byte stored on its own: LEN 1, NLEN, the byte, closing block.
    const std::vector<uint8_t> tail = {0x01, 0x00, 0xFE, 0xFF, t.back(), 0x03, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 7, out.end()), tail);

    // Exactly one window: encoded at close.
    const auto one = text(65535, 5);
    EXPECT_EQ(BlockHeaders(compress(level, one), one.size()), (std::vector<int>{kDynamic, kFinalFixed}));
  }
}

TEST(WriterTest, EveryStreamDecodes) {
  struct Input {
    std::string name;
    std::vector<uint8_t> data;
  };
  std::vector<Input> inputs;
  for (size_t n : {0, 1, 12, 13, 32, 33, 127, 128, 1024, 1025, 65535, 65536, 65537, 3 * 65535 + 4}) {
    inputs.push_back({"text " + std::to_string(n), text(n, n)});
    inputs.push_back({"random " + std::to_string(n), randomBytes(n, n)});
    inputs.push_back({"equal " + std::to_string(n), std::vector<uint8_t>(n, 'e')});
    inputs.push_back({"html " + std::to_string(n), html(n, n)});
  }
  std::vector<uint8_t> runs;
  for (int i = 0; runs.size() < 300000; ++i) runs.insert(runs.end(), 1 + i % 700, static_cast<uint8_t>(i * 37));
  inputs.push_back({"runs", runs});
  std::vector<uint8_t> halfRandom = text(150000, 9);
  for (size_t i = 0; i < halfRandom.size(); i += 2) halfRandom[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  inputs.push_back({"half random", halfRandom});
  inputs.push_back({"long html", html(1 << 20, 11)});

  for (int level : {1, 6}) {
    for (const Input& in : inputs) {
      const auto out = compress(level, in.data);
      const auto back = Inflate(out, in.data.size());
      ASSERT_TRUE(back.has_value()) << "level " << level << ", " << in.name;
      ASSERT_TRUE(*back == in.data) << "level " << level << ", " << in.name;
    }
  }
}

TEST(WriterTest, FuzzRoundTrip) {
  std::vector<uint8_t> out;
  auto w1 = Writer::New(&out, 1).value();
  auto w6 = Writer::New(&out, 6).value();
  for (uint64_t seed = 0; seed < 3000; ++seed) {
    const auto in = mixed(seed);
    Writer& w = seed % 2 ? *w1 : *w6;
    out.clear();
    w.Reset(&out);
    ASSERT_TRUE(w.Write(in).has_value());
    ASSERT_FALSE(w.Close());
    const auto back = Inflate(out, in.size());
    ASSERT_TRUE(back.has_value() && *back == in) << "seed " << seed;
  }
}

// How the input is cut into Write calls does not change the stream.
TEST(WriterTest, PiecewiseWritesGiveTheSameBytes) {
  const auto in = html(200000, 12);
  std::mt19937_64 rng(3);
  for (int level : {1, 6}) {
    std::vector<uint8_t> out;
    auto w = Writer::New(&out, level).value();
    for (size_t i = 0; i < in.size();) {
      const size_t n = std::min<size_t>(in.size() - i, rng() % 90000);
      ASSERT_TRUE(w->Write(std::span(in).subspan(i, n)).has_value());
      i += n;
    }
    ASSERT_FALSE(w->Close());
    EXPECT_EQ(out, compress(level, in)) << level;
  }
}

TEST(WriterTest, ClosedWriter) {
  std::vector<uint8_t> out;
  auto w = Writer::New(&out, 6).value();
  ASSERT_TRUE(w->Write(text(100, 1)).has_value());
  ASSERT_FALSE(w->Close());
  const auto closed = out;
  const auto r = w->Write(text(10, 1));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(kClosedWriter));
  EXPECT_EQ(r.error().text(), "flate: closed writer");
  EXPECT_FALSE(w->Close());
  EXPECT_EQ(out, closed);
}

// A reset writer produces the bytes of a new one, whatever it compressed
// before; also across the point where the position counter is brought back
// down (after about 65,500 resets), with the history empty or in use.
TEST(WriterTest, ResetMatchesANewWriter) {
  const std::vector<std::vector<uint8_t>> samples = {html(5000, 1), text(300000, 2), text(40, 3), mixed(5),
                                                     html(70000, 4)};
  for (int level : {1, 6}) {
    SCOPED_TRACE(level);
    std::vector<std::vector<uint8_t>> fresh;
    for (const auto& s : samples) fresh.push_back(compress(level, s));

    std::vector<uint8_t> out;
    auto w = Writer::New(&out, level).value();
    auto check = [&](const char* when) {
      for (size_t i = 0; i < samples.size(); ++i) {
        out.clear();
        w->Reset(&out);
        ASSERT_TRUE(w->Write(samples[i]).has_value());
        ASSERT_FALSE(w->Close());
        EXPECT_EQ(out, fresh[i]) << when << ", sample " << i;
      }
    };
    check("first use");
    check("after other data");
    // Each reset moves the counter by at least 32,768.
    int resets = 0;
    while (w->finderForTest().cur > 40 * 32768 && resets < 70000) {
      w->Reset(&out);
      ++resets;
    }
    ASSERT_LT(resets, 70000) << "the position counter was never brought down";
    check("after the counter came down");

    // The counter crossing its limit in the middle of a long stream.
    const auto longInput = text(9 * 65535, 6);
    const auto want = compress(level, longInput);
    out.clear();
    w->Reset(&out);
    w->finderForTest().cur = kBufferReset - 200000;
    ASSERT_TRUE(w->Write(longInput).has_value());
    ASSERT_FALSE(w->Close());
    EXPECT_LT(w->finderForTest().cur, kBufferReset);
    EXPECT_EQ(out, want);
  }
}

// The exact bytes of both levels over a few hundred varied inputs, pinned by
// a CRC-32 of all streams in order: any change to a threshold, tie-break or
// block decision shows here, even where the streams still decode.
TEST(WriterTest, PinnedBytes) {
  struct Want {
    int level;
    uint32_t crc;
    size_t bytes;
  };
  for (const Want want : {Want{1, 0xFFDCACD9u, 3117553}, Want{6, 0x9931378Du, 2924327}}) {
    std::vector<uint8_t> out;
    auto w = Writer::New(&out, want.level).value();
    uLong crc = crc32(0, nullptr, 0);
    size_t bytes = 0;
    std::mt19937_64 sizes(77);
    for (uint64_t seed = 0; seed < 400; ++seed) {
      // Mostly web-sized bodies, some around the thresholds, some long.
      size_t n = 0;
      switch (seed % 8) {
        case 0:
          n = sizes() % 140;
          break;
        case 7:
          n = 60000 + sizes() % 140000;
          break;
        default:
          n = 1000 + sizes() % 12000;
      }
      std::vector<uint8_t> in;
      switch (seed % 5) {
        case 0:
          in = text(n, seed);
          break;
        case 1:
          in = html(n, seed);
          break;
        case 2:
          in = mixed(seed);
          break;
        case 3:
          in = randomBytes(n, seed);
          break;
        default:
          in = html(n, seed);
          for (size_t i = 0; i < in.size(); i += 1 + seed % 97) in[i] = static_cast<uint8_t>(in[i] ^ (i >> 3));
      }
      out.clear();
      w->Reset(&out);
      ASSERT_TRUE(w->Write(in).has_value());
      ASSERT_FALSE(w->Close());
      crc = crc32(crc, out.data(), static_cast<uInt>(out.size()));
      bytes += out.size();
    }
    EXPECT_EQ(crc, want.crc) << "level " << want.level << std::hex << " crc 0x" << crc;
    EXPECT_EQ(bytes, want.bytes) << "level " << want.level;
  }
}

}  // namespace
}  // namespace strelvane::flate

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "flate/fast_enc_l1.h"
#include "flate/fast_enc_l6.h"

namespace strelvane::flate {
namespace {

struct Tok {
  bool match;
  uint32_t value;  // the literal, or the match length
  uint32_t distance;
  bool operator==(const Tok&) const = default;
};

std::vector<Tok> decode(const tokens& t) {
  std::vector<Tok> out;
  for (int i = 0; i < t.n; ++i) {
    const token k = t.data()[i];
    if (k & kMatchType) {
      out.push_back({true, ((k >> kLengthShift) & 0xFF) + 3, (k & 0xFFFF) + 1});
    } else {
      out.push_back({false, k, 0});
    }
  }
  return out;
}

Tok lit(char c) { return {false, static_cast<uint8_t>(c), 0}; }
Tok match(uint32_t l, uint32_t d) { return {true, l, d}; }

std::vector<uint8_t> referenceWindow() {
  std::vector<uint8_t> w(1000, 'a');
  for (int i = 0; i < 300; ++i) {
    const std::string s = "abcabcabcabc";
    w.insert(w.end(), s.begin(), s.end());
  }
  for (int r = 0; r < 20; ++r) {
    for (int b = 0; b < 256; ++b) w.push_back(static_cast<uint8_t>(b));
  }
  for (int i = 0; i < 5000; ++i) {
    for (char c : {'x', 'y', 'z'}) w.push_back(static_cast<uint8_t>(c));
  }
  return w;
}

int countMatches(const std::vector<Tok>& v) {
  int n = 0;
  for (const Tok& t : v) n += t.match;
  return n;
}

// Replays the tokens over the history they were found in.
std::vector<uint8_t> replay(const std::vector<Tok>& v) {
  std::vector<uint8_t> out;
  for (const Tok& t : v) {
    if (!t.match) {
      out.push_back(static_cast<uint8_t>(t.value));
      continue;
    }
    for (uint32_t i = 0; i < t.value; ++i) out.push_back(out[out.size() - t.distance]);
  }
  return out;
}

TEST(FinderTest, ReferenceWindowLevel1) {
  const auto w = referenceWindow();
  ASSERT_EQ(w.size(), 24720u);
  auto t = std::make_unique<tokens>();
  fastEncL1 e;
  e.encode(t.get(), w);
  const auto v = decode(*t);
  ASSERT_EQ(v.size(), 359u);
  EXPECT_EQ(countMatches(v), 96);
  const std::vector<Tok> head = {lit('a'),         lit('a'),         match(258, 2), match(258, 2), match(258, 2),
                                 match(225, 2),    lit('b'),         lit('c'),      match(258, 3)};
  EXPECT_EQ(std::vector<Tok>(v.begin(), v.begin() + head.size()), head);
  EXPECT_EQ(replay(v), w);
}

TEST(FinderTest, ReferenceWindowLevel6) {
  const auto w = referenceWindow();
  auto t = std::make_unique<tokens>();
  fastEncL6 e;
  e.encode(t.get(), w);
  const auto v = decode(*t);
  ASSERT_EQ(v.size(), 358u);
  EXPECT_EQ(countMatches(v), 96);
  const std::vector<Tok> head = {lit('a'),      match(258, 1), match(258, 1), match(258, 1),
                                 match(226, 1), lit('b'),      lit('c'),      match(258, 3)};
  EXPECT_EQ(std::vector<Tok>(v.begin(), v.begin() + head.size()), head);
  EXPECT_EQ(replay(v), w);
}

template <typename F>
std::vector<Tok> encodeAll(F& f, const std::vector<std::vector<uint8_t>>& windows) {
  std::vector<Tok> all;
  for (const auto& w : windows) {
    auto t = std::make_unique<tokens>();
    f.encode(t.get(), w);
    const auto v = decode(*t);
    all.insert(all.end(), v.begin(), v.end());
  }
  return all;
}

std::vector<uint8_t> repetitive(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < n) {
    if (out.size() > 64 && rng() % 3 != 0) {
      const size_t d = 1 + rng() % std::min<size_t>(out.size(), 40000);
      const size_t l = 3 + rng() % 300;
      for (size_t i = 0; i < l; ++i) out.push_back(out[out.size() - d]);
    } else {
      for (int i = 0; i < 20; ++i) out.push_back(static_cast<uint8_t>('a' + rng() % 8));
    }
  }
  out.resize(n);
  return out;
}

template <typename F>
void checkFinderBehaviour() {
  // Short windows give no tokens.
  {
    F f;
    auto t = std::make_unique<tokens>();
    f.encode(t.get(), std::vector<uint8_t>(12, 'q'));
    EXPECT_EQ(t->n, 0);
  }
  // A window that repeats only the previous stream matches nothing after a
  // reset: the stale entries are out of reach.
  {
    const auto a = repetitive(40000, 1);
    F f;
    encodeAll(f, {a});
    f.reset();
    F fresh;
    EXPECT_EQ(encodeAll(f, {a}), encodeAll(fresh, {a}));
  }
  // Several windows of one stream: matches reach back into earlier windows
  // and every token list replays to its window.
  {
    std::vector<std::vector<uint8_t>> windows;
    const auto big = repetitive(7 * 65535, 2);
    for (size_t i = 0; i < big.size(); i += 65535) windows.emplace_back(big.begin() + i, big.begin() + i + 65535);
    F f;
    const auto v = encodeAll(f, windows);
    EXPECT_EQ(replay(v), big);
    // The position counter near its limit: the protection that rebases the
    // stored entries must not change a single token, with history in place
    // (windows 6 and 7 shift the history and push the counter over the limit).
    F g;
    g.cur = kBufferReset - 100000;
    EXPECT_EQ(encodeAll(g, windows), v);
    EXPECT_LT(g.cur, kBufferReset);
    // and with empty history after a reset (the counter is past the limit,
    // so the tables are cleared).
    F h;
    h.cur = kBufferReset;
    h.reset();
    F fresh;
    EXPECT_EQ(encodeAll(h, {windows[0], windows[1]}), encodeAll(fresh, {windows[0], windows[1]}));
    EXPECT_LT(h.cur, kBufferReset);
  }
}

TEST(FinderTest, Level1Behaviour) { checkFinderBehaviour<fastEncL1>(); }
TEST(FinderTest, Level6Behaviour) { checkFinderBehaviour<fastEncL6>(); }

// Only the check right after a match may reach exactly 32,768 bytes back; the
// level-6 finder and the level-1 search never do.
TEST(FinderTest, MaximumDistance) {
  std::mt19937_64 rng(7);
  std::vector<uint8_t> w(32768 + 4000);
  for (auto& b : w) b = static_cast<uint8_t>(rng());
  // The block at 32,768 repeats the block at 0.
  std::copy(w.begin(), w.begin() + 4000, w.begin() + 32768);
  auto t6 = std::make_unique<tokens>();
  fastEncL6 f6;
  f6.encode(t6.get(), w);
  for (const Tok& k : decode(*t6)) {
    if (k.match) {
      EXPECT_LT(k.distance, 32768u);
    }
  }
  auto t1 = std::make_unique<tokens>();
  fastEncL1 f1;
  f1.encode(t1.get(), w);
  for (const Tok& k : decode(*t1)) {
    if (k.match) {
      EXPECT_LE(k.distance, 32768u);
    }
  }
}

}  // namespace
}  // namespace strelvane::flate

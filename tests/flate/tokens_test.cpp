#include "flate/tokens.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace strelvane::flate {
namespace {

uint32_t lengthOf(token t) { return ((t >> kLengthShift) & 0xFF) + 3; }

// Long matches are cut so that no piece is shorter than 3 bytes.
TEST(TokensTest, AddMatchLongSplitsLongMatches) {
  struct Case {
    int length;
    std::vector<uint32_t> pieces;
  };
  const Case cases[] = {
      {4, {4}},          {258, {258}},      {259, {255, 4}},        {260, {255, 5}},
      {261, {255, 6}},   {262, {258, 4}},   {516, {258, 258}},      {517, {258, 255, 4}},
  };
  for (const Case& c : cases) {
    auto t = std::make_unique<tokens>();
    t->AddMatchLong(c.length, 99);  // distance 100: code 13
    ASSERT_EQ(t->n, c.pieces.size()) << c.length;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const token tk = t->data()[i];
      EXPECT_EQ(lengthOf(tk), c.pieces[i]) << c.length;
      EXPECT_EQ(tk & 0xFFFF, 99u);
      EXPECT_EQ((tk >> kOffsetCodeShift) & 31, 13u);
      EXPECT_NE(tk & kMatchType, 0u);
    }
    EXPECT_EQ(t->offHist[13], c.pieces.size()) << c.length;
  }
}

// Length codes and distance codes land in the histograms at the places the
// format gives them.
TEST(TokensTest, HistogramsFollowTheFormatCodes) {
  auto t = std::make_unique<tokens>();
  t->AddMatchLong(10, 4);     // length 10: code 7 (symbol 264); distance 5: code 4
  t->AddMatchLong(258, 0);    // length 258: code 28 (symbol 285); distance 1: code 0
  t->AddMatchLong(11, 32767); // length 11: code 8 (symbol 265); distance 32768: code 29
  t->AddLiteral('x');
  t->AddEOB();
  EXPECT_EQ(t->extraHist[8], 1);
  EXPECT_EQ(t->extraHist[29], 1);
  EXPECT_EQ(t->extraHist[9], 1);
  EXPECT_EQ(t->extraHist[0], 1);
  EXPECT_EQ(t->offHist[4], 1);
  EXPECT_EQ(t->offHist[0], 1);
  EXPECT_EQ(t->offHist[29], 1);
  EXPECT_EQ(t->litHist['x'], 1);
  EXPECT_EQ(t->n, 5);
  EXPECT_EQ(t->data()[4], 256u);

  t->Reset();
  EXPECT_EQ(t->n, 0);
  EXPECT_EQ(t->extraHist[8], 0);
  EXPECT_EQ(t->offHist[29], 0);
  EXPECT_EQ(t->litHist['x'], 0);
}

// Values worked out by hand from the estimate's definition.
TEST(TokensTest, EstimatedBits) {
  {
    // One symbol: each costs the 1-bit minimum; 15 for the end of block.
    auto t = std::make_unique<tokens>();
    for (int i = 0; i < 1000; ++i) t->AddLiteral('a');
    EXPECT_EQ(t->EstimatedBits(), 1015);
  }
  {
    // Four equal symbols: share 1/4, fast log −3 + 1.00493976 each.
    auto t = std::make_unique<tokens>();
    for (int i = 0; i < 100; ++i) {
      for (uint8_t b : {'a', 'b', 'c', 'd'}) t->AddLiteral(b);
    }
    EXPECT_EQ(t->EstimatedBits(), 813);  // 4 × 199.506 + 15
  }
  {
    // 100 literals and one match: the length symbol costs −log(1/101) ≈
    // 6.663, the only distance 1 bit plus 1 extra bit (code 4).
    auto t = std::make_unique<tokens>();
    for (int i = 0; i < 100; ++i) t->AddLiteral('a');
    t->AddMatchLong(10, 4);
    EXPECT_EQ(t->EstimatedBits(), 123);
  }
  EXPECT_EQ(std::make_unique<tokens>()->EstimatedBits(), 0);
}

}  // namespace
}  // namespace strelvane::flate

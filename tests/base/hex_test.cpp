/*
 * Checks the hexadecimal encoder, digit checks and decoder against literal strings, and sends
 * every byte value through HexEncode and back through HexDecode.
 */
#include "base/hex.h"

#include <gtest/gtest.h>

namespace strelvane {
namespace {

TEST(Hex, EncodesHighNibbleFirstInEitherCase) {
  // Swapped nibbles would turn 0xf0 into "0f", and 0x09 beside 0x0a crosses from digits to
  // letters.
  const std::vector<uint8_t> bytes{0x00, 0x09, 0x0a, 0xf0, 0x7f, 0xff};
  EXPECT_EQ(HexEncode(bytes), "00090af07fff");
  EXPECT_EQ(HexEncode({}), "");
  std::string upper;
  for (uint8_t b : bytes) AppendHex(upper, b, HexCase::kUpper);
  EXPECT_EQ(upper, "00090AF07FFF");
}

TEST(Hex, ChecksDigitCountAndCase) {
  struct Case {
    std::string_view text;
    size_t digits;
    // `lower` is the answer wanted from IsHex and `any` from IsHexAnyCase; they differ only for
    // the uppercase row.
    bool lower, any;
  } cases[] = {
      {"0123456789abcdef", 16, true, true},
      {"0123456789ABCDEF", 16, false, true},
      {"0123456789abcdef", 15, false, false},  // one digit too many
      {"0123456789abcde", 16, false, false},   // one too few
      {"", 0, true, true},
      {"0123456789abcdeg", 16, false, false},
      {"0123456789abcde ", 16, false, false},
      {std::string_view("0123456789abcde\0", 16), 16, false, false},
      {"+123456789abcdef", 16, false, false},  // a sign is not a digit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHex(c.text, c.digits), c.lower) << c.text;
    EXPECT_EQ(IsHexAnyCase(c.text, c.digits), c.any) << c.text;
  }
}

TEST(Hex, DecodesWhatItEncodesAndRefusesTheRest) {
  std::vector<uint8_t> all(256);
  // The counter is a size_t because a uint8_t would wrap from 255 to 0 and never reach 256.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  auto back = HexDecode(HexEncode(all));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, all);
  EXPECT_EQ(HexDecode("A0fF").value(), (std::vector<uint8_t>{0xa0, 0xff}));

  EXPECT_EQ(HexDecode("abc").error().text(), "odd number of hexadecimal digits (3)");
  EXPECT_EQ(HexDecode("abzz").error().text(), "not a hexadecimal digit at offset 2");
  // Four characters pass the even-count rule, so the refusal comes from the 'x'.
  EXPECT_FALSE(HexDecode("0x12"));
}

}  // namespace
}  // namespace strelvane

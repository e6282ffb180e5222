/*
 * Converts bytes to hexadecimal text and back, and checks text for an exact digit count.
 * HexDigitValue is the digit test shared by the either-case check and the decoder, while the
 * encoder builds its text through AppendHex, one byte at a time.
 */
#include "base/hex.h"

#include <algorithm>

#include "base/format.h"

namespace strelvane {

void AppendHex(std::string& out, uint8_t byte, HexCase letters) {
  const char* digits = letters == HexCase::kLower ? "0123456789abcdef" : "0123456789ABCDEF";
  out += digits[byte >> 4];
  out += digits[byte & 0xf];
}

std::string HexEncode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (uint8_t b : bytes) AppendHex(out, b);
  return out;
}

int HexDigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Upper-case letters fail here: "AB" with 2 digits passes only IsHexAnyCase.
bool IsHex(std::string_view text, size_t digits) {
  return text.size() == digits && std::all_of(text.begin(), text.end(), [](char ch) {
           return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
         });
}

bool IsHexAnyCase(std::string_view text, size_t digits) {
  return text.size() == digits &&
         std::all_of(text.begin(), text.end(), [](char ch) { return HexDigitValue(ch) >= 0; });
}

Result<std::vector<uint8_t>> HexDecode(std::string_view text) {
  // An empty text has an even length and decodes to no bytes.
  if (text.size() % 2 != 0) return Fail(Sprintf("odd number of hexadecimal digits (%zu)", text.size()));
  std::vector<uint8_t> bytes(text.size() / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const int v = HexDigitValue(text[i]);
    if (v < 0) return Fail(Sprintf("not a hexadecimal digit at offset %zu", i));
    // The first digit of a pair ends up in the high half: for "a5" the byte becomes 0x0a, then
    // 0xa5.
    bytes[i / 2] = static_cast<uint8_t>(bytes[i / 2] << 4 | v);
  }
  return bytes;
}

}  // namespace strelvane

// Hexadecimal text of bytes: the form of digests, session and instance
// identifiers, and the byte escapes of JSON, quoted texts and URL queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace strelvane {

// The letters a-f or A-F of the digits from ten up.
enum class HexCase { kLower, kUpper };

// Appends the two digits of `byte`, high nibble first.
void AppendHex(std::string& out, uint8_t byte, HexCase letters = HexCase::kLower);

// Two lower-case digits for each byte, high nibble first.
std::string HexEncode(std::span<const uint8_t> bytes);

// The value of one hexadecimal digit (either case), -1 for any other byte.
int HexDigitValue(char ch);

// True when `text` is exactly `digits` lower-case hexadecimal digits.
bool IsHex(std::string_view text, size_t digits);

// As IsHex, with A-F accepted as well: for identifiers that other programs
// may have written in upper case.
bool IsHexAnyCase(std::string_view text, size_t digits);

// The bytes of an even number of hexadecimal digits (either case); an error
// naming the first byte that is not a digit, or an odd length.
Result<std::vector<uint8_t>> HexDecode(std::string_view text);

}  // namespace strelvane

/*
 * Decodes, encodes and filters UTF-8. The loops of the other functions rest on DecodeUtf8, which
 * moves the position forward on every call, even over damaged bytes, so they end on any input.
 * sanitize drops unwanted code points and re-encodes the rest, and cleanName works on its result;
 * Quote drops nothing and escapes control characters and damaged bytes instead.
 */
#include "base/text.h"

#include <cstdint>

#include "base/hex.h"

namespace strelvane {

// `pos` must be below the size of `s`, as the first byte is read unchecked.
char32_t DecodeUtf8(std::string_view s, size_t& pos) {
  constexpr char32_t kBad = 0xFFFD;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t len;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // Lands here for a stray continuation byte, for C0 and C1, which could start only overlong
    // forms, and for F5 and up, which lie beyond U+10FFFF.
    ++pos;
    return kBad;
  }
  if (pos + len > s.size()) {
    ++pos;
    return kBad;
  }
  for (size_t i = 1; i < len; ++i) {
    const uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kBad;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (E0 80 AF would be 0x2F), values past the Unicode range and surrogates.
  // One byte is consumed, so the rest is examined again: ED A0 80 yields three U+FFFD.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kBad;
  }
  pos += len;
  return cp;
}

// `cp` is not checked, so callers must pass a valid code point; those here pass on what DecodeUtf8
// returned. U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsSpace(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

// Invisible format characters that can disguise a text: the bidirectional
// controls (a right-to-left override turns "gnp.exe" around), the zero-width
// characters (two names that look the same but differ) and the line and
// paragraph separators (a line break that the control filter would miss).
bool IsSpoofingFormat(char32_t cp) {
  return cp == 0x061C ||                     // Arabic letter mark
         cp == 0x180E ||                     // Mongolian vowel separator
         (cp >= 0x200B && cp <= 0x200F) ||   // zero width space, (non-)joiner, LRM, RLM
         cp == 0x2028 || cp == 0x2029 ||     // line and paragraph separators: a line break
         (cp >= 0x202A && cp <= 0x202E) ||   // embeddings and overrides
         (cp >= 0x2060 && cp <= 0x2064) ||   // word joiner, invisible operators
         (cp >= 0x2066 && cp <= 0x2069) ||   // isolates
         cp == 0xFEFF;                       // zero width no-break space
}

}  // namespace

std::string sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = DecodeUtf8(text, pos);
    // Tabs and line breaks go too, without a blank in their place: "a", tab, "b" becomes "ab",
    // also for cleanName.
    if (cp < 32 || cp == 127 || (cp >= 128 && cp <= 159) || IsSpoofingFormat(cp)) continue;
    AppendUtf8(out, cp);
  }
  return out;
}

std::string cleanName(std::string_view text) {
  const std::string clean = sanitize(text);
  std::string out;
  size_t count = 0;
  bool pending_space = false;
  for (size_t pos = 0; pos < clean.size() && count < 24;) {
    const char32_t cp = DecodeUtf8(clean, pos);
    if (IsSpace(cp)) {
      // A blank is owed only once something has been written, which drops leading white space. It
      // is paid when another code point follows, so "  a  b " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      out += ' ';
      ++count;
      pending_space = false;
      if (count == 24) break;
    }
    AppendUtf8(out, cp);
    ++count;
  }
  return out;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t cp = DecodeUtf8(text, pos);
    // A one-byte advance marks a damaged byte, shown by its raw value (FF as \xff); a real U+FFFD
    // advances three and is kept.
    if (cp == 0xFFFD && pos == start + 1) {
      out += "\\x";
      AppendHex(out, static_cast<uint8_t>(text[start]));
      continue;
    }
    // Each `continue` goes on with the loop over the text, skipping the code after the switch.
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (cp < 32 || cp == 127) {
      out += "\\x";
      AppendHex(out, static_cast<uint8_t>(cp));
    } else if (cp >= 128 && cp <= 159) {
      out += "\\u00";
      AppendHex(out, static_cast<uint8_t>(cp));
    } else {
      AppendUtf8(out, cp);
    }
  }
  out += '"';
  return out;
}

}  // namespace strelvane

/*
 * Formats text in two passes, one to measure and one to write, and pads by code points.
 */
#include "base/format.h"

#include <cstdio>

#include "base/text.h"

namespace strelvane {

std::string Vsprintf(const char* format, va_list args) {
  va_list again;
  // The first vsnprintf uses up args, so the second needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n));
    // The extra byte is the terminator, which lands on the string's own closing null.
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

std::string Sprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = Vsprintf(format, args);
  va_end(args);
  return out;
}

std::string PadRight(std::string_view text, size_t width) {
  size_t chars = 0;
  for (size_t pos = 0; pos < text.size() && chars < width; ++chars) DecodeUtf8(text, pos);
  std::string out(text);
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

}  // namespace strelvane

// printf-style formatting into a std::string, for log lines and error texts.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace strelvane {

// The text printf would write for `format` and its arguments.
std::string Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Vsprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// `text` followed by blanks up to `width` characters (code points, where
// printf's "%-14s" would count bytes); longer texts come back unchanged.
std::string PadRight(std::string_view text, size_t width);

}  // namespace strelvane

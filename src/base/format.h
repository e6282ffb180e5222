// printf-style formatting into a std::string, for log lines and error texts.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

// The dialect the compiler checks the format strings against. The C
// library's own is the default; a build whose C library's printf lacks the
// standard's conversions (%zu, %lld) uses another and names it here
// (cmake/windows.cmake).
#ifndef STRELVANE_PRINTF_DIALECT
#define STRELVANE_PRINTF_DIALECT printf
#endif

namespace strelvane {

// The text printf would write for `format` and its arguments.
std::string Sprintf(const char* format, ...) __attribute__((format(STRELVANE_PRINTF_DIALECT, 1, 2)));
std::string Vsprintf(const char* format, va_list args) __attribute__((format(STRELVANE_PRINTF_DIALECT, 1, 0)));

// `text` followed by blanks up to `width` characters (code points, where
// printf's "%-14s" would count bytes); longer texts come back unchanged.
std::string PadRight(std::string_view text, size_t width);

}  // namespace strelvane

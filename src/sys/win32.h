// The Windows API's text, for the Windows implementations of this folder
// alone: UTF-8 to UTF-16 and back, and the system's message for an error
// code. The rest of the program speaks UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace strelvane::sys {

// UTF-16 text of the UTF-8 `text`; invalid bytes become U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-8 text of the UTF-16 `text`; unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view text);
// A path as UTF-8, for error texts.
std::string PathText(const std::filesystem::path& path);
// The system's message for the error code `code` (GetLastError), one line.
std::string SystemMessage(uint32_t code);

}  // namespace strelvane::sys

/*
 * Converts text between UTF-8 and UTF-16 through the Windows API and fetches system error
 * messages, which pass through the same conversion.
 */
#include "sys/win32.h"

#include <windows.h>

namespace strelvane::sys {

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  // The first call only measures, the second fills. With an explicit length no terminating NUL is
  // counted, so n is exactly the text's size. Empty text returned earlier because the API rejects
  // a zero length.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string PathText(const std::filesystem::path& path) { return Narrow(path.native()); }

std::string SystemMessage(uint32_t code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = n > 0 ? Narrow(std::wstring_view(buf, n)) : "";
  // The system allocated the buffer, so it is freed with LocalFree. After a failure buf is still
  // null, which LocalFree accepts.
  LocalFree(buf);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.' || text.back() == '\r' || text.back() == '\n')) {
    text.pop_back();
  }
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

}  // namespace strelvane::sys

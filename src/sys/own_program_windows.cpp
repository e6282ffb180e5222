#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "sys/own_program.h"
#include "sys/win32.h"

namespace strelvane::sys {

Result<std::filesystem::path> ownProgramPath() {
  static const Result<std::filesystem::path> self = []() -> Result<std::filesystem::path> {
    // The path can be longer than MAX_PATH: grow until it fits.
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
      if (n == 0) return Fail("cannot find the program's own file: " + SystemMessage(GetLastError()));
      if (n < buf.size()) {
        buf.resize(n);
        return std::filesystem::path(buf);
      }
      buf.resize(buf.size() * 2);
    }
  }();
  return self;
}

std::vector<std::string> ownArguments() {
  // Split by the same rules as the C runtime's, from the UTF-16 original
  // (the runtime's argv has been through the ANSI code page).
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (words == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(words[i]));
  LocalFree(words);
  return args;
}

std::vector<std::string> mainArguments(int, char**) { return ownArguments(); }

}  // namespace strelvane::sys

// The URL handler of Windows is a function of url.dll run by rundll32: it
// hands the address to the user's browser. rundll32 is started from the
// system folder, without a window, without this process's handles (it
// neither reads the menu's keys nor writes over the screen) and in a console
// process group of its own (Ctrl-C at the menu is not its), and nothing waits
// for it.
#include <windows.h>

#include <cstdlib>

#include "base/format.h"
#include "sys/url_handler.h"
#include "sys/win32.h"

namespace strelvane::sys {
namespace {

Error startError(const std::string& reason) { return Error(Sprintf("cannot start rundll32: %s", reason.c_str())); }

}  // namespace

Error openURL(const std::string& address) {
  if (address.empty()) return Error("no URL");
  const wchar_t* root = _wgetenv(L"SystemRoot");
  if (root == nullptr || *root == L'\0') return startError("SystemRoot is not set");
  const std::wstring program = std::wstring(root) + L"\\System32\\rundll32.exe";
  // The function gets the rest of the line as it stands: the address is
  // not quoted.
  std::wstring line = L"rundll32.exe url.dll,FileProtocolHandler " + Widen(address);

  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                      &start, &child)) {
    return startError(SystemMessage(GetLastError()));
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return {};
}

}  // namespace strelvane::sys

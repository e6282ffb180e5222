// The program gets this process's standard handles and environment; console
// control handlers are not inherited, so Ctrl-C reaches it with the system's
// default handling whatever this process does with it.
#include <windows.h>

#include <vector>

#include "sys/command_line.h"
#include "sys/process.h"
#include "sys/win32.h"

namespace strelvane::sys {

Result<int> runProgram(const std::filesystem::path& program, std::span<const std::string> args) {
  const std::string name = PathText(program);
  std::vector<std::string> words{name};
  words.insert(words.end(), args.begin(), args.end());
  std::wstring line = Widen(JoinCommandLine(words));

  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // Only inheritable handles pass to the program.
  for (HANDLE h : {start.hStdInput, start.hStdOutput, start.hStdError}) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                      nullptr, &start, &child)) {
    return Fail(name + ": " + SystemMessage(GetLastError()));
  }
  CloseHandle(child.hThread);
  DWORD status = 0;
  const bool waited = WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                      GetExitCodeProcess(child.hProcess, &status);
  const DWORD err = GetLastError();
  CloseHandle(child.hProcess);
  if (!waited) return Fail("wait for " + name + ": " + SystemMessage(err));
  return static_cast<int>(status);
}

}  // namespace strelvane::sys

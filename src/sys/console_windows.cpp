// The Windows console interprets escape sequences only in virtual-terminal
// mode and shows UTF-8 only with code page 65001: enableVT switches both on
// and remembers what was there, which goes back when the program ends.
#include <windows.h>

#include <cstdlib>
#include <mutex>

#include "sys/console.h"
#include "sys/file.h"

namespace strelvane::sys {
namespace {

// The console as enableVT found it.
struct savedConsole {
  bool taken = false;
  bool hasMode = false;
  DWORD mode = 0;
  UINT outputCP = 0;  // 0: no console to read it from
  UINT inputCP = 0;
};

std::mutex savedMu;
savedConsole saved;  // guarded by savedMu

HANDLE standardHandle(stream s) {
  return GetStdHandle(s == stream::input ? STD_INPUT_HANDLE : s == stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

termDims termSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return {};
  return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}

bool isTerminal(stream s) {
  const HANDLE h = standardHandle(s);
  DWORD mode = 0;
  // The null device is a character device too, but has no console mode.
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

void out(std::string_view text) { (void)writeStandardOutput(text); }

void enableVT() {
  std::lock_guard lock(savedMu);
  const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!saved.taken) {
    saved.taken = true;
    saved.hasMode = GetConsoleMode(h, &saved.mode);
    saved.outputCP = GetConsoleOutputCP();
    saved.inputCP = GetConsoleCP();
    std::atexit(restoreConsole);
  }
  if (saved.hasMode) SetConsoleMode(h, saved.mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

void restoreConsole() {
  std::lock_guard lock(savedMu);
  if (!saved.taken) return;
  if (saved.hasMode) SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), saved.mode);
  if (saved.outputCP != 0) SetConsoleOutputCP(saved.outputCP);
  if (saved.inputCP != 0) SetConsoleCP(saved.inputCP);
}

bool ownConsole() {
  // A console opened by double-clicking the program lists this process
  // alone; one shared with a shell lists the shell too.
  DWORD ids[4];
  return GetConsoleProcessList(ids, 4) == 1;
}

}  // namespace strelvane::sys

// Linux terminals need no preparation: they already interpret escape
// sequences and speak UTF-8, and a terminal never closes with the program.
#include <sys/ioctl.h>
#include <unistd.h>

#include "sys/console.h"
#include "sys/file.h"

namespace strelvane::sys {

termDims termSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_col, ws.ws_row};
}

bool isTerminal(stream s) {
  const int fd = s == stream::input ? STDIN_FILENO : s == stream::output ? STDOUT_FILENO : STDERR_FILENO;
  return isatty(fd) == 1;
}

void out(std::string_view text) { (void)writeStandardOutput(text); }

void enableVT() {}

void restoreConsole() {}

bool ownConsole() { return false; }

}  // namespace strelvane::sys

/*
 * Reads the console size from standard output and writes text to that same descriptor.
 */
#include "ui/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace strelvane::ui {

termDims termSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_col, ws.ws_row};
}

void out(std::string_view text) {
  // A write may accept only part of the text, so the loop goes on after the bytes taken; an
  // interrupted call is repeated.
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace strelvane::ui

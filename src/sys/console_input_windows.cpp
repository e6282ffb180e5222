/*
 * Drops unread input, but only from a console.
 */
#include <io.h>
#include <windows.h>

#include "sys/console_input.h"

namespace strelvane::sys {

bool discardPendingInput(int fd) {
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  // GetConsoleMode fails for files and pipes, so their bytes stay.
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
  FlushConsoleInputBuffer(h);
  return true;
}

}  // namespace strelvane::sys

/*
 * Flushes unread terminal input, after checking that the descriptor is a terminal.
 */
#include <termios.h>
#include <unistd.h>

#include "sys/console_input.h"

namespace strelvane::sys {

bool discardPendingInput(int fd) {
  if (isatty(fd) != 1) return false;
  (void)tcflush(fd, TCIFLUSH);
  return true;
}

}  // namespace strelvane::sys

/*
 * Ends the program from a stop callback; a token already stopped ends it inside the constructor.
 */
#include "app/quit_on_interrupt.h"

#include <cstdlib>

#include "sys/console.h"

namespace strelvane::app {

quitOnInterrupt::quitOnInterrupt(std::stop_token ctrlC) : callback_(std::move(ctrlC), &quit) {}

void quitOnInterrupt::quit() {
  sys::out(sys::kRestoreTerminal);
  std::_Exit(130);
}

}  // namespace strelvane::app

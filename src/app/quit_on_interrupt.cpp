#include "app/quit_on_interrupt.h"

#include <cstdlib>

#include "ui/terminal.h"

namespace strelvane::app {

quitOnInterrupt::quitOnInterrupt(std::stop_token ctrlC) : callback_(std::move(ctrlC), &quit) {}

void quitOnInterrupt::quit() {
  ui::out("\x1b[0m\x1b[?25h\n");
  std::_Exit(130);
}

}  // namespace strelvane::app

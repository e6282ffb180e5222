// Ctrl-C at a prompt ends the program, as at any terminal prompt: the menu,
// its dialogs and the first-run dialog all stop this way. A match, standby or
// the update download stops on its own instead, and goes back to the menu.
#pragma once

#include <stop_token>

namespace strelvane::app {

// While it lives, a stop request on `ctrlC` (the context Ctrl-C stops) ends
// the program at once with status 130, the terminal put back (attributes
// reset, cursor shown, a new line) and nothing saved that was not saved yet.
// Arm it with a context of its own, so that a Ctrl-C that stopped a match
// does not count.
class quitOnInterrupt {
 public:
  explicit quitOnInterrupt(std::stop_token ctrlC);

 private:
  static void quit();
  std::stop_callback<void (*)()> callback_;
};

}  // namespace strelvane::app

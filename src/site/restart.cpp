#include "site/restart.h"

#include <cstdlib>
#include <iostream>

#include "sys/interrupt.h"
#include "sys/own_program.h"
#include "sys/process.h"

namespace strelvane::site {
namespace {

[[noreturn]] void end(int status) {
  std::cout.flush();
  std::cerr.flush();
  // Other threads of this process may still run: no static destructors.
  std::_Exit(status);
}

}  // namespace

void restart() {
  auto self = sys::ownProgramPath();
  if (!self) end(0);
  // From here on this process only waits: a Ctrl-C meant for the new program
  // must neither stop it nor end it and leave the new one without its parent.
  sys::ignoreInterrupts();
  std::cout.flush();
  auto status = sys::runProgram(*self, sys::ownArguments());
  if (!status) {
    std::cerr << " " << status.error().text() << '\n';
    end(1);
  }
  end(*status);
}

}  // namespace strelvane::site

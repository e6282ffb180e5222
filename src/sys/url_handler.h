// Opening an address with the system's URL handler (the user's browser).
#pragma once

#include <string>

#include "base/error.h"

namespace strelvane::sys {

// Starts the system's URL handler (xdg-open; on Windows rundll32's
// url.dll,FileProtocolHandler) on `address` and returns at
// once: "no URL" for an empty address, otherwise only the error of starting
// the handler (not found, not executable). The handler runs in a session of
// its own, with standard input and output on /dev/null so that it neither
// reads the menu's keys nor writes over the screen, and nothing waits for it
// or is left behind when it ends.
Error openURL(const std::string& address);

}  // namespace strelvane::sys

// The "name / machine" dialog of the menu.
#pragma once

#include <string>

#include "app/session.h"

namespace strelvane::app {

// Asks for a new player name and a new device name (Enter keeps each, "-"
// clears the device name), saves the settings when something changed and
// returns the one-line message for the menu. The end of input keeps what has
// not been answered yet.
std::string rename(session& s);

}  // namespace strelvane::app

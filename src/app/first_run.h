// The first-run dialog: the public player and device names, asked once
// before the first connection and saved with the settings.
#pragma once

#include "app/session.h"
#include "base/error.h"

namespace strelvane::app {

// Asks for the names the settings lack (a player name, or the machine
// choice), stores them in s.cfg and saves the settings; a failed save is only
// reported on the screen. Fails only when the input ends before both are
// known: then nothing is saved.
Error firstRun(session& s);

}  // namespace strelvane::app

// The numbered main menu: the player's name, rank and match settings beside
// the recent matches from the site, the three match modes, standby, the
// dialogs, the history view, the watch page and, when the site offers one,
// the update. It reads one typed line at a time until the user quits, and
// keeps the site informed that this player is present while it is on screen.
#pragma once

#include <functional>
#include <stop_token>

#include "app/session.h"

namespace strelvane::app {

// A new context for each match or standby that the menu starts: the next
// Ctrl-C stops that one (and no longer the one before).
using newContext = std::function<std::stop_token()>;

// Runs the menu until "0", "Q", "QUIT", "EXIT" or the end of input. The
// errors of what it starts are shown as messages, never returned. Ctrl-C
// during a match stops the match; anywhere else in the menu and its dialogs
// it ends the program (status 130) with the terminal restored.
void menu(session& s, const newContext& context);

}  // namespace strelvane::app

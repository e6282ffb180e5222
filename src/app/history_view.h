// The history view of the menu: the local match history summed up, the
// newest matches listed, and the full result of any match by its number.
#pragma once

#include "app/session.h"

namespace strelvane::app {

// Shows the history file's summary and its 15 newest entries, then the
// result box of every match number typed ("#28" or "28"), fetched from the
// site, until Enter alone, "0" or the end of input.
void showHistory(const session& s);

}  // namespace strelvane::app

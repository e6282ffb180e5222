// The settings dialog of the menu: thread count, display and language.
#pragma once

#include <string>

#include "app/session.h"

namespace strelvane::app {

// Shows the settings and changes one per typed number until Enter alone or
// "0"; each change is applied to the display at once and saved. Returns the
// empty text: its messages are shown inside the dialog.
std::string settings(session& s);

}  // namespace strelvane::app

// The header at the top of the menu and of its dialogs: the brand, the
// version and the match server's host, then a rule.
#pragma once

#include <string_view>

#include "app/session.h"

namespace strelvane::app {

// Writes the header. A non-empty `right` is set flush right at `width`
// (sys::termWidth() - 1 when `width` is below 1).
void headerRight(const session& s, std::string_view right, int width);

}  // namespace strelvane::app

// The terminal width that the menu and its dialogs lay out for.
#pragma once

namespace strelvane::app {

// The console's column count; else $COLUMNS when it is a number of at least
// 1; else 80.
int termWidth();

}  // namespace strelvane::app

// The result box of a finished match: both players with their points and the
// winner, the tale of the tape, one row per scored event, how the match was
// decided, badges, and the address of the match's page on the public site.
#pragma once

#include <string>

#include "ui/model.h"

namespace strelvane::ui {

// The framed box for the record's width (73 to 103 columns), lines joined by
// "\n" without a trailing newline; empty without a match and its verdict.
std::string resultLocked(const UI& u) REQUIRES(u.mu);

}  // namespace strelvane::ui

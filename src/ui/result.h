// The result box: the verdict of a match in one framed box, printed below the
// last frame of a match, a replay and a snapshot past the end.
#pragma once

#include <string>

#include "ui/model.h"

namespace strelvane::ui {

// Takes the lock and returns resultLocked.
std::string result(const UI& u) EXCLUDES(u.mu);

// The box's lines joined with "\n", no line end after the last. Requires a
// match and its verdict.
std::string resultLocked(const UI& u) REQUIRES(u.mu);

}  // namespace strelvane::ui

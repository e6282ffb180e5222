// The line between the two lanes: who leads and by how much, or where the
// race stands (verifying, waiting, next event, finished), with the
// lead-change flash in front.
#pragma once

#include <string>

#include "ui/model.h"

namespace strelvane::ui {

// "──────  A LEADS  +3.2%  ──────"; empty while a lane has no rate yet.
std::string leadText(const UI& u) REQUIRES(u.mu);

}  // namespace strelvane::ui

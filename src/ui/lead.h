// Who leads the race: re-decided after every progress report.
#pragma once

#include "ui/model.h"

namespace strelvane::ui {

// Sets `leader` to the faster lane by pooled rate once the event has run a
// second; rates within half a percent keep the previous leader. A change of
// leader starts the 1.5 s lead-change flash (`leadFlash`).
void watchLead(UI& u) REQUIRES(u.mu);

}  // namespace strelvane::ui

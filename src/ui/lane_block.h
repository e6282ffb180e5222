// Both lanes of the race: per lane the tag, the player and the rate, the
// workload picture at the lane's progress and a readout in the workload's
// units, with the lead line between the two lanes.
#pragma once

#include <string>
#include <vector>

#include "ui/model.h"

namespace strelvane::ui {

// The lanes laid out for `width` columns and `height` lines of body (the
// pictures take what is left, 1 to 12 lines each). `wide`: no side panel,
// so each lane also carries its processor and telemetry.
std::vector<std::string> laneBlock(const UI& u, int width, int height, bool wide) REQUIRES(u.mu);

}  // namespace strelvane::ui

// The side panel of wide race screens: both players with their machines, a
// scoreboard with one row per event, and the live PC meters.
#pragma once

#include <string>
#include <vector>

#include "proto/records.h"
#include "ui/model.h"

namespace strelvane::ui {

// The panel at width P (the race view passes 34). Needs a known match.
std::vector<std::string> sidePanel(const UI& u, int P) REQUIRES(u.mu);

// The player's processor as shown: shortCPU of the name, "2× " in front on a
// machine with two or more packages.
std::string cpuOf(const proto::Hello& p);

}  // namespace strelvane::ui

// The two lines under the race header: the running event with its run and
// clock, and the strip of every event of the match with its outcome.
#pragma once

#include <string>

#include "ui/model.h"

namespace strelvane::ui {

// " EVENT 2/8   MEMORY LATENCY · 1 CORE        RUN 1/2   4.2 / 10s": the
// badge blinks during the event's first two seconds.
std::string eventTitle(const UI& u, int width) REQUIRES(u.mu);

// One cell per event (running, won by A or B, no winner, rejected, not run
// yet), in the short form without scopes when the long one is too wide, and
// cut to the width.
std::string eventStrip(const UI& u, int width) REQUIRES(u.mu);

}  // namespace strelvane::ui

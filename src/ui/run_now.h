// The run furthest along over both lanes of the running event.
#pragma once

#include "ui/model.h"

namespace strelvane::ui {

struct runReading {
  int run = -1;        // highest run number with a sample in either lane; -1 none
  double seconds = 0;  // that run's elapsed seconds, at most the run length
};

runReading runNow(const UI& u) REQUIRES(u.mu);

}  // namespace strelvane::ui

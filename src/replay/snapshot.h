// The screen of a recording at one moment, as text (--snapshot).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "replay/recorder.h"

namespace strelvane::replay {

// The screen `at` after the recording began, at width x height (when both are
// above 0; the record keeps its own minimum). The clock starts at 2026-01-01
// 00:00:00 local time. At or after the last entry, a recorded verdict adds a
// line break and the result box.
std::string snapshotText(const std::vector<Event>& events, const std::string& path, Duration at, int width,
                         int height);

// Loads the recording and writes snapshotText and a line end to `out`.
Error snapshotMatch(const std::string& path, Duration at, int width, int height, std::ostream& out);

}  // namespace strelvane::replay

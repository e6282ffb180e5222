// Reading a recording back.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "replay/recorder.h"

namespace strelvane::replay {

// The longest line a recording may hold: 16 MiB.
inline constexpr size_t kMaxLineLength = 16 << 20;

// Reads every entry of the recording at `path`, sorted by t_ms (entries of
// the same millisecond keep their file order). Empty lines are skipped; a
// line that does not parse fails the whole load with its 1-based number.
// Only the entry's own keys are checked (t_ms an integer, kind a text, self a
// boolean, msg an object); a message body is read as far as it fits the wire
// record, its first field of another type and everything after it left out.
Result<std::vector<Event>> Load(const std::string& path);

// One line of a recording (exposed for tests).
Result<Event> parseEvent(std::string_view line);

}  // namespace strelvane::replay

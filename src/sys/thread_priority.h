// Thread priority: background work that must never hold up the threads that
// answer people.
#pragma once

namespace strelvane::sys {

// Runs the calling thread at the niceness `niceness` (0 as started, up to 19
// for the lowest priority); a system that refuses leaves it as it was.
void lowerThreadPriority(int niceness);

}  // namespace strelvane::sys

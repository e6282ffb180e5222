// The results table of a solo run: per event the threads, the seed, the
// median rate of its runs in the workload's own unit, the spread of the runs
// and, when the server answered, where the rate stands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "proto/site_records.h"
#include "solo_result.h"

namespace strelvane::tool {

// The table as lines of text, columns aligned. `standings` (one per outcome)
// adds the two standing columns when any of them is present.
std::string resultsTable(const std::vector<EventOutcome>& outcomes,
                         const std::vector<std::optional<proto::Standing>>& standings);

}  // namespace strelvane::tool

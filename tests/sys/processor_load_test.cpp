/*
 * Feeds ProcessorLoad pairs of running idle and total times and checks the percentage it derives
 * from each pair and the one before.
 */
#include "sys/processor_load.h"

#include <gtest/gtest.h>

#include <optional>

namespace strelvane::sys {
namespace {

TEST(ProcessorLoad, FromTimeDifferences) {
  struct step {
    uint64_t idle, total;
    std::optional<double> want;
  };
  struct loadCase {
    const char* name;
    std::vector<step> steps;
  };
  const loadCase cases[] = {
      {"first reading has no load", {{100, 1000, std::nullopt}}},
      {"a quarter idle", {{100, 1000, std::nullopt}, {150, 1200, 75.0}}},
      {"no time passed: no load, same baseline",
       {{100, 1000, std::nullopt}, {100, 1000, std::nullopt}, {200, 1400, 75.0}}},
      {"idle grew more than total: 0", {{100, 1000, std::nullopt}, {400, 1200, 0.0}}},
      {"idle stepped back: 100", {{500, 1000, std::nullopt}, {400, 1200, 100.0}}},
      {"total stepped back: no load, new baseline",
       {{100, 1000, std::nullopt}, {50, 500, std::nullopt}, {100, 700, 75.0}}},
  };
  for (const loadCase& c : cases) {
    // A new object for each case, since the baseline carries over from step to step. In "a quarter
    // idle", idle grows by 50 and total by 200, so the load is 100 * (1 - 50/200) = 75.
    ProcessorLoad load;
    for (const step& s : c.steps) EXPECT_EQ(load.Next(s.idle, s.total), s.want) << c.name;
  }
}

}  // namespace
}  // namespace strelvane::sys

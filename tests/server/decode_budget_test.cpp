#include "server/decode_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace strelvane::server {
namespace {

// Who waits, who starts, in which order; one message larger than the whole
// budget starts only when nothing else is being decoded.
TEST(DecodeBudget, StartsInOrderWithinTheBudget) {
  DecodeBudget budget(100);
  std::vector<int> started;
  auto start = [&](int id) { return [&started, id] { started.push_back(id); }; };
  budget.Acquire(60, start(1));
  budget.Acquire(30, start(2));
  budget.Acquire(20, start(3));   // 110 > 100: waits
  budget.Acquire(5, start(4));    // would fit, but waits behind 3
  budget.Acquire(500, start(5));  // larger than the budget
  EXPECT_EQ(started, (std::vector<int>{1, 2}));
  budget.Release(60);  // 30 used: 3 and 4 fit, 5 does not
  EXPECT_EQ(started, (std::vector<int>{1, 2, 3, 4}));
  budget.Release(30);
  budget.Release(20);
  EXPECT_EQ(started.size(), 4u);
  budget.Release(5);  // nothing left: the large one goes alone
  EXPECT_EQ(started, (std::vector<int>{1, 2, 3, 4, 5}));
  budget.Acquire(1, start(6));
  EXPECT_EQ(started.size(), 5u);
  budget.Release(500);
  EXPECT_EQ(started.back(), 6);
}

}  // namespace
}  // namespace strelvane::server

// The one-time preparation of every workload, in a program of its own: it
// installs the process-wide memory placement and builds the shared tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include "engine/big_table.h"
#include "match/catalogue.h"

namespace strelvane::match {
namespace {

using ::testing::HasSubstr;

constexpr uint64_t kMiB = uint64_t{1} << 20;

uint64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// A machine with room for the big table (1536 MiB with its margin) only while
// the latency permutation's 256 MiB are still free. Built one after another,
// in catalogue order, the permutation comes first and the big table is
// refused; building side by side must give the same answer, whichever
// thread gets there first.
TEST(PrepareAll, FreeMemoryChecksSeeTheTablesBeforeThemTaken) {
  const uint64_t base = residentBytes();
  const uint64_t room = 1536 * kMiB + 128 * kMiB;
  engine::Placement placement;
  placement.Available = [base, room]() -> std::optional<uint64_t> {
    const uint64_t used = residentBytes() - base;
    return used < room ? room - used : 0;
  };
  engine::SetPlacement(std::move(placement));
  PrepareAll();
  for (const char* name : {"bigmem-multi", "membw-multi"}) {
    EXPECT_THAT((*Workload(name))->Unavailable().text(), HasSubstr("not enough free memory")) << name;
  }
  EXPECT_FALSE((*Workload("memlat-single"))->Unavailable());
}

}  // namespace
}  // namespace strelvane::match

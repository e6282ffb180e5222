// The platform layer's facilities on the machine the test runs on, through
// their platform-neutral interfaces: the same checks hold on Linux and on
// Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "sys/config_home.h"
#include "sys/large_pages.h"
#include "sys/own_program.h"
#include "sys/sysinfo.h"
#include "sys/telemetry.h"

namespace strelvane::sys {
namespace {

TEST(Platform, SystemFactsAreSane) {
  const std::string model = CPUModel();
  // Normalizing an already normal text changes nothing, so equality shows that CPUModel() has done
  // it. An empty model passes too.
  EXPECT_EQ(model, NormalizeSpace(model));
  EXPECT_GE(sockets(), 1);
  EXPECT_GE(LogicalCPUs(), 1);
  const auto mem = MemAvailable();
  ASSERT_TRUE(mem.has_value());
  EXPECT_GT(*mem, uint64_t{1} << 20);
  EXPECT_TRUE(OSName() == "linux" || OSName() == "windows") << OSName();
  // Placement on a node is expected to fail on both systems, even for a single byte on node 0.
  EXPECT_FALSE(AllocNode(0, 1).has_value());
}

TEST(Platform, OwnProgramIsThisTest) {
  const auto self = ownProgramPath();
  ASSERT_TRUE(self.has_value()) << self.error().text();
  EXPECT_TRUE(std::filesystem::is_regular_file(*self)) << self->string();
  // stem() drops an extension such as .exe, so one check serves both systems.
  EXPECT_TRUE(self->stem().string().starts_with("platform_test")) << self->string();
  EXPECT_EQ(ownProgramPath()->native(), self->native());  // read once
}

TEST(Platform, SettingsFolderIsAbsoluteOrTheCurrentOne) {
  const std::filesystem::path home = configHome();
  EXPECT_TRUE(home.is_absolute() || home == ".") << home.string();
}

TEST(Platform, LargePageMemoryIsZeroedAndWritable) {
  EXPECT_EQ(AllocLargePages(0), nullptr);
  // Neither 1 byte nor 3 MiB is a whole number of 2 MiB pages, so sizes that don't fill their last
  // page are covered.
  for (const size_t bytes : {size_t{1}, size_t{3} << 20}) {
    const auto mem = AllocLargePages(bytes);
    ASSERT_NE(mem, nullptr) << bytes;
    auto* p = static_cast<unsigned char*>(mem.get());
    // The zero check has to come before the memset, which overwrites the fresh memory up to the
    // last byte asked for.
    EXPECT_TRUE(std::all_of(p, p + bytes, [](unsigned char b) { return b == 0; })) << bytes;
    std::memset(p, 0xa5, bytes);
    EXPECT_EQ(p[bytes - 1], 0xa5);
  }
}

TEST(Platform, SystemSamplerReadsThisMachine) {
  const auto sampler = NewSystemSampler();
  EXPECT_EQ(sampler->Name(), OSName());
  // Load is a difference between two readings, so this one only sets the baseline. The second may
  // still lack a load when no time was counted in between, hence the checks for presence below.
  ASSERT_TRUE(sampler->Read().has_value());
  const auto second = sampler->Read();
  ASSERT_TRUE(second.has_value());
  if (second->CPUPct) {
    EXPECT_GE(*second->CPUPct, 0);
    EXPECT_LE(*second->CPUPct, 100);
  }
  if (second->ClockMHz) {
    EXPECT_GT(*second->ClockMHz, 0);
  }
  // What this system's counters give, for the log: some give no frequency.
  std::printf("sampler %s: load %s, clock %s\n", sampler->Name().c_str(),
              second->CPUPct ? std::to_string(*second->CPUPct).c_str() : "none",
              second->ClockMHz ? std::to_string(*second->ClockMHz).c_str() : "none");
}

}  // namespace
}  // namespace strelvane::sys

/*
 * Checks the facts reported about the machine and the build. Most functions that read a system
 * file or folder are given made-up text or a scratch path first, then missing paths to show their
 * fallbacks; some are also called with their defaults on the running machine. The version
 * functions are pure text and need no files.
 */
#include "sys/sysinfo.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "sys/version.h"

namespace strelvane::sys {
namespace {

using support::TempDir;

TEST(CPUModel, NormalisesWhiteSpace) {
  EXPECT_EQ(NormalizeSpace("  Intel(R)   Xeon(R)\tCPU  @ 2.10GHz  "), "Intel(R) Xeon(R) CPU @ 2.10GHz");
  EXPECT_EQ(CPUModelFromCpuinfo("processor\t: 0\nvendor_id\t: AuthenticAMD\n"
                                "model name\t:   AMD  EPYC 7B13   64-Core Processor  \n"),
            "AMD EPYC 7B13 64-Core Processor");
  EXPECT_EQ(CPUModelFromCpuinfo("processor : 0\nflags : fpu\n"), "");
  // An arm64 board: the processor is unnamed, "Model" is the board.
  EXPECT_EQ(CPUModelFromCpuinfo("processor\t: 0\nBogoMIPS\t: 108.00\nCPU part\t: 0xd08\n\n"
                                "Hardware\t: BCM2835\nModel\t\t: Raspberry Pi 4 Model B Rev 1.4\n"),
            "");
  // Without a "model name" line, a capitalized "Processor" line that holds text is used.
  EXPECT_EQ(CPUModelFromCpuinfo("Processor\t: ARMv7 Processor rev 4 (v7l)\nModel\t: Board X\n"),
            "ARMv7 Processor rev 4 (v7l)");
  EXPECT_EQ(CPUModel("/nonexistent/cpuinfo"), "");
}

TEST(Sockets, CountsDistinctPackages) {
  TempDir one, two, none;
  for (int cpu = 0; cpu < 4; ++cpu) {
    const std::string dir = "cpu" + std::to_string(cpu) + "/topology/physical_package_id";
    one.write(dir, "0\n");
    // Halving the CPU number gives packages 0, 0, 1, 1: four CPUs but two distinct ids. The stray
    // 7 below would make three if folders other than cpuN were counted.
    two.write(dir, std::to_string(cpu / 2) + "\n");
  }
  two.write("cpufreq/physical_package_id", "7\n");  // not a cpuN folder
  EXPECT_EQ(sockets(one.path()), 1);
  EXPECT_EQ(sockets(two.path()), 2);
  // An empty or missing folder counts as one socket, so callers don't get zero.
  EXPECT_EQ(sockets(none.path()), 1);
  EXPECT_EQ(sockets("/nonexistent"), 1);
  EXPECT_GE(sockets(), 1);
}

TEST(MemAvailable, ReadsMeminfo) {
  TempDir dir;
  dir.write("meminfo", "MemTotal:       24000000 kB\nMemFree:  1 kB\nMemAvailable:   1572864 kB\n");
  dir.write("old", "MemTotal: 1 kB\n");
  // The file counts in units of 1024 bytes: 1572864 * 1024 = 1610612736. Without a MemAvailable
  // line the answer is nullopt, with no estimate from the other lines.
  EXPECT_EQ(MemAvailable((dir.path() / "meminfo").string()), 1610612736u);
  EXPECT_EQ(MemAvailable((dir.path() / "old").string()), std::nullopt);
  EXPECT_EQ(MemAvailable("/nonexistent"), std::nullopt);
  EXPECT_TRUE(MemAvailable().has_value());
}

TEST(Placement, NodeQueriesFallBack) {
  EXPECT_EQ(CurrentNode(), 0);
  auto alloc = AllocNode(0, 16);
  ASSERT_FALSE(alloc.has_value());
  EXPECT_EQ(alloc.error().text(), "NUMA placement is not supported on this platform");
  EXPECT_GE(LogicalCPUs(), 1);
  EXPECT_EQ(OSName(), "linux");
}

TEST(Version, TextFromBuildValues) {
  struct Case {
    const char *version, *revision, *modified, *rev, *text;
  } cases[] = {
      {"0.6.5", "1234abcdef0123", "false", "1234abc", "v0.6.5 (1234abc)"},
      {"0.6.5", "1234abcdef0123", "true", "1234abc+dirty", "v0.6.5 (1234abc+dirty)"},
      {"0.6.5", "12ab", "false", "12ab", "v0.6.5 (12ab)"},
      {"dev", "", "false", "dev", "dev (dev)"},
  };
  for (const Case& c : cases) {
    // The revision is cut to seven characters and a shorter one is kept whole. Only a modified
    // build gets "+dirty", and an empty revision becomes "dev".
    EXPECT_EQ(RevOf(c.revision, c.modified), c.rev);
    EXPECT_EQ(StringOf(c.version, c.revision, c.modified), c.text);
  }
  // This literal has to change together with the build's version, or the test fails.
  EXPECT_EQ(Version(), "0.6.5");
}

}  // namespace
}  // namespace strelvane::sys

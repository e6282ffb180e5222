/*
 * Writes made-up proc and sys files under a scratch root and checks what LinuxSampler makes of
 * them: load from the change in proc/stat between two reads, clock from cpufreq or else cpuinfo,
 * temperature from hwmon or a thermal zone. The load steps share one sampler, because it holds the
 * baseline, so their order matters. The clock and temperature cases each use a new sampler on a
 * root of their own. The last test reads the real machine, where it can check only ranges.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/temp_dir.h"
#include "support/wait.h"
#include "sys/linux_sampler.h"

namespace strelvane::sys {
namespace {

namespace fs = std::filesystem;

// A scratch root for the files the sampler reads.
using FakeRoot = support::TempDir;

TEST(LinuxSampler, LoadFromAggregateTimes) {
  FakeRoot root;
  // Fields: user nice system idle iowait irq softirq steal guest guest_nice.
  struct Step {
    const char* stat;  // the cpu line; nullptr: file missing
    std::optional<double> want;
  } steps[] = {
      {"cpu  100 0 100 700 100 0 0 0 0 0", std::nullopt},           // first read: no earlier sample
      {"cpu  300 0 100 1000 100 0 0 0 999 0", 40.0},                // idle +300 of +500; guest not counted
      {"cpu  300 0 100 1000 100 0 0 0 999 0", std::nullopt},        // no time passed: baseline again
      {nullptr, std::nullopt},                                      // unreadable: baseline kept
      {"cpu  350 0 100 1150 100 0 0 0 0 0", 25.0},                  // +200 since the baseline, idle +150
      {"cpu  350 0 50 1300 100 0 0 0 0 0", 0.0},                    // idle +150 of +100
      {"cpu  500 0 50 1300 50 0 0 0 0 0", 100.0},                   // iowait stepped back: idle -50
  };
  // Idle time is idle plus iowait. Step one has 800 idle of 1000, step two 1100 of 1500, so the
  // load is 100 * (1 - 300/500) = 40. Guest time is left out of the total because the kernel
  // already counts it in user time; adding the 999 would change the result.
  LinuxSampler s(root.path());
  EXPECT_EQ(s.Name(), "linux");
  for (const Step& step : steps) {
    if (step.stat) {
      // A line for one CPU and an unrelated line follow, as in the real file; the load has to come
      // from the aggregate line.
      root.write("proc/stat", std::string(step.stat) + "\ncpu0 1 2 3 4 5 6 7 8 9 10\nintr 1\n");
    } else {
      fs::remove(root / "proc/stat");
    }
    auto r = s.Read();
    // A missing proc/stat costs only the load: the reading as a whole still succeeds.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->CPUPct.has_value(), step.want.has_value()) << (step.stat ? step.stat : "missing");
    if (r->CPUPct && step.want) {
      EXPECT_DOUBLE_EQ(*r->CPUPct, *step.want) << step.stat;
    }
    // The sampler leaves the time of the reading at zero.
    EXPECT_EQ(r->At, Duration(0));
  }
}

TEST(LinuxSampler, ClockFromOnlineCpufreqElseCpuinfo) {
  const std::string cpuinfo =
      "processor\t: 0\ncpu MHz\t\t: 2600.000\n\nprocessor\t: 1\ncpu MHz\t\t: 3000.500\n";
  {
    FakeRoot root;
    // The list means CPUs 0, 1 and 3. Their frequencies are in kHz and average (3000000 + 4000000
    // + 2000000) / 3 = 3000000, or 3000 MHz. Counting the offline CPU 2 would give about 4750, and
    // taking cpuinfo instead would give 2800.25, so the one result rules out both.
    root.write("sys/devices/system/cpu/online", "0-1,3\n");
    root.write("sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "3000000\n");
    root.write("sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq", "4000000\n");
    root.write("sys/devices/system/cpu/cpu2/cpufreq/scaling_cur_freq", "9999999\n");  // offline
    root.write("sys/devices/system/cpu/cpu3/cpufreq/scaling_cur_freq", "2000000\n");
    root.write("proc/cpuinfo", cpuinfo);
    EXPECT_EQ(LinuxSampler(root.path()).Read()->ClockMHz, 3000.0);
  }
  {
    FakeRoot root;  // a virtual machine: no cpufreq
    root.write("sys/devices/system/cpu/online", "0-1\n");
    root.write("proc/cpuinfo", cpuinfo);
    // The average of the two cpuinfo lines, already in MHz: (2600 + 3000.5) / 2.
    EXPECT_EQ(LinuxSampler(root.path()).Read()->ClockMHz, 2800.25);
  }
  {
    FakeRoot root;  // neither source
    root.write("proc/cpuinfo", "processor\t: 0\nmodel name\t: X\n");
    EXPECT_FALSE(LinuxSampler(root.path()).Read()->ClockMHz.has_value());
    // Even a root that doesn't exist gives a reading, only without a clock; an error here would
    // make the dereference invalid.
    EXPECT_FALSE(LinuxSampler(root.path() / "nothing-here").Read()->ClockMHz.has_value());
  }
}

TEST(LinuxSampler, TemperatureFromHwmonOrCpuThermalZone) {
  struct File {
    const char* path;
    const char* text;
  };
  struct Case {
    const char* name;
    // The input files hold thousandths of a degree Celsius, so 62500 reads as 62.5. Several cases
    // put a wrong sensor first or make it hotter: Tctl at 72.5 must lose to Tdie, and Core 0 at 90
    // to the package sensor at 48. Drive and board sensors (nvme, acpitz) never stand in for the
    // processor.
    std::vector<File> files;
    std::optional<double> want;
  } cases[] = {
      {"k10temp prefers Tdie",
       {{"sys/class/hwmon/hwmon0/name", "nvme\n"},
        {"sys/class/hwmon/hwmon0/temp1_label", "Composite\n"},
        {"sys/class/hwmon/hwmon0/temp1_input", "38000\n"},
        {"sys/class/hwmon/hwmon1/name", "k10temp\n"},
        {"sys/class/hwmon/hwmon1/temp1_label", "Tctl\n"},
        {"sys/class/hwmon/hwmon1/temp1_input", "72500\n"},
        {"sys/class/hwmon/hwmon1/temp2_label", "Tdie\n"},
        {"sys/class/hwmon/hwmon1/temp2_input", "62500\n"}},
       62.5},
      {"k10temp with Tctl only",
       {{"sys/class/hwmon/hwmon2/name", "k10temp\n"},
        {"sys/class/hwmon/hwmon2/temp1_label", "Tctl\n"},
        {"sys/class/hwmon/hwmon2/temp1_input", "55000\n"}},
       55.0},
      {"coretemp package sensor",
       {{"sys/class/hwmon/hwmon0/name", "coretemp\n"},
        {"sys/class/hwmon/hwmon0/temp2_label", "Core 0\n"},
        {"sys/class/hwmon/hwmon0/temp2_input", "90000\n"},
        {"sys/class/hwmon/hwmon0/temp1_label", "Package id 0\n"},
        {"sys/class/hwmon/hwmon0/temp1_input", "48000\n"}},
       48.0},
      {"thermal zone of CPU type",
       {{"sys/class/thermal/thermal_zone0/type", "acpitz\n"},
        {"sys/class/thermal/thermal_zone0/temp", "27800\n"},
        {"sys/class/thermal/thermal_zone1/type", "x86_pkg_temp\n"},
        {"sys/class/thermal/thermal_zone1/temp", "51000\n"}},
       51.0},
      {"only other sensors",
       {{"sys/class/hwmon/hwmon0/name", "nvme\n"},
        {"sys/class/hwmon/hwmon0/temp1_input", "38000\n"},
        {"sys/class/thermal/thermal_zone0/type", "acpitz\n"},
        {"sys/class/thermal/thermal_zone0/temp", "27800\n"}},
       std::nullopt},
      {"sensor file unreadable",
       {{"sys/class/hwmon/hwmon0/name", "k10temp\n"}, {"sys/class/hwmon/hwmon0/temp1_label", "Tctl\n"}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    FakeRoot root;
    for (const File& f : c.files) root.write(f.path, f.text);
    // Comparing the optionals checks presence and value together, so a nullopt row fails if some
    // temperature is reported.
    EXPECT_EQ(LinuxSampler(root.path()).Read()->TempC, c.want) << c.name;
  }
}

TEST(LinuxSampler, ReadsThisMachine) {
  LinuxSampler s;
  auto first = s.Read();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->CPUPct.has_value());
  // The kernel counts in ticks of 10 ms: a load comes once one has passed.
  strelvane::Result<Reading> second = Fail("no reading yet");
  ASSERT_TRUE(support::Eventually([&] {
    // Assigned to the outer variable so that the reading that ended the wait is the one checked
    // below.
    second = s.Read();
    return second.has_value() && second->CPUPct.has_value();
  }));
  EXPECT_GE(*second->CPUPct, 0);
  EXPECT_LE(*second->CPUPct, 100);
  EXPECT_GT(second->ClockMHz.value_or(1), 0);
  EXPECT_GT(second->TempC.value_or(1), 0);
  std::printf("load %.1f%%, clock %s MHz, temperature %s\n", *second->CPUPct,
              second->ClockMHz ? std::to_string(*second->ClockMHz).c_str() : "absent",
              second->TempC ? std::to_string(*second->TempC).c_str() : "absent");
}

}  // namespace
}  // namespace strelvane::sys

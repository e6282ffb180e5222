// The engine's membw and bigmem runs beside the yardstick loops: the same
// chunk values computed by plain C loops compiled for this processor
// (yardstick_loops.c, -march=native), reading the same table. Each case
// alternates engine and yardstick runs of equal length (who goes first swaps
// every round), so both see the same load, and prints every round, the
// medians and their ratio, with the load averages of the sitting and the
// flags the engine was built with.
//   yardstick_bench [--rounds N] [--seconds S] [--level generic|x86-64-v3|x86-64-v4]
//                   [--workload membw|bigmem]
// The engine side goes through the run driver exactly as `strelvane-tool run`
// does (parameters by SHA-256, every value kept); its rate is chunks per
// second of the run. The yardstick side runs its loop on as many threads for
// as long, with SplitMix64 parameters, as the shared yardstick program does.
// On a machine that other programs keep busy the wall-time rates swing with
// the scheduler, so each side is also timed in the process's CPU time
// (chunks per CPU-second times the thread count): memory stalls still count,
// time spent waiting for a core does not.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/big_table.h"
#include "engine/cpu_level.h"
#include "engine/registry.h"
#include "engine/run.h"
#include "engine/splitmix64.h"
#include "sys/sysinfo.h"
#include "yardstick_loops.h"

namespace strelvane::engine {
namespace {

using Clock = std::chrono::steady_clock;
using YardstickLoop = uint64_t (*)(const uint64_t* t, uint64_t a);

struct Case {
  const char* key;
  YardstickLoop loop;
  const char* yardstick;
  double unitsPerChunk;  // reads or bytes
  const char* unit;
  int threads;
};

std::string loadAverages() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double processCpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Chunks per second of one side's run: per wall second, and per CPU second
// of each of its threads.
struct Rates {
  double wall = 0;
  double cpu = 0;
};

Rates engineRates(const Workload& w, int threads, double seconds, int round) {
  Options options;
  options.Seed = 17;
  options.Run = round;
  options.Threads = threads;
  options.Duration = std::chrono::duration_cast<strelvane::Duration>(std::chrono::duration<double>(seconds));
  const double cpu0 = processCpuNow();
  const RunResult r = Run({}, w, options);
  const double cpu = processCpuNow() - cpu0;  // includes the untimed chain, a few hashes per chunk
  return {r.Rate, static_cast<double>(r.Chunks) * threads / cpu};
}

// The yardstick loop on `threads` threads for `seconds`.
Rates yardstickRates(YardstickLoop loop, const uint64_t* t, int threads, double seconds, int round) {
  std::vector<uint64_t> chunks(static_cast<size_t>(threads));
  const double cpu0 = processCpuNow();
  std::atomic<uint64_t> sink{0};
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  {
    std::vector<std::jthread> workers;
    for (int k = 0; k < threads; ++k) {
      workers.emplace_back([&, k] {
        SplitMix64 gen(1000 * static_cast<uint64_t>(round) + static_cast<uint64_t>(k) + 1);
        uint64_t n = 0;
        uint64_t s = 0;
        while (Clock::now() < end) {
          s ^= loop(t, gen.Next());
          ++n;
        }
        chunks[static_cast<size_t>(k)] = n;
        sink ^= s;
      });
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = processCpuNow() - cpu0;
  uint64_t total = 0;
  for (const uint64_t n : chunks) total += n;
  return {static_cast<double>(total) / wall, static_cast<double>(total) * threads / cpu};
}

void runCase(const Case& c, const uint64_t* t, int rounds, double seconds) {
  const Workload& w = *Lookup(c.key).first;
  std::vector<double> ours, theirs, oursCpu, theirsCpu;
  std::printf("\n%s, %d thread%s: engine %s vs yardstick %s, %s/s (wall | CPU time)\n", c.key, c.threads,
              c.threads == 1 ? "" : "s", std::string(LevelName(KernelLevel())).c_str(), c.yardstick, c.unit);
  for (int r = 0; r < rounds; ++r) {
    Rates a, b;
    if (r % 2 == 0) {
      a = engineRates(w, c.threads, seconds, r);
      b = yardstickRates(c.loop, t, c.threads, seconds, r);
    } else {
      b = yardstickRates(c.loop, t, c.threads, seconds, r);
      a = engineRates(w, c.threads, seconds, r);
    }
    ours.push_back(a.wall * c.unitsPerChunk);
    theirs.push_back(b.wall * c.unitsPerChunk);
    oursCpu.push_back(a.cpu * c.unitsPerChunk);
    theirsCpu.push_back(b.cpu * c.unitsPerChunk);
    std::printf(
        "  round %d: engine %7.2f  yardstick %7.2f  ratio %.3f | engine %7.2f  yardstick %7.2f  ratio %.3f\n",
        r + 1, ours.back(), theirs.back(), a.wall / b.wall, oursCpu.back(), theirsCpu.back(), a.cpu / b.cpu);
    std::fflush(stdout);
  }
  std::printf(
      "  median:  engine %7.2f  yardstick %7.2f  ratio %.3f | engine %7.2f  yardstick %7.2f  ratio %.3f  "
      "(load %s)\n",
      median(ours), median(theirs), median(ours) / median(theirs), median(oursCpu), median(theirsCpu),
      median(oursCpu) / median(theirsCpu), loadAverages().c_str());
}

std::optional<CpuLevel> parseLevel(std::string_view name) {
  for (const CpuLevel level : kCpuLevels) {
    if (LevelName(level) == name) return level;
  }
  return std::nullopt;
}

int usage() {
  std::fputs(
      "usage: yardstick_bench [--rounds N] [--seconds S] [--level generic|x86-64-v3|x86-64-v4] "
      "[--workload membw|bigmem]\n",
      stderr);
  return 2;
}

int benchMain(int argc, char** argv) {
  int rounds = 5;
  double seconds = 2.0;
  std::optional<CpuLevel> level;
  std::string_view only;  // one workload's cases; empty: both
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 == argc) return usage();
    const char* value = argv[++i];
    if (arg == "--rounds") {
      rounds = std::atoi(value);
    } else if (arg == "--seconds") {
      seconds = std::atof(value);
    } else if (arg == "--workload") {
      only = value;
      if (only != "membw" && only != "bigmem") return usage();
    } else if (arg == "--level") {
      level = parseLevel(value);
      if (!level || !LevelSupported(*level)) {
        std::fprintf(stderr, "level %s is unknown or not supported by this processor\n", value);
        return 2;
      }
    } else {
      return usage();
    }
  }
  if (rounds < 1 || seconds <= 0) return usage();
  std::optional<ForcedKernelLevel> forced;
  if (level) forced.emplace(*level);

  const Workload& membw = *Lookup("membw").first;
  membw.Prepare();
  if (const Error err = membw.Unavailable()) {
    std::fprintf(stderr, "no big table: %s\n", err.text().c_str());
    return 1;
  }
  const uint64_t* t = SharedBigTables().local();
  if (yardstick_membw_fold(t, 0) != 0x65DAC96D7D6489FA || yardstick_bigmem_pair(t, 0) != 0x278E97B10C2F51A9) {
    std::fputs("the yardstick loops miss the reference values\n", stderr);
    return 1;
  }
  const int all = sys::LogicalCPUs();
  std::printf("engine: %s; kernels %s (highest supported here: %s)\n", STRELVANE_ENGINE_FLAGS,
              std::string(LevelName(KernelLevel())).c_str(),
              std::string(LevelName(LevelSupported(CpuLevel::v4)   ? CpuLevel::v4
                                    : LevelSupported(CpuLevel::v3) ? CpuLevel::v3
                                                                   : CpuLevel::generic))
                  .c_str());
  std::printf("yardstick: %s\n", yardstick_target());
  std::printf("%d rounds of %.1f s per side, %d logical CPUs, load %s\n", rounds, seconds, all,
              loadAverages().c_str());
  const double kReads = 32768, kBytes = 8.0 * (1 << 20) / 1e9;
  const Case cases[] = {
      {"bigmem", yardstick_bigmem_pair, "pair loop", kReads / 1e6, "M reads", 1},
      {"bigmem", yardstick_bigmem_pair, "pair loop", kReads / 1e6, "M reads", all},
      {"membw", yardstick_membw_fold, "fold", kBytes, "GB", 1},
      {"membw", yardstick_membw_fold, "fold", kBytes, "GB", all},
  };
  for (const Case& c : cases) {
    if (only.empty() || only == c.key) runCase(c, t, rounds, seconds);
  }
  return 0;
}

}  // namespace
}  // namespace strelvane::engine

int main(int argc, char** argv) { return strelvane::engine::benchMain(argc, argv); }

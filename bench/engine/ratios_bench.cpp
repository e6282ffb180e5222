// Each workload side by side with the plainest loop doing the same memory or
// hashing work, to show that a chunk measures the machine and not our code.
// Every benchmark alternates ours and the comparison (who goes first swaps
// each round), kRounds times each, and reports the medians and their ratio
// in the direction of its goal. One-thread figures are timed in the thread's
// CPU time, so that other programs taking the core do not count (memory
// stalls do: the core stays busy); all-CPU figures in wall time.
//   membw   bytes/s, ours / two-accumulator sum        (goal >= 0.85)
//   memlat  ns per hop, ours / bare dependent chase    (goal <= 1.05)
//   bigmem  reads/s, ours / bare two-load loop         (goal >= 0.90)
//   prime   time, ours / bare C-style sieve            (goal <= 1.05)
//   hash    bytes/s, ours / `openssl speed -evp sha256 -bytes 65536` (>= 0.90),
//           which times its loop in user CPU time; the _elapsed variant
//           compares wall time with its -elapsed form.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/big_table.h"
#include "engine/cpu_level.h"
#include "engine/latency_permutation.h"
#include "engine/prime.h"
#include "engine/registry.h"
#include "engine/splitmix64.h"
#include "sys/sysinfo.h"

namespace strelvane::engine {
namespace {

constexpr int kRounds = 7;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Seconds of fn on the calling thread, in its CPU time.
double cpuSeconds(const std::function<void()>& fn) {
  const double t0 = cpuNow();
  fn();
  return cpuNow() - t0;
}

// Seconds for fn(t) on `threads` threads at once: CPU time on the calling
// thread for one, wall time for several.
double onThreads(int threads, const std::function<void(int)>& fn) {
  if (threads == 1) return cpuSeconds([&] { fn(0); });
  const double t0 = now();
  {
    std::vector<std::jthread> ts;
    for (int t = 0; t < threads; ++t) ts.emplace_back(fn, t);
  }
  return now() - t0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Alternates two rate measurements (units per second) and reports them.
// `asTime` reports the ratio of times (bare rate / our rate) instead.
void sideBySide(benchmark::State& state, const std::function<double()>& ours, const std::function<double()>& bare,
                bool asTime) {
  std::vector<double> a, b;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      if (r % 2 == 0) {
        a.push_back(ours());
        b.push_back(bare());
      } else {
        b.push_back(bare());
        a.push_back(ours());
      }
    }
  }
  const double ma = median(a), mb = median(b);
  state.counters["ours_per_s"] = ma;
  state.counters["bare_per_s"] = mb;
  state.counters[asTime ? "time_ratio" : "rate_ratio"] = asTime ? mb / ma : ma / mb;
}

std::vector<uint64_t> params(uint64_t seed, int n) {
  SplitMix64 gen(seed);
  std::vector<uint64_t> p(static_cast<size_t>(n));
  for (uint64_t& v : p) v = gen.Next();
  return p;
}

// --- membw: 8 MiB streamed per chunk ---

constexpr int kBwChunks = 24;
constexpr double kBwBytes = 8.0 * (1 << 20);

// The comparison: the same 2^20 entries from the same start, wrapping at the
// end, summed plainly into two accumulators.
uint64_t plainSum(const uint64_t* T, uint64_t a) {
  uint64_t s0 = 0, s1 = 0;
  const uint64_t base = a & kBigTableMask;
  const uint64_t first = std::min<uint64_t>(1 << 20, kBigTableEntries - base);
  auto sum = [&](const uint64_t* v, uint64_t n) {
    uint64_t i = 0;
    for (; i + 2 <= n; i += 2) {
      s0 += v[i];
      s1 += v[i + 1];
    }
    if (i < n) s0 += v[i];
  };
  sum(T + base, first);
  sum(T, (1 << 20) - first);
  return s0 + s1;
}

void BM_Membw(benchmark::State& state) {
  const Workload* w = Lookup("membw").first;
  const uint64_t* T = SharedBigTables().local();
  const int threads = state.range(0) == 0 ? sys::LogicalCPUs() : static_cast<int>(state.range(0));
  const std::vector<uint64_t> ps = params(3, kBwChunks * threads);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < threads; ++t) workers.push_back(w->NewWorker());
  const double bytes = kBwBytes * kBwChunks * threads;
  sideBySide(
      state,
      [&] {
        return bytes / onThreads(threads, [&](int t) {
                 uint64_t s = 0;
                 for (int k = 0; k < kBwChunks; ++k) s += workers[t]->Compute(ps[t * kBwChunks + k]);
                 benchmark::DoNotOptimize(s);
               });
      },
      [&] {
        return bytes / onThreads(threads, [&](int t) {
                 uint64_t s = 0;
                 for (int k = 0; k < kBwChunks; ++k) s += plainSum(T, ps[t * kBwChunks + k]);
                 benchmark::DoNotOptimize(s);
               });
      },
      false);
  state.counters["threads"] = threads;
  state.SetLabel(std::string(LevelName(KernelLevel())));
}
BENCHMARK(BM_Membw)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// The chunk kernels built for this processor's level against the generic
// build, on one thread: what the run-time choice is worth here. Argument:
// the workload key's index in kChoiceKeys.
constexpr const char* kChoiceKeys[] = {"membw", "bigmem"};

void BM_KernelChoice(benchmark::State& state) {
  const char* key = kChoiceKeys[state.range(0)];
  const Workload* w = Lookup(key).first;
  w->Prepare();
  const std::unique_ptr<Worker> chosen = w->NewWorker();
  const std::unique_ptr<Worker> generic = [&] {
    const ForcedKernelLevel forced(CpuLevel::generic);
    return w->NewWorker();
  }();
  const std::vector<uint64_t> ps = params(5, kBwChunks);
  auto run = [&](Worker& worker) {
    return kBwChunks / cpuSeconds([&] {
             uint64_t s = 0;
             for (const uint64_t a : ps) s += worker.Compute(a);
             benchmark::DoNotOptimize(s);
           });
  };
  sideBySide(state, [&] { return run(*chosen); }, [&] { return run(*generic); }, false);
  state.SetLabel(std::string(key) + " " + std::string(LevelName(KernelLevel())) + " / generic");
}
BENCHMARK(BM_KernelChoice)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- memlat: 32,768 dependent hops per chunk ---

constexpr int kLatChunks = 48;
constexpr double kHops = 32768.0 * kLatChunks;

void BM_Memlat(benchmark::State& state) {
  const Workload* w = Lookup("memlat").first;
  const uint32_t* P = SharedPermutation();
  const std::unique_ptr<Worker> worker = w->NewWorker();
  const std::vector<uint64_t> ps = params(7, kLatChunks);
  sideBySide(
      state,
      [&] {
        return kHops / cpuSeconds([&] {
                 uint64_t s = 0;
                 for (const uint64_t a : ps) s += worker->Compute(a);
                 benchmark::DoNotOptimize(s);
               });
      },
      [&] {
        return kHops / cpuSeconds([&] {
                 uint64_t s = 0;
                 for (const uint64_t a : ps) {
                   uint32_t x = a & kPermutationMask;
                   for (int i = 0; i < 32768; ++i) x = P[x];
                   s += x;
                 }
                 benchmark::DoNotOptimize(s);
               });
      },
      true);
}
BENCHMARK(BM_Memlat)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- bigmem: 32,768 random reads per chunk, two at a time ---

constexpr int kRandChunks = 48;
constexpr double kReads = 32768.0 * kRandChunks;

void BM_Bigmem(benchmark::State& state) {
  const Workload* w = Lookup("bigmem").first;
  w->Prepare();
  const uint64_t* T = SharedBigTables().local();
  const int threads = state.range(0) == 0 ? sys::LogicalCPUs() : static_cast<int>(state.range(0));
  const std::vector<uint64_t> ps = params(9, kRandChunks * threads);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < threads; ++t) workers.push_back(w->NewWorker());
  const double reads = kReads * threads;
  sideBySide(
      state,
      [&] {
        return reads / onThreads(threads, [&](int t) {
                 uint64_t s = 0;
                 for (int k = 0; k < kRandChunks; ++k) s += workers[t]->Compute(ps[t * kRandChunks + k]);
                 benchmark::DoNotOptimize(s);
               });
      },
      [&] {
        return reads / onThreads(threads, [&](int t) {
                 uint64_t s0 = 0, s1 = 0;
                 for (int k = 0; k < kRandChunks; ++k) {
                   SplitMix64 gen(ps[t * kRandChunks + k]);
                   for (int i = 0; i < 32768; i += 2) {
                     const uint64_t i0 = gen.Next() & kBigTableMask;
                     const uint64_t i1 = gen.Next() & kBigTableMask;
                     s0 += T[i0];
                     s1 += T[i1];
                   }
                 }
                 benchmark::DoNotOptimize(s0 + s1);
               });
      },
      false);
  state.counters["threads"] = threads;
}
BENCHMARK(BM_Bigmem)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- prime: the same segmented sieve written as a bare C loop ---

unsigned long long bareSieve(unsigned long long start, const unsigned* base, unsigned long long nbase,
                             unsigned char* buf) {
  unsigned long long total = 0;
  for (int s = 0; s < 8; ++s, start += 1048576) {
    const unsigned long long c = 524288, last = start + 1048575;
    memset(buf, 0, c);
    for (unsigned long long q = 0; q < nbase; ++q) {
      const unsigned long long p = base[q];
      if (p * p > last) break;
      unsigned long long f = p * ((start + p) / p);
      if (f < p * p) f = p * p;
      if ((f & 1) == 0) f += p;
      for (unsigned long long k = (f - start - 1) / 2; k < c; k += p) buf[k] = 1;
    }
    if (start == 0) buf[0] = 1;
    for (unsigned long long k = 0; k < c; ++k) total += buf[k] == 0;
  }
  return total;
}

constexpr int kPrimeChunks = 6;

void BM_Prime(benchmark::State& state) {
  const auto& w = static_cast<const PrimeWorkload&>(*Lookup("prime").first);
  const std::unique_ptr<Worker> worker = w.NewWorker();
  std::vector<uint64_t> ps = params(11, kPrimeChunks);
  for (uint64_t& a : ps) a = (w.lo + a % w.band) & ~uint64_t{1};
  std::vector<unsigned char> buf(524288);
  sideBySide(
      state,
      [&] {
        return kPrimeChunks / cpuSeconds([&] {
                 uint64_t s = 0;
                 for (const uint64_t a : ps) s += worker->Compute(a);
                 benchmark::DoNotOptimize(s);
               });
      },
      [&] {
        return kPrimeChunks / cpuSeconds([&] {
                 uint64_t s = 0;
                 for (const uint64_t a : ps) s += bareSieve(a, w.base.data(), w.base.size(), buf.data());
                 benchmark::DoNotOptimize(s);
               });
      },
      true);
}
BENCHMARK(BM_Prime)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- hash: against the openssl command in the same sitting ---

constexpr int kHashChunks = 160;  // about 1.3 GB hashed

// Bytes per second of `openssl speed` hashing 64 KiB blocks, or 0.
double opensslRate(bool elapsed) {
  FILE* f = popen(elapsed ? "openssl speed -elapsed -evp sha256 -bytes 65536 -seconds 2 2>/dev/null"
                          : "openssl speed -evp sha256 -bytes 65536 -seconds 2 2>/dev/null",
                  "r");
  if (f == nullptr) return 0;
  char line[256];
  double rate = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    double k = 0;
    if (std::sscanf(line, "sha256 %lfk", &k) == 1) rate = k * 1000;
  }
  pclose(f);
  return rate;
}

// Argument 1: wall time against -elapsed; 0: CPU time against the default.
void BM_Hash(benchmark::State& state) {
  const bool elapsed = state.range(0) == 1;
  const std::unique_ptr<Worker> worker = Lookup("hash").first->NewWorker();
  const std::vector<uint64_t> ps = params(13, kHashChunks);
  auto hashAll = [&] {
    uint64_t s = 0;
    for (const uint64_t a : ps) s += worker->Compute(a);
    benchmark::DoNotOptimize(s);
  };
  sideBySide(
      state,
      [&] {
        double seconds = 0;
        if (elapsed) {
          const double t0 = now();
          hashAll();
          seconds = now() - t0;
        } else {
          seconds = cpuSeconds(hashAll);
        }
        return 128.0 * 65536 * kHashChunks / seconds;
      },
      [&] { return opensslRate(elapsed); }, false);
}
BENCHMARK(BM_Hash)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace strelvane::engine

BENCHMARK_MAIN();

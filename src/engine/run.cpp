// The run driver. Every thread it needs (one per worker and the side tasks)
// is started before the clock and waits at a gate, so thread start-up does
// not count against the run. The chunk path takes no lock and shares one
// cache line with the other workers: the next-index counter. Each worker
// keeps its own (index, value) list and its own completed count, padded to a
// cache line of its own, which the progress task sums.
#include "engine/run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/chain.h"

namespace strelvane::engine {
namespace {

using Clock = std::chrono::steady_clock;

constexpr Duration kProgressEvery = std::chrono::milliseconds(100);
constexpr Duration kDefaultSampleEvery = std::chrono::milliseconds(500);
constexpr size_t kLine = 64;

// A worker's (chunk index, value) pairs in blocks that are never moved: a
// block is allocated once per thousands of chunks, each twice the size of the
// one before up to 1 MiB. The first, small block is allocated and touched
// before the clock starts, so that even a run with many threads costs little
// memory up front.
class ChunkList {
 public:
  ChunkList() {
    blocks_.push_back({std::make_unique<Entry[]>(kFirstBlock), kFirstBlock});
    pos_ = blocks_.back().entries.get();
    end_ = pos_ + kFirstBlock;
  }
  void Append(uint64_t index, uint64_t value) {
    if (pos_ == end_) Grow();
    *pos_++ = {index, value};
  }
  // Calls f(index, value) for every pair.
  template <typename F>
  void ForEach(F f) const {
    for (const Block& b : blocks_) {
      const Entry* first = b.entries.get();
      const Entry* last = &b == &blocks_.back() ? pos_ : first + b.size;
      for (const Entry* e = first; e != last; ++e) f(e->index, e->value);
    }
  }

 private:
  static constexpr size_t kFirstBlock = 1024;     // 16 KiB
  static constexpr size_t kLargestBlock = 65536;  // 1 MiB
  struct Entry {
    uint64_t index, value;
  };
  struct Block {
    std::unique_ptr<Entry[]> entries;
    size_t size;
  };
  void Grow() {
    const size_t size = std::min(2 * blocks_.back().size, kLargestBlock);
    blocks_.push_back({std::make_unique_for_overwrite<Entry[]>(size), size});
    pos_ = blocks_.back().entries.get();
    end_ = pos_ + size;
  }
  std::vector<Block> blocks_;
  Entry* pos_;
  Entry* end_;
};

// One worker's private state. The padding keeps its completed count, written
// after every chunk, off the lines other workers write.
struct alignas(kLine) Slot {
  std::atomic<uint64_t> done{0};
  ChunkList list;
};

// The start signal: every thread waits at it until the clock starts. A mutex
// and a condition variable, not std::latch: the MinGW build's standard
// library implements latches by an atomic wait that can miss its wake-up
// (the run then never starts).
class StartGate {
 public:
  void Open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// The "finished" signal of the side tasks: closed once, after the workers.
class Finished {
 public:
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }
  // Waits until `until` or the close; true when closed.
  bool WaitUntil(Clock::time_point until) {
    std::unique_lock lock(mu_);
    return cv_.wait_until(lock, until, [&] { return closed_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
};

// The deadline `d` after `start`, saturating instead of overflowing for a
// duration too long for the clock.
Clock::time_point DeadlineAfter(Clock::time_point start, Duration d) {
  if (d <= Duration::zero()) return start;
  if (d >= Clock::time_point::max() - start) return Clock::time_point::max();
  return start + d;
}

// Starts a side task; none when the system refuses a thread, in which case
// the run goes on without that report.
template <typename F>
std::optional<std::jthread> StartTask(F&& f) {
  try {
    return std::jthread(std::forward<F>(f));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// The side tasks' clock: waits for the run to start, then calls `tick` every
// `every` from `start` until the workers have finished. A slow call skips the
// ticks it missed, as a ticker does.
template <typename F>
void TickUntilFinished(StartGate& go, const Clock::time_point& start, Finished& finished, Duration every,
                       F tick) {
  go.Wait();
  auto next = start + every;
  while (!finished.WaitUntil(next)) {
    tick();
    const auto now = Clock::now();
    while (next <= now) next += every;
  }
}

}  // namespace

RunResult Run(std::stop_token stop, const Workload& workload, const Options& options) {
  const int requested = std::max(options.Threads, 1);
  workload.Prepare();
  const Hash runSeed = RunSeed(workload.Name(), options.Seed, options.Run);

  // The one line the workers all write; its own line, so that their reads of
  // the run seed and the deadline never miss because of it.
  struct alignas(kLine) {
    std::atomic<uint64_t> value{0};
  } next;
  std::vector<Slot> slots(requested);
  std::vector<std::unique_ptr<Worker>> workers;
  workers.reserve(requested);
  for (int k = 0; k < requested; ++k) {
    workers.push_back(workload.NewWorker());
  }

  // Written before the gate opens, read-only afterwards.
  Clock::time_point start;
  Clock::time_point deadline;
  StartGate go;
  Finished finished;

  auto work = [&](int k) {
    Worker& worker = *workers[k];
    Slot& slot = slots[k];
    auto& list = slot.list;
    const auto until = deadline;
    uint64_t done = 0;
    // Both stop conditions are tested before a chunk is claimed; a claimed
    // chunk is always computed and recorded.
    while (!stop.stop_requested() && Clock::now() < until) {
      const uint64_t index = next.value.fetch_add(1, std::memory_order_relaxed);
      list.Append(index, worker.Chunk(workload, runSeed, index));
      // This thread is the only writer, so a plain store does the count.
      slot.done.store(++done, std::memory_order_relaxed);
    }
  };
  auto completed = [&] {
    uint64_t sum = 0;
    for (const Slot& s : slots) sum += s.done.load(std::memory_order_relaxed);
    return sum;
  };

  std::optional<std::jthread> progress;
  if (options.OnProgress) {
    progress = StartTask([&] {
      auto report = [&] { options.OnProgress(completed(), Clock::now() - start); };
      TickUntilFinished(go, start, finished, kProgressEvery, report);
      // The workers have all been joined: this is the final count.
      report();
    });
  }
  std::vector<sys::Reading> telemetry;
  std::optional<std::jthread> sampler;
  if (options.Sampler != nullptr) {
    const Duration every =
        options.SampleEvery > Duration::zero() ? options.SampleEvery : kDefaultSampleEvery;
    sampler = StartTask([&, every] {
      TickUntilFinished(go, start, finished, every, [&] {
        if (auto reading = options.Sampler->Read()) {
          reading->At = Clock::now() - start;
          telemetry.push_back(*reading);
        }
      });
    });
  }

  // One thread per worker. Should the system refuse a thread, the run goes
  // on with the workers already started (or on this thread when none could
  // be), and reports the count actually used.
  std::vector<std::jthread> threads;
  threads.reserve(requested);
  try {
    for (int k = 0; k < requested; ++k) {
      threads.emplace_back([&, k] {
        // Every ChunkParam starts from the chunk hash: set up this thread's
        // digest context now rather than in the first timed chunk.
        chunkHashWord(runSeed, 0);
        go.Wait();
        work(k);
      });
    }
  } catch (const std::system_error&) {
  }
  const int used = std::max<int>(threads.size(), 1);

  start = Clock::now();
  deadline = DeadlineAfter(start, options.Duration);
  go.Open();
  if (threads.empty()) work(0);
  for (auto& t : threads) t.join();
  const Duration elapsed = Clock::now() - start;

  finished.Close();
  if (progress) progress->join();
  if (sampler) sampler->join();
  std::stable_sort(telemetry.begin(), telemetry.end(),
                   [](const sys::Reading& a, const sys::Reading& b) { return a.At < b.At; });

  RunResult result;
  result.Workload = workload.Name();
  result.Seed = options.Seed;
  result.Run = options.Run;
  result.Threads = used;
  result.Duration = options.Duration;
  result.Elapsed = elapsed;
  result.Chunks = next.value.load();
  result.Values.resize(result.Chunks);
  for (int k = 0; k < used; ++k) {
    slots[k].list.ForEach([&](uint64_t index, uint64_t value) { result.Values[index] = value; });
  }
  result.FinalHash = String(Chain(workload, result.Values, runSeed));
  const double seconds = std::chrono::duration<double>(elapsed).count();
  result.Rate = seconds > 0 ? static_cast<double>(result.Chunks) / seconds : 0;
  result.Telemetry = std::move(telemetry);
  return result;
}

}  // namespace strelvane::engine

#include "engine/chain.h"
#include "engine/run.h"
#include "engine/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/sha256.h"

namespace strelvane::engine {
namespace {

using std::chrono::milliseconds;

// A small deterministic chunk: enough mixing that a run of a few tens of
// milliseconds has many chunks on every thread.
uint64_t Mix(uint64_t x) {
  for (int i = 0; i < 64; ++i) {
    x += 0x9e3779b97f4a7c15;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    x ^= x >> 31;
  }
  return x;
}

// Through the plain virtual path: the driver's Chunk falls back to
// ChunkParam and Compute.
class PlainWorkload : public Workload {
 public:
  uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const override {
    return chunkHashWord(runSeed, index);
  }
  std::string Name() const override { return "test/v1"; }
  std::unique_ptr<Worker> NewWorker() const override {
    struct W : Worker {
      uint64_t Compute(uint64_t param) override { return Mix(param); }
    };
    return std::make_unique<W>();
  }
};

// The same chunks through the devirtualised step.
class FastWorkload : public Workload {
 public:
  uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const override {
    return chunkHashWord(runSeed, index);
  }
  std::string Name() const override { return "test/v1"; }
  std::unique_ptr<Worker> NewWorker() const override;
};
class FastWorker : public ChunkWorker<FastWorkload, FastWorker> {
 public:
  uint64_t Compute(uint64_t param) override { return Mix(param); }
};
std::unique_ptr<Worker> FastWorkload::NewWorker() const { return std::make_unique<FastWorker>(); }

Hash ShaOf(std::string_view s) {
  return Sha256({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}

// Standard FIPS 180-2 vectors, one of them two blocks long.
TEST(HashText, StandardSha256Vectors) {
  EXPECT_EQ(String(ShaOf("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(String(ShaOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(String(ShaOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Expected hashes computed independently (Python hashlib) from the byte
// layouts: label, name, seed and run for the seed; seed and index for a
// chunk; previous, index, param and value for a link; integers little-endian.
TEST(Hashes, ByteLayouts) {
  const Hash runSeed = RunSeed("test/v1", 0x0123456789abcdef, 1);
  EXPECT_EQ(String(runSeed), "798687290eea3043399444af40621f04b7180b6427a8d737bb71d31be68a8896");
  EXPECT_EQ(String(chunkHash(runSeed, 5)),
            "e7a288352069661a2b21d0f5bcc48a8a4e7ceda9ddd6996a108067247edf50a0");
  EXPECT_EQ(chunkHashWord(runSeed, 5), 1902323479668630247u);
  EXPECT_EQ(String(ChainStep(runSeed, 7, 11, ~uint64_t{0})),
            "cb7fee2e6e7c8dad365a3e19e828050bd2ec01517900232bb0b5a23f67dc95ca");
}

TEST(Hashes, ChainTakesParamsFromTheSeedHash) {
  PlainWorkload w;
  const Hash runSeed = RunSeed("test/v1", 0x0123456789abcdef, 1);
  EXPECT_EQ(Chain(w, {}, runSeed), runSeed);
  EXPECT_EQ(String(Chain(w, {3, 4}, runSeed)),
            "50cb36835c0be5b485a1172a67c8cefbedef9ed391fadd2f4d16d28fd2315b27");
}

TEST(Hashes, RunIndexChangesSeedAndParams) {
  PlainWorkload w;
  const Hash run0 = RunSeed(w.Name(), 0x0123456789abcdef, 0);
  const Hash run1 = RunSeed(w.Name(), 0x0123456789abcdef, 1);
  EXPECT_EQ(String(run0), "2970de44d392e9c83e3e25f338d3f841104684ed21a4d1449a02dca83f431a41");
  EXPECT_NE(run0, run1);
  for (uint64_t i = 0; i < 4; ++i) EXPECT_NE(w.ChunkParam(run0, i), w.ChunkParam(run1, i)) << i;
}

Options Timed(int threads, milliseconds d) {
  Options o;
  o.Seed = 42;
  o.Run = 1;
  o.Threads = threads;
  o.Duration = d;
  return o;
}

// The result is consistent on its own terms: every value is its chunk's
// Compute, and the final hash is the chain over them.
void ExpectConsistent(const Workload& w, const RunResult& r) {
  const Hash runSeed = RunSeed(w.Name(), r.Seed, r.Run);
  ASSERT_EQ(r.Values.size(), r.Chunks);
  auto worker = w.NewWorker();
  for (uint64_t i = 0; i < r.Chunks; ++i) {
    ASSERT_EQ(r.Values[i], worker->Compute(w.ChunkParam(runSeed, i))) << "chunk " << i;
  }
  EXPECT_EQ(r.FinalHash, String(Chain(w, r.Values, runSeed)));
}

TEST(Run, NoChunkWithoutTime) {
  PlainWorkload w;
  for (auto d : {milliseconds(0), milliseconds(-5)}) {
    const RunResult r = engine::Run({}, w, Timed(2, d));
    EXPECT_EQ(r.Chunks, 0u);
    EXPECT_TRUE(r.Values.empty());
    EXPECT_EQ(r.FinalHash, String(RunSeed("test/v1", 42, 1)));
    EXPECT_EQ(r.Rate, 0);
    EXPECT_EQ(r.Duration, d);
    EXPECT_EQ(r.Threads, 2);
  }
}

TEST(Run, FewerThanOneThreadRunsOne) {
  PlainWorkload w;
  for (int threads : {0, -3}) {
    const RunResult r = engine::Run({}, w, Timed(threads, milliseconds(20)));
    EXPECT_EQ(r.Threads, 1);
    EXPECT_GT(r.Chunks, 0u);
    ExpectConsistent(w, r);
  }
}

TEST(Run, CanceledBeforeStartDoesNoChunk) {
  PlainWorkload w;
  std::stop_source stop;
  stop.request_stop();
  const RunResult r = engine::Run(stop.get_token(), w, Timed(4, milliseconds(1000)));
  EXPECT_EQ(r.Chunks, 0u);
  EXPECT_EQ(r.FinalHash, String(RunSeed("test/v1", 42, 1)));
  EXPECT_LT(r.Elapsed, milliseconds(500));
}

TEST(Run, CancelMidRunKeepsAConsistentResult) {
  PlainWorkload w;
  std::stop_source stop;
  Options o = Timed(2, milliseconds(60'000));
  o.OnProgress = [&](uint64_t chunks, Duration) {
    if (chunks > 0) stop.request_stop();
  };
  const RunResult r = engine::Run(stop.get_token(), w, o);
  EXPECT_GT(r.Chunks, 0u);
  EXPECT_LT(r.Elapsed, milliseconds(10'000));
  ExpectConsistent(w, r);
}

// Chunk values depend on the seed and index alone: any thread count and
// either worker path give the same value for every index, hence the same
// chain over the same number of chunks.
TEST(Run, SameValuesForAnyThreadCountAndPath) {
  PlainWorkload plain;
  FastWorkload fast;
  const RunResult one = engine::Run({}, plain, Timed(1, milliseconds(50)));
  const RunResult four = engine::Run({}, fast, Timed(4, milliseconds(50)));
  ExpectConsistent(plain, one);
  ExpectConsistent(fast, four);
  const uint64_t n = std::min(one.Chunks, four.Chunks);
  ASSERT_GT(n, 0u);
  const std::vector<uint64_t> a(one.Values.begin(), one.Values.begin() + n);
  const std::vector<uint64_t> b(four.Values.begin(), four.Values.begin() + n);
  EXPECT_EQ(a, b);
  const Hash runSeed = RunSeed("test/v1", 42, 1);
  EXPECT_EQ(Chain(plain, a, runSeed), Chain(fast, b, runSeed));
  EXPECT_EQ(four.Threads, 4);
  EXPECT_EQ(four.Workload, "test/v1");
  EXPECT_EQ(four.Seed, 42u);
  EXPECT_EQ(four.Run, 1);
  EXPECT_GT(four.Rate, 0);
}

TEST(Run, ProgressFromItsOwnTaskEndingWithChunks) {
  PlainWorkload w;
  std::vector<uint64_t> seen;  // written by the progress task only
  std::atomic<bool> onCaller{false};
  const auto caller = std::this_thread::get_id();
  Options o = Timed(2, milliseconds(350));
  o.OnProgress = [&](uint64_t chunks, Duration) {
    if (std::this_thread::get_id() == caller) onCaller = true;
    seen.push_back(chunks);
  };
  const RunResult r = engine::Run({}, w, o);
  ASSERT_GE(seen.size(), 2u);  // about 3 ticks (fewer on a busy machine) and the last call
  EXPECT_LE(seen.size(), 6u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), r.Chunks);
  EXPECT_FALSE(onCaller);
}

// Fails every other read; successful readings carry their sequence number in
// ClockMHz so that the test can tell which were kept.
class FlakySampler : public sys::Sampler {
 public:
  std::string Name() const override { return "flaky"; }
  Result<sys::Reading> Read() override {
    ++calls_;
    if (calls_ % 2 == 0) return Fail("no reading");
    sys::Reading r;
    r.At = std::chrono::hours(1);  // the driver replaces it
    r.ClockMHz = calls_;
    return r;
  }
  int calls() const { return calls_; }

 private:
  int calls_ = 0;
};

TEST(Run, TelemetrySkipsFailedReadsAndTimesTheRest) {
  PlainWorkload w;
  FlakySampler sampler;
  Options o = Timed(1, milliseconds(200));
  o.Sampler = &sampler;
  o.SampleEvery = milliseconds(20);
  const RunResult r = engine::Run({}, w, o);
  ASSERT_GE(sampler.calls(), 4);
  EXPECT_EQ(r.Telemetry.size(), static_cast<size_t>((sampler.calls() + 1) / 2));
  for (size_t i = 0; i < r.Telemetry.size(); ++i) {
    EXPECT_EQ(r.Telemetry[i].ClockMHz, 2 * i + 1);
    EXPECT_GT(r.Telemetry[i].At, Duration::zero());
    EXPECT_LT(r.Telemetry[i].At, r.Elapsed + milliseconds(1000));
    if (i > 0) {
      EXPECT_GT(r.Telemetry[i].At, r.Telemetry[i - 1].At);
    }
  }

  // Without a period the default of 500 ms applies, and there is no last
  // sample at the end.
  FlakySampler idle;
  o.Sampler = &idle;
  o.SampleEvery = Duration::zero();
  o.Duration = milliseconds(100);
  EXPECT_TRUE(engine::Run({}, w, o).Telemetry.empty());
  EXPECT_EQ(idle.calls(), 0);
}

TEST(ResolveThreads, Modes) {
  struct Case {
    std::string_view mode;
    int requested, cpus, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"multi", 0, 8, 8},
           {"multi", -3, 8, 5},
           {"multi", 12, 8, 12},
           {"multi", 1, 8, 1},
           {"multi", -7, 8, 1},
           {"single", 0, 8, 1},
           {"single", 12, 8, 1},
           {"single", -8, 8, 1},
       }) {
    auto got = ResolveThreads(c.mode, c.requested, c.cpus);
    ASSERT_TRUE(got.has_value()) << c.mode << " " << c.requested;
    EXPECT_EQ(*got, c.want) << c.mode << " " << c.requested;
  }
}

TEST(ResolveThreads, Errors) {
  struct Case {
    std::string_view mode;
    int requested, cpus;
    std::string want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"multi", -8, 8, "--threads -8 だとスレッド数が1未満になります(論理コア 8)"},
           {"multi", -20, 8, "--threads -20 だとスレッド数が1未満になります(論理コア 8)"},
           {"dual", 2, 8, "--mode は single か multi: \"dual\""},
           {"", 2, 8, "--mode は single か multi: \"\""},
           {"Multi\n", 2, 8, "--mode は single か multi: \"Multi\\n\""},
       }) {
    auto got = ResolveThreads(c.mode, c.requested, c.cpus);
    ASSERT_FALSE(got.has_value()) << c.want;
    EXPECT_EQ(got.error().text(), c.want);
  }
}

}  // namespace
}  // namespace strelvane::engine

// The recording file: what the recorder writes, what the loader accepts and
// refuses, and the order it gives back.
#include "replay/recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "replay/loader.h"
#include "support/temp_dir.h"

namespace strelvane::replay {
namespace {

using ::testing::HasSubstr;

// Run and Chunks are the two numbers the tests look for again after loading; the flood and thread
// tests use Chunks as a running count.
proto::Msg progress(int run, uint64_t chunks) {
  proto::Msg m;
  m.Type = "progress";
  m.Progress =
      proto::Progress{.Event = "hash-single", .Run = run, .Chunks = chunks, .Elapsed = {}, .Tele = {}};
  return m;
}

TEST(Recorder, WritesOneLinePerEntryWithSelfAndMsgOnlyWhenSet) {
  support::TempDir dir;
  const std::string path = dir / "m.jsonl";
  auto rec = Create(path);
  ASSERT_TRUE(rec) << rec.error().text();
  // The null message stands for an entry without one; its line must have neither `self` nor `msg`.
  Add(rec->get(), "connected", false, nullptr);
  const proto::Msg mine = progress(1, 18446744073709551615ull);
  Add(rec->get(), "msg", true, &mine);
  Add(nullptr, "msg", true, &mine);  // no recorder: nothing
  // Closing comes before the file is read, because entries still held in a buffer would be missing
  // from it. A false Error means success.
  ASSERT_FALSE(Close(rec->get()));
  EXPECT_FALSE(Close(nullptr));

  std::istringstream lines(dir.read(path));
  std::string connected, msg, rest;
  std::getline(lines, connected);
  std::getline(lines, msg);
  // A third line could only come from the call without a recorder, or from an entry written twice.
  EXPECT_FALSE(std::getline(lines, rest));
  EXPECT_THAT(connected, ::testing::MatchesRegex(R"(\{"t_ms":[0-9]+,"kind":"connected"\})"));
  EXPECT_THAT(msg, ::testing::MatchesRegex(
                       R"(\{"t_ms":[0-9]+,"kind":"msg","self":true,"msg":\{"type":"progress",.*\}\})"));
  // 2^64 - 1 must keep all its digits; as a double it would be rounded to 2^64.
  EXPECT_THAT(msg, HasSubstr("\"chunks\":18446744073709551615"));

  auto loaded = Load(path);
  ASSERT_TRUE(loaded) << loaded.error().text();
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_EQ((*loaded)[0].Kind, "connected");
  EXPECT_FALSE((*loaded)[0].Msg);
  EXPECT_TRUE((*loaded)[1].Self);
  ASSERT_TRUE((*loaded)[1].Msg);
  EXPECT_EQ((*loaded)[1].Msg->Progress, mine.Progress);
}

TEST(Recorder, LinesFromManyThreadsNeverInterleave) {
  support::TempDir dir;
  const std::string path = dir / "m.jsonl";
  auto rec = Create(path);
  ASSERT_TRUE(rec);
  constexpr int kThreads = 4, kEach = 2000;
  {
    // A jthread joins when it is destroyed, so the end of this block waits for all four threads.
    // Close stands outside it and cannot run while an Add is under way.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          // This message dies at the end of the pass, so Add must have finished with the pointer
          // by the time it returns.
          const proto::Msg m = progress(t, static_cast<uint64_t>(i));
          Add(rec->get(), "msg", t % 2 == 0, &m);
        }
      });
    }
  }
  ASSERT_FALSE(Close(rec->get()));
  auto loaded = Load(path);
  ASSERT_TRUE(loaded) << loaded.error().text();
  // A torn line would already fail in Load; a lost one shows here, as fewer than 4 x 2000 = 8000
  // entries.
  ASSERT_EQ(loaded->size(), static_cast<size_t>(kThreads * kEach));
  // Per thread, the entries keep the order they were added in.
  std::vector<uint64_t> next(kThreads, 0);
  for (const Event& e : *loaded) {
    ASSERT_TRUE(e.Msg && e.Msg->Progress);
    // Run carries the thread's number, which selects the counter to compare with. The loader sorts
    // by time and keeps file order for equal times, so each thread's counts must still come out as
    // 0, 1, 2 and so on.
    const auto t = static_cast<size_t>(e.Msg->Progress->Run);
    EXPECT_EQ(e.Msg->Progress->Chunks, next[t]++);
  }
}

TEST(Recorder, AFloodStopsAtTheCapAndTheFileStillLoads) {
  support::TempDir dir;
  const std::string path = dir / "m.jsonl";
  constexpr size_t kCap = 10000;  // several buffers, so the file is written before the cap
  auto rec = Create(path, kCap);
  ASSERT_TRUE(rec);
  EXPECT_EQ((*rec)->cap(), kCap);
  uint64_t added = 0;
  // The second condition ends the loop if the recorder never reports that it stopped; the
  // assertion after the loop then fails instead of the test hanging.
  while (!(*rec)->stopped() && added < 100000) {
    // The count goes up for the refused message too. If number 99 is the one that does not fit,
    // `added` is 100 and 99 entries are in the file, numbered 0 to 98.
    const proto::Msg m = progress(0, added++);
    Add(rec->get(), "msg", false, &m);
  }
  ASSERT_TRUE((*rec)->stopped());
  // Nothing after the cap, not even an entry small enough for what is left.
  Add(rec->get(), "connected", false, nullptr);
  // Reaching the cap is not a failure, so Close still reports success.
  ASSERT_FALSE(Close(rec->get()));

  const std::string text = dir.read(path);
  EXPECT_LE(text.size(), kCap);
  // The cap falls between entries: the last line is complete, not cut off at the limit.
  ASSERT_TRUE(text.ends_with("}\n"));
  // Stopped by an entry that did not fit: one no shorter than the last kept
  // (a later time, a larger count) would have gone past the cap.
  const size_t last = text.size() - 1 - text.rfind('\n', text.size() - 2);
  // `last` is the length of the final line with its newline. The search for the newline before it
  // starts one byte ahead of the closing one: in "a\nbb\n" it finds position 1, and 5 - 1 - 1 = 3.
  EXPECT_GT(text.size() + last, kCap);
  auto loaded = Load(path);
  ASSERT_TRUE(loaded) << loaded.error().text();
  ASSERT_EQ(loaded->size(), added - 1);  // every entry before the one that stopped it
  for (size_t i = 0; i < loaded->size(); ++i) {
    ASSERT_TRUE((*loaded)[i].Msg && (*loaded)[i].Msg->Progress);
    EXPECT_EQ((*loaded)[i].Msg->Progress->Chunks, i);
  }
}

TEST(Recorder, CreateFailsOnAFolderThatIsNotThere) {
  support::TempDir dir;
  // Create does not make missing folders; it passes on the system's reason.
  auto rec = Create((dir / "no/such/m.jsonl").string());
  ASSERT_FALSE(rec);
  EXPECT_THAT(rec.error().text(), HasSubstr("No such file or directory"));
}

TEST(Loader, FilesAndWhatTheyGive) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;           // empty: loads
    std::vector<int64_t> times;  // when it loads
  } cases[] = {
      {"only empty lines", "\n\r\n\n", "", {}},
      {"empty file", "", "", {}},
      {"last line without its end, CRLF lines",
       "{\"t_ms\":5,\"kind\":\"msg\"}\r\n{\"t_ms\":7,\"kind\":\"connected\"}",
       "",
       {5, 7}},
      {"unknown kind and unknown keys load", "{\"t_ms\":1,\"kind\":\"later\",\"extra\":[1]}\n", "", {1}},
      {"out of order sorts, equal times keep file order",
       "{\"t_ms\":30,\"kind\":\"a\"}\n{\"t_ms\":10,\"kind\":\"b\"}\n{\"t_ms\":10,\"kind\":\"c\"}\n{\"t_ms\":"
       "20,\"kind\":\"d\"}\n",
       "",
       {10, 10, 20, 30}},
      {"malformed line 3 after an empty line 2",
       "{\"t_ms\":1,\"kind\":\"msg\"}\n\n{\"t_ms\":2,\n",
       "m.jsonl の 3 行目が読めない: ",
       {}},
      {"t_ms must be an integer", "{\"t_ms\":\"5\",\"kind\":\"msg\"}\n", "の 1 行目が読めない: t_ms: ", {}},
      {"kind must be a text", "{\"t_ms\":5,\"kind\":3}\n", "の 1 行目が読めない: kind: ", {}},
      {"self must be a boolean",
       "{\"t_ms\":5,\"kind\":\"msg\",\"self\":1}\n",
       "の 1 行目が読めない: self: ",
       {}},
      {"msg must be an object",
       "{\"t_ms\":5,\"kind\":\"msg\",\"msg\":[]}\n",
       "の 1 行目が読めない: msg: ",
       {}},
      {"a line that is not an object", "[1,2]\n", "の 1 行目が読めない: ", {}},
      {"a message body of odd types is taken as it is",
       "{\"t_ms\":5,\"kind\":\"msg\",\"msg\":{\"type\":\"match\",\"match\":{\"id\":\"x\"}}}\n",
       "",
       {5}},
  };
  support::TempDir dir;
  const std::string path = dir / "m.jsonl";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file is rewritten for each row, so nothing of the previous text may remain in it.
    dir.write("m.jsonl", c.text);
    auto loaded = Load(path);
    if (!c.error.empty()) {
      ASSERT_FALSE(loaded);
      EXPECT_THAT(loaded.error().text(), HasSubstr(c.error));
      continue;
    }
    ASSERT_TRUE(loaded) << loaded.error().text();
    std::vector<int64_t> times;
    for (const Event& e : *loaded) times.push_back(e.T);
    EXPECT_EQ(times, c.times);
  }
  // The times alone cannot tell the two entries at 10 apart. Their kinds can: b stands before c in
  // the file and must stay before it, so the sort has to be stable.
  dir.write("m.jsonl",
            "{\"t_ms\":30,\"kind\":\"a\"}\n{\"t_ms\":10,\"kind\":\"b\"}\n{\"t_ms\":10,\"kind\":\"c\"}\n");
  auto loaded = Load(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)[0].Kind, "b");
  EXPECT_EQ((*loaded)[1].Kind, "c");
}

TEST(Loader, MissingFileAndOverlongLine) {
  support::TempDir dir;
  auto missing = Load((dir / "none.jsonl").string());
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().text(), HasSubstr("none.jsonl"));

  std::string big = "{\"t_ms\":1,\"kind\":\"msg\"}\n{\"t_ms\":2,\"kind\":\"";
  big += std::string(kMaxLineLength, 'x');
  big += "\"}\n";
  dir.write("big.jsonl", big);
  auto loaded = Load((dir / "big.jsonl").string());
  ASSERT_FALSE(loaded);
  EXPECT_THAT(loaded.error().text(), HasSubstr("の 2 行目が長すぎる"));
}

}  // namespace
}  // namespace strelvane::replay

// Frame output and the render task.
#include "ui/render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "display_guard.h"
#include "match_fixture.h"
#include "support/wait.h"
#include "ui/screen.h"

namespace strelvane::ui {
namespace {

using namespace testing;

TEST(Frame, WritesOnlyWhatChanged) {
  screen s;
  EXPECT_EQ(s.frame({"a", "b"}), "\x1b[Ha\x1b[K\nb\x1b[K\x1b[J");
  EXPECT_EQ(s.frame({"a", "b"}), "");
  EXPECT_EQ(s.frame({"a", "x"}), "\x1b[2;1Hx\x1b[K");
  EXPECT_EQ(s.frame({"a", "x", "c", "d"}), "\x1b[3;1Hc\x1b[K\x1b[4;1Hd\x1b[K");
  EXPECT_EQ(s.frame({"a", "y"}), "\x1b[2;1Hy\x1b[K\x1b[3;1H\x1b[J");
  EXPECT_EQ(s.frame({"a"}), "\x1b[2;1H\x1b[J");
  s.forget();
  EXPECT_EQ(s.frame({"a"}), "\x1b[Ha\x1b[K\x1b[J");
}

// Collects what the render task writes.
struct Sink {
  std::mutex mu;
  std::string text;
  int writes = 0;
  void write(std::string_view s) {
    std::lock_guard lock(mu);
    text += s;
    ++writes;
  }
  std::string get() {
    std::lock_guard lock(mu);
    return text;
  }
};

TEST(Render, DrawsWhileMessagesArriveFromSeveralThreads) {
  DisplayGuard display(false, "en", false);
  std::unique_ptr<UI> u = newUI();
  Sink sink;
  std::atomic<int> width{120};
  renderIO io;
  io.write = [&sink](std::string_view s) { sink.write(s); };
  io.size = [&width] { return termDims{width.load(), 40}; };
  std::function<void()> stop = startRender(*u, io);

  u->addStep("waiting for peer");
  u->handle(matchMsg(sampleMatch()));
  u->handle(startMsg("prime-multi"));
  std::vector<std::jthread> feeders;
  for (int own = 0; own < 2; ++own) {
    feeders.emplace_back([&u, own] {
      for (int i = 1; i <= 300; ++i) {
        const proto::Tele tele{.CPU = i % 100, .MHz = 4000, .TempC = 60};
        u->handle(progressMsg(own == 1, "prime-multi", i / 150, static_cast<uint64_t>(i) * (10 + own),
                              std::chrono::milliseconds(i * 10), tele));
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  feeders.emplace_back([&u] {
    for (int i = 0; i < 20; ++i) {
      u->setStep(0, std::to_string(i));
      u->setSize(100 + i, 30);
      EXPECT_FALSE(u->lines().empty());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  // Frames are drawn while the messages arrive.
  EXPECT_TRUE(support::Eventually([&sink] {
    std::lock_guard lock(sink.mu);
    return sink.writes >= 2;
  }));
  width = 130;  // a size change clears the screen and redraws it whole
  feeders.clear();
  u->handle(scoreMsg(scoreOf("prime-multi", 1, 2, 1, 3)));
  stop();

  const std::string text = sink.get();
  EXPECT_EQ(text.rfind("\x1b[2J\x1b[H", 0), 0u);  // first: size change, whole frame
  EXPECT_NE(text.find("\x1b[2J\x1b[H", 10), std::string::npos);
  // The score arrived before stop: the last frame shows its scoreboard row.
  EXPECT_NE(text.find("A+3%"), std::string::npos);
  // Then the cursor goes below the frame, where the caller writes on.
  EXPECT_TRUE(text.ends_with("\x1b[" + std::to_string(u->lines().size() + 1) + ";1H"))
      << text.substr(text.size() - 20);
  // Nothing after stop returned: absence can only be watched for a while.
  const int writes = sink.writes;
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(sink.writes, writes);
  stop();                          // a second stop is harmless
}

}  // namespace
}  // namespace strelvane::ui

// Frame output and the render task.
#include "ui/render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "display_guard.h"
#include "match_fixture.h"
#include "screen_text.h"
#include "support/term_screen.h"
#include "support/wait.h"
#include "ui/layout.h"
#include "ui/screen.h"

namespace strelvane::ui {
namespace {

using namespace testing;
using sys::termDims;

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

// A console of a size the test sets, shown by the terminal model.
class Console {
 public:
  explicit Console(termDims size) : size_(size) {}
  renderIO io() {
    renderIO io;
    io.write = [this](std::string_view s) { term_.Feed(s); };
    io.size = [this] {
      std::lock_guard lock(mu_);
      return size_;
    };
    return io;
  }
  void resize(termDims size) {
    std::lock_guard lock(mu_);
    size_ = size;
  }
  // Waits until the screen shows `needle` (a bound only for a hang).
  bool shows(const std::string& needle) const { return term_.WaitFor(needle, std::chrono::seconds(30)); }
  std::string text() const { return term_.Text(); }

 private:
  std::mutex mu_;
  termDims size_;
  support::TermScreen term_;
};

// What a console shows has no more rows than the console and no row that
// reaches its last column, so the console neither scrolls nor wraps any of it.
void expectFits(const std::string& text, termDims console) {
  const std::vector<std::string> rows = split(text);
  EXPECT_LE(rows.size(), static_cast<size_t>(console.height)) << text;
  for (const std::string& row : rows) EXPECT_LT(vis(row), console.width) << row;
}

size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

// Moves a record's clock; the clock is read under the lock.
void setClock(UI& u, Time* now, Time to) {
  MutexLock lock(u.mu);
  *now = to;
}

// The first event 5 s in, both lanes reporting.
void racing(UI& u, Time* now) {
  u.handle(matchMsg(sampleMatch()));
  setClock(u, now, kT0 + 5s);
  u.handle(startMsg("prime-multi"));
  u.handle(progressMsg(true, "prime-multi", 0, 500, 5s, proto::Tele{.CPU = 87, .MHz = 4350, .TempC = 71}));
  u.handle(progressMsg(false, "prime-multi", 0, 400, 5s));
  setClock(u, now, kT0 + 10s);
}

TEST(Render, ConsoleResizedBelowTheSmallestLayoutDuringARace) {
  DisplayGuard display(true, "en", false);
  Time now = kT0;
  std::unique_ptr<UI> u = uiAt(&now);
  racing(*u, &now);
  Console console({80, 24});
  std::function<void()> stop = startRender(*u, console.io());

  ASSERT_TRUE(console.shows("alice @desk"));
  expectFits(console.text(), {80, 24});
  EXPECT_EQ(count(console.text(), "STRELVANE"), 1u);

  // Too small: one line says so, cut to the console, and the match goes on
  // behind it.
  console.resize({60, 18});
  ASSERT_TRUE(console.shows("terminal too small: 60x18, need 76x24"));
  EXPECT_EQ(console.text(), "terminal too small: 60x18, need 76x24");
  u->handle(scoreMsg(scoreOf("prime-multi", 1, 2, 1, 3)));
  console.resize({40, 10});
  ASSERT_TRUE(console.shows("terminal too small: 40x10, need 76x24"));
  expectFits(console.text(), {40, 10});
  console.resize({30, 10});
  ASSERT_TRUE(console.shows("terminal too small: 30x10, ne"));
  EXPECT_EQ(console.text(), "terminal too small: 30x10, ne");

  // Big enough again: the race as it is now, drawn whole once.
  console.resize({80, 24});
  ASSERT_TRUE(console.shows(" A+3% "));
  const std::string text = console.text();
  expectFits(text, {80, 24});
  EXPECT_EQ(count(text, "STRELVANE"), 1u) << text;
  EXPECT_EQ(count(text, "alice @desk"), 1u) << text;
  EXPECT_EQ(text.find("too small"), std::string::npos) << text;
  stop();
}

// Every screen of a match, drawn by the render task in both languages on
// consoles around the smallest layout, fits the console; from the smallest
// layout up the views themselves leave the last column free, so cutting
// loses nothing there.
TEST(Render, EveryScreenFitsTheConsole) {
  const struct {
    const char* name;
    void (*setUp)(UI& u, Time* now);
  } screens[] = {
      {"search",
       [](UI& u, Time* now) {
         u.setStep(u.addStep("preparing benchmark tables"), "ok");
         u.addStep("waiting for peer");
         MutexLock lock(u.mu);
         u.searchMode = "ranked";
         u.searchSince = *now - 7s;
       }},
      {"countdown", [](UI& u, Time*) { u.handle(matchMsg(sampleMatch())); }},
      {"title card",
       [](UI& u, Time* now) {
         u.handle(matchMsg(sampleMatch()));
         setClock(u, now, kT0 + 5s);
         u.handle(startMsg("prime-multi"));
       }},
      {"race", racing},
      {"finished",
       [](UI& u, Time* now) {
         racing(u, now);
         proto::Verdict v;
         v.Events = {scoreOf("prime-multi", 1500.25, 1234.56, 0, 21.5)};
         v.Points = {0, 1};
         v.Margins = {0, 21.5};
         v.Winner = 0;
         v.By = "margin";
         u.handle(verdictMsg(v));
       }},
      {"standby result",
       [](UI& u, Time* now) {
         {
           MutexLock lock(u.mu);
           u.liveOnly = true;
           u.site = "https://zentrik.example/";
         }
         racing(u, now);
         proto::Verdict v;
         v.Events = {scoreOf("prime-multi", 1500.25, 1234.56, 0, 21.5)};
         v.Points = {0, 1};
         v.Margins = {0, 21.5};
         v.Winner = 0;
         v.By = "points";
         u.handle(verdictMsg(v));
       }},
  };
  const termDims consoles[] = {{kMinWidth, kMinHeight}, {80, 24}, {60, 18}, {40, 10}, {120, 40}};
  for (const char* lang : {"en", "ja"}) {
    DisplayGuard display(true, lang, false);
    for (const auto& screen : screens) {
      for (const termDims console : consoles) {
        SCOPED_TRACE(::testing::Message() << lang << " " << screen.name << " " << console.width << "x"
                                          << console.height);
        Time now = kT0;
        std::unique_ptr<UI> u = uiAt(&now);
        screen.setUp(*u, &now);
        Console shown(console);
        startRender(*u, shown.io())();  // at least the last frame
        expectFits(shown.text(), console);
        if (console.width >= kMinWidth && console.height >= kMinHeight) {
          for (const std::string& line : u->lines()) EXPECT_LT(vis(line), console.width) << line;
        }
      }
    }
  }
}

}  // namespace
}  // namespace strelvane::ui

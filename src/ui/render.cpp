#include "ui/render.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "base/cancel.h"
#include "base/format.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/screen.h"

namespace strelvane::ui {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kMinInterval{100};
constexpr milliseconds kMaxInterval{1000};
constexpr milliseconds kSlowFrame{30};

// What the console shows of the record. Every line is cut short of the
// console's last column, as the views lay themselves out: a line the console
// wraps pushes the frame down, and the header and lanes then repeat over each
// other; a line that fills the last column leaves some consoles about to wrap
// (the erase after it then takes that column) and makes others wrap at once.
// A console below the smallest layout gets one line that says so; the match
// goes on behind it. Lines stay as laid out while the console's size is
// unknown.
std::vector<std::string> shownLines(UI& u, sys::termDims console) {
  if (console.width <= 0) return u.lines();
  std::vector<std::string> lines;
  if (console.width < kMinWidth || console.height < kMinHeight) {
    lines.push_back(txf("terminal too small: %dx%d, need %dx%d", "端末が小さすぎます: %dx%d(%dx%d 以上が必要)",
                        console.width, console.height, kMinWidth, kMinHeight));
  } else {
    lines = u.lines();
  }
  for (std::string& line : lines) line = clip(line, console.width - 1);
  return lines;
}

// One round: follow the console size, draw, write. Returns how long it took.
// `console` is the last size read; a change of it clears the screen even
// when the layout stays (below the smallest one).
std::chrono::steady_clock::duration drawOnce(UI& u, const renderIO& io, screen& scr, sys::termDims& console) {
  const sys::termDims dims = io.size();
  if (dims.width > 0 && dims.height > 0) {
    const bool relaid = u.setSize(dims.width, dims.height);
    const bool resized = console.width > 0 && dims != console;
    console = dims;
    if (relaid || resized) {
      io.write(sys::kClearScreen);
      scr.forget();
    }
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string text = scr.frame(shownLines(u, console));
  if (!text.empty()) io.write(text);
  return std::chrono::steady_clock::now() - start;
}

void renderLoop(std::stop_token stop, UI& u, const renderIO& io) {
  screen scr;
  sys::termDims console;
  milliseconds interval = kMinInterval;
  while (!stop.stop_requested()) {
    if (drawOnce(u, io, scr, console) > kSlowFrame) {
      interval = std::min(interval * 2, kMaxInterval);
    } else if (interval > kMinInterval) {
      interval = std::max(interval * 3 / 4, kMinInterval);
    }
    SleepFor(stop, interval);
  }
  drawOnce(u, io, scr, console);
  // Whatever is written after the screen goes below it, not over the line
  // that changed last.
  io.write(Sprintf("\x1b[%zu;1H", scr.rows() + 1));
}

}  // namespace

std::function<void()> startRender(UI& u) { return startRender(u, renderIO{}); }

std::function<void()> startRender(UI& u, renderIO io) {
  // The thread owns the loop; stopping requests the end and joins, which
  // returns after the last frame. Stopping twice is harmless.
  auto task = std::make_shared<std::jthread>(
      [&u, io = std::move(io)](std::stop_token stop) { renderLoop(stop, u, io); });
  return [task] {
    if (!task->joinable()) return;
    task->request_stop();
    task->join();
  };
}

}  // namespace strelvane::ui

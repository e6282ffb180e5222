#include "ui/render.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/format.h"
#include "ui/screen.h"

namespace strelvane::ui {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kMinInterval{100};
constexpr milliseconds kMaxInterval{1000};
constexpr milliseconds kSlowFrame{30};

// One round: follow the console size, draw, write. Returns how long it took.
std::chrono::steady_clock::duration drawOnce(UI& u, const renderIO& io, screen& scr) {
  const termDims dims = io.size();
  if (dims.width > 0 && dims.height > 0 && u.setSize(dims.width, dims.height)) {
    io.write("\x1b[2J");
    scr.forget();
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string text = scr.frame(u.lines());
  if (!text.empty()) io.write(text);
  return std::chrono::steady_clock::now() - start;
}

void renderLoop(std::stop_token stop, UI& u, const renderIO& io) {
  screen scr;
  milliseconds interval = kMinInterval;
  std::mutex waitMu;
  std::condition_variable_any wake;
  while (!stop.stop_requested()) {
    if (drawOnce(u, io, scr) > kSlowFrame) {
      interval = std::min(interval * 2, kMaxInterval);
    } else if (interval > kMinInterval) {
      interval = std::max(interval * 3 / 4, kMinInterval);
    }
    std::unique_lock lock(waitMu);
    wake.wait_for(lock, stop, interval, [] { return false; });
  }
  drawOnce(u, io, scr);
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

/*
 * Renders a recording's screen at one moment without waiting for it. snapshotText gives a fresh
 * record a clock it can set, feeds it the events up to that moment and joins the screen's lines;
 * snapshotMatch loads the file first and prints the text.
 */
#include "replay/snapshot.h"

#include <ctime>

#include "replay/loader.h"
#include "replay/playback.h"

namespace strelvane::replay {
namespace {

ui::Time snapshotBase() {
  tzset();
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  // Lets mktime decide whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace

std::string snapshotText(const std::vector<Event>& events, const std::string& path, Duration at, int width,
                         int height) {
  auto u = replayUI(path);
  if (width > 0 && height > 0) u->setSize(width, height);
  const ui::Time base = snapshotBase();
  // The record's clock reads this moment; the feed below moves it.
  auto clockNow = std::make_shared<ui::Time>(base);
  {
    MutexLock lock(u->mu);
    u->clock = [clockNow] { return *clockNow; };
  }
  for (const Event& e : events) {
    // An event exactly at `at` is still fed. Stopping at the first later one relies on the time
    // order Load gives. The clock moves before each feed because "connected" stores its reading as
    // searchSince.
    if (std::chrono::milliseconds(e.T) > at) break;
    *clockNow = base + std::chrono::milliseconds(e.T);
    feed(*u, e.T, e.Kind, e.Self, e.Msg ? &*e.Msg : nullptr);
  }
  *clockNow = base + std::chrono::duration_cast<ui::Time::duration>(at);
  std::string text;
  const std::vector<std::string> lines = u->lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\n";
    text += lines[i];
  }
  const Duration last = events.empty() ? Duration::zero() : std::chrono::milliseconds(events.back().T);
  bool finished = false;
  {
    MutexLock lock(u->mu);
    finished = u->verdict.has_value() && u->m.has_value();
  }
  if (finished && at >= last) text += "\n" + u->result();
  return text;
}

Error snapshotMatch(const std::string& path, Duration at, int width, int height, std::ostream& out) {
  auto events = Load(path);
  if (!events) return events.error();
  out << snapshotText(*events, path, at, width, height) << "\n" << std::flush;
  return {};
}

}  // namespace strelvane::replay

/*
 * Keeps the shared record of the match screen and picks the view to draw from it. Methods that
 * change the record or draw it take the lock themselves, while the clock and lane helpers expect
 * it to be held already, so views can call them from inside `lines`. Times are measured against
 * the record's own clock, which lets a replay run on recorded time.
 */
#include "ui/model.h"

#include <algorithm>
#include <cstdint>

#include "ui/color.h"
#include "ui/countdown.h"
#include "ui/lang.h"
#include "ui/race_view.h"
#include "ui/search.h"
#include "ui/standby_result.h"

namespace strelvane::ui {

double secondsBetween(Time from, Time to) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) / 1e9;
}

// Divides total chunks by total seconds, so longer runs weigh more: 100 chunks in 1 s and 100 in 4
// s give 200 / 5 = 40, not the mean of 100 and 25.
lane::totals lane::stats() const {
  totals t;
  for (const auto& [run, s] : prog) {
    t.chunks = s.c > UINT64_MAX - t.chunks ? UINT64_MAX : t.chunks + s.c;  // held at the top
    t.seconds += s.e;
  }
  if (t.seconds > 0) t.rate = static_cast<double>(t.chunks) / t.seconds;
  return t;
}

std::unique_ptr<UI> newUI() { return std::make_unique<UI>(); }

bool UI::setSize(int width, int height) {
  width = std::max(width, kMinWidth);
  height = std::max(height, kMinHeight);
  MutexLock lock(mu);
  const bool changed = width != w || height != h;
  w = width;
  h = height;
  return changed;
}

int UI::addStep(const std::string& label) {
  MutexLock lock(mu);
  steps.push_back({label, ""});
  return static_cast<int>(steps.size()) - 1;
}

void UI::setStep(int index, const std::string& result) {
  MutexLock lock(mu);
  // The sign is tested first, since a negative index cast to size_t would become a huge one.
  if (index >= 0 && static_cast<size_t>(index) < steps.size())
    steps[static_cast<size_t>(index)].result = result;
}

double UI::now() const {
  if (matchStart == Time{}) return 0;
  return secondsBetween(matchStart, clock());
}

double UI::evT() const {
  if (evStart == Time{}) return 0;
  return secondsBetween(evStart, clock());
}

std::vector<std::string> UI::lines() {
  MutexLock lock(mu);
  std::vector<std::string> out;
  switch (phase) {
    case 0:
      out = introLines(*this);
      break;
    case 1:
      out = countdownLines(*this);
      break;
    case 3:
      out = liveOnly ? standbyResultLines(*this) : raceLines(*this);
      break;
    default:
      out = raceLines(*this);
      break;
  }
  // Rows beyond the height are dropped from the bottom, whichever view produced them.
  if (out.size() > static_cast<size_t>(h)) out.resize(static_cast<size_t>(h));
  return out;
}

std::string UI::handle2(const lane& l) const {
  std::string text = c(bold, l.hello.Name);
  if (!l.hello.Machine.empty()) text += " " + c(dim, "@" + l.hello.Machine);
  if (l.ghost) text += " " + c(dim, "[" + tx("GHOST", "ゴースト") + "]");
  return text;
}

int UI::laneOf(int player) const { return player == you ? 0 : 1; }

// Inverse of `laneOf`, relying on `you` being 0 or 1: with `you` = 1, lane 0 shows player 1 and
// lane 1 player 0.
int UI::si(int laneIndex) const { return laneIndex == 0 ? you : 1 - you; }

}  // namespace strelvane::ui

/*
 * Replays recorded events on a screen record in real time. playBack replaces the record's clock,
 * then sleeps until each event is due and passes it to feed, which changes the record. feed locks
 * u.mu itself for "connected", so it is called without that lock held.
 */
#include "replay/playback.h"

#include "base/cancel.h"
#include "ui/lang.h"

namespace strelvane::replay {
namespace {

std::string fileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<ui::UI> replayUI(const std::string& path) {
  auto u = ui::newUI();
  const int prepare = u->addStep(ui::tx("prepare tables  256MiB", "表の準備  256MiB"));
  u->setStep(prepare, ui::tx("replay", "再生"));
  u->addStep(ui::tx("relay ", "中継 ") + fileName(path));
  return u;
}

void feed(ui::UI& u, int64_t tMs, const std::string& kind, bool self, const proto::Msg* msg) {
  (void)tMs;
  if (kind == "msg") {
    if (msg != nullptr) u.handle(proto::AgentEvent{*msg, self});
    return;
  }
  if (kind != "connected") return;
  MutexLock lock(u.mu);
  if (!u.steps.empty() && u.steps.back().result.empty()) u.steps.back().result = "ok";
  u.steps.push_back({ui::tx("waiting for peer", "相手を待っています"), ""});
  u.searchSince = u.clock();
}

bool playBack(ui::UI& u, const std::vector<Event>& events, double speed, const std::stop_token& stop) {
  // Written as a negation so that NaN becomes 1 too.
  if (!(speed > 0)) speed = 1;
  const auto wallBase = std::chrono::system_clock::now();
  const auto steadyBase = std::chrono::steady_clock::now();
  {
    MutexLock lock(u.mu);
    u.clock = [wallBase, speed] {
      const auto elapsed = std::chrono::system_clock::now() - wallBase;
      return wallBase + std::chrono::duration_cast<ui::Time::duration>(elapsed * speed);
    };
  }
  for (const Event& e : events) {
    // Due times count from one fixed base, so late wake-ups do not add up. At speed 2 an event
    // with T = 3000 is due after 3000 * 1e6 / 2 ns = 1.5 s, when the record's clock shows 3 s
    // passed.
    const auto offset =
        std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(e.T) * 1e6 / speed));
    if (!SleepUntil(stop, steadyBase + offset)) return false;
    feed(u, e.T, e.Kind, e.Self, e.Msg ? &*e.Msg : nullptr);
  }
  return SleepUntil(stop, std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
}

}  // namespace strelvane::replay

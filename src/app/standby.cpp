#include "app/standby.h"

#include <memory>

#include "agent/host_state.h"
#include "app/config_file.h"
#include "app/history.h"
#include "app/match_log.h"
#include "base/cancel.h"
#include "base/format.h"
#include "base/text.h"
#include "engine/sha256.h"
#include "replay/recorder.h"
#include "site/site.h"
#include "ui/lang.h"
#include "ui/standby_result.h"

namespace strelvane::app {
namespace {

using namespace std::chrono_literals;

// A lost connection is tried again after this pause.
constexpr auto kReconnectDelay = 5s;

// The steps that run on every way out of standby, each once it was armed:
// the render task stopped, the recording closed, the terminal restored.
struct exitSteps {
  std::function<void()> stopRender = [] {};
  replay::Recorder* recorder = nullptr;
  std::function<void(std::string_view)> restore;
  ~exitSteps() {
    stopRender();
    (void)replay::Close(recorder);
    if (restore) restore("\x1b[0m\x1b[?25h\n");
  }
};

}  // namespace

std::filesystem::path standbyStatePath(const session& s) {
  std::string key = s.server;
  key += '\0';
  key += s.cfg.Name;
  key += '\0';
  key += s.cfg.Machine.value_or("");
  const engine::Hash digest =
      engine::Sha256(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
  std::string name = "live-only-";
  for (size_t i = 0; i < 8; ++i) name += Sprintf("%02x", digest[i]);
  return configDir() / (name + ".json");
}

Error playStandby(session& s, std::string_view mode, std::stop_token stop, const standbyIO& io) {
  auto host = agent::HostSession(standbyStatePath(s), s.server, s.cfg.Name, s.cfg.Machine.value_or(""));
  if (!host) return host.error();
  host->Mode = std::string(mode);

  // Standby's context: cancelled by Ctrl-C (the caller's stop) only.
  std::stop_source ctx;
  std::stop_callback forward(stop, [&ctx] { ctx.request_stop(); });
  std::ostream& out = *io.out;

  // The record and the recording outlive the exit steps that use them.
  auto u = ui::newUI();
  std::unique_ptr<replay::Recorder> recorder;
  exitSteps exit;
  if (io.screen) {
    io.render.write("\x1b[2J\x1b[?25l");
    exit.restore = io.render.write;
  }

  {
    ui::MutexLock lock(u->mu);
    u->liveOnly = true;
    u->searchMode = std::string(mode);
    u->site = site::siteURL(s.server);
    if (io.clock) u->clock = io.clock;
  }

  if (!s.record.empty()) {
    auto created = replay::Create(s.record);
    if (!created) return created.error();
    recorder = std::move(*created);
    exit.recorder = recorder.get();
  }
  if (io.screen) exit.stopRender = ui::startRender(*u, io.render);

  agent::Config cfg;
  cfg.URL = s.server;
  cfg.Name = s.cfg.Name;
  cfg.Machine = s.cfg.Machine.value_or("");
  cfg.Threads = s.threadCount();
  cfg.Host = *host;
  if (!io.screen) cfg.Logf = [&out](std::string_view line) { out << line << '\n' << std::flush; };
  replay::Recorder* rec = recorder.get();
  ui::UI& screen = *u;
  cfg.OnEvent = [rec, &screen](const proto::AgentEvent& ev) {
    replay::Add(rec, "msg", ev.Self, &ev.Msg);
    screen.handle(ev);
  };
  const std::string modeStep = ui::modeLabel(mode) + " · " + ui::tx("standby", "常設");
  cfg.OnConnected = [rec, &screen, &s, modeStep] {
    replay::Add(rec, "connected", false, nullptr);
    ui::MutexLock lock(screen.mu);
    screen.phase = 0;
    screen.searchSince = screen.clock();
    screen.steps = {{modeStep, "ok"},
                    {ui::tx("relay ", "中継 ") + s.server, "ok"},
                    {ui::tx("waiting for peer", "相手を待っています"), ""}};
  };
  // The agent may hand the same verdict on twice; the match is written once.
  int64_t lastVerdict = 0;
  cfg.OnVerdict = [&screen, &s, &io, &lastVerdict](int, const proto::Verdict& v) {
    if (v.ID == lastVerdict) return;
    lastVerdict = v.ID;
    if (Error e = addHistory(screen, historyPath())) *io.err << e.text() << '\n' << std::flush;
    if (!s.logPath.empty()) {
      if (Error e = writeLog(screen, s.logPath)) *io.err << e.text() << '\n' << std::flush;
    }
  };

  for (;;) {
    const Error err = agent::Run(ctx.get_token(), cfg, io.hooks);
    if (ctx.stop_requested() || err.Is(kCanceled)) break;
    (void)logDisconnect(s, screen, err);
    const std::string why = sanitize(err.text());
    {
      ui::MutexLock lock(screen.mu);
      screen.phase = 0;
      screen.searchSince = ui::Time{};
      screen.steps = {{ui::tx("reconnecting in 5s", "5秒後に再接続"), why}};
    }
    if (!io.screen) out << ' ' << ui::tx("reconnecting in 5s", "5秒後に再接続") << ": " << why << '\n' << std::flush;
    if (!SleepFor(ctx.get_token(), kReconnectDelay)) break;
  }
  return errMatchCanceled();
}

}  // namespace strelvane::app

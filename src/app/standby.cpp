/*
 * Keeps one player waiting for matches until the caller asks to stop. It loads the host state for
 * this server, name and machine, sets up the screen and the agent's callbacks, then runs the agent
 * again and again with a pause between runs. The callbacks and the loop change the same screen
 * state, each under the screen's lock. Verdicts go to the history and, if a path is set, to the
 * match log.
 */
#include "app/standby.h"

#include <memory>

#include "agent/host_state.h"
#include "app/config_file.h"
#include "app/history.h"
#include "app/match_log.h"
#include "site/site.h"
#include "base/cancel.h"
#include "base/hex.h"
#include "base/text.h"
#include "engine/sha256.h"
#include "ui/lang.h"
#include "ui/standby_result.h"

namespace strelvane::app {
namespace {

using namespace std::chrono_literals;

// A lost connection is tried again after this pause.
constexpr auto kReconnectDelay = 5s;

}  // namespace

std::filesystem::path standbyStatePath(const session& s) {
  std::string key = s.server;
  // The zero bytes keep the fields apart: without them "ab" with "c" and "a" with "bc" would give
  // the same file.
  key += '\0';
  key += s.cfg.Name;
  key += '\0';
  key += s.cfg.Machine.value_or("");
  const engine::Hash digest =
      engine::Sha256(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
  // Eight digest bytes make 16 hex digits, a file name of fixed length whatever the names contain.
  return configDir() / ("live-only-" + HexEncode(std::span(digest).first(8)) + ".json");
}

Error playStandby(session& s, std::string_view mode, std::stop_token stop, const matchIO& io) {
  auto host = agent::HostSession(standbyStatePath(s), s.server, s.cfg.Name, s.cfg.Machine.value_or(""));
  if (!host) return host.error();
  host->Mode = std::string(mode);

  // Standby's context: cancelled by Ctrl-C (the caller's stop) only.
  std::stop_source ctx;
  // A stop requested before this line is passed on at once, inside the constructor.
  std::stop_callback forward(stop, [&ctx] { ctx.request_stop(); });
  std::ostream& out = *io.out;

  matchShell shell(io, ui::newUI());
  ui::UI& screen = shell.screen();
  {
    MutexLock lock(screen.mu);
    screen.liveOnly = true;
    screen.searchMode = std::string(mode);
    screen.site = site::siteURL(s.server);
  }
  if (Error e = shell.record(s.record)) return e;
  shell.startRender();

  const std::string modeStep = ui::modeLabel(mode) + " · " + ui::tx("standby", "常設");
  agent::Config cfg = shell.agentConfig(s, mode == "ranked", [&screen, &s, modeStep] {
    MutexLock lock(screen.mu);
    screen.phase = 0;
    screen.searchSince = screen.clock();
    screen.steps = {{modeStep, "ok"},
                    {ui::tx("relay ", "中継 ") + s.server, "ok"},
                    {ui::tx("waiting for peer", "相手を待っています"), ""}};
  });
  cfg.Host = *host;
  // The agent may hand the same verdict on twice; the match is written once.
  int64_t lastVerdict = 0;
  cfg.OnVerdict = [&screen, &s, &io, &lastVerdict](int, const proto::Verdict& v) {
    if (v.ID == lastVerdict) return;
    lastVerdict = v.ID;
    // A failed write is reported and standby goes on; the log is still tried.
    if (Error e = addHistory(screen, historyPath())) *io.err << e.text() << '\n' << std::flush;
    if (!s.logPath.empty()) {
      if (Error e = writeLog(screen, s.logPath)) *io.err << e.text() << '\n' << std::flush;
    }
  };

  for (;;) {
    const Error err = agent::Run(ctx.get_token(), cfg, io.hooks);
    // A return for any other reason counts as a lost connection and leads to another try.
    if (ctx.stop_requested() || err.Is(kCanceled)) break;
    (void)logDisconnect(s, screen, err);
    const std::string why = sanitize(err.text());
    {
      // Held for the update only, not through the pause, so that other users of the screen need
      // not wait five seconds.
      MutexLock lock(screen.mu);
      screen.phase = 0;
      screen.searchSince = ui::Time{};
      screen.steps = {{ui::tx("reconnecting in 5s", "5秒後に再接続"), why}};
    }
    if (!io.screen) out << ' ' << ui::tx("reconnecting in 5s", "5秒後に再接続") << ": " << why << '\n' << std::flush;
    // A stop during the pause ends standby here, without another connection attempt.
    if (!SleepFor(ctx.get_token(), kReconnectDelay)) break;
  }
  // The loop is left only on cancellation, so this is the one result to finish with.
  return shell.finish(errMatchCanceled());
}

}  // namespace strelvane::app

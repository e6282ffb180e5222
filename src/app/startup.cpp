#include "app/startup.h"

#include <variant>

#include "app/config_file.h"
#include "app/first_run.h"
#include "app/play.h"
#include "app/quit_on_interrupt.h"
#include "app/replay_match.h"
#include "app/session.h"
#include "app/standby.h"
#include "base/text.h"
#include "replay/snapshot.h"
#include "site/instance.h"
#include "site/self_update.h"
#include "sys/console.h"
#include "sys/version.h"
#include "ui/display.h"

namespace strelvane::app {
namespace {

// The error line: one blank, the text, a new line.
void errorLine(std::ostream& err, const std::string& text) { err << ' ' << text << '\n'; }

// The --lang of this run, kept for applyTheme after a settings change.
std::string& languageOverride() {
  static std::string lang;
  return lang;
}

}  // namespace

void applyTheme(const config& cfg, bool ascii, const std::string& langOverride) {
  ui::Display().ascii = ascii;
  ui::Display().lang = langOverride.empty() ? cfg.Lang : langOverride;
}

void applyTheme(const config& cfg) { applyTheme(cfg, cfg.ASCII, languageOverride()); }

int Start(std::span<const std::string> args, const GetEnv& getenv, std::ostream& out, std::ostream& err,
          std::stop_token stop, const newContext& renew) {
  if (const Result<std::string>& id = site::instanceID(); !id) {
    errorLine(err, id.error().text());
    return 1;
  }
  auto parsed = ParseCommandLine(args, getenv);
  if (const Exit* exit = std::get_if<Exit>(&parsed)) {
    out << exit->out;
    err << exit->err;
    return exit->status;
  }
  const CommandLine& cl = std::get<CommandLine>(parsed);
  if (cl.version) {
    out << "strelvane " << sys::String() << '\n';
    return 0;
  }

  site::cleanOld();
  sys::enableVT();
  const char* no_color = getenv("NO_COLOR");
  ui::Display().color = !cl.noColor && !(no_color != nullptr && *no_color != '\0');
  const config cfg = loadConfig().cfg;  // the empty record when none was saved
  languageOverride() = cl.lang;

  if (!cl.replay.empty()) {
    applyTheme(cfg, cl.ascii || cfg.ASCII, cl.lang);
    Error e;
    if (cl.snapshot <= Duration::zero()) {
      matchIO io;
      io.out = &out;
      e = replayMatch(cl.replay, cl.speed, stop, io);
    } else {
      int width = 0, height = 0;
      ParseSize(cl.size, width, height);
      e = replay::snapshotMatch(cl.replay, cl.snapshot, width, height, out);
    }
    if (!e || e.Is(kMatchCanceled)) return 0;
    errorLine(err, e.text());
    return 1;
  }

  session s;
  s.server = cl.server;
  s.cfg = cfg;
  s.dur = cl.duration;
  s.runs = cl.runs;
  s.logPath = cl.log;
  s.record = cl.record;
  if (cl.threadsGiven) s.threads = cl.threads;
  if (cl.ascii) s.cfg.ASCII = true;
  applyTheme(s.cfg, s.cfg.ASCII, cl.lang);
  if (!cl.name.empty()) s.cfg.Name = cleanName(cl.name);
  if (!cl.machine.empty()) s.cfg.Machine = cl.machine == "-" ? "" : cleanName(cl.machine);
  if (s.cfg.Name.empty() || !s.cfg.Machine.has_value()) {
    // Ctrl-C at its prompts ends the program, as in the menu's dialogs; left
    // as a stop request, it would stop the match or standby that follows.
    const quitOnInterrupt quit(stop);
    if (Error e = firstRun(s)) {
      errorLine(err, e.text());
      return 1;
    }
  }

  std::string mode = cl.casual ? "casual" : cl.mode;
  if (cl.liveOnly) {
    if (mode.empty()) mode = "live";
    if (mode != "ranked" && mode != "live") {
      err << " standby works with --mode ranked or live (casual matches include ghosts)\n";
      return 2;
    }
    matchIO io;
    io.out = &out;
    io.err = &err;
    // Piped or redirected: the log lines, and no escapes at all.
    io.screen = sys::isTerminal(sys::stream::output);
    if (!io.screen) ui::Display().color = false;
    const Error e = playStandby(s, mode, stop, io);
    if (!e || e.Is(kMatchCanceled)) return 0;
    errorLine(err, sanitize(e.text()));
    return 1;
  }
  if (cl.play) {
    if (mode.empty()) mode = "ranked";
    playIO io;
    io.out = &out;
    // Piped or redirected: the log lines, and no escapes at all.
    io.screen = sys::isTerminal(sys::stream::output);
    if (!io.screen) ui::Display().color = false;
    const Error e = playMatch(s, mode, stop, io);
    if (e) errorLine(err, sanitize(e.text()));
    waitBeforeClose();
    return e ? 1 : 0;
  }
  menu(s, renew ? renew : newContext([stop] { return stop; }));
  return 0;
}

}  // namespace strelvane::app

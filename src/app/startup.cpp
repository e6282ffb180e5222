#include "app/startup.h"

#include <variant>

#include "app/instance.h"
#include "app/play.h"
#include "app/session.h"
#include "base/text.h"
#include "sys/console.h"
#include "sys/version.h"
#include "ui/display.h"

namespace strelvane::app {
namespace {

// The error line: one blank, the text, a new line.
void errorLine(std::ostream& err, const std::string& text) { err << ' ' << text << '\n'; }

// Paths whose screens and files arrive in later releases end here.
int notYet(std::ostream& err, const std::string& what) {
  errorLine(err, what + " is not available in this build yet");
  return 1;
}

}  // namespace

void applyTheme(const config& cfg, bool ascii, const std::string& langOverride) {
  ui::Display().ascii = ascii;
  ui::Display().lang = langOverride.empty() ? cfg.Lang : langOverride;
}

int Start(std::span<const std::string> args, const GetEnv& getenv, std::ostream& out, std::ostream& err,
          std::stop_token stop) {
  instanceID();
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

  sys::enableVT();
  const char* no_color = getenv("NO_COLOR");
  ui::Display().color = !cl.noColor && !(no_color != nullptr && *no_color != '\0');
  config cfg;  // no settings file yet: all empty

  if (!cl.replay.empty()) {
    applyTheme(cfg, cl.ascii || cfg.ASCII, cl.lang);
    return notYet(err, "replay");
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
    return notYet(err, "first-run setup (give --name and --machine; - means no device name)");
  }

  std::string mode = cl.casual ? "casual" : cl.mode;
  if (cl.liveOnly) {
    if (mode.empty()) mode = "live";
    if (mode != "ranked" && mode != "live") {
      err << " standby works with --mode ranked or live (casual matches include ghosts)\n";
      return 2;
    }
    return notYet(err, "standby");
  }
  if (cl.play) {
    if (!s.record.empty()) return notYet(err, "--record");
    if (!s.logPath.empty()) return notYet(err, "--log");
    if (mode.empty()) mode = "ranked";
    if (Error e = playMatch(s, mode, stop, out)) {
      errorLine(err, sanitize(e.text()));
      return 1;
    }
    return 0;
  }
  return notYet(err, "the menu");
}

}  // namespace strelvane::app

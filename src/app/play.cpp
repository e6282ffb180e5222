#include "app/play.h"

#include "base/duration.h"

namespace strelvane::app {

const ErrorKind kMatchCanceled{"match canceled"};

Error errMatchCanceled() { return Error(kMatchCanceled, "match canceled"); }

namespace {

std::string orServerDefault(bool isDefault, std::string text) {
  return isDefault ? "server default" : std::move(text);
}

}  // namespace

Error playMatch(session& s, std::string_view mode, std::stop_token stop, std::ostream& out) {
  return playMatch(s, mode, std::move(stop), out, agent::Hooks{});
}

Error playMatch(session& s, std::string_view mode, std::stop_token stop, std::ostream& out,
                const agent::Hooks& hooks) {
  agent::Config cfg;
  cfg.URL = s.server;
  cfg.Name = s.cfg.Name;
  cfg.Machine = s.cfg.Machine.value_or("");
  cfg.Threads = s.threadCount();
  cfg.Search = true;
  cfg.SearchDuration = s.dur;
  cfg.SearchRuns = s.runs;
  cfg.Mode = std::string(mode);
  cfg.Logf = [&out](std::string_view line) { out << line << '\n' << std::flush; };

  out << "player   " << cfg.Name;
  if (!cfg.Machine.empty()) out << " (" << cfg.Machine << ")";
  out << '\n'
      << "threads  " << cfg.Threads << '\n'
      << "mode     " << cfg.Mode << '\n'
      << "duration " << orServerDefault(s.dur <= Duration::zero(), FormatDuration(s.dur)) << '\n'
      << "runs     " << orServerDefault(s.runs <= 0, std::to_string(s.runs)) << '\n'
      << std::flush;

  Error err = agent::Run(stop, std::move(cfg), hooks);
  if (err && stop.stop_requested()) return errMatchCanceled();
  return err;
}

}  // namespace strelvane::app

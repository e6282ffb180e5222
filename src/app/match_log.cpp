/*
 * Builds tab-separated log lines from the match on screen and appends them to a file: matchLogLine
 * and writeLog for a completed match, disconnectWhere and logDisconnect for one ended by an error.
 * The screen record is read under its mutex, which matchLogLine expects to be held already, while
 * the other functions must be called without it.
 */
#include "app/match_log.h"

#include "app/config_file.h"
#include "base/format.h"
#include "base/local_time.h"
#include "base/text.h"
#include "sys/file.h"
#include "ui/lang.h"
#include "ui/race_view.h"

namespace strelvane::app {

std::string matchLogLine(const ui::UI& u, std::chrono::system_clock::time_point at) {
  const ui::lane& a = u.lanes[0];
  const ui::lane& b = u.lanes[1];
  std::string outcome = "DRAW";
  int ours = 0, theirs = 0;
  if (u.verdict) {
    // Winner is a player index and the player is on lane A: with you = 1, a Winner of 0 writes b's
    // tag. Below 0 the outcome stays DRAW.
    if (u.verdict->Winner >= 0) outcome = std::string("WIN ") + (u.verdict->Winner == u.you ? a.tag : b.tag);
    ours = u.verdict->Points[static_cast<size_t>(u.you)];
    theirs = u.verdict->Points[static_cast<size_t>(1 - u.you)];
  }
  return Sprintf("%s\t#%05lld\tA %s %s %dT\tB %s%s %s %dT\t%d-%d\t%s\n", LocalRFC3339(at, false).c_str(),
                 static_cast<long long>(u.m ? u.m->ID : 0), a.hello.Name.c_str(), a.hello.CPU.c_str(),
                 a.hello.Threads, b.hello.Name.c_str(), b.ghost ? " (ghost)" : "", b.hello.CPU.c_str(),
                 b.hello.Threads, ours, theirs, outcome.c_str());
}

Error writeLog(const ui::UI& u, const std::filesystem::path& path) {
  // The lock is held until the line is written, as the file is opened first.
  MutexLock lock(u.mu);
  return sys::appendFile(path, matchLogLine(u, std::chrono::system_clock::now()));
}

std::string disconnectWhere(const ui::UI& u) {
  MutexLock lock(u.mu);
  if (!u.m) return "before the match";
  std::string where = Sprintf("#%lld", static_cast<long long>(u.m->ID));
  // When cur is outside the event list there is no event to name, and the text goes no further
  // than the match number.
  if (u.cur >= 0 && static_cast<size_t>(u.cur) < u.m->Events.size()) {
    const ui::runPoint r = ui::runNow(u);
    where += Sprintf(" %s run %d %.1fs", u.m->Events[static_cast<size_t>(u.cur)].Name.c_str(), r.run + 1,
                     r.secs);
  }
  if (u.verdict) where += " finished";
  return where;
}

std::string logDisconnect(const session& s, const ui::UI& u, const Error& err) {
  // Taken before any file work, so that the record's lock is free again while the log is written.
  const std::string where = disconnectWhere(u);
  if (makeConfigDir()) return "";
  const std::filesystem::path path = configDir() / "connection.log";
  const std::string line =
      Sprintf("%s\t%s\t%s\t%s\n", LocalRFC3339(std::chrono::system_clock::now(), false).c_str(),
              s.server.c_str(), where.c_str(), sanitize(err.text()).c_str());
  if (sys::appendFile(path, line)) return "";
  return "\n " + ui::tx("(recorded in ", "(記録: ") + path.string() + ")";
}

}  // namespace strelvane::app

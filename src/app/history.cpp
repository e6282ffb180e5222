/*
 * Turns the match on screen into one JSON line of the history file and reads such lines back.
 * addHistory takes a snapshot through historyOf, encodes it and appends it; readHistory walks the
 * file and hands its lines to decodeHistory. Writer and reader share the key names and the order
 * of the points, so a change to one needs the same change in the other, and lines already in the
 * file must still decode.
 */
#include "app/history.h"

#include <fstream>
#include <limits>

#include "app/config_file.h"
#include "base/json.h"
#include "base/local_time.h"
#include "sys/file.h"

namespace strelvane::app {
namespace {

// A history line is a few hundred bytes; a longer one than this is not ours.
constexpr std::streamsize kLineLimit = 64 << 10;

}  // namespace

historyEntry historyOf(const ui::UI& u, std::chrono::system_clock::time_point at) {
  // The lock covers only the copying here, so addHistory calls this without holding it and writes
  // the file after it is released.
  MutexLock lock(u.mu);
  historyEntry e;
  e.At = at;
  if (u.m) e.Match = u.m->ID;
  e.Me = u.lanes[0].hello.Name;
  e.Opp = u.lanes[1].hello.Name;
  e.OppCPU = u.lanes[1].hello.CPU;
  e.Ghost = u.lanes[1].ghost;
  if (u.verdict) {
    // Points and Winner go by player index, while the entry puts the player first: with you = 1,
    // Points {9, 4} and Winner 0, it holds {4, 9} and LOSE.
    const auto& points = u.verdict->Points;
    e.Points = {points[static_cast<size_t>(u.you)], points[static_cast<size_t>(1 - u.you)]};
    e.Result = u.verdict->Winner == -1 ? "DRAW" : u.verdict->Winner == u.you ? "WIN" : "LOSE";
  }
  return e;
}

std::string encodeHistory(const historyEntry& e) {
  std::string out;
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("at"), LocalRFC3339(e.At, true));
  AppendJsonInt(w.Key("match"), e.Match);
  AppendJsonString(w.Key("me"), e.Me);
  AppendJsonString(w.Key("opp"), e.Opp);
  AppendJsonString(w.Key("opp_cpu"), e.OppCPU);
  w.Key("ghost") += e.Ghost ? "true" : "false";
  std::string& points = w.Key("points");
  points += '[';
  AppendJsonInt(points, e.Points[0]);
  points += ',';
  AppendJsonInt(points, e.Points[1]);
  points += ']';
  AppendJsonString(w.Key("result"), e.Result);
  w.End();
  return out;
}

Result<historyEntry> decodeHistory(std::string_view line) {
  auto doc = ParseJson(line, line.size());
  if (!doc) return Fail(doc.error());
  if (!doc->is_object()) return Fail(JsonTypeError("an object", *doc));
  historyEntry e;
  JsonTime at;
  Error err = JsonObjectReader(*doc)
                  .Field("at", at)
                  .Field("match", e.Match)
                  .Field("me", e.Me)
                  .Field("opp", e.Opp)
                  .Field("opp_cpu", e.OppCPU)
                  .Field("ghost", e.Ghost)
                  .Field("points", e.Points)
                  .Field("result", e.Result)
                  .Done();
  if (err) return Fail(err);
  // When no time was read, the entry gets the clock's epoch instead of being refused.
  e.At = at.value_or(std::chrono::system_clock::time_point{});
  return e;
}

std::vector<historyEntry> readHistory(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<historyEntry> entries;
  std::string line(kLineLimit + 1, '\0');  // the longest line and the end mark getline adds
  while (true) {
    in.getline(line.data(), static_cast<std::streamsize>(line.size()));
    const std::streamsize got = in.gcount();  // with the line end, when there was one
    if (in.fail() && !in.eof() && got == kLineLimit) {
      // Longer than any line of ours: skipped to its end, the lines after it kept.
      in.clear();
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      continue;
    }
    if (in.fail() || got == 0) break;  // the end of the file, or it cannot be read
    // gcount includes the line end that getline took out but did not store: "{}" and a newline
    // give got = 3 and size 2. A last line ended by the end of the file has nothing to subtract.
    const size_t size = static_cast<size_t>(got) - (in.eof() ? 0 : 1);
    auto e = decodeHistory(std::string_view(line.data(), size));
    if (e && e->Match > 0) entries.push_back(std::move(*e));
  }
  return entries;
}

Error addHistory(const ui::UI& u, const std::filesystem::path& path) {
  const historyEntry e = historyOf(u, std::chrono::system_clock::now());
  if (Error err = makeConfigDir()) return err;
  return sys::appendFile(path, encodeHistory(e) + "\n");
}

}  // namespace strelvane::app

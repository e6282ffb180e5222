/*
 * Turns ghost records into JSON text and back, and carries them between a storage and files.
 * Writing appends straight to one string; reading parses the text, fills a record field by field,
 * cleans its hello and checks the whole before handing it out. The checks let a replay use run
 * numbers and per-run lists without testing them again. Import reads every file before it touches
 * the storage, so one bad file means nothing is imported.
 */
#include "server/ghost_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "base/json.h"
#include "base/text.h"
#include "proto/json_form.h"
#include "server/lobby.h"

namespace strelvane::server {
namespace {

// A ghost file larger than this is refused before parsing.
constexpr size_t kGhostFileMax = size_t{64} << 20;

// Writes each point by position, not by name: run 1, 40 chunks, elapsed 5, at 7 becomes
// [1,40,5,7]. ReadTimeline takes the numbers back by index, so the order must change in both or in
// neither.
void AppendTimeline(std::string& out, const std::vector<ProgressPoint>& points) {
  out += '[';
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ',';
    const ProgressPoint& p = points[i];
    out += '[';
    AppendJsonInt(out, p.run);
    out += ',';
    AppendJsonUint(out, p.chunks);
    out += ',';
    AppendJsonInt(out, p.elapsedNs);
    out += ',';
    AppendJsonInt(out, p.atNs);
    out += ']';
  }
  out += ']';
}

// `write` appends one item to the string it is given; the brackets and commas are handled here, so
// an empty vector comes out as [].
template <typename T, typename Write>
void AppendList(std::string& out, const std::vector<T>& items, Write write) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    write(out, items[i]);
  }
  out += ']';
}

// Stops at the first bad point and names its index, as in "[2]: want ...". Points read before it
// stay in `out`, so the caller has to discard the record on an error.
Error ReadTimeline(const nlohmann::json& j, std::vector<ProgressPoint>& out) {
  if (!j.is_array()) return JsonTypeError("a list", j);
  for (size_t i = 0; i < j.size(); ++i) {
    const auto& pt = j[i];
    const std::string where = "[" + std::to_string(i) + "]: ";
    if (!pt.is_array() || pt.size() != 4) return Error(where + "want [run, chunks, elapsed_ns, at_ns]");
    ProgressPoint p;
    // Each read runs only if those before it succeeded, so the error reported is that of the first
    // bad number.
    Error e = ReadJson(pt[0], p.run);
    if (!e) e = ReadJson(pt[1], p.chunks);
    if (!e) e = ReadJson(pt[2], p.elapsedNs);
    if (!e) e = ReadJson(pt[3], p.atNs);
    if (e) return Error::Wrap(where, e);
    out.push_back(p);
  }
  return {};
}

Error ReadEvent(const nlohmann::json& j, GhostEvent& ev) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  JsonObjectReader r(j);
  r.Field("event", ev.event).Field("run_rates", ev.runRates).Field("run_chunks", ev.runChunks);
  r.Field("final_hashes", ev.finalHashes);
  if (Error e = r.Done()) return e;
  // A missing timeline is no error at this stage: it stays empty and Check refuses it with "no
  // timeline".
  if (auto it = j.find("timeline"); it != j.end()) {
    if (Error e = ReadTimeline(*it, ev.timeline)) return Error::Wrap("timeline: ", e);
  }
  return {};
}

// What a replay and the scores rely on.
Error Check(const GhostRecord& g) {
  // The range of `runs` has to be settled first: below it is cast to size_t, where a negative
  // number would turn into a huge one.
  if (g.runs < 1 || g.runs > kMaxSearchRuns) return Error("runs out of range");
  if (g.durationNs <= 0) return Error("duration_ns must be above 0");
  if (g.player != 0 && g.player != 1) return Error("player must be 0 or 1");
  if (g.events.empty()) return Error("no events");
  for (const GhostEvent& ev : g.events) {
    const std::string where = "event " + Quote(ev.event) + ": ";
    const auto runs = static_cast<size_t>(g.runs);
    if (ev.event.empty()) return Error("an event without a name");
    // Rates and chunk counts must match the runs exactly, since GhostPlayer::Answer walks the
    // rates and uses the same index for the chunks. Hashes may be fewer, as it tests that index:
    // with 2 runs, 0 to 2 hashes pass.
    if (ev.runRates.size() != runs || ev.runChunks.size() != runs || ev.finalHashes.size() > runs) {
      return Error(where + "want one rate, chunk count and hash per run");
    }
    // NaN is not below 0, so the finite test is what catches it. A rate of 0 is allowed.
    if (std::any_of(ev.runRates.begin(), ev.runRates.end(),
                    [](double r) { return !std::isfinite(r) || r < 0; })) {
      return Error(where + "rates must be finite and not negative");
    }
    if (ev.timeline.empty()) return Error(where + "no timeline");
    for (const ProgressPoint& p : ev.timeline) {
      if (p.run < 0 || p.run >= g.runs || p.elapsedNs < 0 || p.atNs < 0)
        return Error(where + "bad timeline point");
    }
    // The count includes `ev` itself, so a unique name gives 1. A replay looks an event up by name
    // and takes the first match, so a second one would never be played.
    if (std::count_if(g.events.begin(), g.events.end(),
                      [&](const GhostEvent& o) { return o.event == ev.event; }) > 1) {
      return Error(where + "twice");
    }
  }
  return {};
}

}  // namespace

// Checks nothing: the records are written as they stand. An empty vector still gives a valid
// object with an empty list.
std::string WriteGhostFile(const std::vector<GhostRecord>& ghosts) {
  std::string out = "{\"ghosts\":[\n";
  for (size_t i = 0; i < ghosts.size(); ++i) {
    const GhostRecord& g = ghosts[i];
    if (i > 0) out += ",\n";
    JsonObjectWriter w(out);
    AppendJsonInt(w.Key("match_id"), g.matchId);
    AppendJsonInt(w.Key("player"), g.player);
    AppendJsonString(w.Key("recorded_at"), g.recordedAt);
    AppendJsonInt(w.Key("duration_ns"), g.durationNs);
    AppendJsonInt(w.Key("runs"), g.runs);
    proto::AppendJson(w.Key("hello"), g.hello);
    w.Key("events") += "[\n";
    for (size_t k = 0; k < g.events.size(); ++k) {
      const GhostEvent& ev = g.events[k];
      if (k > 0) out += ",\n";
      // This writer appends to the same string while `w` is still open, so it must end before the
      // next comma, and `w` only after the list's closing bracket.
      JsonObjectWriter e(out);
      AppendJsonString(e.Key("event"), ev.event);
      AppendList(e.Key("run_rates"), ev.runRates, [](std::string& o, double v) { AppendJsonFloat(o, v); });
      AppendList(e.Key("run_chunks"), ev.runChunks, [](std::string& o, uint64_t v) { AppendJsonUint(o, v); });
      AppendList(e.Key("final_hashes"), ev.finalHashes,
                 [](std::string& o, const std::string& v) { AppendJsonString(o, v); });
      AppendTimeline(e.Key("timeline"), ev.timeline);
      e.End();
    }
    out += "]";
    w.End();
  }
  out += "\n]}\n";
  return out;
}

// All or nothing: the first bad ghost fails the whole text. The prefixes add up to a path to the
// fault, such as "ghost 0: events[1]: timeline: [2]: ...". An empty list is accepted and gives no
// ghosts.
Result<std::vector<GhostRecord>> ReadGhostFile(std::string_view text) {
  auto doc = ParseJson(text, kGhostFileMax);
  if (!doc) return Fail(doc.error());
  if (!doc->is_object()) return Fail(JsonTypeError("an object", *doc));
  const auto list = doc->find("ghosts");
  if (list == doc->end() || !list->is_array()) return Fail("want a list \"ghosts\"");
  std::vector<GhostRecord> out;
  for (size_t i = 0; i < list->size(); ++i) {
    const auto& j = (*list)[i];
    const std::string where = "ghost " + std::to_string(i) + ": ";
    if (!j.is_object()) return Fail(Error::Wrap(where, JsonTypeError("an object", j)));
    GhostRecord g;
    JsonObjectReader r(j);
    r.Field("match_id", g.matchId).Field("player", g.player).Field("recorded_at", g.recordedAt);
    r.Field("duration_ns", g.durationNs).Field("runs", g.runs);
    if (Error e = r.Done()) return Fail(Error::Wrap(where, e));
    if (auto h = j.find("hello"); h != j.end()) {
      if (!h->is_object()) return Fail(Error::Wrap(where + "hello: ", JsonTypeError("an object", *h)));
      if (Error e = proto::ReadJson(*h, g.hello)) return Fail(Error::Wrap(where + "hello: ", e));
    }
    // Runs even when the file has no hello, so each record leaves here with a cleaned one and
    // without a Host, whatever the file says.
    g.hello = CleanHello(std::move(g.hello));
    g.hello.Host.reset();
    if (auto evs = j.find("events"); evs != j.end()) {
      if (!evs->is_array()) return Fail(Error::Wrap(where + "events: ", JsonTypeError("a list", *evs)));
      for (size_t k = 0; k < evs->size(); ++k) {
        // The event is filled in place inside `g`; on an error the half-read event goes away
        // together with `g`.
        if (Error e = ReadEvent((*evs)[k], g.events.emplace_back())) {
          return Fail(Error::Wrap(where + "events[" + std::to_string(k) + "]: ", e));
        }
      }
    }
    // Only tests that the text parses; the record keeps the string as it was written.
    if (!ParseRFC3339(g.recordedAt)) return Fail(where + "recorded_at is not an RFC 3339 time");
    if (Error e = Check(g)) return Fail(Error::Wrap(where, e));
    out.push_back(std::move(g));
  }
  return out;
}

// A match without ghosts is an error here, so the caller never gets a file with an empty list.
Result<std::string> ExportGhosts(Storage& storage, int64_t matchId) {
  auto ghosts = storage.GhostsOfMatch(matchId);
  if (!ghosts) return Fail(ghosts.error());
  if (ghosts->empty()) return Fail("match " + std::to_string(matchId) + " left no ghost in this database");
  return WriteGhostFile(*ghosts);
}

Result<int> ImportShippedGhosts(Storage& storage, const std::filesystem::path& dir) {
  auto count = storage.GhostCount();
  if (!count) return Fail(count.error());
  std::error_code ec;
  // One ghost in the storage is enough to skip the import, so a restart does not add the files
  // again.
  if (*count > 0 || !std::filesystem::is_directory(dir, ec)) return 0;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // A folder that cannot be opened makes the loop above run zero times; without this test that
  // would pass for an empty folder.
  if (ec) return Fail("ghosts: " + dir.string() + ": " + ec.message());
  // Directory order is unspecified; sorting makes the import order the same on every machine.
  std::sort(files.begin(), files.end());
  std::vector<GhostRecord> ghosts;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail("ghosts: cannot read " + file.string());
    // Tested before the file is read into memory, as ReadGhostFile can apply its limit only to
    // text already loaded. The size call comes first because it sets `ec`.
    if (std::filesystem::file_size(file, ec) > kGhostFileMax || ec) {
      return Fail("ghosts: " + file.string() + ": too large or unreadable");
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto read = ReadGhostFile(text.str());
    if (!read) return Fail(Error::Wrap("ghosts: " + file.string() + ": ", read.error()));
    for (auto& g : *read) ghosts.push_back(std::move(g));
  }
  // The only write to the storage, made once with the ghosts of all files together.
  if (Error e = storage.ImportGhosts(ghosts)) return Fail(e);
  return static_cast<int>(ghosts.size());
}

}  // namespace strelvane::server

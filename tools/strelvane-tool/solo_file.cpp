/*
 * Turns a SoloFile into one line of JSON and back. For writing, nested object writers append to a
 * single string, each inner object or array being completed before the outer object's next key.
 * For reading, the whole text is parsed first and then copied field by field, with a ReadJson
 * overload for the system facts and one for an event. A key name is spelled once for each
 * direction, so renaming one means changing both the writer and the reader.
 */
#include "solo_file.h"

#include <fstream>
#include <sstream>

#include "base/json.h"
#include "base/text.h"
#include "proto/json_form.h"

namespace strelvane::tool {
namespace {

// Files with every chunk value of long runs grow large (about 70 MB for a
// fast machine at the match's defaults); this keeps a wrong file (a disk
// image, say) from being read whole.
constexpr uintmax_t kFileLimit = uintmax_t{1} << 30;

// Written as the first key and compared on reading, so changing this text makes earlier files
// unreadable.
constexpr std::string_view kFormat = "strelvane-tool solo";

// Writes only these seven facts of the Hello; the systemFacts reader below expects the same keys.
void appendSystem(std::string& out, const proto::Hello& h) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("cpu"), h.CPU);
  AppendJsonInt(w.Key("num_cpu"), h.NumCPU);
  AppendJsonInt(w.Key("sockets"), h.Sockets);
  AppendJsonString(w.Key("os"), h.OS);
  AppendJsonString(w.Key("arch"), h.Arch);
  AppendJsonString(w.Key("toolchain"), h.Toolchain);
  AppendJsonString(w.Key("rev"), h.Rev);
  w.End();
}

void appendEvent(std::string& out, const EventOutcome& o) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("event"), o.event.Name);
  AppendJsonString(w.Key("mode"), o.event.Mode);
  AppendJsonString(w.Key("kind"), o.event.Kind);
  AppendJsonUint(w.Key("seed"), o.seed);
  AppendJsonInt(w.Key("threads"), o.threads);
  // An event that could run has no "unavailable" key at all, rather than an empty text.
  if (!o.unavailable.empty()) AppendJsonString(w.Key("unavailable"), o.unavailable);
  // Key returns the string to append the value to, so the array is written by hand: no runs give
  // [], two runs give [r0,r1].
  std::string& runs = w.Key("runs");
  runs += '[';
  for (size_t i = 0; i < o.runs.size(); ++i) {
    if (i != 0) runs += ',';
    engine::AppendJson(runs, o.runs[i]);
  }
  runs += ']';
  w.End();
}

// A type of its own selects the ReadJson below for the Hello it points to. The fields are filled
// in place, so that Hello must outlive the reading.
struct systemFacts {
  proto::Hello* h;
};

Error ReadJson(const nlohmann::json& j, systemFacts& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  return JsonObjectReader(j)
      .Field("cpu", v.h->CPU)
      .Field("num_cpu", v.h->NumCPU)
      .Field("sockets", v.h->Sockets)
      .Field("os", v.h->OS)
      .Field("arch", v.h->Arch)
      .Field("toolchain", v.h->Toolchain)
      .Field("rev", v.h->Rev)
      .Done();
}

}  // namespace

// Read from the list reader of base/json.h, so it lives beside EventOutcome.
Error ReadJson(const nlohmann::json& j, EventOutcome& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  Error e = JsonObjectReader(j)
                .Field("event", v.event.Name)
                .Field("mode", v.event.Mode)
                .Field("kind", v.event.Kind)
                .Field("seed", v.seed)
                .Field("threads", v.threads)
                .Field("unavailable", v.unavailable)
                .Field("runs", v.runs)
                .Done();
  // Checked only when the fields were read without error, so that the first error is the one
  // reported.
  if (!e && v.event.Name.empty()) e = Error("an event without its name");
  return e;
}

std::string encodeSoloFile(const SoloFile& f) {
  std::string out;
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("format"), kFormat);
  AppendJsonString(w.Key("version"), f.version);
  AppendJsonString(w.Key("bench"), f.bench);
  w.Key("complete") += f.complete ? "true" : "false";
  AppendJsonString(w.Key("started_at"), f.startedAt);
  appendSystem(w.Key("system"), f.system);
  AppendJsonInt(w.Key("threads"), f.threads);
  // Written as a bare count of the Duration's ticks and read back into a Duration, so both
  // directions rely on the same tick.
  AppendJsonInt(w.Key("duration_ns"), f.duration.count());
  AppendJsonInt(w.Key("runs_per_event"), f.runs);
  std::string& events = w.Key("events");
  events += '[';
  for (size_t i = 0; i < f.events.size(); ++i) {
    if (i != 0) events += ',';
    appendEvent(events, f.events[i]);
  }
  events += ']';
  w.End();
  out += '\n';
  return out;
}

Result<SoloFile> readSoloFile(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code form reports a missing file through `ec` instead of throwing. The size is
  // tested before the file is opened, so one that is too large is refused without reading any of
  // it.
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Fail("cannot open " + Quote(path.string()) + ": " + ec.message());
  if (size > kFileLimit) return Fail(path.string() + ": larger than 1 GiB, not a solo result file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot open " + Quote(path.string()));
  std::ostringstream text;
  text << in.rdbuf();
  // This looks at the input stream, not at `text`: an empty file sets the fail bit on `text` only,
  // and its empty text goes on to the parser.
  if (in.bad()) return Fail("cannot read " + Quote(path.string()));
  // The same limit applies to the text actually read, which may differ from the size seen earlier
  // if the file has changed since.
  auto doc = ParseJson(text.str(), static_cast<size_t>(kFileLimit));
  if (!doc) return Fail(Error::Wrap(path.string() + ": ", doc.error()));
  if (!doc->is_object()) return Fail(path.string() + ": not a solo result file");
  std::string format;
  SoloFile f;
  systemFacts system{&f.system};
  Error e = JsonObjectReader(*doc)
                .Field("format", format)
                .Field("version", f.version)
                .Field("bench", f.bench)
                .Field("complete", f.complete)
                .Field("started_at", f.startedAt)
                .Field("system", system)
                .Field("threads", f.threads)
                .Field("duration_ns", f.duration)
                .Field("runs_per_event", f.runs)
                .Field("events", f.events)
                .Done();
  if (e) return Fail(Error::Wrap(path.string() + ": ", e));
  // `format` starts out empty, so an object without that key cannot pass as a solo file.
  if (format != kFormat) return Fail(path.string() + ": not a solo result file");
  return f;
}

}  // namespace strelvane::tool

/*
 * Converts the site's answers between their records and JSON. Writers append straight to the
 * output string through JsonObjectWriter, nesting by passing the string that Key() returns to the
 * next writer. Readers first insist on an object, then fill the fields by key through
 * JsonObjectReader, whose Done() yields the error. Readers of answers that carry texts pass that
 * error through Cleaned(), which cleans the record only after a successful read. A key changed in
 * a writer has to change in its reader as well.
 */
#include "proto/site_form.h"

#include "proto/clean_texts.h"
#include "proto/json_form.h"

namespace strelvane::proto {
namespace {

// A local helper, because the header declares only a reader for this record; the Standing writer
// calls it twice.
void AppendGroup(std::string& out, const StandingGroup& v) {
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("count"), v.Count);
  AppendJsonFloat(w.Key("percentile"), v.Percentile);
  w.End();
}

void AppendFile(std::string& out, const verFile& v) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("url"), v.URL);
  AppendJsonInt(w.Key("size"), v.Size);
  AppendJsonString(w.Key("sha256"), v.SHA256);
  w.End();
}

// The site keeps each player of a match as {"hello": ...}.
struct PlayerEntry {
  Hello hello;
};

// Makes no object check of its own, unlike the public readers, and leaves other values to
// JsonObjectReader. The array reader finds it by argument-dependent lookup through PlayerEntry.
Error ReadJson(const nlohmann::json& j, PlayerEntry& v) {
  return JsonObjectReader(j).Field("hello", v.hello).Done();
}

// A whole answer read: its texts are cleaned, for the client shows them.
template <typename T>
Error Cleaned(Error e, T& v) {
  // The reader chain is an argument of this call, so v is already filled here. After an error the
  // texts stay as received, so a caller must not use the record then.
  if (!e) CleanTexts(v);
  return e;
}

}  // namespace

// `files`: an object from platform key to file. Outside the unnamed
// namespace, so that the field reader of base/json.h finds it by
// argument-dependent lookup (through verFile's namespace).
static Error ReadJson(const nlohmann::json& j, std::map<std::string, verFile>& files) {
  // Null keeps the files already held, whereas an empty object replaces them with none.
  if (j.is_null()) return {};
  if (!j.is_object()) return JsonTypeError("an object", j);
  std::map<std::string, verFile> read;
  for (const auto& [key, value] : j.items()) {
    // A file must itself be an object, so a null entry is an error. The platform key is put before
    // the message to show which entry failed.
    if (Error e = ReadJson(value, read[key])) return Error::Wrap(key + ": ", e);
  }
  // Assigned only after every entry has been read, so an error leaves the caller's map as it was.
  // The new map replaces the old one; entries are not merged.
  files = std::move(read);
  return {};
}

// ---- writing ----

void AppendJson(std::string& out, const online& v) {
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("online"), v.Online);
  w.End();
}

void AppendJson(std::string& out, const recentMatch& v) {
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("id"), v.ID);
  AppendJsonTime(w.Key("at"), v.At);
  AppendJsonString(w.Key("mode"), v.Mode);
  w.Key("ranked") += v.Ranked ? "true" : "false";
  // Key() returns the string to append the value to, so the brackets and commas of this array are
  // written by hand. The array must be closed before the next Key() call, or that key would land
  // inside it.
  std::string& names = w.Key("names");
  names += '[';
  AppendJsonString(names, v.Names[0]);
  names += ',';
  AppendJsonString(names, v.Names[1]);
  names += ']';
  std::string& points = w.Key("points");
  points += '[';
  AppendJsonInt(points, v.Points[0]);
  points += ',';
  AppendJsonInt(points, v.Points[1]);
  points += ']';
  AppendJsonInt(w.Key("winner"), v.Winner);
  if (v.Ghost) {
    // Only the player index is written, which is also the one field the recentGhost reader takes.
    // The inner object has to end before the outer writer goes on.
    JsonObjectWriter g(w.Key("ghost"));
    AppendJsonInt(g.Key("player"), v.Ghost->Player);
    g.End();
  }
  w.End();
}

void AppendJson(std::string& out, const matchRecord& v) {
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("id"), v.ID);
  AppendJsonTime(w.Key("started_at"), v.StartedAt);
  // Written as the bare tick count, so the unit promised by the key is that of the Duration type.
  AppendJsonInt(w.Key("duration_ns"), v.Duration.count());
  AppendJsonInt(w.Key("runs"), v.Runs);
  if (v.Ghost) AppendJson(w.Key("ghost"), *v.Ghost);
  AppendJsonString(w.Key("mode"), v.Mode);
  w.Key("ranked") += v.Ranked ? "true" : "false";
  std::string& players = w.Key("players");
  players += '[';
  for (size_t p = 0; p < v.Players.size(); ++p) {
    if (p > 0) players += ',';
    // Wraps each player in an object of its own, the shape PlayerEntry reads back; the hello
    // inside has the wire form of json_form.h.
    JsonObjectWriter pw(players);
    AppendJson(pw.Key("hello"), v.Players[p]);
    pw.End();
  }
  players += ']';
  AppendJson(w.Key("verdict"), v.Verdict);
  w.End();
}

void AppendJson(std::string& out, const Standing& v) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("event"), v.Event);
  AppendJsonString(w.Key("cpu"), v.CPU);
  AppendJsonFloat(w.Key("rate"), v.Rate);
  AppendGroup(w.Key("same_cpu"), v.SameCPU);
  AppendGroup(w.Key("all"), v.All);
  w.End();
}

void AppendJson(std::string& out, const remoteVersion& v) {
  JsonObjectWriter w(out);
  AppendJsonString(w.Key("version"), v.Version);
  AppendJsonString(w.Key("id"), v.ID);
  AppendJsonString(w.Key("text"), v.Text);
  // Platform keys are the publisher's texts, so they are written escaped.
  std::string& files = w.Key("files");
  files += '{';
  for (const auto& [key, file] : v.Files) {
    // The last character is '{' only before the first entry, since each entry ends with its file's
    // closing brace. Two files thus give {"a":{...},"b":{...}}, in the key order of std::map.
    if (files.back() != '{') files += ',';
    AppendJsonString(files, key);
    files += ':';
    AppendFile(files, file);
  }
  files += '}';
  if (!v.Signature.empty()) AppendJsonString(w.Key("signature"), v.Signature);
  w.End();
}

// ---- reading ----

Error ReadJson(const nlohmann::json& j, online& v) {
  // The explicit check makes a null answer an error; the general rule that null changes nothing
  // would let it pass as a successful read.
  if (!j.is_object()) return JsonTypeError("an object", j);
  return JsonObjectReader(j).Field("online", v.Online).Done();
}

Error ReadJson(const nlohmann::json& j, recentGhost& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  return JsonObjectReader(j).Field("player", v.Player).Done();
}

Error ReadJson(const nlohmann::json& j, recentMatch& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  // Done() runs before Cleaned() is entered, so cleaning sees all the fields, including both
  // names.
  return Cleaned(JsonObjectReader(j)
                     .Field("id", v.ID)
                     .Field("at", v.At)
                     .Field("mode", v.Mode)
                     .Field("ranked", v.Ranked)
                     .Field("names", v.Names)
                     .Field("points", v.Points)
                     .Field("winner", v.Winner)
                     .Field("ghost", v.Ghost)
                     .Done(),
                 v);
}

Error ReadJson(const nlohmann::json& j, matchRecord& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  // The record holds bare hellos while the JSON wraps each in an object, so the players are read
  // into this array first and unwrapped below.
  std::array<PlayerEntry, 2> players;
  Error e = JsonObjectReader(j)
                .Field("id", v.ID)
                .Field("started_at", v.StartedAt)
                .Field("duration_ns", v.Duration)
                .Field("runs", v.Runs)
                .Field("ghost", v.Ghost)
                .Field("mode", v.Mode)
                .Field("ranked", v.Ranked)
                .Field("players", players)
                .Field("verdict", v.Verdict)
                .Done();
  // Runs even after an error, which is still returned. If "players" is missing, v gets two default
  // hellos, whatever it held before.
  v.Players = {players[0].hello, players[1].hello};
  return Cleaned(e, v);
}

Error ReadJson(const nlohmann::json& j, StandingGroup& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  return JsonObjectReader(j).Field("count", v.Count).Field("percentile", v.Percentile).Done();
}

Error ReadJson(const nlohmann::json& j, Standing& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  return Cleaned(JsonObjectReader(j)
                     .Field("event", v.Event)
                     .Field("cpu", v.CPU)
                     .Field("rate", v.Rate)
                     .Field("same_cpu", v.SameCPU)
                     .Field("all", v.All)
                     .Done(),
                 v);
}

// Does no cleaning itself; the manifest reader passes the whole record to CleanTexts once its
// files are in.
Error ReadJson(const nlohmann::json& j, verFile& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  return JsonObjectReader(j).Field("url", v.URL).Field("size", v.Size).Field("sha256", v.SHA256).Done();
}

// The "files" field uses the static map reader above, which must therefore stay declared in this
// namespace.
Error ReadJson(const nlohmann::json& j, remoteVersion& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  return Cleaned(JsonObjectReader(j)
                     .Field("version", v.Version)
                     .Field("id", v.ID)
                     .Field("text", v.Text)
                     .Field("files", v.Files)
                     .Field("signature", v.Signature)
                     .Done(),
                 v);
}

}  // namespace strelvane::proto

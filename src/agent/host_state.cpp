/*
 * Loads the stored host session, or creates one when the file is missing. An existing file must
 * pass the size, JSON, start time, identifier and owner checks in that order before its session is
 * returned; a failed check returns an error and writes nothing. New sessions go through the
 * encoder and an exclusive create, so an existing file is not replaced.
 */
#include "agent/host_state.h"

#include "base/hex.h"
#include "base/json.h"
#include "proto/json_form.h"
#include "sys/file.h"
#include "sys/random.h"

namespace strelvane::agent {
namespace {

// A host-state file is a few hundred bytes; anything far larger is not ours.
constexpr size_t kStateLimit = 64 << 10;

// The way out of a file that cannot serve: the user removes or moves it, and
// the next start creates a new session.
std::string removeOrMove(const std::filesystem::path& path) {
  return "; remove or move " + path.string() + " to start a new session";
}

Error ReadJson(const nlohmann::json& j, hostState& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  return JsonObjectReader(j)
      .Field("server", v.Server)
      .Field("name", v.Name)
      .Field("machine", v.Machine)
      .Field("host", v.Info)
      .Done();
}

}  // namespace

std::string encodeHostState(const hostState& state) {
  std::string out = "{\n  \"server\": ";
  AppendJsonString(out, state.Server);
  out += ",\n  \"name\": ";
  AppendJsonString(out, state.Name);
  out += ",\n  \"machine\": ";
  AppendJsonString(out, state.Machine);
  out += ",\n  \"host\": {\n    \"session\": ";
  AppendJsonString(out, state.Info.Session);
  out += ",\n    \"started_at\": ";
  AppendJsonTime(out, state.Info.StartedAt);
  out += "\n  }\n}";
  return out;
}

Error createHostState(const std::filesystem::path& path, const hostState& state) {
  if (Error e = sys::makeDirs(path.parent_path(), 0700)) return e;
  // The loser of a race between two starts gets an error here rather than the winner's session;
  // its own new identifier is never returned.
  const Error err = sys::createFile(path, encodeHostState(state), ".host-state-", 0600);
  if (err.Is(sys::kFileExists)) return Error("host state appeared while creating it: " + path.string());
  return err;
}

Result<proto::HostInfo> HostSession(const std::filesystem::path& path, const std::string& server,
                                    const std::string& name, const std::string& machine) {
  auto text = sys::readFile(path, kStateLimit);
  // Only a missing file leads to a new session. Other read errors are returned below, since
  // creating a session then could abandon one that still exists.
  if (!text && text.error().Is(sys::kFileMissing)) {
    auto id = sys::RandomID();
    if (!id) return Fail(id.error());
    hostState state{server, name, machine, {}};
    state.Info.Session = *id;
    state.Info.StartedAt = std::chrono::system_clock::now();
    if (Error e = createHostState(path, state)) return Fail(e);
    return state.Info;
  }
  const std::string invalidFile = "invalid host state file" + removeOrMove(path);
  if (!text && text.error().Is(sys::kFileTooLarge)) return Fail(invalidFile);
  if (!text) return Fail(text.error());

  auto doc = ParseJson(*text, kStateLimit);
  hostState stored;
  // ReadJson returns an Error, which is true on failure, so it stands without a negation between
  // the two negated checks.
  if (!doc || ReadJson(*doc, stored) || !stored.Info.StartedAt) return Fail(invalidFile);
  // 16 bytes make 32 digits; upper-case digits are accepted too.
  if (!IsHexAnyCase(stored.Info.Session, 32)) return Fail("invalid host session ID" + removeOrMove(path));
  // The comparison is exact, so a name that differs only in letter case is refused.
  if (stored.Server != server || stored.Name != name || stored.Machine != machine) {
    return Fail("host state belongs to a different server or public name" + removeOrMove(path));
  }
  stored.Info.Mode.clear();
  return stored.Info;
}

}  // namespace strelvane::agent

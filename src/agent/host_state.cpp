#include "agent/host_state.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/hex.h"
#include "base/json.h"
#include "proto/json_form.h"
#include "sys/random.h"

namespace strelvane::agent {
namespace {

// A host-state file is a few hundred bytes; anything far larger is not ours.
constexpr size_t kStateLimit = 64 << 10;

constexpr char kInvalidFile[] =
    "invalid host state file; choose a new --host-state path to start a new session";

Error osError(const std::string& what, const std::filesystem::path& path, int err) {
  return Error(what + " " + path.string() + ": " + std::strerror(err));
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

// The file's bytes (at most kStateLimit + 1 of them); ENOENT in `missing`.
Result<std::string> readState(const std::filesystem::path& path, bool& missing) {
  missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    return Fail(osError("open", path, errno));
  }
  std::string text;
  std::array<char, 4096> buf;
  while (text.size() <= kStateLimit) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return Fail(osError("read", path, err));
    }
    if (n == 0) break;
    text.append(buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// Makes `dir` and its missing parents with permission 0700.
Error makeDirs(const std::filesystem::path& dir) {
  if (dir.empty() || ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return {};
  if (errno != ENOENT || dir.parent_path() == dir) return osError("mkdir", dir, errno);
  if (Error e = makeDirs(dir.parent_path())) return e;
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return {};
  return osError("mkdir", dir, errno);
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Moves `tmp` to `path` unless something is already there. The kernel's
// no-replace rename makes the check and the move one step, so two processes
// creating the file at once can never both succeed; a file system without it
// gets the check followed by the rename.
Error moveIntoPlace(const std::filesystem::path& tmp, const std::filesystem::path& path) {
  const Error appeared("host state appeared while creating it: " + path.string());
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return appeared;
  if (errno != EINVAL && errno != ENOSYS) return osError("rename", path, errno);
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) return appeared;
  if (errno != ENOENT) return osError("stat", path, errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return osError("rename", path, errno);
  return {};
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
  const std::string text = encodeHostState(state);
  const std::filesystem::path dir = path.parent_path();
  if (Error e = makeDirs(dir)) return e;
  std::string name = (dir.empty() ? std::filesystem::path(".") : dir) / ".host-state-XXXXXX";
  const int fd = ::mkstemp(name.data());  // created with permission 0600
  if (fd < 0) return osError("create", name, errno);
  const std::filesystem::path tmp = name;
  Error err;
  if (!writeAll(fd, text)) {
    err = osError("write", tmp, errno);
  } else if (::fsync(fd) != 0) {
    err = osError("sync", tmp, errno);
  }
  if (::close(fd) != 0 && !err) err = osError("close", tmp, errno);
  if (!err) err = moveIntoPlace(tmp, path);
  if (err) ::unlink(tmp.c_str());
  return err;
}

Result<proto::HostInfo> HostSession(const std::filesystem::path& path, const std::string& server,
                                    const std::string& name, const std::string& machine) {
  bool missing = false;
  auto text = readState(path, missing);
  if (!text && missing) {
    std::array<uint8_t, 16> id;
    if (!sys::SecureRandom(id)) return Fail("the system's random source failed");
    hostState state{server, name, machine, {}};
    state.Info.Session = HexEncode(id);
    state.Info.StartedAt = std::chrono::system_clock::now();
    if (Error e = createHostState(path, state)) return Fail(e);
    return state.Info;
  }
  if (!text) return Fail(text.error());

  auto doc = ParseJson(*text, kStateLimit);
  hostState stored;
  if (!doc || ReadJson(*doc, stored) || !stored.Info.StartedAt) return Fail(kInvalidFile);
  if (!IsHexAnyCase(stored.Info.Session, 32)) return Fail("invalid host session ID");
  if (stored.Server != server || stored.Name != name || stored.Machine != machine) {
    return Fail("host state belongs to a different server or public name; use a new --host-state path");
  }
  stored.Info.Mode.clear();
  return stored.Info;
}

}  // namespace strelvane::agent

// The recording of one match (--record): one JSON line per event the agent
// delivered to the screen, stamped with the milliseconds since recording
// began, so that a replay drives the same screen at the same pace.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/mutex.h"
#include "proto/records.h"

namespace strelvane::replay {

// One line of a recording, keys in this order: t_ms, kind, self (only when
// true), msg (only when present).
struct Event {
  int64_t T = 0;     // t_ms: whole milliseconds since the recorder was made
  std::string Kind;  // "msg" or "connected"
  bool Self = false;
  std::optional<proto::Msg> Msg;
};

// The line of an entry, without its line end.
std::string encodeEvent(const Event& e);

class Recorder {
 public:
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Adds one entry; safe from several threads at once. Write errors are
  // kept for Close.
  void add(const std::string& kind, bool self, const proto::Msg* msg);
  // Writes out what is buffered and closes the file.
  Error close();

 private:
  friend Result<std::unique_ptr<Recorder>> Create(const std::string& path);
  Recorder(int fd, std::chrono::steady_clock::time_point start) : fd_(fd), start_(start) {}
  // Writes the buffer to the file; the first error is kept.
  void flushLocked() REQUIRES(mu_);

  Mutex mu_;
  int fd_ GUARDED_BY(mu_);
  std::string buf_ GUARDED_BY(mu_);  // up to kBufferSize bytes waiting for the file
  int writeErrno_ GUARDED_BY(mu_) = 0;
  const std::chrono::steady_clock::time_point start_;
};

// Creates (or truncates) the file, permission bits 0666 before the umask,
// and starts the clock. The file's error comes back unchanged.
Result<std::unique_ptr<Recorder>> Create(const std::string& path);

// The free forms the play flow calls unconditionally: no recorder, nothing.
void Add(Recorder* r, const std::string& kind, bool self, const proto::Msg* msg);
Error Close(Recorder* r);

}  // namespace strelvane::replay

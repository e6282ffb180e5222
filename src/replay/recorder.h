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
#include "sys/file.h"

namespace strelvane::replay {

// The largest recording. A match at the default settings (eight events, two
// runs of 10 s) records about 0.5 MiB (3,235 entries, 509,736 bytes against a
// ghost), so the cap is some 130 such matches (a standby session records all
// its matches in one file); a server flooding the client with messages stops
// the recording here, and the match goes on unrecorded.
inline constexpr size_t kMaxRecordingBytes = size_t{64} << 20;  // 64 MiB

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
  // kept for Close. The first entry that would take the file past its cap
  // stops the recording: it and every later entry are left out, so the file
  // ends with the last whole entry before the cap.
  void add(const std::string& kind, bool self, const proto::Msg* msg);
  // True once the cap has stopped the recording.
  bool stopped() const;
  // The most bytes the file may hold.
  size_t cap() const { return cap_; }
  // Writes out what is buffered and closes the file.
  Error close();

 private:
  friend Result<std::unique_ptr<Recorder>> Create(const std::string& path, size_t cap);
  Recorder(sys::File file, std::chrono::steady_clock::time_point start, size_t cap)
      : file_(std::move(file)), start_(start), cap_(cap) {}
  // Writes the buffer to the file; the first error is kept.
  void flushLocked() REQUIRES(mu_);

  mutable Mutex mu_;
  std::optional<sys::File> file_ GUARDED_BY(mu_);  // none once closed
  std::string buf_ GUARDED_BY(mu_);                // up to kBufferSize bytes waiting for the file
  Error writeErr_ GUARDED_BY(mu_);                 // the first write's error
  size_t taken_ GUARDED_BY(mu_) = 0;               // bytes of the entries taken, buffered or written
  bool stopped_ GUARDED_BY(mu_) = false;           // the cap was reached
  const std::chrono::steady_clock::time_point start_;
  const size_t cap_;
};

// Creates (or truncates) the file, permission bits 0666 before the umask,
// and starts the clock; the file will hold at most `cap` bytes. The file's
// error comes back unchanged; the errors of Close name the step and the file
// ("write PATH: reason").
Result<std::unique_ptr<Recorder>> Create(const std::string& path, size_t cap = kMaxRecordingBytes);

// The free forms the play flow calls unconditionally: no recorder, nothing.
void Add(Recorder* r, const std::string& kind, bool self, const proto::Msg* msg);
Error Close(Recorder* r);

}  // namespace strelvane::replay

#include "replay/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/json.h"
#include "proto/json_form.h"

namespace strelvane::replay {
namespace {

// Entries collect in memory and reach the file a buffer at a time, so that
// recording every progress message costs no system call per message.
constexpr size_t kBufferSize = 4096;

}  // namespace

std::string encodeEvent(const Event& e) {
  std::string out;
  JsonObjectWriter w(out);
  AppendJsonInt(w.Key("t_ms"), e.T);
  AppendJsonString(w.Key("kind"), e.Kind);
  if (e.Self) w.Key("self") += "true";
  if (e.Msg) proto::AppendJson(w.Key("msg"), *e.Msg);
  w.End();
  return out;
}

Result<std::unique_ptr<Recorder>> Create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail("open " + path + ": " + std::strerror(errno));
  return std::unique_ptr<Recorder>(new Recorder(fd, std::chrono::steady_clock::now()));
}

Recorder::~Recorder() { close(); }

void Recorder::add(const std::string& kind, bool self, const proto::Msg* msg) {
  Event e;
  e.T = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
            .count() /
        1'000'000;
  e.Kind = kind;
  e.Self = self;
  if (msg != nullptr) e.Msg = *msg;
  std::string line = encodeEvent(e);
  line += '\n';
  MutexLock lock(mu_);
  if (fd_ < 0) return;
  if (buf_.size() + line.size() > kBufferSize) flushLocked();
  buf_.append(line);
  if (buf_.size() >= kBufferSize) flushLocked();
}

void Recorder::flushLocked() {
  std::string_view rest = buf_;
  while (!rest.empty() && writeErrno_ == 0) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeErrno_ = n < 0 ? errno : EIO;
      break;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  buf_.clear();
}

Error Recorder::close() {
  MutexLock lock(mu_);
  if (fd_ < 0) return {};
  flushLocked();
  const int writeErr = writeErrno_;
  const bool closed = ::close(fd_) == 0;
  const int closeErr = errno;
  fd_ = -1;
  if (writeErr != 0) return Error(std::string("write: ") + std::strerror(writeErr));
  if (!closed) return Error(std::string("close: ") + std::strerror(closeErr));
  return {};
}

void Add(Recorder* r, const std::string& kind, bool self, const proto::Msg* msg) {
  if (r != nullptr) r->add(kind, self, msg);
}

Error Close(Recorder* r) { return r != nullptr ? r->close() : Error(); }

}  // namespace strelvane::replay

/*
 * Writes match events to a file as JSON lines. add stamps and encodes an entry, checks it against
 * the cap and appends it to a buffer, which flushLocked passes to the file; close writes the rest
 * and reports the first error. Encoding happens before the mutex is taken, so threads wait for
 * each other just for the buffering and writing.
 */
#include "replay/recorder.h"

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

Result<std::unique_ptr<Recorder>> Create(const std::string& path, size_t cap) {
  auto file = sys::File::create(path, 0666);
  if (!file) return Fail(file.error());
  return std::unique_ptr<Recorder>(new Recorder(std::move(*file), std::chrono::steady_clock::now(), cap));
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
  if (!file_ || stopped_) return;
  // taken_ stays at or below cap_, so this subtraction cannot wrap. With a cap of 100 and 90
  // taken, a line of 10 bytes fits and one of 11 stops the recording.
  if (line.size() > cap_ - taken_) {
    stopped_ = true;
    flushLocked();
    return;
  }
  taken_ += line.size();
  if (buf_.size() + line.size() > kBufferSize) flushLocked();
  buf_.append(line);
  if (buf_.size() >= kBufferSize) flushLocked();
}

bool Recorder::stopped() const {
  MutexLock lock(mu_);
  return stopped_;
}

void Recorder::flushLocked() {
  // After an error nothing more is written, but the buffer is still emptied so that it does not
  // grow.
  if (!writeErr_) writeErr_ = file_->write(buf_);
  buf_.clear();
}

Error Recorder::close() {
  MutexLock lock(mu_);
  // A second call, such as the destructor's after an explicit close, ends here without an error.
  if (!file_) return {};
  flushLocked();
  const Error closed = file_->close();
  file_.reset();
  return writeErr_ ? writeErr_ : closed;
}

void Add(Recorder* r, const std::string& kind, bool self, const proto::Msg* msg) {
  if (r != nullptr) r->add(kind, self, msg);
}

Error Close(Recorder* r) { return r != nullptr ? r->close() : Error(); }

}  // namespace strelvane::replay

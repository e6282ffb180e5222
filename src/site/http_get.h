// One bounded GET, the only user of libcurl: http and https only (https alone
// when asked), redirects followed, proxies from the environment, one deadline
// for the whole exchange, cancellable. The body of a 200 answer goes to a
// sink that bounds it: kept in memory up to a cap (the site's answers and the
// manifest), or written to a file up to a size, hashed and counted on the way
// (the self-update's download).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "sys/file.h"

namespace strelvane::site {

// Where the body of a 200 answer goes, piece by piece.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Takes the next piece; false ends the transfer (the sink is full, or it
  // failed). The sink keeps what it took.
  virtual bool take(std::string_view piece) = 0;
};

// The body in memory, at most `limit` + 1 bytes: a longer body is cut one
// byte past the limit (and the transfer ends there), so that a reader given
// the same limit refuses it.
class MemorySink final : public BodySink {
 public:
  explicit MemorySink(size_t limit) : limit_(limit) {}
  bool take(std::string_view piece) override;
  std::string& body() { return body_; }

 private:
  size_t limit_;
  std::string body_;
};

// The body written to an open file, at most `cap` bytes (a longer body ends
// the transfer after `cap`), every byte written also hashed with SHA-256 and
// passed to `counted`.
class FileSink final : public BodySink {
 public:
  FileSink(sys::File& file, int64_t cap, std::function<void(std::string_view written)> counted);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  bool take(std::string_view piece) override;
  // The first write (or digest) error; empty while all went well.
  const Error& error() const { return err_; }
  int64_t written() const { return written_; }
  // The digest of what was written, 64 lower-case hexadecimal digits.
  std::string sha256Hex();

 private:
  struct Digest;
  sys::File& file_;
  int64_t cap_;
  std::function<void(std::string_view)> counted_;
  std::unique_ptr<Digest> digest_;
  int64_t written_ = 0;
  Error err_;
};

struct GetOptions {
  std::chrono::milliseconds deadline{};  // for the whole exchange, body included
  bool httpsOnly = false;                // refuse plain http, also in redirects
  std::stop_token stop;                  // a stop request ends the transfer
};

// The final answer (after redirects).
struct Answer {
  long status = 0;
  std::string statusLine;  // "404 Not Found"; the number alone when the line had no text
};

// GET `url`; the body of a 200 answer goes to `sink`, the body of any other
// answer is dropped. An answer whatever its status (the sink ending the
// transfer is no error: it knows why); an error for a transport failure or
// the deadline (libcurl's words), or the cancellation error after a stop
// request.
Result<Answer> httpGet(const std::string& url, const GetOptions& options, BodySink& sink);

// The body of a 200 answer to GET `url` in memory (MemorySink with
// `bodyLimit`), or none on any failure or another status.
std::optional<std::string> httpGet(const std::string& url, size_t bodyLimit,
                                   std::chrono::milliseconds deadline, std::stop_token stop = {});

}  // namespace strelvane::site

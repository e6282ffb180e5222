// The version manifest the site serves at "api/version": a JSON file the
// operator writes (--manifest), read again at every request, so that
// publishing a build, or withdrawing it, needs no restart.
#pragma once

#include <chrono>
#include <string>

#include "base/mutex.h"
#include "server/log_limit.h"

namespace strelvane::server {

struct ManifestReply {
  int status = 404;
  std::string body;  // the file's text for 200; what is wrong with it for 503
};

class VersionManifest {
 public:
  // `path` empty: no manifest is published.
  explicit VersionManifest(std::string path) : path_(std::move(path)) {}

  // 200 with the file as it stands; 404 when there is none (no --manifest,
  // or the file absent), so that clients see no update. 503 when the file
  // cannot be read, is over 64 KiB (clients read no more) or does not read
  // as the manifest the clients read (proto's remoteVersion): the operator's
  // file is unusable for now, and is read again at the next request. The
  // answer says what is wrong without the file's path; the log says it with
  // the path, at most once a second. Safe from any thread.
  ManifestReply Get();

 private:
  std::string path_;
  Mutex mu_;
  LogLimiter failures_ GUARDED_BY(mu_);
};

}  // namespace strelvane::server

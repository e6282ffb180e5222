/*
 * Turns the manifest file into an HTTP status and body. Get opens and reads the file without the
 * lock, and each step that fails fills `problem`; an empty `problem` at the end means the text
 * goes out unchanged. The lock covers just the log limiter.
 */
#include "server/version_manifest.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/json.h"
#include "proto/site_form.h"
#include "server/log.h"

namespace strelvane::server {
namespace {

// What clients read of the answer.
constexpr size_t kManifestLimit = 64 << 10;

}  // namespace

ManifestReply VersionManifest::Get() {
  if (path_.empty()) return {};
  // Cleared first, so that an ENOENT left by some earlier call is not taken for a missing file.
  errno = 0;
  std::ifstream in(path_, std::ios::binary);
  const int openErr = errno;
  if (!in && openErr == ENOENT) return {};
  std::string problem;
  std::string text;
  if (!in) {
    problem = std::string("cannot be read: ") + std::strerror(openErr);
  } else {
    // One byte past the limit is enough to refuse a file that is too long.
    text.resize(kManifestLimit + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const int readErr = errno;
    text.resize(static_cast<size_t>(in.gcount()));
    proto::remoteVersion manifest;
    // A file shorter than the buffer ends with eof and fail set, which is the normal case; bad()
    // alone marks a read error.
    if (in.bad()) {
      problem = std::string("cannot be read: ") + std::strerror(readErr);
    } else if (text.size() > kManifestLimit) {
      problem = "over 64 KiB, more than clients read";
    } else if (auto doc = ParseJson(text, kManifestLimit); !doc) {
      problem = "not valid JSON";
    } else if (Error e = proto::ReadJson(*doc, manifest)) {
      problem = "not a version manifest: " + e.text();
    }
  }
  if (problem.empty()) return {200, std::move(text)};
  MutexLock lock(mu_);
  // A count of zero keeps the log silent; the 503 below is sent either way.
  if (const uint64_t n = failures_.Count(std::chrono::steady_clock::now())) {
    Logf("manifest %s: %s (%llu request(s) answered 503)", path_.c_str(), problem.c_str(),
         static_cast<unsigned long long>(n));
  }
  return {503, "version manifest unavailable: " + problem + "\n"};
}

}  // namespace strelvane::server

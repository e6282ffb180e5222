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
  std::ifstream in(path_, std::ios::binary);
  const int openErr = errno;
  if (!in && openErr == ENOENT) return {};
  std::string problem;
  std::string text;
  if (!in) {
    problem = std::strerror(openErr);
  } else {
    // One byte past the limit is enough to refuse a file that is too long.
    text.resize(kManifestLimit + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    auto doc = ParseJson(text, kManifestLimit);
    proto::remoteVersion manifest;
    if (in.bad()) {
      problem = "read failed";
    } else if (!doc) {
      problem = doc.error().text();
    } else if (Error e = proto::ReadJson(*doc, manifest)) {
      problem = "not a manifest: " + e.text();
    }
  }
  if (problem.empty()) return {200, std::move(text)};
  MutexLock lock(mu_);
  if (const uint64_t n = failures_.Count(std::chrono::steady_clock::now())) {
    Logf("manifest %s: %s (%llu request(s) answered 500)", path_.c_str(), problem.c_str(),
         static_cast<unsigned long long>(n));
  }
  return {500, ""};
}

}  // namespace strelvane::server

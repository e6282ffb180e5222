#include "site/self_update.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/cancel.h"
#include "engine/digest.h"

namespace strelvane::site {
namespace {

constexpr long kDownloadDeadlineMs = 300'000;

Error osError(const std::string& what, const std::filesystem::path& path, int err) {
  return Error(what + " " + path.string() + ": " + std::strerror(err));
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// One download in progress: the file, the digest and the counter it feeds.
struct transfer {
  CURL* h = nullptr;
  int fd = -1;
  int64_t limit = 0;  // size + 1: one byte more shows a file that is too long
  int64_t copied = 0;
  EVP_MD_CTX* sha = nullptr;
  progressWriter counter;
  std::string statusLine;  // "404 Not Found" of the last answer
  Error copyErr;
  std::stop_token stop;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {  // each answer's first line, also after a redirect
    const size_t blank = line.find(' ');
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
      line.remove_suffix(1);
    }
    t->statusLine = std::string(line);
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return 0;  // an error page is not kept
  const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), t->limit - t->copied));
  if (take > 0) {
    if (!writeAll(t->fd, data, take)) {
      t->copyErr = Error(std::string("write: ") + std::strerror(errno));
      return 0;
    }
    EVP_DigestUpdate(t->sha, data, take);
    t->counter.write(std::string_view(data, take));
    t->copied += static_cast<int64_t>(take);
  }
  return take == n ? n : 0;  // past size + 1 bytes the transfer stops
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// Removes the download by name on every way out; after the swap the name is
// gone and this does nothing.
struct removeOnExit {
  std::filesystem::path path;
  ~removeOnExit() { ::unlink(path.c_str()); }
};

// Streams `url` into `t`; the transport's error, or "download failed: ...".
Error fetch(const std::string& url, bool allowPlainHTTP, transfer& t) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) return Error("cannot start a download");
  t.h = h.get();
  const char* protocols = allowPlainHTTP ? "http,https" : "https";
  char detail[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(t.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(t.h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(t.h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(t.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(t.h, CURLOPT_TIMEOUT_MS, kDownloadDeadlineMs);
  curl_easy_setopt(t.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(t.h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(t.h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(t.h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(t.h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(t.h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(t.h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(t.h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(t.h, CURLOPT_NOPROGRESS, 0L);
  const CURLcode rc = curl_easy_perform(t.h);
  long status = 0;
  curl_easy_getinfo(t.h, CURLINFO_RESPONSE_CODE, &status);
  t.h = nullptr;

  if (t.copyErr) return t.copyErr;
  // A write error here is ours: an error page refused, or the size cap.
  if (rc != CURLE_OK && rc != CURLE_WRITE_ERROR) {
    if (t.stop.stop_requested()) return CanceledError();
    return Error(*detail != '\0' ? detail : curl_easy_strerror(rc));
  }
  if (status != 200) return Error("download failed: " + (t.statusLine.empty() ? std::to_string(status) : t.statusLine));
  return {};
}

bool isHTTPS(std::string_view url) {
  if (url.size() < 8) return false;
  std::string scheme(url.substr(0, 8));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "https://";
}

}  // namespace

size_t progressWriter::write(std::string_view bytes) {
  done += static_cast<int64_t>(bytes.size());
  if (total > 0 && fn) fn(static_cast<double>(done) / static_cast<double>(total));
  return bytes.size();
}

Result<std::filesystem::path> selfPath() {
  // Read once: after a swap the kernel names the running file by its ".old"
  // name, and the restart must start what now stands at the first name.
  static const Result<std::filesystem::path> self = []() -> Result<std::filesystem::path> {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return Fail("cannot find the program's own file: " + ec.message());
    return p;
  }();
  return self;
}

void cleanOld() {
  auto self = selfPath();
  if (!self) return;
  std::filesystem::path old = *self;
  old += ".old";
  ::unlink(old.c_str());
}

Error selfUpdate(const proto::verFile& f, const std::function<void(double)>& progress, bool allowPlainHTTP,
                 std::stop_token stop) {
  auto self = selfPath();
  if (!self) return self.error();
  const std::filesystem::path& exe = *self;
  if (!allowPlainHTTP && !isHTTPS(f.URL)) return Error("refusing to download the program without https: " + f.URL);

  std::string name = (exe.parent_path() / ".strelvane-new-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return Error("cannot write next to " + exe.string() + ": " + osError("create", name, errno).text());
  const removeOnExit download{name};

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  transfer t;
  t.fd = fd;
  t.limit = std::max<int64_t>(f.Size, 0) + 1;
  t.sha = sha.get();
  t.counter.total = f.Size;
  t.counter.fn = progress;
  t.stop = std::move(stop);
  Error err = sha && EVP_DigestInit_ex(t.sha, EVP_sha256(), nullptr) == 1 ? fetch(f.URL, allowPlainHTTP, t)
                                                                          : Error("cannot start SHA-256");
  if (::close(fd) != 0 && !err) err = osError("close", name, errno);
  if (err) return err;

  engine::Hash digest{};
  unsigned int digestSize = 0;
  EVP_DigestFinal_ex(t.sha, digest.data(), &digestSize);
  if (t.copied != f.Size || engine::String(digest) != f.SHA256) {
    return Error("the downloaded file did not match (size or SHA-256). try again later");
  }

  if (::chmod(name.c_str(), 0755) != 0) return osError("chmod", name, errno);
  std::filesystem::path old = exe;
  old += ".old";
  ::unlink(old.c_str());
  if (::rename(exe.c_str(), old.c_str()) != 0) return osError("rename", exe, errno);
  if (::rename(name.c_str(), exe.c_str()) != 0) {
    const Error failed = osError("rename", name, errno);
    ::rename(old.c_str(), exe.c_str());
    return failed;
  }
  return {};
}

}  // namespace strelvane::site

/*
 * Runs one blocking libcurl transfer and feeds its body to a sink. httpGet sets up a `transfer` on
 * its stack, and the callbacks reach it through their user pointer: onHeader keeps the status
 * line, onBody passes a 200 body on, onProgress watches for a stop request. A callback can only
 * break the transfer off, so httpGet afterwards sorts a deliberate end from a failure. The second
 * httpGet wraps the first with a MemorySink.
 */
#include "site/http_get.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <mutex>

#include "base/cancel.h"
#include "engine/digest.h"
#include "sys/trust_store.h"

namespace strelvane::site {
namespace {

// One transfer in progress, as libcurl's callbacks see it.
struct transfer {
  CURL* h = nullptr;
  BodySink* sink = nullptr;
  std::string statusLine;  // of the last answer
  bool ours = false;       // we ended the transfer (a body dropped, or the sink)
  std::stop_token stop;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {  // each answer's first line, also after a redirect
    // "HTTP/1.1 404 Not Found" leaves "404 Not Found". Without a blank the text is empty, and
    // httpGet falls back to the number. A later answer overwrites an earlier one, so the last one
    // stays.
    const size_t blank = line.find(' ');
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
      line.remove_suffix(1);
    }
    t->statusLine = std::string(line);
  }
  // libcurl treats any other count as a failure, so lines of no interest are reported as consumed
  // too.
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &status);
  // The body of an error page is not wanted; the first byte of it ends the
  // transfer.
  if (status != 200 || !t->sink->take(std::string_view(data, n))) {
    // Returning 0 makes libcurl stop with CURLE_WRITE_ERROR; the flag tells httpGet that this end
    // was intended.
    t->ours = true;
    return 0;
  }
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// libcurl loads the bundle file it was built with, which the standard
// OpenSSL variables do not move; the system's trust is added, so that
// SSL_CERT_FILE and SSL_CERT_DIR work here as for the WebSocket, and the
// Windows build trusts the system's certificate store.
CURLcode addDefaultTrust(CURL*, void* context, void*) {
  return sys::addSystemTrust(static_cast<SSL_CTX*>(context)) ? CURLE_SSL_CACERT_BADFILE : CURLE_OK;
}

}  // namespace

bool MemorySink::take(std::string_view piece) {
  // With a limit of 10 and 8 bytes held, a piece of 5 gives up 3: the body reaches 11 and the
  // result is false.
  body_.append(piece.substr(0, limit_ + 1 - body_.size()));
  return body_.size() <= limit_;
}

struct FileSink::Digest {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

FileSink::FileSink(sys::File& file, int64_t cap, std::function<void(std::string_view)> counted)
    : file_(file),
      cap_(std::max<int64_t>(cap, 0)),
      counted_(std::move(counted)),
      digest_(std::make_unique<Digest>()) {
  // A failed start is kept in err_, so take() refuses the first piece and nothing is written.
  if (!digest_->ctx || EVP_DigestInit_ex(digest_->ctx.get(), EVP_sha256(), nullptr) != 1) {
    err_ = Error("cannot start SHA-256");
  }
}

FileSink::~FileSink() = default;

bool FileSink::take(std::string_view piece) {
  if (err_) return false;
  // With a cap of 100 and 90 written, a piece of 25 is cut to 10. Those are written and the result
  // is false; a piece that fits exactly returns true.
  const std::string_view kept = piece.substr(
      0, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(piece.size()), cap_ - written_)));
  if (!kept.empty()) {
    if (Error e = file_.write(kept)) {
      err_ = e;
      return false;
    }
    // Hash and count move on only after the write succeeded, so bytes of a failed write are in
    // neither.
    EVP_DigestUpdate(digest_->ctx.get(), kept.data(), kept.size());
    written_ += static_cast<int64_t>(kept.size());
    if (counted_) counted_(kept);
  }
  return kept.size() == piece.size();  // past the cap the transfer stops
}

// Finishing closes the digest for further data, so call this once, after the last piece. After an
// error the result is empty.
std::string FileSink::sha256Hex() {
  engine::Hash digest{};
  unsigned int size = 0;
  if (err_ || EVP_DigestFinal_ex(digest_->ctx.get(), digest.data(), &size) != 1) return "";
  return engine::String(digest);
}

Result<Answer> httpGet(const std::string& url, const GetOptions& options, BodySink& sink) {
  static std::once_flag init;
  // libcurl's global set-up must come before the first handle; call_once makes concurrent first
  // callers wait for it.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) return Fail("cannot start a request");
  transfer t{h.get(), &sink, {}, false, options.stop};
  const char* protocols = options.httpsOnly ? "https" : "http,https";
  char detail[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(t.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(t.h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(t.h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(t.h, CURLOPT_FOLLOWLOCATION, 1L);
  // libcurl takes zero, the default of `deadline`, as no time limit.
  curl_easy_setopt(t.h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.deadline.count()));
  // Keeps libcurl from using signals for timeouts, which do not suit a program with several
  // threads.
  curl_easy_setopt(t.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(t.h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(t.h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(t.h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(t.h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(t.h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(t.h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(t.h, CURLOPT_XFERINFODATA, &t);
  // Without this libcurl would not call onProgress, and a stop request would go unnoticed.
  curl_easy_setopt(t.h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(t.h, CURLOPT_SSL_CTX_FUNCTION, addDefaultTrust);
  const CURLcode rc = curl_easy_perform(t.h);
  Answer answer;
  curl_easy_getinfo(t.h, CURLINFO_RESPONSE_CODE, &answer.status);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.ours)) {
    // Asked before libcurl's own words, since an abort from onProgress would otherwise read as a
    // transport failure.
    if (t.stop.stop_requested()) return Fail(CanceledError());
    return Fail(*detail != '\0' ? detail : curl_easy_strerror(rc));
  }
  answer.statusLine = t.statusLine.empty() ? std::to_string(answer.status) : t.statusLine;
  return answer;
}

std::optional<std::string> httpGet(const std::string& url, size_t bodyLimit,
                                   std::chrono::milliseconds deadline, std::stop_token stop) {
  MemorySink body(bodyLimit);
  auto answer = httpGet(url, GetOptions{deadline, false, std::move(stop)}, body);
  if (!answer || answer->status != 200) return std::nullopt;
  return std::move(body.body());
}

}  // namespace strelvane::site

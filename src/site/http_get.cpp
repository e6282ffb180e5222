#include "site/http_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace strelvane::site {
namespace {

struct transfer {
  std::string body;
  size_t limit = 0;
  std::stop_token stop;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  const size_t n = size * count;
  // Keep one byte past the limit, so that a cut body fails to decode.
  const size_t room = t->limit + 1 - std::min(t->body.size(), t->limit + 1);
  t->body.append(data, std::min(n, room));
  return room == 0 ? 0 : n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

}  // namespace

std::optional<std::string> httpGet(const std::string& url, size_t bodyLimit,
                                   std::chrono::milliseconds deadline, std::stop_token stop) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* h = curl_easy_init();
  if (h == nullptr) return std::nullopt;
  transfer t{{}, bodyLimit, std::move(stop)};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(h);
  // A body stopped at the limit ends the transfer with a write error; it is
  // still handed on, and fails to decode.
  if ((rc != CURLE_OK && rc != CURLE_WRITE_ERROR) || status != 200) return std::nullopt;
  if (rc == CURLE_WRITE_ERROR && t.body.size() <= bodyLimit) return std::nullopt;
  return std::move(t.body);
}

}  // namespace strelvane::site

/*
 * Fetches JSON from the site that belongs to the match server. A request goes from getJSON through
 * getInto to getBody, which joins the site address and the path, and on to get, which runs one
 * blocking curl transfer. Failures of address, transfer, status, parsing and decoding all shrink
 * to none or false on the way back, with no reason kept. The caller's stop token travels down the
 * same path and is polled while curl works.
 */
#include "app/site.h"

#include <curl/curl.h>

#include <boost/url/parse.hpp>
#include <mutex>

#include "base/json.h"
#include "proto/json_form.h"
#include "sys/sysinfo.h"

namespace strelvane::app {
namespace {

constexpr std::chrono::milliseconds kDeadline{4000};

struct transfer {
  std::string body;
  std::stop_token stop;
};

// curl takes any return value other than the block's size as a failure and ends the transfer. With
// 1048570 bytes held, a 100-byte block finds room for 7 and still returns 100; the next block
// finds room 0, returns 0 and stops the download.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  const size_t n = size * count;
  // Keep one byte past the limit, so that a cut body fails to decode.
  const size_t room = kBodyLimit + 1 - std::min(t->body.size(), kBodyLimit + 1);
  t->body.append(data, std::min(n, room));
  return room == 0 ? 0 : n;
}

// A result other than 0 makes curl abort, and get then returns none.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// The body of a 200 answer to GET `url` within `deadline`, or none.
std::optional<std::string> get(const std::string& url, std::chrono::milliseconds deadline, std::stop_token stop) {
  static std::once_flag init;
  // curl's global setup has to come before the first handle and run once, even when several
  // threads make their first request together.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* h = curl_easy_init();
  if (h == nullptr) return std::nullopt;
  // Both callbacks get a pointer to this, so it has to live until curl_easy_perform returns.
  transfer t{{}, std::move(stop)};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed, so their targets are held to the same two schemes.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
  // Keeps curl from using signals for its timeouts, which does not mix with threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  // Progress calls are off by default; without this onProgress would never run and a stop request
  // would go unnoticed.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(h);
  // A body stopped at the limit ends the transfer with a write error; it is
  // still handed on, and fails to decode.
  if ((rc != CURLE_OK && rc != CURLE_WRITE_ERROR) || status != 200) return std::nullopt;
  // onBody refuses data only once the body is past the limit, so a write error with a shorter body
  // has another cause and the text may be incomplete.
  if (rc == CURLE_WRITE_ERROR && t.body.size() <= kBodyLimit) return std::nullopt;
  return std::move(t.body);
}

// Matches the object that wraps each player's hello in a match record.
struct helloHolder {
  proto::Hello hello;
};

Error ReadJson(const nlohmann::json& j, helloHolder& v) {
  return JsonObjectReader(j).Field("hello", v.hello).Done();
}

// Reads the players through their wrappers and unwraps them afterwards. The copy is made even when
// a field failed, so `v` counts only if the returned error is empty.
Error ReadJson(const nlohmann::json& j, matchRecord& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  std::array<helloHolder, 2> players;
  Error e = JsonObjectReader(j)
                .Field("id", v.ID)
                .Field("started_at", v.StartedAt)
                .Field("duration_ns", v.Duration)
                .Field("runs", v.Runs)
                .Field("ghost", v.Ghost)
                .Field("ranked", v.Ranked)
                .Field("players", players)
                .Field("verdict", v.Verdict)
                .Done();
  v.Players = {players[0].hello, players[1].hello};
  return e;
}

template <typename T>
bool getInto(const std::string& server, std::string_view path, T& dest, std::stop_token stop) {
  auto body = getBody(server, path, kDeadline, std::move(stop));
  if (!body) return false;
  // The limit given here is what rejects a body that get cut at kBodyLimit + 1 bytes.
  auto doc = ParseJson(*body, kBodyLimit);
  if (!doc) return false;
  // Decoded into a fresh value, so `dest` keeps its old content on every failure.
  T value{};
  if (ReadJson(*doc, value)) return false;
  dest = std::move(value);
  return true;
}

}  // namespace

std::string siteURL(const std::string& server) {
  auto parsed = boost::urls::parse_uri(server);
  if (!parsed) return "";
  std::string scheme(parsed->scheme());
  if (scheme == "ws") {
    scheme = "http";
  } else if (scheme == "wss") {
    scheme = "https";
  }
  std::string site = scheme + ":";
  // The authority is taken over still encoded, port included; the server URL's own path is
  // dropped.
  if (parsed->has_authority()) site += "//" + std::string(parsed->encoded_authority());
  site += "/";
  if (parsed->has_query()) site += "?" + std::string(parsed->encoded_query());
  if (parsed->has_fragment()) site += "#" + std::string(parsed->encoded_fragment());
  return site;
}

std::optional<std::string> getBody(const std::string& server, std::string_view path,
                                   std::chrono::milliseconds deadline, std::stop_token stop) {
  const std::string site = siteURL(server);
  if (site.empty()) return std::nullopt;
  return get(site + std::string(path), deadline, std::move(stop));
}

std::string queryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char would index kHex out of range.
  for (unsigned char ch : text) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
        ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else if (ch == ' ') {
      out += '+';
    } else {
      out += '%';
      // High half first: "+" is 0x2B, giving 2 and 11, so "%2B", which keeps it apart from the "+"
      // that stands for a blank.
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

bool getJSON(const std::string& server, std::string_view path, proto::Rank& dest, std::stop_token stop) {
  return getInto(server, path, dest, std::move(stop));
}

bool getJSON(const std::string& server, std::string_view path, matchRecord& dest, std::stop_token stop) {
  return getInto(server, path, dest, std::move(stop));
}

// An absent machine name is sent as an empty value, so the query has the same four fields for each
// session.
std::string rankPath(const session& s) {
  return "api/rank?cpu=" + queryEscape(sys::CPUModel()) +
         "&machine=" + queryEscape(s.cfg.Machine.value_or("")) + "&name=" + queryEscape(s.cfg.Name) +
         "&num_cpu=" + std::to_string(sys::LogicalCPUs());
}

std::optional<proto::Rank> fetchRank(const session& s, std::stop_token stop) {
  proto::Rank r;
  if (!getJSON(s.server, rankPath(s), r, std::move(stop))) return std::nullopt;
  return r;
}

}  // namespace strelvane::app
